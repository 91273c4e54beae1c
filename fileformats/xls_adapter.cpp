// XLS import: the sheets of a workbook file into the sheets of a Workbook.
#include "fileformats/xls_adapter.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include <QRegularExpression>

#include "fileformats/format_error.h"
#include "fileformats/number_format_reader.h"
#include "fileformats/xls_adapter_shared.h"
#include "fileformats/xls_file.h"
#include "fileformats/xls_formula_reader.h"
#include "fileformats/xls_kept_sheets.h"
#include "formula/advspreadgrid.h"
#include "formula/cell_display.h"
#include "formula/grid_formula.h"
#include "formula/value_reader.h"
#include "formula/workbook.h"
#include "platform/grid_limits.h"
#include "platform/number_text.h"

namespace tabulon {

// ---- shared helpers ----------------------------------------------------------------

void SetOutlineNode(TAdvStringGrid& grid, int row, int span, int level) {
    // Rows outside the grid are ignored. The node is written in column 0 of the row, the cell's
    // other properties are kept, and the node's span goes into CellIndex.
    if (!grid.InGrid(0, row)) return;
    const CellProperties* old = grid.CellProps(0, row);
    CellProperties p = old ? *old : CellProperties();
    CellGraphic& g = p.EditGraphic();
    g.CellType = TCellType::ctNode;
    g.CellIndex = span;
    g.CellBoolean = true;  // expanded
    p.NodeLevel = level;
    grid.SetCellProps(0, row, p);
}

int OutlineNodeSpan(const TAdvStringGrid& grid, int row) {
    const CellProperties* p = grid.CellProps(0, row);
    // Rows without a node graphic in column 0 give 0, and a negative stored span also reads as 0.
    if (!p || !p->Graphic() || p->Graphic()->CellType != TCellType::ctNode) return 0;
    return std::max(0, p->Graphic()->CellIndex);
}

namespace {

// Swaps separators outside string literals and quoted sheet names.
QString translateFormula(const QString& formula, QChar fromDecimal, QChar toDecimal, QChar fromList, QChar toList) {
    // quote holds the opening quote character. Inside a quoted run, characters are copied
    // unchanged until the same character closes it, and a doubled quote simply closes and reopens
    // the run.
    QString out = formula;
    QChar quote;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            continue;
        }
        // The list separator is swapped anywhere outside quotes. The decimal separator is swapped
        // only between two digits, or before a digit when the previous character is not a letter
        // or digit. For example, from ',' and ';' to '.' and ',', "SUM(1,5;2)" becomes
        // "SUM(1.5,2)".
        if (c == u'"' || c == u'\'') quote = c;
        else if (c == fromList) out[i] = toList;
        else if (c == fromDecimal && i > 0 && i + 1 < out.size() && out[i - 1].isDigit() && out[i + 1].isDigit())
            out[i] = toDecimal;
        else if (c == fromDecimal && i + 1 < out.size() && out[i + 1].isDigit() && (i == 0 || !out[i - 1].isLetterOrNumber()))
            out[i] = toDecimal;
    }
    return out;
}

}  // namespace

QString FormulaToFileSyntax(const QString& formula, const LocaleSettings& locale) {
    // Only comma-decimal locales need translation; in every other locale the formula is already in
    // file syntax.
    if (!locale.commaIsDecimal()) return formula;
    return translateFormula(formula, u',', u'.', u';', u',');
}

