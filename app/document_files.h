#pragma once

#include <QString>

// What the document life cycle decides without a window: names of backups and copies,
// the autosave interval, the window title.
namespace tabulon {

// `name` with `suffix`, "_" and a counter of `digits` decimal digits (from 0, padded with
// "0"), before the first "." of the file-name part when beforeExtension is set and that part
// has one, otherwise at the end; the first such name no file has yet.
QString MakeNumberedFileName(const QString& name, const QString& suffix, int digits, bool beforeExtension);

// The autosave timer's interval: at least one minute, so that a zero cannot fire without pause.
int AutosaveIntervalMs(int minutes);

// "Tabulon - " and the document's path; "Tabulon - Untitled.xls" for an untitled document.
QString DocumentTitle(const QString& loadedFileName);

}  // namespace tabulon
