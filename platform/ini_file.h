#pragma once

#include <vector>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace tabulon {

// An INI file held in memory: sections in square brackets, one "key=value" a line. Section and
// key names are compared ignoring letter case and keep the order in which they came. The text is
// UTF-8; a byte-order mark and CR LF line ends are read, LF is written. Comments and blank lines
// are not kept.
class IniFile {
public:
    enum class LoadResult { Loaded, Missing, Unreadable, Damaged };

    // A file larger than this is taken as damaged rather than read into memory.
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

    // Replaces the contents by the text; false, with the reason, when the text is not an INI file
    // (bytes that are not UTF-8, a NUL, a line that is neither a section, a key nor a comment).
    // A damaged text leaves the contents empty.
    bool parse(const QByteArray& bytes, QString* reason = nullptr);
    QByteArray toBytes() const;

    // Reads the file; anything but Loaded leaves the contents empty.
    LoadResult load(const QString& path, QString* reason = nullptr);
    // Writes the file atomically (a new file replaces the old one only when complete), creating its
    // folder when needed; false with the reason when it cannot be written.
    bool save(const QString& path, QString* reason = nullptr) const;

    bool contains(const QString& section, const QString& key) const;
    // The value, or `fallback` when the key is missing.
    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;
    // Adds the section and the key when missing; a new key goes to the end of its section. Line
    // breaks in the value are written as spaces, as a value is one line.
    void setValue(const QString& section, const QString& key, const QString& value);
    bool removeKey(const QString& section, const QString& key);
    void removeSection(const QString& section);
    bool hasSection(const QString& section) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;
    void clear();

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
        QHash<QString, qsizetype> index;  // folded key -> entry
    };
    static QString fold(const QString& name) { return name.toCaseFolded(); }
    const Section* findSection(const QString& name) const;
    Section& sectionFor(const QString& name);
    void reindex();

    std::vector<Section> sections_;
    QHash<QString, qsizetype> sectionIndex_;  // folded name -> section
};

}  // namespace tabulon
