/*
 * Checks the fixed-width text writer and the XML reader on small grids built with the test Sheet
 * helper. Each test fills or loads a grid, then compares cell texts, grid size or the error
 * message that errorOf returns. The XML tests settle several rules. Records become rows, with
 * attributes first and then leaves in document order. They also settle when header names are
 * written, which parser errors and sheet limits stop a load, and that a refused load leaves
 * earlier cells as they were.
 */
#include <gtest/gtest.h>

#include <QStringEncoder>
#include <QTemporaryDir>

#include "fileformats/format_error.h"
#include "fileformats/text_writer.h"
#include "fileformats/xml_reader.h"
#include "grid_files_support.h"

namespace tabulon {
namespace {

using test::cellTexts;
using test::errorOf;
using test::Sheet;

// Builds a fresh CellProperties with only its alignment set and passes it to the grid, so every
// other field passed is a default value.
void align(TAdvStringGrid& g, int col, int row, TAlignment alignment) {
    CellProperties p;
    p.Alignment = alignment;
    g.SetCellProps(col, row, p);
}

TEST(TextWriter, PadsEachColumnToItsWidestTextByAlignment) {
    Sheet s(LocaleSettings::englishUS(), 4, 4);
    // Leaving out the fixed row and column makes the output start at column 1, row 1.
    s->SaveFixedCells = false;
    s->SetCells(1, 1, QStringLiteral("1"));
    s->SetCells(1, 2, QStringLiteral("100"));
    align(s.grid(), 1, 1, TAlignment::taRightJustify);
    align(s.grid(), 1, 2, TAlignment::taRightJustify);
    s->SetCells(2, 1, QStringLiteral("ab"));
    s->SetCells(2, 2, QStringLiteral("wider"));
    align(s.grid(), 2, 1, TAlignment::taCenter);
    s->SetCells(3, 1, QStringLiteral("first\r\nsecond line"));
    s->SetCells(3, 3, QStringLiteral("x"));
    const auto spaces = [](int n) { return QByteArray(n, ' '); };
    // Each column is padded to its widest first line and followed by one space. Column 1 is 3 wide
    // and right-aligned ("  1"). Column 2 is 5 wide and centres "ab" with two blanks before and
    // one after. Column 3 is 5 wide from "first", so the second line of that cell is not written.
    // Row 3 therefore starts after 3+1+5+1 = 10 blanks. The expected bytes begin with a byte order
    // mark.
    const QByteArray expected = "\xEF\xBB\xBF"
                                "  1   ab  first \r\n"
                                "100 wider" + spaces(7) + "\r\n" +
                                spaces(10) + "x" + spaces(5) + "\r\n";
    EXPECT_EQ(TextBytes(s.grid()), expected);

    // With multi-line cells the later lines go under their column.
    const QByteArray multi = TextBytes(s.grid(), true, true);
    // In this mode column 3 widens to 11 for "second line". That line gets its own output line
    // with blanks under columns 1 and 2, so row 2 ends with 1+11+1 = 13 spaces.
    EXPECT_TRUE(multi.contains("  1   ab  first" + spaces(7) + "\r\n" +
                               spaces(10) + "second line \r\n"
                               "100 wider" + spaces(13) + "\r\n"))
        << multi.toStdString();
}

TEST(TextWriter, WritesTheHeaderRowAndColumnOfASheet) {
    Sheet s(LocaleSettings::englishUS(), 3, 3);
    s->SetCells(1, 1, QStringLiteral("x"));
    // Here the fixed cells are written and there is no byte order mark. The header column is 1
    // wide from "1", and the empty column B and the rows after row 1 do not appear.
    EXPECT_EQ(TextBytes(s.grid(), false), QByteArray("  A \r\n1 x \r\n"));
}

QByteArray xml(const char* body) { return QByteArray("<?xml version=\"1.0\"?>\n") + body; }

TEST(XmlReader, ReadsOneRowPerChildOfTheRoot) {
    Sheet s(LocaleSettings::englishUS(), 2, 2);
    s->SaveFixedCells = false;
    // Three records give three data rows, and two leaves give two data columns. The grid grows
    // from 2×2 to 3 columns and 4 rows, counting its fixed row and column.
    LoadFromXMLBytes(s.grid(), xml("<list>\n"
                                   "  <row><name>one</name><value>1</value></row>\n"
                                   "  <row><name>two</name><value>2</value></row>\n"
                                   "  <row><name>three</name><value>3</value></row>\n"
                                   "</list>\n"));
    EXPECT_EQ(cellTexts(s.grid(), 1, 1, 2, 3), "one|1\ntwo|2\nthree|3");
    EXPECT_EQ(s->ColCount(), 3);
    EXPECT_EQ(s->RowCount(), 4);
}

TEST(XmlReader, WalksAttributesLeavesAndNestedElements) {
    Sheet s(LocaleSettings::englishUS(), 2, 2);
    s->SaveFixedCells = false;
    LoadFromXMLBytes(s.grid(), xml("<r>"
                                   "<a id=\"7\" kind=\"x&amp;amp;y\"><b>1</b><c/><d><e>deep</e><f>&lt;tag&gt;</f></d></a>"
                                   "<a><only>single</only></a>"
                                   "<a><v>\"\"</v><w><![CDATA[cdata <raw>]]></w></a>"
                                   "</r>"));
    // Attributes first, then each leaf; an element without children is an empty cell.
    EXPECT_EQ(cellTexts(s.grid(), 1, 1, 6, 1), "7|x&y|1||deep|<tag>");
    EXPECT_EQ(s->Cells(1, 2), "single");  // one child: the element's text
    EXPECT_EQ(cellTexts(s.grid(), 1, 3, 2, 3), "|cdata <raw>");
    // Six columns come from the widest record, plus the fixed column; three records plus the fixed
    // row give four rows.
    EXPECT_EQ(s->ColCount(), 7);
    EXPECT_EQ(s->RowCount(), 4);
}

TEST(XmlReader, NamesEmptyHeaderCellsWhenTheGridSavesItsFixedRow) {
    Sheet s(LocaleSettings::englishUS(), 4, 2);
    s->SetAutoHeaders(false);
    s->SaveFixedRows = true;
    s->SetCells(2, 0, QStringLiteral("kept"));
    LoadFromXMLBytes(s.grid(), xml("<r><rec id=\"1\"><name>n</name><qty>2</qty></rec></r>"));
    // Empty header cells take the attribute or element name of their column. Column 2 already
    // holds "kept", which stays in place of "name".
    EXPECT_EQ(cellTexts(s.grid(), 1, 0, 3, 1), "id|kept|qty\n1|n|2");
    Sheet noNames(LocaleSettings::englishUS(), 2, 2);
    noNames->SetAutoHeaders(false);
    noNames->SaveFixedRows = true;
    // With false the element names are left out, so only the attribute column gets a header.
    LoadFromXMLBytes(noNames.grid(), xml("<r><rec id=\"1\"><name>n</name><qty>2</qty></rec></r>"), false);
    EXPECT_EQ(cellTexts(noNames.grid(), 1, 0, 3, 0), "id||");  // attribute names only
}

TEST(XmlReader, FailsWithTheParsersCodeAndLineBeforeChangingACell) {
    struct Case {
        QByteArray bytes;
        QString message;
    };
    QByteArray deep = "<r><rec>";
    for (int i = 0; i < kMaxXmlDepth; ++i) deep += "<e>";
    const Case cases[] = {
        {xml("<r>\n<rec>1</rec>\n<rec>2</oops>\n</r>"), "XMLDOM Parsing error 3 on line 4"},
        {xml("<r>\n<rec>1</rec>\n"), "XMLDOM Parsing error 4 on line 4"},
        {QByteArray(), "XMLDOM Parsing error 4 on line 1"},
        {xml("<r><rec a='1' a='2'/></r>"), "XMLDOM Parsing error 3 on line 2"},
        {deep, "XMLDOM Parsing error: elements nested more than 256 deep on line 1"},
    };
    for (const Case& c : cases) {
        Sheet s(LocaleSettings::englishUS(), 3, 3);
        s->SaveFixedCells = false;
        s->SetCells(1, 1, QStringLiteral("before"));
        EXPECT_EQ(errorOf([&] { LoadFromXMLBytes(s.grid(), c.bytes); }), c.message) << c.bytes.left(60).toStdString();
        // Every failing case leaves the earlier cell as it was.
        EXPECT_EQ(s->Cells(1, 1), "before");
    }
    Sheet s;
    EXPECT_EQ(errorOf([&] { LoadFromXML(s.grid(), test::dataFile("no_such_file.xml")); }), "XML file not found");
}

TEST(XmlReader, ExternalEntitiesAreNotFetched) {
    Sheet s(LocaleSettings::englishUS(), 3, 3);
    s->SaveFixedCells = false;
    // The entity resolves to nothing, so its cell stays empty and only one data row is added.
    LoadFromXMLBytes(s.grid(), xml("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><r><rec>&e;</rec></r>"));
    EXPECT_EQ(s->Cells(1, 1), "");
    EXPECT_EQ(s->RowCount(), 2);
}

TEST(XmlReader, EntityExpansionIsBounded) {
    // Each of the ten entities b to k refers ten times to the one before it. Expanding &k; would
    // therefore produce 10^10 copies of a's text; the load must end with a parser error instead.
    QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    char prev = 'a';
    for (char e = 'b'; e <= 'k'; ++e) {
        bomb += QByteArray("<!ENTITY ") + e + " \"";
        for (int i = 0; i < 10; ++i) bomb += QByteArray("&") + prev + ";";
        bomb += "\">";
        prev = e;
    }
    bomb += "]><r><rec>&k;</rec></r>";
    Sheet s(LocaleSettings::englishUS(), 3, 3);
    s->SaveFixedCells = false;
    EXPECT_TRUE(errorOf([&] { LoadFromXMLBytes(s.grid(), bomb); }).startsWith("XMLDOM Parsing error"));
}

TEST(XmlReader, StopsAtTheSheetsLimits) {
    QByteArray wide = "<r><rec>";
    // kMaxColCount leaves would run from column 1 to one past kMaxColumnIndex, the last column the
    // full-sheet test below fills.
    for (int i = 0; i < kMaxColCount; ++i) wide += "<c>x</c>";
    wide += "</rec></r>";
    Sheet s(LocaleSettings::englishUS(), 3, 3);
    s->SaveFixedCells = false;
    EXPECT_EQ(errorOf([&] { LoadFromXMLBytes(s.grid(), wide); }), TooManyColumnsMessage());

    // All but two rows are fixed, so records 1 and 2 fill the last two rows and record 3 has
    // nowhere to go. The test expects the error while the second record's value already sits on
    // the last row.
    Sheet deep(LocaleSettings::englishUS(), 3, kMaxRowCount);
    deep->SetFixedRows(kMaxRowCount - 2);
    EXPECT_EQ(errorOf([&] { LoadFromXMLBytes(deep.grid(), "<r><a>1</a><a>2</a><a>3</a></r>"); }), TooManyRowsMessage());
    EXPECT_EQ(deep->Cells(1, kMaxRowIndex), "2");
}

// ` a0="0" a1="1" ...`: `count` attributes, the last one named `lastName` when given.
QByteArray attributeList(int count, const QByteArray& lastName = {}) {
    // For count 3 and lastName "a0" this builds ` a0="0" a1="1" a0="2"`; the values keep their
    // index and only the last name changes. The 14 bytes per attribute are a reserve estimate.
    QByteArray bytes;
    bytes.reserve(count * 14);
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        bytes += ' ' + (i == count - 1 && !lastName.isEmpty() ? lastName : 'a' + n) + "=\"" + n + '"';
    }
    return bytes;
}
QByteArray recordWithAttributes(int count, const QByteArray& lastName = {}) {
    // Builds a document whose single record carries attributes and no leaves.
    return "<r><rec" + attributeList(count, lastName) + "/></r>";
}

TEST(XmlReader, AnElementWithMoreAttributesThanColumnsIsRefusedBeforeItsAttributesAreParsed) {
    // The limit counts data columns, as the user sees them (A to ZZ).
    EXPECT_EQ(TooManyColumnsMessage(), "The file has more columns than a sheet can hold (702).");
    EXPECT_EQ(TooManyRowsMessage(), "The file has more rows than a sheet can hold (1048576).");

    Sheet full(LocaleSettings::englishUS(), 3, 3);
    full->SaveFixedCells = false;
    // kMaxColumnIndex - 1 attributes fill columns 1 to kMaxColumnIndex - 1, and the text takes
    // column kMaxColumnIndex, so the record just fits. Attribute i lands in column i + 1, which is
    // why that column holds kMaxColumnIndex - 2.
    LoadFromXMLBytes(full.grid(), "<r><rec" + attributeList(kMaxColumnIndex - 1) + ">text</rec></r>");
    EXPECT_EQ(full->ColCount(), kMaxColCount);
    EXPECT_EQ(full->Cells(kMaxColumnIndex - 1, 1), QString::number(kMaxColumnIndex - 2));
    EXPECT_EQ(full->Cells(kMaxColumnIndex, 1), "text");

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"one too many", recordWithAttributes(kMaxColumnIndex + 1)},
        {"a hundred thousand", recordWithAttributes(100000)},
        // Refused before the parser would find the repeated name at the end.
        {"a repeated name beyond the limit", recordWithAttributes(800, "a0")},
        // No element is parsed with more attributes than a sheet has columns, the document element neither.
        {"on the document element", "<r" + attributeList(800, "a0") + "><rec>1</rec></r>"},
        {"in UTF-16", "\xFF\xFE" + QStringEncoder(QStringConverter::Utf16LE)(QString::fromLatin1(
                                          recordWithAttributes(800, "a0")))},
    };
    for (const Case& c : cases) {
        Sheet s(LocaleSettings::englishUS(), 3, 3);
        s->SaveFixedCells = false;
        s->SetCells(1, 1, QStringLiteral("before"));
        // Each case is refused with the column message and no cell changes, even the ones where
        // the parser would otherwise report the repeated attribute.
        EXPECT_EQ(errorOf([&] { LoadFromXMLBytes(s.grid(), c.bytes); }), TooManyColumnsMessage()) << c.name;
        EXPECT_EQ(s->Cells(1, 1), "before") << c.name;
    }
    // Equal signs in quoted values, comments and CDATA sections are no attributes.
    QByteArray quoted = "<r><!-- " + QByteArray(1000, '=') + " --><rec a=\"" + QByteArray(1000, '=') + "\"><![CDATA[" +
                        QByteArray(1000, '=') + "]]></rec></r>";
    Sheet s(LocaleSettings::englishUS(), 3, 3);
    s->SaveFixedCells = false;
    // The attribute value fills column 1 and the CDATA text fills column 2, each 1000 signs long.
    LoadFromXMLBytes(s.grid(), quoted);
    EXPECT_EQ(s->Cells(1, 1), QString(1000, u'='));
    EXPECT_EQ(s->Cells(2, 1), QString(1000, u'='));
}

TEST(XmlReader, ReadsTheFixture) {
    Sheet s(LocaleSettings::englishUS(), 2, 2);
    s->SaveFixedCells = false;
    LoadFromXML(s.grid(), test::dataFile("xml_records.xml"));
    // Rows 2 and 3 have nothing in the third column of the fixture.
    EXPECT_EQ(cellTexts(s.grid(), 1, 1, 3, 3), "1|Apple & pear|1.5\n2|Banana|\n3|Cherry|");
}

}  // namespace
}  // namespace tabulon
