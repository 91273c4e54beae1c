#pragma once

#include <cstdint>
#include <span>

#include <QByteArray>
#include <QString>
#include <QStringView>

#include "platform/cell_properties.h"

// What the binary grid file's reader and writer share: value tags, the names of
// enumeration members and colours, and the 80-bit float of its "extended" values.
namespace tabulon::tbbin {

inline constexpr char kSignature[] = "TPF0";

enum Tag : std::uint8_t {
    kNull = 0,
    kList = 1,
    kInt8 = 2,
    kInt16 = 3,
    kInt32 = 4,
    kExtended = 5,
    kString = 6,
    kIdentifier = 7,
    kFalse = 8,
    kTrue = 9,
    kBinary = 10,
    kSet = 11,
    kLongString = 12,
    kNil = 13,
    kWideString = 18,
    kInt64 = 19,
    kUtf8String = 20,
};

// Record kinds, by class name.
inline constexpr char kGridRecord[] = "TGridPropIO";
inline constexpr char kCellRecord[] = "TGridCellIO";
inline constexpr char kCellPropRecord[] = "TGridCellPropIO";
inline constexpr char kGraphicRecord[] = "TGridGraphicIO";
inline constexpr char kBitmapRecord[] = "TGridBMPIO";
inline constexpr char kIconRecord[] = "TGridIconIO";
inline constexpr char kStringsRecord[] = "TGridSLIO";
inline constexpr char kPictureRecord[] = "TGridPicIO";
inline constexpr char kFilePictureRecord[] = "TGridFilePicIO";
// After the cells of a sheet file: one record a cell name (name, start and end cell, range flag).
inline constexpr char kNamesRecord[] = "TGridNamesIO";

// The properties of the grid, cell and cell name records, named once for writer and reader.
namespace field {
inline constexpr char kColCount[] = "ColCount";
inline constexpr char kRowCount[] = "RowCount";
inline constexpr char kColWidths[] = "ColWidths";
inline constexpr char kRowHeights[] = "RowHeights";
inline constexpr char kFullGrid[] = "FullGrid";
inline constexpr char kId[] = "ID";
inline constexpr char kFixedRows[] = "FixedRows";
inline constexpr char kFixedCols[] = "FixedCols";
inline constexpr char kCol[] = "Col";
inline constexpr char kRow[] = "Row";
inline constexpr char kCell[] = "Cell";
inline constexpr char kHasProp[] = "HasProp";
inline constexpr char kHasGraphic[] = "HasGraphic";
inline constexpr char kCellName[] = "CellName";
}  // namespace field

// How a property of the cell property and graphic records is stored.
enum class FieldKind : std::uint8_t { Boolean, Integer, Enumeration, Set, Color, Text, Extended };

// One property of a record: its stored name (with its object prefix), its kind, and the member it
// holds. Whole-number kinds (boolean, integer, enumeration, set, colour) go through get and put.
template <class Record>
struct Field {
    const char* name;
    FieldKind kind;
    std::span<const char* const> (*members)();  // enumerations and sets: the member names
    qint64 (*get)(const Record&);
    void (*put)(Record&, qint64);
    QString Record::*text;
    double Record::*real;
};

// The properties of the two records, in the order they are written.
std::span<const Field<CellProperties>> PropertyFields();
std::span<const Field<CellGraphic>> GraphicFields();
// Properties a reader accepts and ignores: the owner of a merged cell is set by the reader itself.
bool IsIgnoredPropertyField(QByteArrayView name);

// Reader messages.
inline constexpr char kInvalidStreamFormat[] = "Invalid stream format";
inline constexpr char kPropertyDoesNotExist[] = "Property %s does not exist";
inline constexpr char kInvalidPropertyValue[] = "Invalid property value";
inline constexpr char kStreamReadError[] = "Stream read error";
inline constexpr char kListIndexOutOfBounds[] = "List index out of bounds (%lld)";
inline constexpr char kNotAValidInteger[] = "'%s' is not a valid integer value";

// The member names of an enumeration, in member order (index = value).
std::span<const char* const> AlignmentNames();
std::span<const char* const> VAlignmentNames();
std::span<const char* const> BrushStyleNames();
std::span<const char* const> EditorTypeNames();
std::span<const char* const> GradientDirectionNames();
std::span<const char* const> CellTypeNames();
std::span<const char* const> CellVAlignNames();
std::span<const char* const> CellHAlignNames();
std::span<const char* const> CheckBoxStateNames();
std::span<const char* const> FontStyleNames();  // fsBold, fsItalic, fsUnderline, fsStrikeOut (bits 1, 2, 4, 8)

// Index of a member name (compared ignoring case, as identifiers are), or -1.
int MemberIndex(std::span<const char* const> names, QByteArrayView name);

// The identifier of a colour of the colour table, or nullptr when it has none.
const char* ColorIdentifier(ColorValue color);
// The colour an identifier names; false when it names none (compared ignoring case).
bool ColorFromIdentifier(QByteArrayView name, ColorValue& color);

// The 10 bytes of an 80-bit extended float holding d exactly (every double fits).
void PutExtended(char* out, double d);
// The double nearest to the 80-bit value (infinite when it is too large for a double).
double GetExtended(const char* in);

// How a text value is tagged: UTF-8 (tag 20) only when that is shorter than UTF-16 and
// not plain ASCII; ASCII as tag 6 up to 255 bytes, else tag 12; otherwise UTF-16 (tag 18).
Tag TextTag(const QByteArray& utf8, qsizetype utf16Units);

// Picture kinds whose data carries its own 4-byte size in front of the image file.
bool PictureKindHasSize(QStringView kind);

// The payload record that follows a graphic record of this kind; nullptr when none does.
const char* PayloadRecordOf(TCellType type);

}  // namespace tabulon::tbbin
