#pragma once

#include <functional>

class QBoxLayout;
class QDialog;
class QPushButton;

namespace tabulon {

// The row of "&Ok" (the default button, accepts), "&Cancel" (rejects) and "&Help" (calls help)
// at the foot of a dialog, added to its layout; the buttons are named okbtn, cancelbtn and
// helpbtn. The help button, for a tooltip of its own.
QPushButton* AddOkCancelHelpRow(QDialog& dialog, QBoxLayout& layout, std::function<void()> help);

}  // namespace tabulon
