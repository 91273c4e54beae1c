/*
 * Implements the settings file over IniFile: building its path from the company and product names,
 * two access modes, typed reads and writes, saving and restoring form placement, and setting aside
 * a damaged file. Every read and write goes through file(). In memory mode file() returns the
 * loaded copy; in direct mode it loads the file again whenever its modification time, size or
 * existence has changed. In direct mode each write saves at once through written(). Changing
 * either name clears the cached path, so the path is rebuilt and its folder made again.
 */
#include "app/ini_settings.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/shell_rules.h"

namespace tabulon {

namespace {

// The section that holds the window placement keys.
const QString kSettings = QStringLiteral("Settings");
// A placement read from the file is kept within sizes a screen can have.
constexpr int kMinFormSize = 100;
constexpr int kMaxFormSize = 16384;
// Bounds a stored Left or Top before the frame is pulled onto the screen. For example, a Left of
// 250000 becomes 100000 and is then moved back within the screen.
constexpr int kMaxFormOffset = 100000;

}  // namespace

// Only moves the frame, never resizes it, and keeps a frame that still shows at least 60 pixels.
// On a 1920×1080 screen at (0,0) with a 400-wide frame: left -500 gives a right edge of -100, so
// the frame moves to x = 0. Left 1900 is past 1860, so it moves to x = 1520.
QRect PullFrameOntoScreen(const QRect& frame, const QRect& screen) {
    QRect r = frame;
    if (r.left() + r.width() < screen.left() + 60) {
        r.moveLeft(screen.left());
    } else if (r.left() > screen.left() + screen.width() - 60) {
        r.moveLeft(screen.left() + screen.width() - r.width());
    }
    if (r.top() + r.height() < screen.top() + 60) {
        r.moveTop(screen.top());
    } else if (r.top() > screen.top() + screen.height() - 60) {
        r.moveTop(screen.top() + screen.height() - r.height());
    }
    return r;
}

TIniSettings::TIniSettings() = default;
TIniSettings::~TIniSettings() = default;

// The path and folder are made at once for the new name. A memory copy that is already loaded is
// not read again here.
void TIniSettings::SetCompanyName(const QString& name) {
    Fcompanyname = name;
    Ffullinifilename.clear();
    folderMade_ = false;
    GetFullIniFilename();
}

void TIniSettings::SetProductName(const QString& name) {
    Fproductname = name;
    Ffullinifilename.clear();
    folderMade_ = false;
    GetFullIniFilename();
}

// The path is built once and cached until a name changes. Making the folder is tried on each call
// until it succeeds.
QString TIniSettings::GetFullIniFilename() {
    if (Ffullinifilename.isEmpty()) {
        Ffullinifilename = UserConfigFolder() + Fcompanyname + u'/' + Fproductname + u'/' + Fproductname +
                           QStringLiteral(".ini");
    }
    if (!folderMade_) folderMade_ = QDir().mkpath(QFileInfo(Ffullinifilename).absolutePath());
    return Ffullinifilename;
}

// Turning on again replaces the existing copy with a fresh load, dropping changes that have not
// been written.
void TIniSettings::SetUseMemInifile(bool on) {
    FUseMemInifile = on;
    if (on) {
        meminifile = std::make_unique<IniFile>();
        meminifile->load(GetFullIniFilename());
    } else {
        meminifile.reset();
    }
}

IniFile& TIniSettings::file() {
    if (FUseMemInifile) {
        // A memory copy that is missing is loaded on demand.
        if (!meminifile) SetUseMemInifile(true);
        return *meminifile;
    }
    // Direct access: what is in the file now (a damaged file reads as empty). The file is read
    // again only when it changed, so that many reads in a row do not parse it many times.
    const QString path = GetFullIniFilename();
    // A missing file gives the default stamp, so a file that appears later compares as different
    // and is read.
    const FileStamp stamp = stampOf(path);
    if (!inifile || stamp != directStamp_) {
        if (!inifile) inifile = std::make_unique<IniFile>();
        inifile->load(path);
        directStamp_ = stamp;
    }
    return *inifile;
}

// The stamp is the modification time in milliseconds, the size and whether the file exists.
TIniSettings::FileStamp TIniSettings::stampOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return {};
    return {info.lastModified().toMSecsSinceEpoch(), info.size(), true};
}

// In memory mode writes stay in memory until UpdateFile. In direct mode the file is saved and
// stamped again, so this object's own write does not make the next read load the file again.
void TIniSettings::written() {
    if (FUseMemInifile) return;
    const QString path = GetFullIniFilename();
    inifile->save(path);
    directStamp_ = stampOf(path);
}

QString TIniSettings::readstring(const QString& key, const QString& fallback, const QString& section) {
    return file().value(section, key, fallback);
}

// "$1F" and "0x1F" are read as hexadecimal 31, and "12" as decimal. Empty or unparseable text
// gives the fallback.
int TIniSettings::readinteger(const QString& key, int fallback, const QString& section) {
    const QString text = file().value(section, key).trimmed();
    if (text.isEmpty()) return fallback;
    bool ok = false;
    int value = 0;
    if (text.startsWith(u'$')) {
        value = int(text.mid(1).toUInt(&ok, 16));
    } else if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        value = int(text.mid(2).toUInt(&ok, 16));
    } else {
        value = text.toInt(&ok, 10);
    }
    return ok ? value : fallback;
}