namespace {

// 'Second'!A1 as Second!A1 where the quotes are not needed: a name of letters, digits and
// underscores that does not begin with a digit and does not read as a cell reference.
QString withoutNeedlessQuotes(const QString& formula) {
    // simple accepts identifier-like names. cell matches one to three letters followed by digits,
    // such as Q1 or AB12, which would be read as a reference if the quotes were removed.
    static const QRegularExpression simple(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    static const QRegularExpression cell(QStringLiteral("^[A-Za-z]{1,3}[0-9]+$"));
    QString out;
    out.reserve(formula.size());
    bool inString = false;
    for (qsizetype i = 0; i < formula.size(); ++i) {
        const QChar c = formula[i];
        if (c == u'"') inString = !inString;
        if (!inString && c == u'\'') {
            const qsizetype close = formula.indexOf(u'\'', i + 1);
            // A quoted run counts as a sheet name only when its closing quote is directly followed
            // by '!'. For example, 'Second'!A1 becomes Second!A1, while 'Q1'!A1 and 'My Sheet'!A1
            // keep their quotes.
            if (close > i && close + 1 < formula.size() && formula[close + 1] == u'!') {
                const QString name = formula.mid(i + 1, close - i - 1);
                if (simple.match(name).hasMatch() && !cell.match(name).hasMatch()) {
                    out += name;
                    i = close;
                    continue;
                }
            }
            // Any other quoted run is copied whole, so a '"' inside it cannot toggle inString. An
            // apostrophe with no closing partner is copied alone.
            if (close > i) {
                out += formula.mid(i, close - i + 1);
                i = close;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace

QString FormulaFromFileSyntax(const QString& text, const LocaleSettings& locale) {
    const QString formula = withoutNeedlessQuotes(text);
    if (!locale.commaIsDecimal()) return formula;
    // Arguments first to ";" so that the decimal commas that follow are not taken for separators.
    QString out = formula;
    QChar quote;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') quote = c;
        else if (c == u',') out[i] = u';';
        else if (c == u'.' && i + 1 < out.size() && out[i + 1].isDigit() && (i == 0 || out[i - 1].isDigit() || !out[i - 1].isLetter()))
            out[i] = u',';
    }
    return out;
}

int ColumnWidthToFile(int pixels, int margin) {
    // Takes the pixels beyond the margin at 7 pixels per character, in 1/256 of a character. For
    // example, 64 pixels with margin 4 gives round(60 × 256 / 7) = 2194. The result is 0 below 1
    // and capped at 0xFFFF.
    const long long w = std::llround(double(pixels - margin) * 256.0 / 7.0);
    return w < 1 ? 0 : int(std::min<long long>(w, 0xFFFF));
}

int RowHeightToFile(int pixels, int margin) {
    // Counts 15 twips per pixel, so 20 pixels with margin 0 gives 300. The result is 0 below 1 and
    // capped at 8192.
    const long long h = std::llround(double(pixels - margin) * 15.0);
    return h < 1 ? 0 : int(std::min<long long>(h, 8192));
}

int ColumnWidthFromFile(int width, int margin) {
    // Inverts ColumnWidthToFile: 2194 / (256/7) is about 59.99, which rounds to 60, and adding the
    // margin 4 gives back 64.
    return int(std::lround(double(width) / (256.0 / 7.0))) + margin;
}

int RowHeightFromFile(int twips, int margin, double scalefactor) {
    // Turns twips into pixels (300 / 15 = 20) and adds the margin, then divides by scalefactor; a
    // scalefactor of 0 or less counts as 1. For example, with scalefactor 2, 300 twips and margin
    // 0 give 10.
    const double scaled = double(std::lround(double(twips) / 15.0)) + margin;
    return int(std::lround(scaled / (scalefactor > 0 ? scalefactor : 1.0)));
}

QString WithoutFunctionPrefixes(const QString& formula) {
    static const QRegularExpression prefix(QStringLiteral("\\b_xlfn\\."), QRegularExpression::CaseInsensitiveOption);
    // A plain substring test skips the split and the regex for the usual formula that has no
    // prefix.
    if (!formula.contains(QLatin1String("_xlfn."), Qt::CaseInsensitive)) return formula;
    // Outside string literals only: a text may say "_xlfn." and mean it.
    QString out;
    qsizetype from = 0;
    bool inString = false;
    for (qsizetype i = 0; i <= formula.size(); ++i) {
        // The formula is cut at every '"', so the pieces alternate between outside and inside
        // string literals, starting outside. For example, _xlfn.CONCAT("_xlfn.") becomes
        // CONCAT("_xlfn."). A doubled "" inside a literal gives an empty piece and flips the state
        // twice.
        if (i == formula.size() || formula[i] == u'"') {
            const QString piece = formula.mid(from, i - from);
            out += inString ? piece : QString(piece).remove(prefix);
            if (i < formula.size()) out += u'"';
            from = i + 1;
            inString = !inString;
        }
    }
    return out;
}

bool CallsUnknownFunction(const QString& formula, const TGridFormula& evaluator) {
    bool inString = false, inQuote = false;
    qsizetype nameStart = -1;
    // Collects runs of letters, digits, '_' and '.' outside strings and quoted names. A run that
    // starts with a letter and is directly followed by '(' is a function call, and its upper-case
    // name is checked with the evaluator.
    for (qsizetype i = 0; i < formula.size(); ++i) {
        const QChar c = formula[i];
        if (inString || inQuote) {
            if ((inString && c == u'"') || (inQuote && c == u'\'')) inString = inQuote = false;
            continue;
        }
        if (c == u'"') inString = true;
        else if (c == u'\'') inQuote = true;
        if (c.isLetterOrNumber() || c == u'_' || c == u'.') {
            if (nameStart < 0) nameStart = i;
            continue;
        }
        // A run that starts with a digit, such as 1E, is never checked. Any other character, '!'
        // included, ends the current run.
        if (c == u'(' && nameStart >= 0 && formula[nameStart].isLetter() &&
            !evaluator.KnowsFunction(formula.mid(nameStart, i - nameStart).toUpper())) {
            return true;
        }
        nameStart = -1;
    }
    return false;
}

namespace xlsadapter {

QString NormalizedLineBreaksToFile(const QString& text) {
    if (!text.contains(u'\r')) return text;
    QString out = text;
    // CR LF is replaced first, so that it becomes one LF rather than two. For example, "a\r\nb\rc"
    // becomes "a\nb\nc".
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

QString LineBreaksFromFile(const QString& text) {
    if (!text.contains(u'\n') && !text.contains(u'\r')) return text;
    // Every break style is first reduced to LF and then written as CR LF, so "a\rb" and "a\nb"
    // both become "a\r\nb".
    QString out = NormalizedLineBreaksToFile(text);
    out.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return out;
}

QString GridDatePattern(const LocaleSettings& locale) {
    switch (locale.dateOrder) {
    case DateOrder::DayMonthYear: return QStringLiteral("d/M/yyyy");
    case DateOrder::YearMonthDay: return QStringLiteral("yyyy/M/d");
    // Any date order other than the two listed falls back to month first.
    default: return QStringLiteral("M/d/yyyy");
    }
}

QString GridTimePattern(const LocaleSettings& locale) {
    // A short time format that contains AP, in any case, gives the 12-hour pattern.
    return locale.shortTimeFormat.contains(QStringLiteral("AP"), Qt::CaseInsensitive) ? QStringLiteral("h:mm:ss AP")
                                                                                       : QStringLiteral("H:mm:ss");
}

}  // namespace xlsadapter

// ---- import --------------------------------------------------------------------------

namespace {

using namespace xlsadapter;

QString pictureKindOf(TXlsImgType type) {
    switch (type) {
    case TXlsImgType::Png: return QStringLiteral("TPngImage");
    case TXlsImgType::Jpeg: return QStringLiteral("TJPEGImage");
    case TXlsImgType::Bmp: return QStringLiteral("TBitmap");
    case TXlsImgType::Emf: case TXlsImgType::Wmf: return QStringLiteral("TMetafile");
    // Types with no kind here give an empty string, and importPictures skips those pictures.
    default: return QString();
    }
}

// A multiple of 1/16 below 1e10 that is no whole number, as numbers typed with halves and quarters
// are: its exact decimal digits, at most 10 + 4, are also its shortest ones, so they are written
// straight from the sixteenths. Empty for any other number.
QString sixteenthsText(double d) {
    const double a = std::fabs(d);
    // The negated test also rejects NaN, which would pass a plain a >= 1e10 check.
    if (!(a < 1e10)) return QString();
    const double sixteenths = a * 16;  // exact: a power of two
    if (sixteenths != std::floor(sixteenths)) return QString();
    qint64 whole = qint64(a);
    // For example, -2.375 gives sixteenths 38, whole 2, and fraction (38 − 32) × 625 = 3750.
    // Trimming the zero gives 375 with 3 digits, and the text is "-2.375".
    int fraction = int(qint64(sixteenths) - whole * 16) * 625;  // ten-thousandths
    if (fraction == 0) return QString();
    int fractionDigits = 4;
    while (fraction % 10 == 0) fraction /= 10, --fractionDigits;
    char buffer[24];
    // The digits are written backwards from the end of the buffer. At most 10 whole digits, a
    // point, 4 decimals and a sign fit in the 24 bytes.
    char* end = buffer + sizeof buffer;
    char* p = end;
    for (int i = 0; i < fractionDigits; ++i, fraction /= 10) *--p = char('0' + fraction % 10);
    *--p = '.';
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    if (d < 0) *--p = '-';
    return QString::fromLatin1(p, end - p);
}

// The number text a cell shows for a plain number: its decimal digits, up to 15 significant
// ones when they read back as the same number, else as many as it takes.
QString numberText(double d, const LocaleSettings& locale) {
    // Whole numbers below 1e15 are written as integers, so 42.0 gives "42".
    if (d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
    // The shortest digits that read back as the same number: 0.1 stays 0.1 and no digit is lost.
    QString text = sixteenthsText(d);
    // Each way is tried in turn, and a later one is used only when the one before gives an empty
    // text.
    if (text.isEmpty()) text = canonicalNumberText(d);
    if (text.isEmpty()) text = formatRoundTrip(d);
    // Only the decimal point is replaced, so "2.375" becomes "2,375" in a comma locale; no
    // thousands separators are added.
    if (locale.decimalSeparator != u'.') text.replace(u'.', locale.decimalSeparator);
    return text;
}

// Imports the file's active sheet into one grid. replaced_, stored_ and expressions_ are shared
// with the caller and add up across every sheet of the load. run() sizes the per-XF caches before
// any other member uses them.
class SheetImporter {
public:
    SheetImporter(TAdvGridExcelIO& io, TXLSFile& file, TAdvSpreadGrid& grid, const LocaleSettings& locale,
                  const NumberFormatLocale& formatLocale, int& replaced, int& stored,
                  std::unordered_map<QString, QByteArray>& expressions)
        : io_(io), file_(file), grid_(grid), locale_(locale), formatLocale_(formatLocale), replaced_(replaced),
          stored_(stored), expressions_(expressions),
          sheet_(static_cast<TWorkSheet&>(*file.workbook().sheets[size_t(file.ActiveSheet() - 1)])) {}

    void run(const std::function<void(int rowsDone)>& progress);

private:
    const CellProperties& propsOfXf(int xf);
    QString valueText(const TXlsCellValue& v, int xf, int row0, int column0);
    CellValue cachedValue(const TXlsCellValue& v) const;
    QString numberCellText(double d, int xf);
    QString timeText(double serial) const;
    const DateTimeShown& shownOf(int xf);
    void importSizes();
    void importComments();
    void importPictures();
    void importOutline();
    void markMerge(const XlsRange& m);

    TAdvGridExcelIO& io_;
    TXLSFile& file_;
    TAdvSpreadGrid& grid_;
    const LocaleSettings& locale_;
    const NumberFormatLocale& formatLocale_;
    int& replaced_;
    int& stored_;
    std::unordered_map<QString, QByteArray>& expressions_;
    // valueText sets this for a formula cell that is kept with its stored value, and run consumes
    // it and resets it for that same cell.
    std::optional<CellValue> storedValue_;  // of the formula valueText just gave, when it is not computed
    TWorkSheet& sheet_;
    bool readOnlyFromLocks_ = false;
    TFlxFont defaultFont_;
    // The three XF vectors are indexed by XF number and filled lazily, so an XF no cell uses is
    // never read.
    std::vector<std::optional<CellProperties>> xfProps_;
    std::vector<char> xfDefault_;  // whether an XF's properties are the defaults
    std::vector<std::optional<TFlxFormat>> xfFormats_;
    std::unordered_map<QString, DateTimeShown> shownByFormat_;
    // These point into shownByFormat_; references to unordered_map elements stay valid when it
    // rehashes.
    std::vector<const DateTimeShown*> xfShown_;
    // Counts covered cells across all merges of the sheet; markMerge stops marking once the total
    // would pass a million.
    long long coveredMarked_ = 0;
};

const TFlxFormat& formatOf(TXLSFile& file, std::vector<std::optional<TFlxFormat>>& cache, int xf) {
    // An out-of-range XF falls back to kXlsDefaultXf when the cache holds it, else to 0. The cache
    // must hold at least one entry, as run() ensures.
    if (xf < 0 || size_t(xf) >= cache.size()) xf = kXlsDefaultXf < int(cache.size()) ? kXlsDefaultXf : 0;
    auto& slot = cache[size_t(xf)];
    if (!slot) slot = file.GetFormat(xf);
    return *slot;
}

const CellProperties& SheetImporter::propsOfXf(int xf) {
    // Out-of-range XFs fall back to 0 here, which matches the index run uses to read xfDefault_.
    if (xf < 0 || size_t(xf) >= xfProps_.size()) xf = 0;
    auto& slot = xfProps_[size_t(xf)];
    if (slot) return *slot;
    CellProperties p;
    const TFlxFormat& f = formatOf(file_, xfFormats_, xf);
    if (io_.Options.ImportCellProperties) {
        const TFlxFont& font = f.Font;
        // A palette index out of range, or a palette colour of 0, leaves the font colour unset.
        if (font.ColorIndex >= 1 && font.ColorIndex <= kXlsPaletteSize) {
            const quint32 c = file_.GetColorPalette(font.ColorIndex);
            if (c != 0) p.FontColor = c;
        }
        if (font.Name != defaultFont_.Name) p.FontName = font.Name;
        // Only sizes of their own. The sheet's zoom is how it was viewed: sizes are never scaled by it.
        if (font.Size20 != defaultFont_.Size20) p.FontSize = std::max(1, int(std::lround(font.Size20 / 20.0)));
        p.FontStyle = quint8((font.Bold ? fsBold : 0) | (font.Italic ? fsItalic : 0) |
                             (font.StrikeOut ? fsStrikeOut : 0) | (font.Underline != 0 ? fsUnderline : 0));
        // The fill colour is taken only for a pattern other than 1 with a palette index in range,
        // and white is left out.
        if (f.FillPattern.Pattern != 1 && f.FillPattern.FgColorIndex >= 1 && f.FillPattern.FgColorIndex <= kXlsPaletteSize) {
            const quint32 c = file_.GetColorPalette(f.FillPattern.FgColorIndex);
            if (c != clWhite) p.BrushColor = c;
        }
        // HAlignment values not listed here leave the property's default alignment.
        switch (f.HAlignment) {
        case 1: p.Alignment = TAlignment::taLeftJustify; break;
        case 2: case 6: p.Alignment = TAlignment::taCenter; break;
        case 3: p.Alignment = TAlignment::taRightJustify; break;
        default: break;
        }
        if (f.Rotation >= 1 && f.Rotation <= 180) {
            CellGraphic& g = p.EditGraphic();
            g.CellType = TCellType::ctRotated;
            // Rotations from 1 to 90 are kept, and 91 to 180 become 90 − r, so 135 gives -45.
            // Other values add no rotated graphic.
            g.CellAngle = f.Rotation <= 90 ? f.Rotation : 90 - f.Rotation;
        }
        // The file's default is bottom, the grid's top: bottom is kept only beside other properties.
        if (f.VAlignment == 1) p.VAlignment = TVAlignment::vtaCenter;
        else if (f.VAlignment == 2 && !p.IsDefault()) p.VAlignment = TVAlignment::vtaBottom;
        // As with bottom alignment, wrapping is set only when the cell already has other
        // properties.
        if (f.WrapText && !p.IsDefault()) p.WordWrap = true;
    }
    // Read-only comes from the lock flag even when ImportCellProperties is off.
    if (readOnlyFromLocks_ && f.Locked) p.ReadOnly = true;
    // run reads this to skip cells whose XF adds nothing, so those cells get no properties at all.
    xfDefault_[size_t(xf)] = p.IsDefault();
    slot = std::move(p);
    return *slot;
}

const DateTimeShown& SheetImporter::shownOf(int xf) {
    if (xf < 0 || size_t(xf) >= xfShown_.size()) xf = 0;
    const DateTimeShown*& slot = xfShown_[size_t(xf)];
    if (slot) return *slot;
    // Each number format is looked at once per load, however many XFs use it.
    const QString& format = formatOf(file_, xfFormats_, xf).Format;
    auto it = shownByFormat_.find(format);
    if (it == shownByFormat_.end()) {
        // An empty format shows neither date nor time; other formats are analysed once and then
        // shared by every XF that uses them.
        it = shownByFormat_.emplace(format, format.isEmpty() ? DateTimeShown{} : NumberFormatShowsDateTime(format, formatLocale_)).first;
    }
    slot = &it->second;
    return *slot;
}

// The time of a date-time value in the grid's time form, with its milliseconds when it has some.
QString SheetImporter::timeText(double serial) const {
    QString pattern = GridTimePattern(locale_);
    // The day fraction is counted in milliseconds. For example, 6:00:01.5 gives 21601500 ms, which
    // is not a multiple of 1000, so the seconds get milliseconds.
    const qint64 ms = qint64(std::llround((serial - std::floor(serial)) * 86400000.0));
    if (ms % 1000 != 0 && ms < 86400000) pattern.replace(QStringLiteral("ss"), QStringLiteral("ss.zzz"));
    return FormatDateTimePattern(serial, pattern, locale_);
}

QString SheetImporter::numberCellText(double d, int xf) {
    // Infinite or NaN values are shown as #NUM!.
    if (!std::isfinite(d)) return QStringLiteral("#NUM!");
    const DateTimeShown& shown = shownOf(xf);
    if (shown.any()) {
        // A workbook with 1904 dates is shifted by 1462 days onto the 1900-based serial that the
        // formatting uses.
        const double serial = file_.Dates1904() ? d + 1462 : d;
        // Negative serials and serials past the limit are shown as plain numbers.
        if (serial >= 0 && serial < 2958466) {  // up to 31 December 9999
            const QString date = FormatDateTimePattern(serial, GridDatePattern(locale_), locale_);
            // A time the format does not show is kept all the same: the value stays as it was.
            const bool withTime = shown.time || serial != std::floor(serial);
            if (shown.date && withTime) return date + u' ' + timeText(serial);
            if (shown.date) return date;
            return shown.time && serial < 1 ? timeText(serial) : date + u' ' + timeText(serial);
        }
    }
    return numberText(d, locale_);
}

QString SheetImporter::valueText(const TXlsCellValue& v, int xf, int row0, int column0) {
    // With ImportCellFormats on, every value except formulas and empty cells is shown through its
    // XF's number format; text results then go through TextCellText.
    if (io_.Options.ImportCellFormats && v.kind != TXlsCellValue::Kind::Formula && v.kind != TXlsCellValue::Kind::Empty) {
        FormatValue fv;
        switch (v.kind) {
        case TXlsCellValue::Kind::Number: case TXlsCellValue::Kind::Date: fv = FormatValue::fromNumber(v.number); break;
        case TXlsCellValue::Kind::Text: fv = FormatValue::fromText(v.text); break;
        case TXlsCellValue::Kind::Boolean: fv = FormatValue::fromBoolean(v.boolean); break;
        // Only errors reach this default: empty cells and formulas are excluded by the condition
        // above.
        default: return xlsErrorText(v.error);
        }
        const QString shown = LineBreaksFromFile(
            RenderNumberFormat(fv, formatOf(file_, xfFormats_, xf).Format, file_.Dates1904(), formatLocale_).text);
        return v.kind == TXlsCellValue::Kind::Text ? TextCellText(shown, locale_) : shown;
    }
    switch (v.kind) {
    case TXlsCellValue::Kind::Empty: return QString();
    case TXlsCellValue::Kind::Number: case TXlsCellValue::Kind::Date: return numberCellText(v.number, xf);
    case TXlsCellValue::Kind::Text: return TextCellText(LineBreaksFromFile(v.text), locale_);
    case TXlsCellValue::Kind::Boolean: return v.boolean ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case TXlsCellValue::Kind::Error: return xlsErrorText(v.error);
    case TXlsCellValue::Kind::Formula: break;
    }
    if (io_.Options.ImportFormulas) {
        // Formula texts are taken as they are, never through the cell's number format.
        try {
            const XlsDecodedFormula decoded =
                XlsFormulaReader(file_.workbook().globals.formulaWorkbook, &sheet_).ourMeaning().GetFormula(row0, column0);
            // The formula text is kept only if it decoded, names no unknown function, and is not
            // an array formula starting with '{'.
            if (decoded.decoded() && decoded.unknownFunction < 0 && !decoded.text.startsWith(u'{')) {
                const QString text = FormulaFromFileSyntax(WithoutFunctionPrefixes(decoded.text), locale_);
                // A formula whose functions the grid knows is returned as its text, and the grid
                // computes it.
                if (!CallsUnknownFunction(text, grid_.Formula())) return text;
                // Kept as it is, showing what the file stored: it is never recalculated.
                storedValue_ = cachedValue(v);
                ++stored_;
                // Written back as the file had it: the program could not write it from the text.
                if (const XlsCell* cell = sheet_.findCell(row0, column0); cell && cell->kind == XlsCellKind::Formula) {
                    // emplace keeps the first expression stored for a given text, so a later
                    // formula with the same text does not replace it.
                    expressions_.emplace(text, sheet_.formulas[cell->index].parts.expression);
                }
                return text;
            }
        } catch (const FormatError&) {
            // A damaged expression: the cached value stands in for it, as for an unknown function.
        }
        // Counts each formula that fell back to its cached value: not decoded, unknown function,
        // array formula, or a FormatError.
        ++replaced_;
    }
    TXlsCellValue cached;
    // A cached kind of Formula is mapped to Empty; otherwise the recursive call below would take
    // the formula path again.
    cached.kind = v.cached == TXlsCellValue::Kind::Formula ? TXlsCellValue::Kind::Empty : v.cached;
    cached.number = v.number;
    cached.text = v.text;
    cached.boolean = v.boolean;
    cached.error = v.error;
    // The cached result goes through the same value path as a plain cell, number formats included.
    return valueText(cached, xf, row0, column0);
}

// The result a formula cell of the file stored, as the cell model holds results.
CellValue SheetImporter::cachedValue(const TXlsCellValue& v) const {
    switch (v.cached) {
    case TXlsCellValue::Kind::Number: case TXlsCellValue::Kind::Date: return CellValue::number(v.number);
    // Booleans become the numbers 1 and 0, errors their text, and any other kind an empty text.
    case TXlsCellValue::Kind::Boolean: return CellValue::number(v.boolean ? 1 : 0);
    case TXlsCellValue::Kind::Text: return CellValue::text(v.text);
    case TXlsCellValue::Kind::Error: return CellValue::text(xlsErrorText(v.error));
    default: return CellValue::text(QString());
    }
}

void SheetImporter::markMerge(const XlsRange& m) {
    // File rows and columns are 0-based, and the grid's are one more because of the header row and
    // column. For example, a merge of file rows 0–2 and columns 0–1 gives origin 1,1 with
    // CellSpanX 1 and CellSpanY 2.
    const int lastRow = std::min(m.lastRow + 1, grid_.RowCount() - 1);
    const int lastCol = std::min(m.lastColumn + 1, grid_.ColCount() - 1);
    const int row = m.firstRow + 1, col = m.firstColumn + 1;
    // A merge clipped away by the grid's size, or reduced to a single cell, is left out.
    if (lastRow < row || lastCol < col || (lastRow == row && lastCol == col)) return;
    // A hostile file may merge the whole sheet: areas past a million covered cells stay unmerged.
    const long long area = (long long)(lastRow - row + 1) * (lastCol - col + 1);
    // An area that would pass the cap is skipped whole, but a later, smaller merge can still be
    // marked.
    if (coveredMarked_ + area > 1000000) return;
    coveredMarked_ += area;
    const CellProperties* old = grid_.CellProps(col, row);
    CellProperties origin = old ? *old : CellProperties();
    origin.CellSpanX = lastCol - col;
    origin.CellSpanY = lastRow - row;
    grid_.SetCellProps(col, row, origin);
    for (int r = row; r <= lastRow; ++r) {
        for (int c = col; c <= lastCol; ++c) {
            if (r == row && c == col) continue;
            const CellProperties* o = grid_.CellProps(c, r);
            CellProperties p = o ? *o : CellProperties();
            // Covered cells keep their other properties and are only marked as not being a base
            // cell.
            p.IsBaseCell = false;
            grid_.SetCellProps(c, r, p);
        }
    }
}

void SheetImporter::importSizes() {
    const int defaultRow = RowHeightFromFile(file_.DefaultRowHeight(), io_.VerticalCellMargin, io_.scalefactor);
    const int defaultCol = ColumnWidthFromFile(file_.DefaultColWidth(), io_.HorizontalCellMargin);
    grid_.SetDefaultRowHeight(defaultRow);
    grid_.SetDefaultColWidth(defaultCol);
    for (const XlsRow& r : sheet_.rows) {
        // Only file rows with their own record and room in the grid are changed. A hidden row gets
        // height 0, and only rows with flag bit 0x40 get their own height.
        if (!r.hasRecord || r.row + 1 >= grid_.RowCount()) continue;
        if (r.hidden()) grid_.SetRowHeights(r.row + 1, 0);
        else if (r.flags & 0x40) grid_.SetRowHeights(r.row + 1, RowHeightFromFile(r.height, io_.VerticalCellMargin, io_.scalefactor));
    }
    for (int c = 0; c <= kXlsMaxColumn && c + 1 < grid_.ColCount(); ++c) {
        const XlsColumn& col = sheet_.columns[size_t(c)];
        if (!col.hasRecord) continue;
        // A column whose options have bit 1 set gets width 0.
        grid_.SetColWidths(c + 1, (col.options & 1) ? 0 : ColumnWidthFromFile(col.width, io_.HorizontalCellMargin));
    }
}

void SheetImporter::importComments() {
    for (const TXlsComment& c : file_.ParseComments()) {
        // Empty comments and comments placed outside the grid are skipped.
        if (c.text.isEmpty() || !grid_.InGrid(c.column, c.row)) continue;
        const CellProperties* old = grid_.CellProps(c.column, c.row);
        CellProperties p = old ? *old : CellProperties();
        p.Comment = LineBreaksFromFile(c.text);
        grid_.SetCellProps(c.column, c.row, p);
    }
}

void SheetImporter::importPictures() {
    for (const TXlsPicture& picture : sheetPictures(file_.workbook().globals, sheet_)) {
        const QString kind = pictureKindOf(picture.type);
        if (kind.isEmpty() || picture.data.isEmpty()) continue;  // a kind the cells cannot show
        // The start cell is at least row and column 1, so a picture never lands on the header. An
        // offset Dx1 above 512, or Dy1 of 128 or more, moves it one cell on within the file's
        // limits.
        int col = std::clamp(picture.anchor.Col1, 1, kMaxColumnIndex);
        int row = std::clamp(picture.anchor.Row1, 1, kMaxRowIndex);
        if (picture.anchor.Dx1 > 512 && col < kXlsMaxColumn + 1) ++col;
        if (picture.anchor.Dy1 >= 128 && row < kXlsMaxRow + 1) ++row;
        // The grid grows to hold the picture's cell; if it cannot, the picture is skipped.
        if (!EnsureGridSize(grid_, col + 1, row + 1)) continue;
        const CellProperties* old = grid_.CellProps(col, row);
        CellProperties p = old ? *old : CellProperties();
        CellGraphic g;
        g.CellType = TCellType::ctPicture;
        g.CellHAlign = TCellHAlign::haCenter;
        g.CellVAlign = TCellVAlign::vaCenter;
        g.CellCreated = true;
        g.ImageData = picture.data;
        g.PictureKind = kind;
        // SetGraphic replaces any graphic already in the cell, while the cell's other properties
        // stay.
        p.SetGraphic(g);
        grid_.SetCellProps(col, row, p);
    }
}

void SheetImporter::importOutline() {
    // A run of rows at level k or deeper is the detail of a node on the row before it.
    const auto levelOf = [&](int row0) {
        const XlsRow* r = sheet_.findRow(row0);
        return r ? r->outlineLevel() : 0;
    };
    int maxLevel = 0;
    for (const XlsRow& r : sheet_.rows) maxLevel = std::max(maxLevel, r.outlineLevel());
    for (int level = 1; level <= maxLevel; ++level) {
        int runStart = -1, previous = -2;
        const auto close = [&](int lastRow0) {
            if (runStart < 0) return;
            const int nodeRow = runStart;  // grid row of the row before the run (file row runStart - 1)
            if (nodeRow >= 1) SetOutlineNode(grid_, nodeRow, lastRow0 - runStart + 2, level - 1);
            runStart = -1;
        };
        for (const XlsRow& r : sheet_.rows) {
            const bool in = levelOf(r.row) >= level;
            // A gap in the file's row numbers ends the run, even when the rows on both sides are
            // at the level.
            if (in && runStart >= 0 && r.row != previous + 1) close(previous);
            if (in && runStart < 0) runStart = r.row;
            // A row below the level closes any open run; close does nothing when no run is open.
            if (!in) close(previous);
            previous = r.row;
        }
        close(previous);
    }
}

void SheetImporter::run(const std::function<void(int rowsDone)>& progress) {
    // At least one XF is counted, so every cache has an entry 0 for the fallback lookups.
    const size_t xfCount = size_t(std::max(file_.FormatCount(), 1));
    xfProps_.assign(xfCount, std::nullopt);
    xfDefault_.assign(xfCount, 1);
    xfFormats_.assign(xfCount, std::nullopt);
    xfShown_.assign(xfCount, nullptr);
    // The default font is the base that propsOfXf compares against, so only names and sizes that
    // differ from it become properties.
    if (xfCount > size_t(kXlsDefaultXf)) defaultFont_ = file_.GetFormat(kXlsDefaultXf).Font;
    else defaultFont_ = file_.GetFormat(0).Font;

    // Locked cells mean read-only only where the file tells locked from unlocked cells: every
    // cell is locked in a file that never unlocked one.
    if (io_.Options.ImportLockedCellsAsReadonly) {
        // The scan stops at the first unlocked cell; a sheet where every cell is locked leaves
        // readOnlyFromLocks_ false.
        for (const XlsRow& r : sheet_.rows) {
            for (const XlsCell& c : r.cells) {
                if (!formatOf(file_, xfFormats_, c.xf).Locked) { readOnlyFromLocks_ = true; break; }
            }
            if (readOnlyFromLocks_) break;
        }
    }

    // The first unfrozen row and column (1-based) are the fixed counts: the header row and
    // column plus the frozen ones. Without a freeze that is the header alone.
    int frozenRow = 1, frozenCol = 1;
    // GetFrozenPanes overwrites the defaults of 1 only when the sheet has a freeze.
    file_.GetFrozenPanes(frozenRow, frozenCol);
    // The grid holds every cell, every merged area and the frozen rows and columns, with one
    // row and column beyond those.
    int lastRow = file_.MaxRow(), lastCol = file_.MaxCol();
    for (const XlsRange& m : sheet_.mergedCells) {
        lastRow = std::max(lastRow, m.lastRow + 1);
        lastCol = std::max(lastCol, m.lastColumn + 1);
    }
    // The grid gets one row and column past the largest of the last cell, the merge ends and the
    // frozen counts, and at least 2 of each.
    EnsureGridSize(grid_, std::max({lastCol + 1, frozenCol + 1, 2}), std::max({lastRow + 1, frozenRow + 1, 2}));
    // A hostile freeze past the program's limits keeps one row and column outside it all the same.
    grid_.SetFixedRows(std::min(frozenRow, grid_.RowCount() - 1));
    grid_.SetFixedCols(std::min(frozenCol, grid_.ColCount() - 1));
    if (io_.Options.ImportCellSizes) importSizes();

    std::vector<XlsRange> merges = sheet_.mergedCells;
    // Merges are sorted by first row so they can join the active set as rows are reached. They are
    // all marked before any cell, so the spans exist when the cells' properties are set below.
    std::sort(merges.begin(), merges.end(), [](const XlsRange& a, const XlsRange& b) { return a.firstRow < b.firstRow; });
    for (const XlsRange& m : merges) markMerge(m);
    size_t nextMerge = 0;
    std::vector<XlsRange> active;  // merges over the current row

    const TSst& sst = file_.workbook().globals.sst;
    int done = 0;
    for (const XlsRow& r : sheet_.rows) {
        while (nextMerge < merges.size() && merges[nextMerge].firstRow <= r.row) active.push_back(merges[nextMerge++]);
        std::erase_if(active, [&](const XlsRange& m) { return m.lastRow < r.row; });
        const int gridRow = r.row + 1;
        for (const XlsCell& c : r.cells) {
            // A cell covered by a merge, other than the merge's top-left cell, gets neither its
            // text nor its properties.
            if (!active.empty() && std::any_of(active.begin(), active.end(), [&](const XlsRange& m) {
                    return m.contains(r.row, c.column) && !(m.firstRow == r.row && m.firstColumn == c.column);
                })) {
                continue;
            }
            const int gridCol = c.column + 1;
            QString text;
            // Numbers and shared strings straight from the cell; the rest through the interface.
            if (c.kind == XlsCellKind::Number && !io_.Options.ImportCellFormats) text = numberCellText(c.number, c.xf);
            else if (c.kind == XlsCellKind::String && !io_.Options.ImportCellFormats) {
                text = TextCellText(LineBreaksFromFile(sst.at(int(c.index))), locale_);
            }
            else text = valueText(file_.GetCellValue(gridRow, gridCol), c.xf, r.row, c.column);
            // An empty text is not set, so a cell that shows nothing adds no text to the grid.
            if (!text.isEmpty()) grid_.SetCellEx(gridCol, gridRow, text);
            if (storedValue_) {
                grid_.SetStoredFormulaValue(gridCol, gridRow, *storedValue_);
                storedValue_.reset();
            }
            const CellProperties& xfProps = propsOfXf(c.xf);
            // propsOfXf, called just above, fills this entry, so the check must come after that
            // call.
            if (!xfDefault_[c.xf < xfDefault_.size() ? c.xf : 0]) {
                const CellProperties* own = grid_.CellProps(gridCol, gridRow);
                if (!own) {
                    grid_.SetCellProps(gridCol, gridRow, xfProps);
                } else {
                    // Keep the merge spans marked already.
                    CellProperties p = xfProps;
                    // The XF's properties replace the cell's own, except for the merge fields set
                    // by markMerge. Comments, pictures and outline nodes come after the cells, so
                    // this does not overwrite them.
                    p.CellSpanX = own->CellSpanX;
                    p.CellSpanY = own->CellSpanY;
                    p.IsBaseCell = own->IsBaseCell;
                    grid_.SetCellProps(gridCol, gridRow, p);
                }
            }
        }
        // Progress counts file rows with a record, which matches the totalRows that XLSImport
        // sums.
        progress(++done);
    }
    // These run after the cells because each one merges into properties the cells may already have
    // set.
    importComments();
    if (io_.Options.ImportImages) importPictures();
    importOutline();
}

}  // namespace

QStringList TAdvGridExcelIO::ImportNotes() const {
    // The notes describe the last XLSImport, one for each kind of loss it counted; the list is
    // empty when nothing was lost.
    QStringList notes;
    if (replacedFormulas_ > 0) {
        notes << (replacedFormulas_ == 1 ? QStringLiteral("1 formula of this file could not be read; it uses functions or "
                                                         "references this program does not know, and holds the value the "
                                                         "file stored with it.")
                                         : QStringLiteral("%1 formulas of this file could not be read; they use functions "
                                                          "or references this program does not know, and hold the values "
                                                          "the file stored with them.")
                                               .arg(replacedFormulas_));
    }
    if (storedFormulas_ > 0) {
        notes << (storedFormulas_ == 1
                      ? QStringLiteral("1 formula of this file uses a function this program does not compute: it keeps "
                                       "its formula and shows the value the file stored, and is not recalculated.")
                      : QStringLiteral("%1 formulas of this file use functions this program does not compute: they "
                                       "keep their formulas and show the values the file stored, and are not "
                                       "recalculated.")
                            .arg(storedFormulas_));
    }
    if (skippedRecords_ > 0) {
        notes << (skippedRecords_ == 1 ? QStringLiteral("1 record of this file could not be read and was left out.")
                                       : QStringLiteral("%1 records of this file could not be read and were left out.")
                                             .arg(skippedRecords_));
    }
    if (!sheetsNotRead_.isEmpty()) {
        QStringList quoted;
        // The names of the sheets that were not read are quoted and joined with commas into a
        // single note.
        for (const QString& name : sheetsNotRead_) quoted << QLatin1Char('"') + name + QLatin1Char('"');
        notes << (sheetsNotRead_.size() == 1
                      ? QStringLiteral("The sheet %1 is a chart, macro or dialog sheet, which this program cannot show: "
                                       "it is kept and written back when the workbook is saved as an .XLS file, but "
                                       "not in .TBBIN, .CSV or .TXT files.")
                      : QStringLiteral("The sheets %1 are chart, macro or dialog sheets, which this program cannot "
                                       "show: they are kept and written back when the workbook is saved as an .XLS "
                                       "file, but not in .TBBIN, .CSV or .TXT files."))
                     .arg(quoted.join(QStringLiteral(", ")));
    }
    return notes;
}

void TAdvGridExcelIO::XLSImport(const QString& fileName) {
    if (!AdvGridWorkbook) throw FormatError(QStringLiteral("There is no AdvStringGrid assigned to this component"));
    Workbook& book = *AdvGridWorkbook;
    // The counters are reset before anything can fail, so a failed import reports no notes.
    replacedFormulas_ = 0;
    storedFormulas_ = 0;
    sheetsNotRead_.clear();
    skippedRecords_ = 0;
    const LocaleSettings& locale = book.locale();
    const NumberFormatLocale formatLocale = NumberFormatLocale::fromSettings(locale);
    TXLSFile file(formatLocale);
    // No sheet has been added yet, so a failure while opening the file leaves the workbook as it
    // was.
    file.OpenFile(fileName);
    const int skipped = file.workbook().skippedRecords;

    const int oldCount = book.SheetCount();
    const int oldActive = book.ActiveSheetIndex();
    std::vector<int> worksheets;
    std::vector<int> keptIndexes;           // 0-based file sheets that are no worksheets
    std::vector<int> keptBefore;            // for each: the position in `worksheets` it stands before
    QStringList notRead;
    // File sheets are 1-based. Each sheet that is not a worksheet keeps its 0-based index and the
    // number of worksheets before it. For example, the order [chart, worksheet, worksheet] gives
    // keptIndexes {0} and keptBefore {0}.
    for (int i = 1; i <= file.SheetCount(); ++i) {
        file.SetActiveSheet(i);
        if (file.ActiveSheetIsWorksheet()) {
            worksheets.push_back(i);
        } else {
            notRead << file.ActiveSheetName();
            keptIndexes.push_back(i - 1);
            keptBefore.push_back(int(worksheets.size()));
        }
    }

    const int selected = file.SelectedSheet();
    long long totalRows = 0;
    // The row total of all worksheets lets a single progress run span the whole load.
    for (int i : worksheets) {
        totalRows += qint64(static_cast<const TWorkSheet&>(*file.workbook().sheets[size_t(i - 1)]).rows.size());
    }
    ProgressReporter reporter(OnFileProgress);
    reporter.report(0);
    long long rowsBefore = 0;
    int replaced = 0, stored = 0;
    std::unordered_map<QString, QByteArray> expressions;  // of the formulas kept with their stored values
    try {
        for (int i : worksheets) {
            file.SetActiveSheet(i);
            TAdvSpreadGrid* grid = book.AddSheet(file.ActiveSheetName());
            grid->AutoRecalc = false;
            // The callback adds the rows of the earlier sheets, so progress keeps rising from
            // sheet to sheet.
            SheetImporter(*this, file, *grid, locale, formatLocale, replaced, stored, expressions).run([&](int rows) {
                reporter.report(rowsBefore + rows, totalRows);
            });
            rowsBefore += qint64(static_cast<const TWorkSheet&>(*file.workbook().sheets[size_t(i - 1)]).rows.size());
        }
        // A file without worksheets still adds one empty sheet, so the workbook always gains at
        // least one sheet.
        if (worksheets.empty()) book.AddSheet(QStringLiteral("Sheet1"))->AutoRecalc = false;
    } catch (...) {
        // On any failure, every added sheet is removed, from the last one back, until the old
        // count is reached or RemoveSheet refuses. The old active sheet is restored and the
        // exception is rethrown.
        while (book.SheetCount() > oldCount && book.RemoveSheet(book.SheetCount() - 1)) {}
        if (oldCount > 0) book.SetActiveSheet(oldActive);
        throw;
    }
    if (Options.ImportClearCells) {
        // The old sheets are removed only after every new sheet was read, so a failed import keeps
        // them.
        for (int i = 0; i < oldCount; ++i) book.RemoveSheet(0);
    }
    KeptFileParts kept = ReadKeptParts(file.workbook(), keptIndexes, std::move(expressions));
    // The kept sheets stand before the worksheet they stood before in the file.
    for (size_t k = 0; k < kept.Sheets.size(); ++k) {
        // The kept sheet's position among the worksheets is offset by where the new sheets start.
        // A position past the last sheet gives null, such as for a chart after the last worksheet.
        const int before = (Options.ImportClearCells ? 0 : oldCount) + keptBefore[k];
        kept.Sheets[k].Before = before < book.SheetCount() ? book.Sheet(before) : nullptr;
    }
    // When the import neither clears the workbook nor finds it without kept parts, the existing
    // kept parts stay and these are dropped.
    if (Options.ImportClearCells || book.Kept.empty()) book.Kept = std::move(kept);
    const int first = Options.ImportClearCells ? 0 : oldCount;
    int active = first;
    if (Options.ImportActiveSheet) {
        // The file's selected sheet becomes active only if it is a worksheet; otherwise the first
        // imported sheet does.
        const auto it = std::find(worksheets.begin(), worksheets.end(), selected);
        if (it != worksheets.end()) active = first + int(it - worksheets.begin());
    }
    book.SetActiveSheet(active);
    // The counts are published only after every step above has succeeded.
    replacedFormulas_ = replaced;
    storedFormulas_ = stored;
    sheetsNotRead_ = notRead;
    skippedRecords_ = skipped;
    reporter.report(100);
}

}  // namespace tabulon
