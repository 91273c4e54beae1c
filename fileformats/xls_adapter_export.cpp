// XLS export: the sheets of a Workbook into a new workbook file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <QDate>
#include <QFile>
#include <QSet>

#include "fileformats/byte_order.h"
#include "fileformats/format_error.h"
#include "fileformats/number_format_writer.h"
#include "fileformats/xls_adapter.h"
#include "fileformats/xls_adapter_shared.h"
#include "fileformats/xls_file.h"
#include "fileformats/xls_formula_meaning.h"
#include "fileformats/xls_formula_shared.h"
#include "fileformats/xls_kept_sheets.h"
#include "formula/advspreadgrid.h"
#include "formula/formula_errors.h"
#include "formula/value_reader.h"
#include "platform/number_text.h"
#include "formula/workbook.h"

namespace tabulon {

namespace {

using namespace xlsadapter;

constexpr int kMaxTextLength = 32767;

// What a file's sheet name becomes: at most 31 characters, / \ ? [ ] * as "_" and ":" as ".".
QString fileSheetName(const QString& name, int number) {
    QString valid = name.left(31);
    for (QChar& c : valid) {
        if (c == u'/' || c == u'\\' || c == u'?' || c == u'[' || c == u']' || c == u'*') c = u'_';
        else if (c == u':') c = u'.';
    }
    return valid.isEmpty() ? QStringLiteral("Sheet%1").arg(number) : valid;
}

// An error result as the file's error code of the error value that fits it; where none fits, as
// the text a CSV file holds for it ("#ERR:" and the type), which reads back as the same error.
TXlsCellValue errorResult(int type) {
    const QString text = ErrorValueText(type);
    quint8 code = 0;
    return xlsErrorCode(text, code) ? TXlsCellValue::Error(code) : TXlsCellValue::Text(text);
}

// Pixel size of a PNG, JPEG or BMP image from its header; false when it cannot be told.
bool imageSize(const QByteArray& data, TXlsImgType type, int& width, int& height) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    if (type == TXlsImgType::Png && n >= 24) {
        width = int((p[16] << 24) | (p[17] << 16) | (p[18] << 8) | p[19]);
        height = int((p[20] << 24) | (p[21] << 16) | (p[22] << 8) | p[23]);
    } else if (type == TXlsImgType::Bmp && n >= 26) {
        width = int(le::u32(data.constData() + 18));
        height = std::abs(int(le::u32(data.constData() + 22)));
    } else if (type == TXlsImgType::Jpeg) {
        qsizetype i = 2;
        width = height = 0;
        while (i + 9 < n && p[i] == 0xFF) {
            const int marker = p[i + 1];
            const int length = (p[i + 2] << 8) | p[i + 3];
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                height = (p[i + 5] << 8) | p[i + 6];
                width = (p[i + 7] << 8) | p[i + 8];
                break;
            }
            i += 2 + length;
        }
    } else {
        return false;
    }
    return width > 0 && height > 0 && width <= 100000 && height <= 100000;
}

