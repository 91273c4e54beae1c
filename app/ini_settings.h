#pragma once

#include <memory>

#include <QRect>
#include <QString>
#include <QStringList>

#include "platform/ini_file.h"

class QWidget;

namespace tabulon {

// The settings file of the program: UserConfigFolder() + company + "/" + product + "/" + product
// + ".ini". In direct mode every read and write goes to the file; in memory mode the file is read
// once, reads and writes work on that copy, and UpdateFile writes it back. A value that is missing
// or unreadable yields the default given.
class TIniSettings {
public:
    TIniSettings();
    ~TIniSettings();

    QString Fcompanyname = QStringLiteral("KestrandSoftware");
    QString Fproductname = QStringLiteral("Product1");
    QString Ffullinifilename;
    bool FUseMemInifile = false;

    void SetCompanyName(const QString& name);
    void SetProductName(const QString& name);
    // The file's full path; its folder is made, with its parents, on the first call.
    QString GetFullIniFilename();
    // On: the file is read into memory now. Off: the memory copy is dropped (unwritten changes too).
    void SetUseMemInifile(bool on);

    QString readstring(const QString& key, const QString& fallback, const QString& section);
    int readinteger(const QString& key, int fallback, const QString& section);
    bool readbool(const QString& key, bool fallback, const QString& section);
    void writestring(const QString& key, const QString& value, const QString& section);
    void writeinteger(const QString& key, int value, const QString& section);
    void writebool(const QString& key, bool value, const QString& section);
    void EraseSection(const QString& section);
    void DeleteKey(const QString& key, const QString& section);
    // The keys of a section, in file order.
    QStringList ReadSection(const QString& section);

    // The form's placement from the keys prefix + "Maximized", "Left", "Top", "Width", "Height"
    // of section "Settings" (-1: keep what the form has), pulled back onto its screen.
    void readwindowpos(QWidget* form, const QString& prefix, bool oldMethod);
    void writewindowpos(QWidget* form, const QString& prefix);

    // In memory mode: writes the memory copy to the file. False, with the reason, when it fails.
    bool UpdateFile(QString* reason = nullptr);

    // Checks the file before it is used: a file that cannot be read as settings is renamed to
    // "<name>.bad" (replacing an older one), so that the defaults are used and the file written at
    // exit does not go over it unseen. Gives the reason, or empty when the file is usable or missing.
    QString SetAsideDamagedFile();

private:
    struct FileStamp {
        qint64 modified = 0;
        qint64 size = -1;
        bool exists = false;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const QString& path);
    IniFile& file();
    void written();
    FileStamp directStamp_;

    std::unique_ptr<IniFile> inifile;     // direct mode: read again for every access
    std::unique_ptr<IniFile> meminifile;  // memory mode
    bool folderMade_ = false;
};

// A frame pulled back onto the screen when it has left it: right edge left of x = 60 → x = 0,
// bottom edge above y = 60 → y = 0, left edge past screen width - 60 → screen width - frame
// width; likewise for the top edge.
QRect PullFrameOntoScreen(const QRect& frame, const QRect& screen);

}  // namespace tabulon
