/*
 * Pure helpers for the main window: DPI scale steps, status-bar panel widths, reading the command
 * line, the configuration paths, keeping a frame on a screen, and plural endings.
 */
#include "app/shell_rules.h"

#include <QDir>

namespace tabulon {

double ScaleForDpi(int dpi) {
    // Each bound is inclusive: 96 gives 1.0, 120 gives 1.25, 144 gives 1.5, and anything above
    // 170, such as 192, gives 2.0.
    if (dpi <= 110) return 1.0;
    if (dpi <= 134) return 1.25;
    if (dpi <= 170) return 1.5;
    return 2.0;
}

StatusPanelLayout StatusPanelWidths(int clientWidth) {
    StatusPanelLayout layout;
    // The default panel2 of 480 is always replaced. Width 2000 gives panel2 600 and panel1 1075
    // (2000-200-600-125). Width 1000 gives 500 and 175. Narrow widths drive panel1 to 0.
    layout.panel2 = std::max(500, qRound(clientWidth * 0.3));
    layout.panel1 = std::max(0, clientWidth - layout.panel0 - layout.panel2 - layout.panel3);
    return layout;
}

CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine result;
    if (arguments.isEmpty()) return result;
    const QString& first = arguments.first();
    // Only the first argument is examined, and any later ones are ignored.
    if (first.compare(QStringLiteral("SAFEMODE"), Qt::CaseInsensitive) == 0) {
        result.safeMode = true;
    } else {
        result.file = first;
    }
    return result;
}

QString UserConfigFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG ignores a relative path here.
    if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
    // The callers append names directly, so the trailing slash is added here.
    if (!base.endsWith(u'/')) base += u'/';
    return base;
}

QString SettingsFolder() { return UserConfigFolder() + QStringLiteral("KestrandSoftware/Tabulon/"); }

QString DeveloperMarkerPath() { return SettingsFolder() + QStringLiteral("Qendrix_identifier_2347902345457.txt"); }

QRect KeepRectOnScreen(const QRect& frame, const QRect& screen, bool loose) {
    QRect r = frame;
    const int slack = loose ? 80 : 0;
    // A loose example on a screen spanning 0 to 1920: a frame at left 1900 with width 400 ends at
    // 2300, past 2000, so it moves to 1620. The strict rule would put it at 1520.
    if (r.left() < screen.left() - slack) {
        r.moveLeft(screen.left());
    } else if (r.left() + r.width() > screen.left() + screen.width() + slack) {
        r.moveLeft(loose ? screen.left() + screen.width() - 300 : screen.left() + screen.width() - r.width());
    }
    if (r.top() < screen.top() - slack) {
        r.moveTop(screen.top());
    } else if (r.top() + r.height() > screen.top() + screen.height() + slack) {
        r.moveTop(loose ? screen.top() + screen.height() - 300 : screen.top() + screen.height() - r.height());
    }
    return r;
}

QString Plural(const QString& word, int count) { return count == 1 ? word : word + u's'; }

}  // namespace tabulon