// The plain text of a rich-text cell: groups of destinations (font and colour tables, "\*"
// groups) left out, \par and \line as line feeds, \'hh and \uN as their characters.
QString rtfPlainText(const QString& rtf) {
    QString out;
    std::vector<bool> skipping{false};
    int skipChars = 0;  // characters after \uN that stand in for it
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const QChar c = rtf[i];
        if (c == u'{') {
            skipping.push_back(skipping.back());
            continue;
        }
        if (c == u'}') {
            if (skipping.size() > 1) skipping.pop_back();
            continue;
        }
        if (c == u'\\' && i + 1 < rtf.size()) {
            const QChar n = rtf[i + 1];
            if (n == u'\\' || n == u'{' || n == u'}') {
                if (!skipping.back()) out += n;
                ++i;
                continue;
            }
            if (n == u'*') {
                skipping.back() = true;
                ++i;
                continue;
            }
            if (n == u'\'' && i + 3 < rtf.size()) {
                bool ok = false;
                const int code = rtf.mid(i + 2, 2).toInt(&ok, 16);
                if (ok && !skipping.back()) {
                    if (skipChars > 0) --skipChars;
                    else out += QChar(QLatin1Char(char(code)));
                }
                i += 3;
                continue;
            }
            qsizetype j = i + 1;
            while (j < rtf.size() && rtf[j].isLetter()) ++j;
            const QString word = rtf.mid(i + 1, j - i - 1);
            qsizetype k = j;
            if (k < rtf.size() && (rtf[k] == u'-' || rtf[k].isDigit())) ++k;
            while (k < rtf.size() && rtf[k].isDigit()) ++k;
            const int number = rtf.mid(j, k - j).toInt();
            if (k < rtf.size() && rtf[k] == u' ') ++k;
            i = k - 1;
            if (word == u"fonttbl" || word == u"colortbl" || word == u"stylesheet" || word == u"info" || word == u"pict") {
                skipping.back() = true;
            } else if (!skipping.back()) {
                if (word == u"par" || word == u"line") out += u'\n';
                else if (word == u"tab") out += u'\t';
                else if (word == u"u") {
                    out += QChar(char16_t(number < 0 ? number + 65536 : number));
                    skipChars = 1;
                }
            }
            continue;
        }
        if (c == u'\r' || c == u'\n' || skipping.back()) continue;
        if (skipChars > 0) {
            --skipChars;
            continue;
        }
        out += c;
    }
    while (out.endsWith(u'\n')) out.chop(1);
    return out;
}

// A text no conversion turns into anything else: it begins with a letter (numbers, currency
// amounts, dates and times begin otherwise, unless the currency is written in letters in front),
// it is no TRUE or FALSE and has no line break.
bool isPlainText(QStringView text, const QString& currency) {
    if (text.isEmpty() || !text[0].isLetter()) return false;
    if (!currency.isEmpty() && text.startsWith(currency)) return false;
    if (text.size() <= 5 && (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
                             text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)) {
        return false;
    }
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n') return false;
    }
    return true;
}

// True when text is the plain writing of its number (123, -0.5, 1.2345678901234567e+19) in the
// locale's decimal separator; the number is put in out.
bool isOwnNumberText(const QString& text, QChar decimal, double& out) {
    QString t = text;
    if (decimal != u'.') {
        if (t.contains(u'.')) return false;
        t.replace(decimal, u'.');
    }
    if (readCanonicalNumber(t, out)) return true;
    return !t.isEmpty() && !t[0].isSpace() && !t.back().isSpace() && parseDecimal(t, out) && t == formatRoundTrip(out);
}

class SheetExporter {
public:
    SheetExporter(TAdvGridExcelIO& io, TXLSFile& file, TAdvSpreadGrid& grid, const LocaleSettings& locale,
                  const NumberFormatLocale& formatLocale, std::vector<std::uint64_t> cells, int& asValues,
                  KeptPartsWriter& kept)
        : io_(io), file_(file), grid_(grid), locale_(locale), formatLocale_(formatLocale), cells_(std::move(cells)),
          asValues_(asValues), kept_(kept) {}

    void run(const std::function<void(int rowsDone)>& progress);

private:
    int columnPixels(int col) const { return grid_.ColWidths(col); }
    int rowPixels(int row) const { return grid_.RowHeights(row); }
    // The anchor of a box of w x h pixels whose top-left corner lies x pixels right of column
    // col's start and y pixels below row's top, clamped to the sheet.
    TImageProperties anchorOf(int col, int x, int row, int y, int w, int h) const;
    void place(int& col, int& offset, int pixels, bool columns) const;
    TFlxFormat formatOf(const CellProperties* p, bool wrap);
    void writeCell(int col, int row, const CellProperties* p);
    void writeValue(int col, int row, const QString& text, TFlxFormat& format);
    void writeFormula(int col, int row, const QString& text, TFlxFormat& format);
    void writeSizes();
    void writeOutline();
    // The number format of a cell that shows a date, a time or both.
    QString dateTimeFormat(bool date, bool time) const {
        const QString timeFormat = io_.TimeFormat.isEmpty() ? QStringLiteral("h:mm:ss") : io_.TimeFormat;
        return date && time ? io_.DateFormat + u' ' + timeFormat : date ? io_.DateFormat : timeFormat;
    }