// Any nonzero integer reads as true. Text such as "true" does not parse and gives the fallback.
bool TIniSettings::readbool(const QString& key, bool fallback, const QString& section) {
    return readinteger(key, fallback ? 1 : 0, section) != 0;
}

// In direct mode every single write saves the whole file.
void TIniSettings::writestring(const QString& key, const QString& value, const QString& section) {
    file().setValue(section, key, value);
    written();
}

void TIniSettings::writeinteger(const QString& key, int value, const QString& section) {
    writestring(key, QString::number(value), section);
}

void TIniSettings::writebool(const QString& key, bool value, const QString& section) {
    writestring(key, value ? QStringLiteral("1") : QStringLiteral("0"), section);
}

void TIniSettings::EraseSection(const QString& section) {
    file().removeSection(section);
    written();
}

// The file is saved only when a key was actually removed.
void TIniSettings::DeleteKey(const QString& key, const QString& section) {
    if (file().removeKey(section, key)) written();
}

QStringList TIniSettings::ReadSection(const QString& section) { return file().keys(section); }

// A stored -1 keeps the form's own value. Width and Height apply only to a resizable form. Without
// any screen the form stays where it was and keeps its size. Maximizing comes last, so the normal
// placement is set first.
void TIniSettings::readwindowpos(QWidget* form, const QString& prefix, bool oldMethod) {
    Q_UNUSED(oldMethod);  // the program places its forms by their normal placement only
    const QPoint before = form->pos();
    const bool maximized = readbool(prefix + QStringLiteral("Maximized"), false, kSettings);
    const int left = readinteger(prefix + QStringLiteral("Left"), -1, kSettings);
    const int top = readinteger(prefix + QStringLiteral("Top"), -1, kSettings);
    QSize size = form->size();
    const bool resizable = form->minimumSize() != form->maximumSize();
    if (resizable) {
        const int width = readinteger(prefix + QStringLiteral("Width"), -1, kSettings);
        const int height = readinteger(prefix + QStringLiteral("Height"), -1, kSettings);
        if (width != -1) size.setWidth(std::clamp(width, kMinFormSize, kMaxFormSize));
        if (height != -1) size.setHeight(std::clamp(height, kMinFormSize, kMaxFormSize));
    }
    QPoint position = before;
    if (left != -1) position.setX(std::clamp(left, -kMaxFormOffset, kMaxFormOffset));
    if (top != -1) position.setY(std::clamp(top, -kMaxFormOffset, kMaxFormOffset));
    // Uses the form's own screen, or the primary screen when the form has none.
    const QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        form->move(before);
        return;
    }
    const QRect frame = PullFrameOntoScreen(QRect(position, size), screen->availableGeometry());
    if (resizable) form->resize(size);
    form->move(frame.topLeft());
    if (maximized) form->setWindowState(form->windowState() | Qt::WindowMaximized);
}

// A maximized form stores its normal placement, so it is restored to that size. For example,
// geometry at (108,131) and pos at (100,100) give an offset of (8,31), so a normal geometry at
// (208,231) is stored as (200,200).
void TIniSettings::writewindowpos(QWidget* form, const QString& prefix) {
    const bool maximized = form->isMaximized();
    QRect normal(form->pos(), form->size());
    if (maximized && form->normalGeometry().isValid()) {
        // The normal geometry is the client area; the placement is the frame's.
        const QPoint frameOffset = form->geometry().topLeft() - form->pos();
        normal = QRect(form->normalGeometry().topLeft() - frameOffset, form->normalGeometry().size());
    }
    writebool(prefix + QStringLiteral("Maximized"), maximized, kSettings);
    writestring(prefix + QStringLiteral("Left"), QString::number(normal.left()), kSettings);
    writestring(prefix + QStringLiteral("Top"), QString::number(normal.top()), kSettings);
    if (form->minimumSize() != form->maximumSize()) {
        writestring(prefix + QStringLiteral("Width"), QString::number(normal.width()), kSettings);
        writestring(prefix + QStringLiteral("Height"), QString::number(normal.height()), kSettings);
    }
}

bool TIniSettings::UpdateFile(QString* reason) {
    // In direct mode writes are already saved, so there is nothing to do.
    if (!FUseMemInifile || !meminifile) return true;
    return meminifile->save(GetFullIniFilename(), reason);
}

// Only a Damaged or Unreadable load leads to a rename. An older ".bad" file is removed first so
// that the rename can take its name. A failed rename is added to the reason, and a general reason
// is used when none was given.
QString TIniSettings::SetAsideDamagedFile() {
    const QString path = GetFullIniFilename();
    IniFile probe;
    QString reason;
    const IniFile::LoadResult result = probe.load(path, &reason);
    if (result != IniFile::LoadResult::Damaged && result != IniFile::LoadResult::Unreadable) return {};
    const QString bad = path + QStringLiteral(".bad");
    QFile::remove(bad);
    if (!QFile::rename(path, bad)) reason += QStringLiteral(" It could not be renamed to ") + QDir::toNativeSeparators(bad) + u'.';
    if (reason.isEmpty()) reason = QStringLiteral("The file cannot be read.");
    return reason;
}

}  // namespace tabulon
