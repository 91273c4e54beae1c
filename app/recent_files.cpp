/*
 * Keeps recent file names in memory, newest first, and stores them in one INI section as keys
 * numbered from 1. addfile is the only way names enter the list, so reading the INI back also caps
 * the list at Max and collapses repeats.
 */
#include "app/recent_files.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "app/ini_settings.h"

namespace tabulon {

namespace {

const QString kKeyPrefix = QStringLiteral("Recentfile");

}  // namespace

void TRecentFiles::addfile(const QString& name) {
    if (name.trimmed().isEmpty() || Max < 1) return;
    const qsizetype found = entries_.lastIndexOf(name);
    if (found >= 0) {
        entries_.move(found, 0);
        return;
    }
    while (entries_.size() >= Max) entries_.removeLast();
    entries_.prepend(name);
}

bool TRecentFiles::deletefile(const QString& name) {
    const qsizetype found = entries_.indexOf(name);
    if (found < 0) return false;
    entries_.removeAt(found);
    return true;
}

void TRecentFiles::SwapLastTwoIfLastIs(const QString& name) {
    if (entries_.size() > 1 && entries_.first() == name) entries_.swapItemsAt(0, 1);
}

bool TRecentFiles::ReadFromIni(TIniSettings& settings, const QString& section) {
    entries_.clear();
    const QString fileName = settings.GetFullIniFilename();
    if (fileName.isEmpty() || !QFileInfo::exists(fileName)) return false;
    // Keys are read from the highest number down and each one is prepended, so key 1 ends on top;
    // e.g. Recentfile1=A and Recentfile2=B give [A, B].
    for (int n = Max; n >= 1; --n) {
        const QString name = settings.readstring(kKeyPrefix + QString::number(n), QString(), section).trimmed();
        if (!name.isEmpty()) addfile(name);
    }
    return true;
}

bool TRecentFiles::WriteToIni(TIniSettings& settings, const QString& section) const {
    if (settings.GetFullIniFilename().isEmpty()) return false;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        settings.writestring(kKeyPrefix + QString::number(i + 1), entries_[i], section);
    }
    static const QRegularExpression numbered(QStringLiteral("^Recentfile(\\d+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    for (const QString& key : settings.ReadSection(section)) {
        const QRegularExpressionMatch match = numbered.match(key);
        bool ok = false;
        // A number too large for qlonglong fails to parse, and its key is deleted as well.
        const qlonglong n = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
        // e.g. with three entries, a leftover Recentfile7 from a longer list is deleted.
        if (match.hasMatch() && (!ok || n > entries_.size())) settings.DeleteKey(key, section);
    }
    return true;
}

}  // namespace tabulon