    TAdvGridExcelIO& io_;
    TXLSFile& file_;
    TAdvSpreadGrid& grid_;
    const LocaleSettings& locale_;
    const NumberFormatLocale& formatLocale_;
    std::vector<std::uint64_t> cells_;
    int& asValues_;
    KeptPartsWriter& kept_;
    TFlxFormat base_;
};

void SheetExporter::place(int& index, int& offset, int pixels, bool columns) const {
    const int limit = columns ? kXlsMaxColumn + 1 : kXlsMaxRow + 1;
    while (index < limit) {
        const int size = std::max(1, columns ? columnPixels(index) : rowPixels(index));
        if (offset < size) break;
        offset -= size;
        ++index;
    }
    if (index >= limit) {
        index = limit;
        offset = std::max(1, columns ? columnPixels(index) : rowPixels(index)) - 1;
    }
    (void)pixels;
}

TImageProperties SheetExporter::anchorOf(int col, int x, int row, int y, int w, int h) const {
    TImageProperties a;
    col = std::clamp(col, 1, kXlsMaxColumn + 1);
    row = std::clamp(row, 1, kXlsMaxRow + 1);
    x = std::max(0, x);
    y = std::max(0, y);
    int c1 = col, x1 = x, r1 = row, y1 = y;
    place(c1, x1, 0, true);
    place(r1, y1, 0, false);
    int c2 = c1, x2 = x1 + w, r2 = r1, y2 = y1 + h;
    place(c2, x2, 0, true);
    place(r2, y2, 0, false);
    const auto scaled = [](int offset, int size, int units) {
        return std::clamp(int(std::lround(double(offset) * units / std::max(1, size))), 0, units - 1);
    };
    a.Col1 = c1;
    a.Dx1 = scaled(x1, columnPixels(c1), 1024);
    a.Row1 = r1;
    a.Dy1 = scaled(y1, rowPixels(r1), 256);
    a.Col2 = c2;
    a.Dx2 = scaled(x2, columnPixels(c2), 1024);
    a.Row2 = r2;
    a.Dy2 = scaled(y2, rowPixels(r2), 256);
    return a;
}

TFlxFormat SheetExporter::formatOf(const CellProperties* p, bool wrap) {
    TFlxFormat f = base_;
    f.Locked = false;
    f.WrapText = wrap;
    if (!p) return f;
    if (io_.Options.ExportReadonlyCellsAsLocked) f.Locked = p->ReadOnly;
    if (!io_.Options.ExportCellProperties) return f;
    if (!p->FontName.isEmpty()) f.Font.Name = p->FontName.left(255);
    if (p->FontSize > 0) f.Font.Size20 = std::clamp(p->FontSize, 1, 409) * 20;
    f.Font.Bold = p->FontStyle & fsBold;
    f.Font.Italic = p->FontStyle & fsItalic;
    f.Font.StrikeOut = p->FontStyle & fsStrikeOut;
    f.Font.Underline = (p->FontStyle & fsUnderline) ? 1 : 0;
    if (p->FontColor != clWindowText && p->FontColor != clNone && p->FontColor != clDefault && !(p->FontColor & 0xFF000000)) {
        f.Font.ColorIndex = file_.NearestColorIndex(p->FontColor);
    }
    if (p->BrushColor != clNone && p->BrushColor != clDefault && !(p->BrushColor & 0xFF000000) && p->BrushColor != clWhite) {
        f.FillPattern.Pattern = 2;
        f.FillPattern.FgColorIndex = file_.NearestColorIndex(p->BrushColor);
        f.FillPattern.BgColorIndex = 65;
    }
    switch (p->Alignment) {
    case TAlignment::taRightJustify: f.HAlignment = 3; break;
    case TAlignment::taCenter: f.HAlignment = 2; break;
    default: break;  // left is the grid's own: general lets other programs align by the value
    }
    switch (p->VAlignment) {
    case TVAlignment::vtaTop: f.VAlignment = 0; break;
    case TVAlignment::vtaCenter: f.VAlignment = 1; break;
    case TVAlignment::vtaBottom: f.VAlignment = 2; break;
    }
    if (p->WordWrap) f.WrapText = true;
    if (const CellGraphic* g = p->Graphic(); g && g->CellType == TCellType::ctRotated) {
        const int angle = ((g->CellAngle % 360) + 360) % 360;
        if (angle <= 90) f.Rotation = angle;
        else if (angle >= 270) f.Rotation = 450 - angle;
    }
    return f;
}

