#include "fileformats/xml_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include "fileformats/format_error.h"
#include "platform/advstringgrid.h"
#include "platform/grid_limits.h"

namespace tabulon {

namespace {

// A node of one record: an element with its attributes and children, or a text.
struct XmlNode {
    bool isText = false;
    QString name;
    QXmlStreamAttributes attributes;
    QString text;
    std::vector<XmlNode> children;

    // The text of the node and all it holds.
    QString allText() const {
        if (isText) return text;
        QString out;
        for (const XmlNode& child : children) out += child.allText();
        return out;
    }
};

[[noreturn]] void parseError(const QXmlStreamReader& xml) {
    throw FormatError(QStringLiteral("XMLDOM Parsing error %1 on line %2").arg(int(xml.error())).arg(xml.lineNumber()));
}

// Reads the element whose start tag was just read. Whitespace between elements is no node;
// adjacent texts and CDATA sections form one text; comments and processing instructions are skipped.
XmlNode readElement(QXmlStreamReader& xml) {
    XmlNode node;
    node.name = xml.name().toString();
    node.attributes = xml.attributes();
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: node.children.push_back(readElement(xml)); break;
        case QXmlStreamReader::Characters:
            if (xml.isWhitespace()) break;
            if (node.children.empty() || !node.children.back().isText) {
                node.children.emplace_back();
                node.children.back().isText = true;
            }
            node.children.back().text += xml.text();
            break;
        case QXmlStreamReader::EndElement: return node;
        default: break;
        }
    }
    if (xml.hasError()) parseError(xml);
    return node;
}

// Entities the parser has already resolved can leave these behind when a file escapes twice.
QString unescaped(QString text) {
    if (!text.contains(u'&')) return text;
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    return text;
}

class RecordWalker {
public:
    RecordWalker(TAdvStringGrid& grid, bool headerNames, bool loadFieldDescr)
        : grid_(grid),
          locale_(GridLocale(grid)),
          c0_(grid.FixedCols()),
          headerNames_(headerNames),
          loadFieldDescr_(loadFieldDescr) {}

    void walkRecord(const XmlNode& record, int row) {
        int counter = 0;
        walk(record, row, counter);
    }
    int maxCol() const { return maxCol_; }
    int maxRow() const { return maxRow_; }

private:
    void walk(const XmlNode& node, int row, int& counter) {
        for (const QXmlStreamAttribute& attribute : node.attributes) {
            const int col = setCell(counter, row, unescaped(attribute.value().toString()));
            if (headerNames_) setHeader(col, attribute.qualifiedName().toString());
            ++counter;
        }
        if (node.children.size() > 1) {
            for (const XmlNode& child : node.children) walk(child, row, counter);
        } else if (node.children.empty()) {
            setCell(counter++, row, QString());
        } else {
            QString text = unescaped(node.allText());
            if (text == u"\"\"") text.clear();  // QuoteEmptyCells
            const int col = setCell(counter++, row, text);
            if (headerNames_ && loadFieldDescr_) setHeader(col, node.name);
        }
    }

    int setCell(int counter, int row, const QString& text) {
        const qint64 col = qint64(c0_) + counter;
        if (col >= kMaxColCount) throw FormatError(TooManyColumnsMessage());
        EnsureGridSize(grid_, col + 1, row + 1);
        StoreLoadedText(grid_, int(col), row, LoadedCellText(text, locale_));
        maxCol_ = std::max(maxCol_, int(col));
        maxRow_ = std::max(maxRow_, row);
        return int(col);
    }

    void setHeader(int col, const QString& name) {
        if (grid_.Cells(col, 0).isEmpty()) grid_.SetCells(col, 0, name);
    }

    TAdvStringGrid& grid_;
    const LocaleSettings& locale_;
    int c0_;
    bool headerNames_;
    bool loadFieldDescr_;
    int maxCol_ = -1;
    int maxRow_ = -1;
};

