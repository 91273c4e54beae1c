/*
 * Exercises IniFile, an ordered store of sections and keys that is read from and written to INI
 * text. Lookups ignore the case of section and key names, while listings keep the first spelling
 * seen. A repeated key or section merges into the first one instead of replacing it. Writing puts
 * everything in the order it was first set, with LF endings. A refused parse fills a reason and
 * leaves the object empty, and load tells a missing file, an unreadable path and damaged text
 * apart.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/ini_file.h"

namespace tabulon {
namespace {

// The text starts with a UTF-8 byte order mark, ends lines with CRLF and holds a ';' comment, a
// '#' comment and a blank line. None of these becomes a section or a key, and each lookup spells
// its names in another case than the file does.
TEST(IniFile, ReadsByteOrderMarkCrLfAndNamesInAnyCase) {
    IniFile ini;
    ASSERT_TRUE(ini.parse(QByteArray("\xEF\xBB\xBF; settings\r\n[Settings]\r\nPrecision = 4\r\n"
                                     "UserDefFontName=Segoe UI\r\n\r\n[Format 1]\r\nEnabled=1\r\n"
                                     "# a comment\r\nConditionVal1= a=b \r\n")));
    EXPECT_EQ(ini.sections(), (QStringList{QStringLiteral("Settings"), QStringLiteral("Format 1")}));
    EXPECT_EQ(ini.value(QStringLiteral("SETTINGS"), QStringLiteral("precision")), QStringLiteral("4"));
    EXPECT_EQ(ini.value(QStringLiteral("settings"), QStringLiteral("USERDEFFONTNAME")), QStringLiteral("Segoe UI"));
    // Only the first "=" separates; spaces around the value go.
    EXPECT_EQ(ini.value(QStringLiteral("format 1"), QStringLiteral("ConditionVal1")), QStringLiteral("a=b"));
    EXPECT_EQ(ini.keys(QStringLiteral("Format 1")),
              (QStringList{QStringLiteral("Enabled"), QStringLiteral("ConditionVal1")}));
    // Keys belong to one section: Enabled exists only under Format 1, so asking Settings for it
    // gives false.
    EXPECT_FALSE(ini.contains(QStringLiteral("Settings"), QStringLiteral("Enabled")));
    EXPECT_EQ(ini.value(QStringLiteral("Settings"), QStringLiteral("Missing"), QStringLiteral("x")), QStringLiteral("x"));
}

// k and K name one key, so the second line adds nothing and the first value, 1, stays. [a] reopens
// [A], so other joins its keys at the end, and the section list keeps the first spelling and
// place.
TEST(IniFile, FirstOfTwoEqualKeysAndSectionsMerge) {
    IniFile ini;
    ASSERT_TRUE(ini.parse("[A]\nk=1\nK=2\n[b]\nx=1\n[a]\nother=3\n"));
    EXPECT_EQ(ini.value(QStringLiteral("a"), QStringLiteral("k")), QStringLiteral("1"));
    EXPECT_EQ(ini.sections(), (QStringList{QStringLiteral("A"), QStringLiteral("b")}));
    EXPECT_EQ(ini.keys(QStringLiteral("A")), (QStringList{QStringLiteral("k"), QStringLiteral("other")}));
}

TEST(IniFile, WritesInOrderWithLfAndSectionNamesAsGiven) {
    IniFile ini;
    ini.setValue(QStringLiteral("Settings"), QStringLiteral("QuickHighlightColor"), QStringLiteral("65535"));
    ini.setValue(QStringLiteral("Settings"), QStringLiteral("SkinName"), QString());
    ini.setValue(QStringLiteral("Format 1"), QStringLiteral("ConditFontColor"), QStringLiteral("-16777208"));
    // A key set again keeps its place and the spelling it was first given.
    ini.setValue(QStringLiteral("SETTINGS"), QStringLiteral("quickhighlightcolor"), QStringLiteral("255"));
    // Each CRLF or lone LF in a value is written as one space, so a value cannot break its line:
    // two\r\nlines\nhere becomes two lines here.
    ini.setValue(QStringLiteral("Settings"), QStringLiteral("Text"), QStringLiteral("two\r\nlines\nhere"));
    // An empty value is written as SkinName= with nothing after it. A blank line separates
    // sections, and the file ends right after its last key.
    EXPECT_EQ(ini.toBytes(), QByteArray("[Settings]\nQuickHighlightColor=255\nSkinName=\nText=two lines here\n\n"
                                        "[Format 1]\nConditFontColor=-16777208\n"));
    IniFile back;
    ASSERT_TRUE(back.parse(ini.toBytes()));
    EXPECT_EQ(back.toBytes(), ini.toBytes());
}

TEST(IniFile, RemovesKeysAndSections) {
    IniFile ini;
    ASSERT_TRUE(ini.parse("[S]\na=1\nb=2\nc=3\n[T]\nx=1\n[U]\ny=2\n"));
    // removeKey matches the key in any case and returns true only when a key was removed. A second
    // removal, or a section that does not exist, returns false.
    EXPECT_TRUE(ini.removeKey(QStringLiteral("s"), QStringLiteral("B")));
    EXPECT_FALSE(ini.removeKey(QStringLiteral("s"), QStringLiteral("b")));
    EXPECT_FALSE(ini.removeKey(QStringLiteral("none"), QStringLiteral("a")));
    EXPECT_EQ(ini.value(QStringLiteral("S"), QStringLiteral("c")), QStringLiteral("3"));
    ini.removeSection(QStringLiteral("t"));
    EXPECT_FALSE(ini.hasSection(QStringLiteral("T")));
    EXPECT_EQ(ini.value(QStringLiteral("U"), QStringLiteral("y")), QStringLiteral("2"));
    ini.setValue(QStringLiteral("S"), QStringLiteral("d"), QStringLiteral("4"));
    EXPECT_EQ(ini.toBytes(), QByteArray("[S]\na=1\nc=3\nd=4\n\n[U]\ny=2\n"));
}

// Before each parse the object holds an Old section, so an empty section list afterwards shows
// that a refused parse drops earlier contents. The NUL case gives its length so the three zero
// bytes stay in the data. The size case is four bytes over kMaxFileBytes.
TEST(IniFile, DamagedTextsAreRefusedAndLeaveNothing) {
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"not UTF-8", QByteArray("[Settings]\nUserDefFontName=Ta\xFFhoma\n")},
        {"a NUL byte", QByteArray("[Settings]\nPrecision=2\n\0\0\0", 24)},
        {"an open section", QByteArray("[Settings\nPrecision=2\n")},
        {"a line that is no setting", QByteArray("[Settings]\nPrecision 2\n")},
        {"too large", QByteArray("[S]\n") + QByteArray(IniFile::kMaxFileBytes, 'x')},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.setValue(QStringLiteral("Old"), QStringLiteral("k"), QStringLiteral("v"));
        QString reason;
        EXPECT_FALSE(ini.parse(c.bytes, &reason)) << c.what;
        EXPECT_FALSE(reason.isEmpty()) << c.what;
        EXPECT_TRUE(ini.sections().isEmpty()) << c.what;
    }
}

TEST(IniFile, LoadsAndSavesFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a/b/Tabulon.ini"));
    IniFile ini;
    // A path whose folders do not exist loads as Missing, not as damaged or unreadable.
    EXPECT_EQ(ini.load(path), IniFile::LoadResult::Missing);

    ini.setValue(QStringLiteral("Settings"), QStringLiteral("Precision"), QStringLiteral("3"));
    ASSERT_TRUE(ini.save(path));  // the folders are made
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[Settings]\nPrecision=3\n"));
    file.close();

    IniFile back;
    EXPECT_EQ(back.load(path), IniFile::LoadResult::Loaded);
    EXPECT_EQ(back.value(QStringLiteral("settings"), QStringLiteral("precision")), QStringLiteral("3"));

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Settings\n");
    file.close();
    QString reason;
    // An unclosed section header makes the file Damaged and fills the reason.
    EXPECT_EQ(back.load(path, &reason), IniFile::LoadResult::Damaged);
    EXPECT_FALSE(reason.isEmpty());

    // A folder where the file should be cannot be read, nor written over.
    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(back.load(folder), IniFile::LoadResult::Unreadable);
    EXPECT_FALSE(ini.save(folder, &reason));
    EXPECT_FALSE(reason.isEmpty());
}

}  // namespace
}  // namespace tabulon