void SheetExporter::writeFormula(int col, int row, const QString& text, TFlxFormat& format) {
    const CalcState state = grid_.CellCalcState(col, row);
    const CellValue value = grid_.GetCalculatedValue(col, row);
    if (value.isDateTime() && std::isfinite(value.toDouble())) {
        // Shown as a date, it is written with a date format, with its time when it has one.
        const double serial = value.toDouble();
        format.Format = dateTimeFormat(true, serial != std::floor(serial));
    }
    const int xf = file_.AddFormat(format);
    TXlsCellValue cached;
    if (state == CalcState::Error) {
        cached = errorResult(io_.OnGetFormulaErrorType ? io_.OnGetFormulaErrorType(grid_, col, row) : kErrInvalidValue);
    } else if (value.isText()) {
        cached = TXlsCellValue::Text(NormalizedLineBreaksToFile(value.toText().left(kMaxTextLength)));
    } else if (value.isEmpty()) {
        cached = TXlsCellValue::Text(QString());
    } else if (!std::isfinite(value.toDouble())) {
        cached = TXlsCellValue::Error(std::isnan(value.toDouble()) ? 0x24 : 0x07);
    } else {
        cached = TXlsCellValue::Number(value.toDouble());
    }
    if (io_.Options.ExportFormulas && grid_.HoldsStoredValue(col, row)) {
        // A formula the program does not compute goes back as the file had it.
        if (const QByteArray expression = kept_.expression(text); !expression.isEmpty()) {
            file_.SetCellExpression(row, col, expression, xf);
            file_.SetCellFormulaResult(row, col, cached);
            return;
        }
    }
    if (io_.Options.ExportFormulas) {
        try {
            file_.SetCellFormula(row, col, FormulaToFileMeaning(text, locale_), xf);
            file_.SetCellFormulaResult(row, col, cached);
            return;
        } catch (const FormatError&) {
            // A formula the file cannot hold is written as its value.
            ++asValues_;
        }
    }
    file_.SetCellValue(row, col, cached, xf);
}

