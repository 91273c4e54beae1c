#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

namespace tabulon {

// The display scale step for a monitor's effective DPI: 1.0, 1.25, 1.5 or 2.0.
// Qt already draws in device-independent pixels, so nothing is multiplied by it a second time.
double ScaleForDpi(int dpi);

struct StatusPanelLayout {
    int panel0 = 200;
    int panel1 = 0;
    int panel2 = 480;
    int panel3 = 125;
};
// Panel 2 takes 30 % of the bar, at least 500; panel 1 what is left after the others.
StatusPanelLayout StatusPanelWidths(int clientWidth);

struct CommandLine {
    QString file;          // the document to open, or empty
    bool safeMode = false;
};
// The arguments after the program's name: the first one names a file, except the word
// SAFEMODE in any letter case.
CommandLine ParseCommandLine(const QStringList& arguments);

// The user's configuration folder, ending with "/": $XDG_CONFIG_HOME, or ~/.config.
QString UserConfigFolder();
// The folder of the settings file, ending with "/": $XDG_CONFIG_HOME (or ~/.config)
// followed by "KestrandSoftware/Tabulon/".
QString SettingsFolder();
// The file whose presence shows the developer items.
QString DeveloperMarkerPath();

// A window's frame moved back onto the screen. Strict: nothing may lie left of or above
// the screen, or past its far edges. Loose: only a frame more than 80 pixels off an edge
// is moved, to the near edge or to 300 pixels inside the far one.
QRect KeepRectOnScreen(const QRect& frame, const QRect& screen, bool loose);

// "s" for counts other than 1.
QString Plural(const QString& word, int count);

}  // namespace tabulon
