/*
 * Holds a cell's own display properties, with its graphic kept apart on the heap and made only
 * when needed. Copying gives each copy its own graphic, and a missing graphic counts as equal to a
 * default one. Also converts font sizes between points and pixel heights at 72 points per inch.
 */
#include "platform/cell_properties.h"

#include <cmath>

namespace tabulon {

CellProperties& CellProperties::operator=(const CellProperties& other) {
    if (this == &other) return *this;
    IsBaseCell = other.IsBaseCell;
    CellSpanX = other.CellSpanX;
    CellSpanY = other.CellSpanY;
    Alignment = other.Alignment;
    BorderColor = other.BorderColor;
    BorderWidth = other.BorderWidth;
    BrushColor = other.BrushColor;
    BrushColorTo = other.BrushColorTo;
    BrushStyle = other.BrushStyle;
    CellObject = other.CellObject;
    FontColor = other.FontColor;
    FontName = other.FontName;
    FontSize = other.FontSize;
    FontStyle = other.FontStyle;
    Editor = other.Editor;
    GradientDirection = other.GradientDirection;
    ReadOnly = other.ReadOnly;
    VAlignment = other.VAlignment;
    WordWrap = other.WordWrap;
    NodeLevel = other.NodeLevel;
    Comment = other.Comment;
    CommentColor = other.CommentColor;
    // Copies the graphic into a new allocation, so two properties never share one and a later
    // EditGraphic on either changes only that one.
    graphic_ = other.graphic_ ? std::make_unique<CellGraphic>(*other.graphic_) : nullptr;
    return *this;
}

CellGraphic& CellProperties::EditGraphic() {
    if (!graphic_) graphic_ = std::make_unique<CellGraphic>();
    return *graphic_;
}

void CellProperties::SetGraphic(const CellGraphic& graphic) {
    // A graphic equal to a default-constructed one is stored as none.
    if (graphic == CellGraphic()) graphic_.reset();
    else graphic_ = std::make_unique<CellGraphic>(graphic);
}

bool CellProperties::operator==(const CellProperties& o) const {
    // A missing graphic equals a present one that still holds default values, such as one
    // EditGraphic created but left unchanged. Each dereference is reached only when that pointer
    // is set.
    const bool sameGraphic = (!graphic_ && !o.graphic_) || (graphic_ && o.graphic_ && *graphic_ == *o.graphic_) ||
                             (!graphic_ && *o.graphic_ == CellGraphic()) || (!o.graphic_ && *graphic_ == CellGraphic());
    return sameGraphic && IsBaseCell == o.IsBaseCell && CellSpanX == o.CellSpanX && CellSpanY == o.CellSpanY &&
           Alignment == o.Alignment && BorderColor == o.BorderColor && BorderWidth == o.BorderWidth &&
           BrushColor == o.BrushColor && BrushColorTo == o.BrushColorTo && BrushStyle == o.BrushStyle &&
           CellObject == o.CellObject && FontColor == o.FontColor && FontName == o.FontName &&
           FontSize == o.FontSize && FontStyle == o.FontStyle && Editor == o.Editor &&
           GradientDirection == o.GradientDirection && ReadOnly == o.ReadOnly && VAlignment == o.VAlignment &&
           WordWrap == o.WordWrap && NodeLevel == o.NodeLevel && Comment == o.Comment &&
           CommentColor == o.CommentColor;
}

bool CellProperties::IsDefault() const { return *this == CellProperties(); }

// 12 points at 96 dpi: 12 * 96 / 72 = 16, returned as -16.
int FontHeightFromPoints(int points, int dpi) { return -int(std::lround(double(points) * dpi / 72.0)); }

int FontPointsFromHeight(int height, int dpi) {
    // A dpi of zero or less gives 0 instead of dividing by zero. Height -16 at 96 dpi: -16 * 72 /
    // 96 = -12, returned as 12.
    return dpi <= 0 ? 0 : -int(std::lround(double(height) * 72.0 / dpi));
}

}  // namespace tabulon