void SheetExporter::writeValue(int col, int row, const QString& text, TFlxFormat& format) {
    // Only a number's own writing is a number: 00123, +4773597287, 1e3 or 1,234 stay what they show.
    const CellRef cell = grid_.store().find(col, row);
    double number = 0;
    if ((cell && cell->kind == CellKind::Number) || isOwnNumberText(text, locale_.decimalSeparator, number)) {
        if (cell && cell->kind == CellKind::Number) number = cell->number;
        if (io_.OnGetFloatFormat) {
            bool isFloat = true;
            QString floatFormat = io_.DisplayOptions.CellFormat;
            io_.OnGetFloatFormat(col, row, isFloat, floatFormat);
            if (isFloat && floatFormat.contains(u'%') && floatFormat.contains(u'm')) {
                const qsizetype dot = floatFormat.indexOf(u'.');
                const bool decimals = dot < 0 || (dot + 1 < floatFormat.size() && floatFormat[dot + 1] != u'0');
                format.Format = currencyNumberFormat(decimals, formatLocale_);
            }
        }
        file_.SetCellValue(row, col, TXlsCellValue::Number(number), file_.AddFormat(format));
        return;
    }
    TXlsCellValue value;
    quint8 errorCode = 0;
    if (IsMarkedText(text, locale_)) {
        value = TXlsCellValue::Text(text.mid(1));
    } else if (xlsErrorCode(text, errorCode)) {
        value = TXlsCellValue::Error(errorCode);
    } else if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
               text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
        value = TXlsCellValue::Boolean(text.size() == 4);
    } else if (const CellValue v = ReadPlainCellValue(text, locale_); v.isDateTime()) {
        format.Format = dateTimeFormat(text.contains(u'/'), text.contains(u':'));
        value = TXlsCellValue::Date(v.toDouble());
    } else {
        value = TXlsCellValue::Text(text);
    }
    file_.SetCellValue(row, col, value, file_.AddFormat(format));
}

void SheetExporter::writeCell(int col, int row, const CellProperties* p) {
    const bool formula = grid_.HasFormula(col, row);
    QString text = grid_.Cells(col, row);
    if (!formula && text.startsWith(QLatin1String("{\\rtf"))) text = rtfPlainText(text);
    if (!formula) text = NormalizedLineBreaksToFile(text);
    TFlxFormat format = formatOf(p, !formula && text.contains(u'\n'));
    if (p && p->IsBaseCell && (p->CellSpanX > 0 || p->CellSpanY > 0)) {
        const int lastCol = std::min(col + p->CellSpanX, kXlsMaxColumn + 1);
        const int lastRow = std::min(row + p->CellSpanY, kXlsMaxRow + 1);
        file_.MergeCells(row, col, lastRow, lastCol);
        // Every cell of the area carries the origin's format.
        const int xf = file_.AddFormat(format);
        for (int r = row; r <= lastRow; ++r) {
            for (int c = col; c <= lastCol; ++c) {
                if (r != row || c != col) file_.SetCellValue(r, c, TXlsCellValue(), xf);
            }
        }
    }
    if (formula) writeFormula(col, row, text, format);
    else if (!text.isEmpty()) writeValue(col, row, text, format);
    else if (p) file_.SetCellValue(row, col, TXlsCellValue(), file_.AddFormat(format));

    if (!p) return;
    if (!p->Comment.isEmpty()) {
        // The box starts 14 pixels into the column after the cell (after its merged area) and
        // 8 pixels below the top of the row above it; both are kept inside the sheet.
        const int after = col + std::max(0, p->CellSpanX) + 1;
        const int above = row - 1;
        TImageProperties box = above >= 1 ? anchorOf(after, 14, above, 8, 130, 75) : anchorOf(after, 14, 1, 0, 130, 75);
        file_.SetCellComment(row, col, box, NormalizedLineBreaksToFile(p->Comment));
    }
    const CellGraphic* g = p->Graphic();
    if (io_.Options.ExportImages && g && (g->CellType == TCellType::ctPicture || g->CellType == TCellType::ctFilePicture)) {
        // A linked picture is read from its file; the kind is told by the image's first bytes.
        QByteArray data = g->ImageData;
        if (g->CellType == TCellType::ctFilePicture) {
            QFile linked(g->FileName);
            data = linked.size() < (64 << 20) && linked.open(QIODevice::ReadOnly) ? linked.readAll() : QByteArray();
        }
        TXlsImgType type = TXlsImgType::Unknown;
        if (data.startsWith("\x89PNG\r\n\x1a\n")) type = TXlsImgType::Png;
        else if (data.startsWith("\xFF\xD8\xFF")) type = TXlsImgType::Jpeg;
        else if (data.startsWith("BM")) type = TXlsImgType::Bmp;
        int w = 0, h = 0;
        if (type != TXlsImgType::Unknown && imageSize(data, type, w, h)) {
            const int cw = columnPixels(col), rh = rowPixels(row);
            const auto start = [](int cell, int picture, bool far, bool centre) {
                if (far) return std::max(0, cell - picture);
                if (centre && picture < cell) return (cell - picture) / 2;
                return 1;
            };
            const int x = start(cw, w, g->CellHAlign == TCellHAlign::haRight, g->CellHAlign == TCellHAlign::haCenter);
            const int y = start(rh, h, g->CellVAlign == TCellVAlign::vaBottom, g->CellVAlign == TCellVAlign::vaCenter);
            file_.AddImage(data, type, anchorOf(col, x, row, y, w, h));
        }
    }
}

