#pragma once

#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tabulon {

// A Windows colour value, 0x00BBGGRR; 0xFF0000nn names system colour nn.
using ColorValue = std::uint32_t;
// No colour of its own: the cell shows the grid's colour.
inline constexpr ColorValue clNone = 0x1FFFFFFF;
inline constexpr ColorValue clDefault = 0x20000000;
inline constexpr ColorValue clWhite = 0x00FFFFFF;
inline constexpr ColorValue clWindowText = 0xFF000008;

// The enumerations of a cell's display properties. The members keep the order in
// which the binary grid file numbers and names them.
enum class TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
enum class TVAlignment : std::uint8_t { vtaTop, vtaCenter, vtaBottom };
enum class TBrushStyle : std::uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum class TCellGradientDirection : std::uint8_t { GradientVertical, GradientHorizontal };
enum class TEditorType : std::uint8_t {
    edNormal, edSpinEdit, edComboEdit, edComboList, edEditBtn, edCheckBox, edDateEdit, edDateEditUpDown, edTimeEdit,
    edButton, edDataCheckBox, edNumeric, edPositiveNumeric, edFloat, edCapital, edMixedCase, edPassword,
    edUnitEditBtn, edLowerCase, edUpperCase, edFloatSpinEdit, edTimeSpinEdit, edDateSpinEdit, edNumericEditBtn,
    edFloatEditBtn, edCustom, edRichEdit, edNone, edDateTimeEdit, edValidChars, edTrackbarDropDown,
    edMemoDropDown, edCalculatorDropDown, edTimePickerDropDown, edDetailDropDown, edGridDropDown,
    edColorPickerDropDown, edImagePickerDropDown, edAdvGridDropDown, edControlDropDown, edPositiveFloat,
    edNumericUnitEditBtn, edFloatUnitEditBtn, edMaskEditBtn,
};
enum class TCellType : std::uint8_t {
    ctBitmap, ctIcon, ctNone, ctImageList, ctCheckBox, ctDataCheckBox, ctRotated, ctDataImage, ctNode, ctRadio,
    ctEmpty, ctImages, ctPicture, ctFilePicture, ctValue, ctProgress, ctComment, ctButton, ctBitButton,
    ctVirtCheckBox, ctRowCheckBox, ctProgressPie, ctSummary, ctRangeIndicator, ctXPProgress, ctInterface,
    ctScrollbar, ctRadioButton, ctBalloon, ctShape, ctRating, ctTriStateCheckBox, ctExpand, ctDataPicture,
    ctVirtButton,
};
enum class TCellVAlign : std::uint8_t { vaTop, vaBottom, vaCenter, vaUnderText, vaAboveText, vaFull };
enum class TCellHAlign : std::uint8_t { haLeft, haRight, haCenter, haBeforeText, haAfterText, haFull };
enum class TCheckBoxState : std::uint8_t { cbUnchecked, cbChecked, cbGrayed };

// Members of a font style set, as bits.
enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// The graphic of a cell (picture, check box, rotation, progress ...) with the image
// object behind the picture kinds.
struct CellGraphic {
    TCellType CellType = TCellType::ctEmpty;
    TCellVAlign CellVAlign = TCellVAlign::vaTop;
    TCellHAlign CellHAlign = TCellHAlign::haLeft;
    std::int32_t CellIndex = 0;
    bool CellTransparent = false;
    bool CellCreated = false;  // the grid created the image object (every picture the program inserts)
    bool CellBoolean = false;
    TCheckBoxState CellCheckBoxState = TCheckBoxState::cbUnchecked;
    std::int32_t CellAngle = 0;
    double CellValue = 0;
    std::int32_t CellErrFrom = 0;
    std::int32_t CellErrLen = 0;
    QString CellText;  // caption of the graphic

    // ctBitmap, ctBitButton, ctInterface: a BMP file; ctIcon: an ICO file; ctPicture: the
    // encoded image of PictureKind. Empty: no image.
    QByteArray ImageData;
    // ctPicture: the image kind ("TPngImage", "TJPEGImage", "TBitmap" ...); empty: no image.
    QString PictureKind;
    // ctRadio: the captions; ctImages: one image index per line.
    QStringList Strings;
    // ctFilePicture: full path of the linked image file.
    QString FileName;

    bool operator==(const CellGraphic&) const = default;
};

// The display properties a cell may have of its own. Cells without any keep none,
// so a sheet of plain texts costs nothing here.
struct CellProperties {
    bool IsBaseCell = true;          // a merge origin or a free cell
    std::int32_t CellSpanX = 0;      // extra columns covered by a merge from this cell
    std::int32_t CellSpanY = 0;      // extra rows covered by a merge
    TAlignment Alignment = TAlignment::taLeftJustify;
    ColorValue BorderColor = clNone;
    std::int32_t BorderWidth = 0;
    ColorValue BrushColor = clNone;  // background; clNone: the grid's colour
    ColorValue BrushColorTo = clNone;
    TBrushStyle BrushStyle = TBrushStyle::bsSolid;
    std::int32_t CellObject = 0;     // application value attached to the cell
    ColorValue FontColor = clWindowText;
    QString FontName;                // empty: the grid's font
    std::int32_t FontSize = 0;       // points; 0: the grid's font size
    std::uint8_t FontStyle = 0;      // TFontStyle bits
    TEditorType Editor = TEditorType::edNormal;
    TCellGradientDirection GradientDirection = TCellGradientDirection::GradientVertical;
    bool ReadOnly = false;
    TVAlignment VAlignment = TVAlignment::vtaTop;
    bool WordWrap = false;
    std::int32_t NodeLevel = 0;

    QString Comment;                 // empty: no comment
    ColorValue CommentColor = 0;

    CellProperties() = default;
    CellProperties(const CellProperties& other) { *this = other; }
    CellProperties& operator=(const CellProperties& other);
    CellProperties(CellProperties&&) noexcept = default;
    CellProperties& operator=(CellProperties&&) noexcept = default;

    // The cell's graphic; nullptr when it has none (kind ctEmpty).
    const CellGraphic* Graphic() const { return graphic_.get(); }
    // Creates the graphic when the cell has none yet.
    CellGraphic& EditGraphic();
    // A graphic of kind ctEmpty is the same as none.
    void SetGraphic(const CellGraphic& graphic);
    void ClearGraphic() { graphic_.reset(); }

    bool operator==(const CellProperties& other) const;
    bool IsDefault() const;

private:
    // Kept apart: most cells with properties have no graphic.
    std::unique_ptr<CellGraphic> graphic_;
};

// Font height in pixels (negative: a character height) for a size in points at a resolution,
// and back; both round half away from zero.
int FontHeightFromPoints(int points, int dpi);
int FontPointsFromHeight(int height, int dpi);

}  // namespace tabulon