// Whether some tag of the document has more than `limit` attributes, found by counting the "="
// outside quoted values of each start tag, with comments, CDATA sections, processing
// instructions and declarations skipped. Linear in the size of the text, so a tag of a hundred
// thousand attributes is refused before the parser checks each name against all the others.
template <typename Char>
bool hasTagWithMoreAttributes(const Char* text, qsizetype size, qsizetype limit) {
    const auto startsWith = [&](qsizetype i, const char* what) {
        for (; *what; ++what, ++i) {
            if (i >= size || text[i] != Char(*what)) return false;
        }
        return true;
    };
    const auto skipPast = [&](qsizetype i, const char* end) {
        while (i < size && !startsWith(i, end)) ++i;
        return std::min(size, i + qsizetype(std::strlen(end)));
    };
    qsizetype i = 0;
    while (i < size) {
        if (text[i] != Char('<')) {
            ++i;
        } else if (startsWith(i, "<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (startsWith(i, "<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (startsWith(i, "<?")) {
            i = skipPast(i + 2, "?>");
        } else if (startsWith(i, "<!")) {
            // A declaration, with an internal subset in brackets.
            int depth = 0;
            Char quote = 0;
            for (i += 2; i < size; ++i) {
                const Char c = text[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == Char('"') || c == Char('\'')) {
                    quote = c;
                } else if (c == Char('[')) {
                    ++depth;
                } else if (c == Char(']')) {
                    --depth;
                } else if (c == Char('>') && depth <= 0) {
                    break;
                }
            }
            ++i;
        } else {
            qsizetype attributes = 0;
            Char quote = 0;
            for (++i; i < size; ++i) {
                const Char c = text[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == Char('"') || c == Char('\'')) {
                    quote = c;
                } else if (c == Char('=')) {
                    if (++attributes > limit) return true;
                } else if (c == Char('>')) {
                    break;
                }
            }
            ++i;
        }
    }
    return false;
}

// Refuses a document with an element of more attributes than columns from `firstColumn` on.
void checkAttributeCounts(const QByteArray& bytes, int firstColumn) {
    const qsizetype limit = kMaxColCount - firstColumn;
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
                       (bytes.size() >= 2 && ((bytes[0] == '<' && bytes[1] == 0) || (bytes[0] == 0 && bytes[1] == '<')));
    bool tooMany = false;
    if (utf16) {
        // Counted on the characters: a byte of a UTF-16 code unit may look like "=" or a quote.
        const bool bigEndian = bytes.startsWith("\xFE\xFF") || bytes[0] == 0;
        QStringDecoder decoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
        const QString chars = decoder(bytes);
        tooMany = hasTagWithMoreAttributes(chars.utf16(), chars.size(), limit);
    } else {
        // In UTF-8 and single-byte encodings the markup characters are single bytes.
        tooMany = hasTagWithMoreAttributes(bytes.constData(), bytes.size(), limit);
    }
    if (tooMany) throw FormatError(TooManyColumnsMessage());
}

// The whole document must be well formed, and not too deep, before any cell changes.
void checkDocument(const QByteArray& bytes) {
    QXmlStreamReader xml(bytes);
    xml.setNamespaceProcessing(false);
    int depth = 0;
    bool root = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            root = true;
            if (++depth > kMaxXmlDepth) {
                throw FormatError(QStringLiteral("XMLDOM Parsing error: elements nested more than %1 deep on line %2")
                                      .arg(kMaxXmlDepth)
                                      .arg(xml.lineNumber()));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (xml.hasError()) parseError(xml);
    if (!root) {
        xml.raiseError(QStringLiteral("No document element"));
        parseError(xml);
    }
}

}  // namespace

void LoadFromXMLBytes(TAdvStringGrid& grid, const QByteArray& bytes, bool loadFieldDescr,
                      const GridFileOptions& options) {
    checkAttributeCounts(bytes, grid.FixedCols());
    checkDocument(bytes);

    QXmlStreamReader xml(bytes);
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
    }
    RecordWalker walker(grid, grid.SaveFixedCells || grid.SaveFixedRows, loadFieldDescr);
    ProgressReporter progress(options.OnFileProgress);
    int row = grid.FixedRows();
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) break;  // the end of the document element
        if (token != QXmlStreamReader::StartElement) continue;
        if (row >= kMaxRowCount) throw FormatError(TooManyRowsMessage());
        walker.walkRecord(readElement(xml), row++);
        progress.report(xml.characterOffset(), bytes.size());
    }
    if (xml.hasError()) parseError(xml);
    if (walker.maxCol() >= 0) {
        grid.SetColCount(walker.maxCol() + 1);
        grid.SetRowCount(walker.maxRow() + 1);
    }
    progress.report(100);
    AfterLoad(grid);
}

void LoadFromXML(TAdvStringGrid& grid, const QString& fileName, bool loadFieldDescr, const GridFileOptions& options) {
    if (!QFile::exists(fileName)) throw FormatError(QStringLiteral("XML file not found"));
    LoadFromXMLBytes(grid, ReadWholeFile(fileName).bytes(), loadFieldDescr, options);
}

}  // namespace tabulon