void SheetExporter::writeSizes() {
    // Rows at the grid's default height take the sheet's default; others get their own.
    const int defaultTwips = RowHeightToFile(grid_.DefaultRowHeight(), io_.VerticalCellMargin);
    file_.SetDefaultRowHeight(defaultTwips);
    for (const auto& [row, height] : grid_.CustomRowHeights()) {
        if (row < 1 || row > kXlsMaxRow + 1 || row >= grid_.RowCount()) continue;
        if (height == 0) file_.SetRowHidden(row, true);
        else file_.SetRowHeight(row, RowHeightToFile(height, io_.VerticalCellMargin));
    }
    const int lastCol = std::min(grid_.ColCount() - 1, kXlsMaxColumn + 1);
    for (int col = 1; col <= lastCol; ++col) {
        const int width = grid_.ColWidths(col);
        file_.SetColWidth(col, ColumnWidthToFile(width, io_.HorizontalCellMargin));
        if (width == 0) file_.SetColHidden(col, true);
    }
}

void SheetExporter::writeOutline() {
    std::vector<std::pair<int, std::pair<int, int>>> nodes;  // level, (row, span)
    const int lastRow = std::min(grid_.RowCount() - 1, kXlsMaxRow + 1);
    grid_.forEachCellProps([&](int col, int row, const CellProperties& p) {
        if (col != 0 || row < 1 || row > lastRow) return;
        if (const int span = OutlineNodeSpan(grid_, row); span > 1 && p.NodeLevel >= 0 && p.NodeLevel <= 6) {
            nodes.push_back({p.NodeLevel, {row, span}});
        }
    });
    std::sort(nodes.begin(), nodes.end());
    for (const auto& [level, node] : nodes) {
        const int last = std::min(node.first + node.second - 1, lastRow);
        for (int r = node.first + 1; r <= last; ++r) {
            if (file_.GetRowOutlineLevel(r) < level + 1) file_.SetRowOutlineLevel(r, level + 1);
        }
    }
}

