/*
 * Holds the tables and helpers that the binary grid file's reader and writer share. Each
 * enumeration name table is indexed by member value: a value maps to its name by position, and
 * MemberIndex maps a name back by a case-insensitive scan. The colour table is searched linearly
 * in both directions. Two macro-built field tables give each cell property and graphic member its
 * stored name, its kind and its accessor, in the order the members are written. The remaining
 * helpers convert doubles to and from the 10-byte 80-bit layout, choose the tag of a text value,
 * and name the record that follows a graphic record.
 */
#include "fileformats/tbbin_shared.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tabulon::tbbin {

namespace {

// The position of each name is the member's value, so the order must match the enum declaration.
// If two names swapped, MemberIndex would silently load the wrong member.
constexpr const char* kAlignment[] = {"taLeftJustify", "taRightJustify", "taCenter"};
constexpr const char* kVAlignment[] = {"vtaTop", "vtaCenter", "vtaBottom"};
constexpr const char* kBrushStyle[] = {"bsSolid",     "bsClear",     "bsHorizontal", "bsVertical",
                                       "bsFDiagonal", "bsBDiagonal", "bsCross",      "bsDiagCross"};
constexpr const char* kEditorType[] = {
    "edNormal", "edSpinEdit", "edComboEdit", "edComboList", "edEditBtn", "edCheckBox", "edDateEdit",
    "edDateEditUpDown", "edTimeEdit", "edButton", "edDataCheckBox", "edNumeric", "edPositiveNumeric", "edFloat",
    "edCapital", "edMixedCase", "edPassword", "edUnitEditBtn", "edLowerCase", "edUpperCase", "edFloatSpinEdit",
    "edTimeSpinEdit", "edDateSpinEdit", "edNumericEditBtn", "edFloatEditBtn", "edCustom", "edRichEdit", "edNone",
    "edDateTimeEdit", "edValidChars", "edTrackbarDropDown", "edMemoDropDown", "edCalculatorDropDown",
    "edTimePickerDropDown", "edDetailDropDown", "edGridDropDown", "edColorPickerDropDown",
    "edImagePickerDropDown", "edAdvGridDropDown", "edControlDropDown", "edPositiveFloat",
    "edNumericUnitEditBtn", "edFloatUnitEditBtn", "edMaskEditBtn"};
constexpr const char* kGradientDirection[] = {"GradientVertical", "GradientHorizontal"};
constexpr const char* kCellType[] = {
    "ctBitmap", "ctIcon", "ctNone", "ctImageList", "ctCheckBox", "ctDataCheckBox", "ctRotated", "ctDataImage",
    "ctNode", "ctRadio", "ctEmpty", "ctImages", "ctPicture", "ctFilePicture", "ctValue", "ctProgress",
    "ctComment", "ctButton", "ctBitButton", "ctVirtCheckBox", "ctRowCheckBox", "ctProgressPie", "ctSummary",
    "ctRangeIndicator", "ctXPProgress", "ctInterface", "ctScrollbar", "ctRadioButton", "ctBalloon", "ctShape",
    "ctRating", "ctTriStateCheckBox", "ctExpand", "ctDataPicture", "ctVirtButton"};
constexpr const char* kCellVAlign[] = {"vaTop", "vaBottom", "vaCenter", "vaUnderText", "vaAboveText", "vaFull"};
constexpr const char* kCellHAlign[] = {"haLeft", "haRight", "haCenter", "haBeforeText", "haAfterText", "haFull"};
constexpr const char* kCheckBoxState[] = {"cbUnchecked", "cbChecked", "cbGrayed"};
constexpr const char* kFontStyle[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

// Only the two longest tables are checked against their last enum member, so a member added
// without a name fails to compile. The shorter tables have no such check.
static_assert(std::size(kEditorType) == std::size_t(TEditorType::edMaskEditBtn) + 1);
static_assert(std::size(kCellType) == std::size_t(TCellType::ctVirtButton) + 1);

struct ColorIdent {
    const char* name;
    ColorValue value;
};

// ColorIdentifier returns the first entry whose value is equal, so a value listed twice would
// always come back as the earlier name. A value not in the table has no identifier and gets
// nullptr.
constexpr ColorIdent kColors[] = {
    {"clBlack", 0x00000000}, {"clMaroon", 0x00000080}, {"clGreen", 0x00008000}, {"clOlive", 0x00008080},
    {"clNavy", 0x00800000}, {"clPurple", 0x00800080}, {"clTeal", 0x00808000}, {"clGray", 0x00808080},
    {"clSilver", 0x00C0C0C0}, {"clRed", 0x000000FF}, {"clLime", 0x0000FF00}, {"clYellow", 0x0000FFFF},
    {"clBlue", 0x00FF0000}, {"clFuchsia", 0x00FF00FF}, {"clAqua", 0x00FFFF00}, {"clWhite", 0x00FFFFFF},
    {"clMoneyGreen", 0x00C0DCC0}, {"clSkyBlue", 0x00F0CAA6}, {"clCream", 0x00F0FBFF}, {"clMedGray", 0x00A4A0A0},
    {"clActiveBorder", 0xFF00000A}, {"clActiveCaption", 0xFF000002}, {"clAppWorkSpace", 0xFF00000C},
    {"clBackground", 0xFF000001}, {"clBtnFace", 0xFF00000F}, {"clBtnHighlight", 0xFF000014},
    {"clBtnShadow", 0xFF000010}, {"clBtnText", 0xFF000012}, {"clCaptionText", 0xFF000009},
    {"clDefault", 0x20000000}, {"clGradientActiveCaption", 0xFF00001B}, {"clGradientInactiveCaption", 0xFF00001C},
    {"clGrayText", 0xFF000011}, {"clHighlight", 0xFF00000D}, {"clHighlightText", 0xFF00000E},
    {"clHotLight", 0xFF00001A}, {"clInactiveBorder", 0xFF00000B}, {"clInactiveCaption", 0xFF000003},
    {"clInactiveCaptionText", 0xFF000013}, {"clInfoBk", 0xFF000018}, {"clInfoText", 0xFF000017},
    {"clMenu", 0xFF000004}, {"clMenuBar", 0xFF00001E}, {"clMenuHighlight", 0xFF00001D}, {"clMenuText", 0xFF000007},
    {"clNone", 0x1FFFFFFF}, {"clScrollBar", 0xFF000000}, {"cl3DDkShadow", 0xFF000015}, {"cl3DLight", 0xFF000016},
    {"clWindow", 0xFF000005}, {"clWindowFrame", 0xFF000006}, {"clWindowText", 0xFF000008},
};
// Pins the entry count, so dropping or duplicating a line while editing the table is caught at
// compile time.
static_assert(std::size(kColors) == 52);

// Folds only ASCII A–Z to lower case, so bytes of 0x80 and above must match exactly. For example,
// "CLRED" matches "clRed", but names of different lengths fail at once on the size check.
bool sameIdentifier(QByteArrayView a, const char* b) {
    const qsizetype n = qsizetype(std::strlen(b));
    if (a.size() != n) return false;
    for (qsizetype i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// The spans view arrays with static storage, so callers may keep them for the whole program.
std::span<const char* const> AlignmentNames() { return kAlignment; }
std::span<const char* const> VAlignmentNames() { return kVAlignment; }
std::span<const char* const> BrushStyleNames() { return kBrushStyle; }
std::span<const char* const> EditorTypeNames() { return kEditorType; }
std::span<const char* const> GradientDirectionNames() { return kGradientDirection; }
std::span<const char* const> CellTypeNames() { return kCellType; }
std::span<const char* const> CellVAlignNames() { return kCellVAlign; }
std::span<const char* const> CellHAlignNames() { return kCellHAlign; }
std::span<const char* const> CheckBoxStateNames() { return kCheckBoxState; }
std::span<const char* const> FontStyleNames() { return kFontStyle; }

namespace {

// A whole-number property (boolean, integer, enumeration, set, colour) and a text or float one.
#define TBBIN_WHOLE(Record, prefix, member, kind, names)                                          \
    Field<Record> {                                                                             \
        prefix #member, FieldKind::kind, names, [](const Record& r) { return qint64(r.member); }, \
            [](Record& r, qint64 v) { r.member = decltype(Record::member)(v); }, nullptr, nullptr \
    }
// Text and float fields leave get and put null and set only one pointer-to-member. Code that uses
// a Field must therefore choose the accessor by its kind.
#define TBBIN_TEXT(Record, prefix, member) \
    Field<Record> { prefix #member, FieldKind::Text, nullptr, nullptr, nullptr, &Record::member, nullptr }
#define TBBIN_REAL(Record, prefix, member) \
    Field<Record> { prefix #member, FieldKind::Extended, nullptr, nullptr, nullptr, nullptr, &Record::member }
// The prefix literal and the stringized member are joined at compile time. For example,
// PROP(Alignment, ...) is stored under the name "CellProperties.Alignment".
#define PROP(member, kind, names) TBBIN_WHOLE(CellProperties, "CellProperties.", member, kind, names)
#define GRAPHIC(member, kind, names) TBBIN_WHOLE(CellGraphic, "CellGraphic.", member, kind, names)

// This order is the order in which the properties are written. FontName is the only text member
// here.
const Field<CellProperties> kPropertyFields[] = {
    PROP(IsBaseCell, Boolean, nullptr),
    PROP(CellSpanX, Integer, nullptr),
    PROP(CellSpanY, Integer, nullptr),
    PROP(Alignment, Enumeration, AlignmentNames),
    PROP(BorderColor, Color, nullptr),
    PROP(BorderWidth, Integer, nullptr),
    PROP(BrushColor, Color, nullptr),
    PROP(BrushColorTo, Color, nullptr),
    PROP(BrushStyle, Enumeration, BrushStyleNames),
    PROP(CellObject, Integer, nullptr),
    PROP(FontColor, Color, nullptr),
    TBBIN_TEXT(CellProperties, "CellProperties.", FontName),
    PROP(FontSize, Integer, nullptr),  // points, as the cell model keeps them
    PROP(FontStyle, Set, FontStyleNames),
    PROP(Editor, Enumeration, EditorTypeNames),
    PROP(GradientDirection, Enumeration, GradientDirectionNames),
    PROP(ReadOnly, Boolean, nullptr),
    PROP(VAlignment, Enumeration, VAlignmentNames),
    PROP(WordWrap, Boolean, nullptr),
    PROP(NodeLevel, Integer, nullptr),
};

// CellValue is the only extended-float member and CellText the only text member. Every other
// graphic field goes through the qint64 get and put lambdas.
const Field<CellGraphic> kGraphicFields[] = {
    GRAPHIC(CellType, Enumeration, CellTypeNames),
    GRAPHIC(CellVAlign, Enumeration, CellVAlignNames),
    GRAPHIC(CellHAlign, Enumeration, CellHAlignNames),
    GRAPHIC(CellIndex, Integer, nullptr),
    GRAPHIC(CellTransparent, Boolean, nullptr),
    GRAPHIC(CellCreated, Boolean, nullptr),
    GRAPHIC(CellBoolean, Boolean, nullptr),
    GRAPHIC(CellCheckBoxState, Enumeration, CheckBoxStateNames),
    GRAPHIC(CellAngle, Integer, nullptr),
    TBBIN_REAL(CellGraphic, "CellGraphic.", CellValue),
    GRAPHIC(CellErrFrom, Integer, nullptr),
    GRAPHIC(CellErrLen, Integer, nullptr),
    TBBIN_TEXT(CellGraphic, "CellGraphic.", CellText),
};

#undef PROP
#undef GRAPHIC
#undef TBBIN_WHOLE
#undef TBBIN_TEXT
#undef TBBIN_REAL

}  // namespace

std::span<const Field<CellProperties>> PropertyFields() { return kPropertyFields; }
std::span<const Field<CellGraphic>> GraphicFields() { return kGraphicFields; }

// This comparison is exact and case-sensitive, unlike MemberIndex and ColorFromIdentifier.
bool IsIgnoredPropertyField(QByteArrayView name) {
    return name == "CellProperties.OwnerCol" || name == "CellProperties.OwnerRow";
}

// Returns the first case-insensitive match. It also returns -1 for an empty or unknown name.
int MemberIndex(std::span<const char* const> names, QByteArrayView name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (sameIdentifier(name, names[i])) return int(i);
    }
    return -1;
}

// Compares the whole 32-bit value with each of the 52 entries in order.
const char* ColorIdentifier(ColorValue color) {
    for (const ColorIdent& c : kColors) {
        if (c.value == color) return c.name;
    }
    return nullptr;
}

// When no identifier matches, color is left unchanged and false is returned.
bool ColorFromIdentifier(QByteArrayView name, ColorValue& color) {
    for (const ColorIdent& c : kColors) {
        if (sameIdentifier(name, c.name)) {
            color = c.value;
            return true;
        }
    }
    return false;
}

// Writes 8 significand bytes in little-endian order, with the integer bit explicit as the top bit,
// then a 15-bit exponent biased by 16383 with the sign in bit 15. A zero writes all zeros, plus
// the sign bit for -0. For example, 1.0 gives m = 0.5 and e = 1, so the significand is 2^63 and
// the exponent is 0x3FFF.
void PutExtended(char* out, double d) {
    std::uint64_t significand = 0;
    std::uint16_t exponent = 0;
    const bool negative = std::signbit(d);
    if (std::isnan(d)) {
        exponent = 0x7FFF;
        significand = 0xC000000000000000ull;
    } else if (std::isinf(d)) {
        exponent = 0x7FFF;
        significand = 0x8000000000000000ull;
    } else if (d != 0) {
        int e = 0;
        const double m = std::frexp(std::fabs(d), &e);  // d = m * 2^e, 0.5 <= m < 1
        // Because m is below 1, the product is below 2^64 and fits. Because m is at least 0.5, the
        // top bit is always set, so even double denormals come out normalised here.
        significand = std::uint64_t(std::ldexp(m, 64));  // exact: m has at most 53 bits
        // The smallest e that frexp gives for a double is -1073, so the biased exponent stays
        // positive and never reaches 0x7FFF.
        exponent = std::uint16_t(e - 1 + 16383);
    }
    if (negative) exponent |= 0x8000;
    for (int i = 0; i < 8; ++i) out[i] = char((significand >> (8 * i)) & 0xFF);
    out[8] = char(exponent & 0xFF);
    out[9] = char(exponent >> 8);
}

// Reverses PutExtended. For example, a significand of 2^63 with exponent 0x3FFF gives e = -63. The
// high part is 2^52 times 2^-52, which is 1, and the low part is 0, so the result is 1.0.
double GetExtended(const char* in) {
    std::uint64_t significand = 0;
    // Reads bytes 7 down to 0, so byte 0 ends up least significant.
    for (int i = 7; i >= 0; --i) significand = (significand << 8) | std::uint8_t(in[i]);
    const std::uint16_t signExp = std::uint16_t(std::uint8_t(in[8]) | (std::uint8_t(in[9]) << 8));
    const bool negative = signExp & 0x8000;
    const int exponent = signExp & 0x7FFF;
    double value = 0;
    if (exponent == 0x7FFF) {
        // Shifting left drops the integer bit. A remaining fraction of zero means infinity and any
        // other fraction means NaN. The sign is applied afterwards, so -infinity round-trips.
        value = (significand << 1) == 0 ? std::numeric_limits<double>::infinity()
                                        : std::numeric_limits<double>::quiet_NaN();
    } else {
        // Denormals (exponent 0) use the smallest exponent without the implicit adjustment.
        const int e = (exponent == 0 ? 1 : exponent) - 16383 - 63;
        // Split so that neither factor under- or overflows on its own before the product.
        value = std::ldexp(double(significand >> 11), e + 11) + std::ldexp(double(significand & 0x7FF), e);
    }
    // Negating after the conversion keeps the sign of a zero, so -0 is read back as -0.
    return negative ? -value : value;
}

// Compares the UTF-8 byte count with the 2 bytes per unit of UTF-16. For example, "héllo" has 6
// bytes against 10 and contains a high byte, so it gets kUtf8String. "abc" has 3 bytes against 6,
// so it gets kString. An empty string fails 0 < 0 and gets kWideString, as does CJK text at 3
// bytes per unit.
Tag TextTag(const QByteArray& utf8, qsizetype utf16Units) {
    if (utf8.size() < 2 * utf16Units) {
        for (char c : utf8) {
            if (std::uint8_t(c) >= 0x80) return kUtf8String;
        }
        return utf8.size() > 255 ? kLongString : kString;
    }
    return kWideString;
}

// The kind names are compared exactly, with case significant.
bool PictureKindHasSize(QStringView kind) {
    return kind == u"TBitmap" || kind == u"TJPEGImage" || kind == u"TMetafile";
}

// ctRadio and ctImages share the string list record, and three kinds share the bitmap record.
// Every other cell type has no payload record.
const char* PayloadRecordOf(TCellType type) {
    switch (type) {
    case TCellType::ctBitmap:
    case TCellType::ctBitButton:
    case TCellType::ctInterface: return kBitmapRecord;
    case TCellType::ctIcon: return kIconRecord;
    case TCellType::ctRadio:
    case TCellType::ctImages: return kStringsRecord;
    case TCellType::ctPicture: return kPictureRecord;
    case TCellType::ctFilePicture: return kFilePictureRecord;
    default: return nullptr;
    }
}

}  // namespace tabulon::tbbin
