#pragma once

#include <QString>

#include "widgets/dialog_seam.h"

namespace tabulon {

// The program's message dialogs: a prominent title line and an ordinary text line
// (an empty text leaves the title alone). All go through the dialog seam.

// OK only. An empty caption shows the application's title; x and y both 0 or more
// place the dialog there, otherwise it is centred (over the active window when asked).
void ShowMessageBox(const QString& title, const QString& text = {}, const QString& caption = {},
                    bool relativeToWindow = true, int x = -1, int y = -1);
// Yes and No, captioned "Verify"; true only for Yes. With allowCancel Escape closes it (false).
bool AskYesNo(const QString& title, const QString& text = {}, bool relativeToWindow = true, bool allowCancel = false);
// Yes, No and Cancel, captioned "Verify"; closing it counts as Cancel.
ModalResult AskYesNoCancel(const QString& title, const QString& text = {}, bool relativeToWindow = true);
// OK, captioned "Information".
void ShowInformation(const QString& title, const QString& text = {}, bool relativeToWindow = true);
// Two named buttons: Yes for the first, No for the second, None when closed.
ModalResult AskTwoChoices(const QString& caption, const QString& title, const QString& text,
                          const QString& firstButton, const QString& secondButton);

}  // namespace tabulon