void SheetExporter::run(const std::function<void(int rowsDone)>& progress) {
    base_ = file_.GetFormat(kXlsDefaultXf);
    // The fixed rows and columns are the header and the frozen ones after it: the first unfrozen
    // row and column, and a sheet with just its header freezes nothing.
    file_.FreezePanes(std::max(grid_.FixedRows(), 1), std::max(grid_.FixedCols(), 1));
    if (io_.Options.ExportPrintOptions) {
        file_.SetPrintScale(100);
        file_.SetPrintOptions((file_.PrintOptions() & ~0x04) | 0x02);
    }
    file_.SetOutlineSummaryRowsBelowDetail(io_.Options.ExportSummaryRowsBelowDetail);
    file_.SetOutlineSummaryColsRightOfDetail(io_.Options.ExportSummaryRowsBelowDetail);
    file_.SetShowGridLines(io_.Options.ExportShowGridLines);
    if (io_.Options.ExportCellSizes) writeSizes();

    const int plainXf = file_.AddFormat(formatOf(nullptr, false));
    // Numbers straight from the store where the locale writes them as the store keeps them, and
    // no display hook asks for a number format.
    const bool fastPath = !io_.OnGetFloatFormat && locale_.decimalSeparator == u'.';
    // Rows and their cells arrive in order: room for them up front spares the moves of growing lists.
    auto& sheet = static_cast<TWorkSheet&>(*file_.workbook().sheets[size_t(file_.ActiveSheet() - 1)]);
    if (!cells_.empty()) sheet.rows.reserve(sheet.rows.size() + size_t(KeyRow(cells_.back()) - KeyRow(cells_.front()) + 1));
    {
        int row = -1;
        size_t first = 0;
        for (size_t i = 0; i <= cells_.size(); ++i) {
            if (i == cells_.size() || KeyRow(cells_[i]) != row) {
                if (row >= 1 && row <= kXlsMaxRow + 1) sheet.rowForWrite(row - 1).cells.reserve(i - first);
                if (i < cells_.size()) row = KeyRow(cells_[i]), first = i;
            }
        }
    }
    int lastRow = -1, done = 0;
    for (const std::uint64_t key : cells_) {
        const int row = KeyRow(key), col = KeyCol(key);
        if (row != lastRow) {
            if (lastRow >= 0) progress(++done);
            lastRow = row;
        }
        const CellProperties* p = grid_.CellProps(col, row);
        if (p && !p->IsBaseCell) continue;  // inside a merged area
        if (!p && fastPath) {
            // The common cell: a number or a text without properties, read from the store as it is.
            const CellRef cell = grid_.store().find(col, row);
            if (!cell) continue;
            if (cell->kind == CellKind::Number) {
                file_.SetCellValue(row, col, TXlsCellValue::Number(cell->number), plainXf);
                continue;
            }
            if (cell->kind == CellKind::Text) {
                const QStringView text = cell->text;
                double d = 0;
                if (isPlainText(text, formatLocale_.currencyString)) {
                    // Looked up in place: the string table keeps a copy of a new text only.
                    file_.SetCellValue(row, col, TXlsCellValue::Text(QString::fromRawData(text.data(), text.size())),
                                       plainXf);
                    continue;
                }
                if (readCanonicalNumber(text, d)) {
                    file_.SetCellValue(row, col, TXlsCellValue::Number(d), plainXf);
                    continue;
                }
            }
        }
        writeCell(col, row, p);
    }
    writeOutline();
}

// Reasons an export cannot be written, found before the file is touched.
void validate(const Workbook& book, std::vector<std::vector<std::uint64_t>>& cells, QStringList& names) {
    QSet<QString> used;  // the names case-folded: one look-up a sheet, however many there are
    used.reserve(book.SheetCount() + qsizetype(book.Kept.Sheets.size()));
    // The kept sheets keep their names: a worksheet cannot take one of them.
    for (const KeptSheet& kept : book.Kept.Sheets) used.insert(kept.Name.toCaseFolded());
    for (int i = 0; i < book.SheetCount(); ++i) {
        const TAdvSpreadGrid& grid = *book.Sheet(i);
        const QString name = fileSheetName(grid.SheetName(), i + 1);
        const QString folded = name.toCaseFolded();
        if (used.contains(folded)) {
            throw FormatError(QStringLiteral("The sheets \"%1\" cannot be saved as an XLS file: two sheets would have "
                                             "the same name \"%2\". Rename one of them.")
                                  .arg(grid.SheetName(), name));
        }
        used.insert(folded);
        names << name;
        GridRect rect;
        rect.left = 1;
        rect.top = 1;
        rect.right = grid.ColCount() - 1;
        rect.bottom = grid.RowCount() - 1;
        std::vector<std::uint64_t> used = rect.right >= 1 && rect.bottom >= 1 ? UsedCellsByRows(grid, rect)
                                                                              : std::vector<std::uint64_t>();
        for (const std::uint64_t key : used) {
            const int row = KeyRow(key), col = KeyCol(key);
            if (row > kXlsMaxRow + 1 || col > kXlsMaxColumn + 1) {
                throw FormatError(QStringLiteral("Sheet \"%1\" has data in cell %2, beyond what an XLS file holds "
                                                 "(65,536 rows and 256 columns, up to IV65536).")
                                      .arg(grid.SheetName(), grid.CellToName(col, row)));
            }
            const CellRef cell = grid.store().find(col, row);
            if (cell && cell->kind == CellKind::Text && cell->text.size() > kMaxTextLength) {
                throw FormatError(QStringLiteral("Cell %1 of sheet \"%2\" holds a text longer than 32,767 characters, "
                                                 "more than an XLS file holds.")
                                      .arg(grid.CellToName(col, row), grid.SheetName()));
            }
        }
        cells.push_back(std::move(used));
    }
}

}  // namespace

