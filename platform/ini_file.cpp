/*
 * Keeps INI settings in memory as sections in file order, each holding entries in order, with
 * hashes from fold of a name to its vector position. load reads a file and parse checks and builds
 * the sections; value and contains look up; setValue, removeKey and removeSection edit. toBytes
 * and save write everything back through a temporary file. Because the hashes hold positions, they
 * must be rebuilt after any erase.
 */
#include "platform/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace tabulon {

namespace {

// A value with a line break would turn into a new line when saved. CR LF goes first so it becomes
// one space: "a\r\nb" becomes "a b".
QString oneLine(QString value) {
    value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

}  // namespace

void IniFile::clear() {
    sections_.clear();
    sectionIndex_.clear();
}

bool IniFile::parse(const QByteArray& bytes, QString* reason) {
    // Cleared first, so a failed parse leaves nothing behind.
    clear();
    auto fail = [&](const QString& why) {
        // Also drops the sections built before the failing line.
        clear();
        if (reason) *reason = why;
        return false;
    };
    // Sizes above kMaxFileBytes are rejected before any decoding.
    if (bytes.size() > kMaxFileBytes) return fail(QStringLiteral("The file is too large."));
    if (bytes.contains('\0')) return fail(QStringLiteral("The file holds binary data."));
    QByteArrayView data(bytes);
    // A UTF-8 byte order mark is skipped.
    if (data.startsWith("\xEF\xBB\xBF")) data = data.sliced(3);
    // hasError reports any byte sequence that is not valid UTF-8.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(data);
    if (decoder.hasError()) return fail(QStringLiteral("The file is not UTF-8 text."));

    Section* current = nullptr;
    int lineNumber = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        ++lineNumber;
        line = line.trimmed();  // also the CR of a CR LF line end
        // Lines starting with ; or # are comments.
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close < 0) return fail(QStringLiteral("Line %1 opens a section without closing it.").arg(lineNumber));
            // Text after the ] is ignored and the name is trimmed, so "[ A ]x" names A. A repeated
            // section name adds to the existing section.
            current = &sectionFor(line.mid(1, close - 1).trimmed().toString());
            continue;
        }
        // Splits at the first =, so "a=b=c" gives key a and value "b=c".
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) return fail(QStringLiteral("Line %1 is neither a section nor a setting.").arg(lineNumber));
        const QString key = line.left(equals).trimmed().toString();
        // Keys outside any section, and nameless keys, cannot be asked for: they are left out.
        if (!current || key.isEmpty()) continue;
        // The first of two equal keys counts, as for any INI file.
        if (current->index.contains(fold(key))) continue;
        // The entry's position is the size before the push.
        current->index.insert(fold(key), qsizetype(current->entries.size()));
        current->entries.push_back({key, line.mid(equals + 1).trimmed().toString()});
    }
    return true;
}

QByteArray IniFile::toBytes() const {
    QString text;
    bool first = true;
    for (const Section& section : sections_) {
        // A blank line separates sections.
        if (!first) text += u'\n';
        first = false;
        text += u'[' + section.name + QStringLiteral("]\n");
        // A section without entries is still written as its header line.
        for (const Entry& entry : section.entries) text += entry.key + u'=' + entry.value + u'\n';
    }
    return text.toUtf8();
}

IniFile::LoadResult IniFile::load(const QString& path, QString* reason) {
    clear();
    QFile file(path);
    // A missing file is told apart from one that cannot be read, and leaves the object empty.
    if (!file.exists()) return LoadResult::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        if (reason) *reason = file.errorString();
        return LoadResult::Unreadable;
    }
    // Read one byte past the limit, so that a larger file is noticed without reading it all.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    // A read error gives Unreadable with Qt's message.
    if (file.error() != QFileDevice::NoError) {
        if (reason) *reason = file.errorString();
        return LoadResult::Unreadable;
    }
    // Text that does not parse gives Damaged, with the reason from parse.
    return parse(bytes, reason) ? LoadResult::Loaded : LoadResult::Damaged;
}

bool IniFile::save(const QString& path, QString* reason) const {
    const QFileInfo info(path);
    // Creates the folder first, since the save fails without it.
    if (!QDir().mkpath(info.absolutePath())) {
        if (reason) *reason = QStringLiteral("Cannot create the folder %1.").arg(QDir::toNativeSeparators(info.absolutePath()));
        return false;
    }
    QSaveFile file(path);
    // With no temporary file available, the save fails rather than writing straight over the
    // existing file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        if (reason) *reason = file.errorString();
        return false;
    }
    const QByteArray bytes = toBytes();
    // A short write or a failed commit discards the temporary file, and the file at path is left
    // as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (reason) *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

const IniFile::Section* IniFile::findSection(const QString& name) const {
    const auto it = sectionIndex_.constFind(fold(name));
    return it == sectionIndex_.cend() ? nullptr : &sections_[std::size_t(*it)];
}

IniFile::Section& IniFile::sectionFor(const QString& name) {
    const auto it = sectionIndex_.constFind(fold(name));
    // A new section goes at the end and keeps the spelling it was first given.
    if (it != sectionIndex_.cend()) return sections_[std::size_t(*it)];
    sectionIndex_.insert(fold(name), qsizetype(sections_.size()));
    sections_.push_back(Section{name, {}, {}});
    return sections_.back();
}

void IniFile::reindex() {
    sectionIndex_.clear();
    // Positions shift after an erase, so every section is indexed again.
    for (qsizetype i = 0; i < qsizetype(sections_.size()); ++i) sectionIndex_.insert(fold(sections_[std::size_t(i)].name), i);
}

bool IniFile::contains(const QString& section, const QString& key) const {
    const Section* s = findSection(section);
    return s && s->index.contains(fold(key));
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const {
    const Section* s = findSection(section);
    if (!s) return fallback;
    const auto it = s->index.constFind(fold(key));
    // A missing section or key both give the fallback.
    return it == s->index.cend() ? fallback : s->entries[std::size_t(*it)].value;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    Section& s = sectionFor(section);
    const auto it = s.index.constFind(fold(key));
    if (it != s.index.cend()) {
        // An existing key keeps its spelling and place; only the value changes.
        s.entries[std::size_t(*it)].value = oneLine(value);
        return;
    }
    s.index.insert(fold(key), qsizetype(s.entries.size()));
    s.entries.push_back({key, oneLine(value)});
}

bool IniFile::removeKey(const QString& section, const QString& key) {
    const auto found = sectionIndex_.constFind(fold(section));
    if (found == sectionIndex_.cend()) return false;
    Section& s = sections_[std::size_t(*found)];
    const auto it = s.index.constFind(fold(key));
    if (it == s.index.cend()) return false;
    // The later entries move up one place, so the key index is rebuilt.
    s.entries.erase(s.entries.begin() + *it);
    s.index.clear();
    for (qsizetype i = 0; i < qsizetype(s.entries.size()); ++i) s.index.insert(fold(s.entries[std::size_t(i)].key), i);
    return true;
}

void IniFile::removeSection(const QString& section) {
    const auto found = sectionIndex_.constFind(fold(section));
    if (found == sectionIndex_.cend()) return;
    // The following sections move up one place, so reindex restores their positions.
    sections_.erase(sections_.begin() + *found);
    reindex();
}

bool IniFile::hasSection(const QString& section) const { return findSection(section) != nullptr; }

QStringList IniFile::sections() const {
    QStringList names;
    for (const Section& s : sections_) names << s.name;
    return names;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList names;
    if (const Section* s = findSection(section)) {
        for (const Entry& e : s->entries) names << e.key;
    }
    return names;
}

}  // namespace tabulon