bool TAdvGridExcelIO::XLSExport(const QString& fileName) {
    if (!AdvGridWorkbook || AdvGridWorkbook->SheetCount() == 0) {
        throw FormatError(QStringLiteral("There is no AdvStringGrid assigned to this component"));
    }
    Workbook& book = *AdvGridWorkbook;
    formulasAsValues_ = 0;
    std::vector<std::vector<std::uint64_t>> cells;
    QStringList names;
    validate(book, cells, names);

    const LocaleSettings& locale = book.locale();
    const NumberFormatLocale formatLocale = NumberFormatLocale::fromSettings(locale);
    TXLSFile file(formatLocale);
    const int count = book.SheetCount();
    file.NewFile(count);
    // The kept chart, macro and dialog sheets in their places among the worksheets.
    std::vector<int> fileSheetOf;
    const std::vector<int> keptPlaces = KeptSheetPlaces(book, fileSheetOf);
    InsertKeptSheets(file, book.Kept, keptPlaces);
    QStringList allNames;
    for (int i = 0; i < file.SheetCount(); ++i) allNames << QString();
    for (int i = 0; i < count; ++i) allNames[fileSheetOf[size_t(i)]] = names[i];
    for (size_t k = 0; k < keptPlaces.size(); ++k) allNames[keptPlaces[k]] = book.Kept.Sheets[k].Name;
    // All names at once: no final name meets a template name on the way.
    file.SetSheetNames(allNames);
    long long totalRows = 0;
    for (const auto& c : cells) {
        int last = -1;
        for (const std::uint64_t key : c) {
            if (KeyRow(key) != last) ++totalRows, last = KeyRow(key);
        }
    }
    ProgressReporter reporter(OnFileProgress);
    reporter.report(0);
    long long before = 0;
    int asValues = 0;
    KeptPartsWriter keptParts(file, book.Kept, keptPlaces);
    for (int i = 1; i <= count; ++i) {
        file.SetActiveSheet(fileSheetOf[size_t(i - 1)] + 1);
        TAdvSpreadGrid& grid = *book.Sheet(i - 1);
        long long rows = 0;
        SheetExporter(*this, file, grid, locale, formatLocale, std::move(cells[size_t(i - 1)]), asValues, keptParts)
            .run([&](int done) {
                rows = done;
                reporter.report(before + done, std::max<long long>(totalRows, 1));
            });
        before += rows + 1;
    }
    // The file opens on the first worksheet: a kept sheet before it may be hidden.
    file.SetActiveSheet(fileSheetOf[0] + 1);
    file.SelectSheet(fileSheetOf[0] + 1);
    const QByteArray document = file.SaveToDocument();
    WriteFileAtomically(fileName, document, {}, BeforeReplace);
    formulasAsValues_ = asValues;
    reporter.report(100);
    return true;
}

}  // namespace tabulon
