#include "widgets/windows_colors.h"

namespace tabulon {

namespace {

constexpr ColorValue kSystemColorFlag = 0xFF000000;

// The system colours a program names, by their number, as the palette has them.
QColor systemColor(unsigned index, const QPalette& palette) {
    switch (index) {
    case 5: return palette.color(QPalette::Base);             // window
    case 6: return palette.color(QPalette::Dark);             // window frame
    case 8: return palette.color(QPalette::Text);             // window text
    case 13: return palette.color(QPalette::Highlight);       // highlight
    case 14: return palette.color(QPalette::HighlightedText); // highlight text
    case 15: return palette.color(QPalette::Button);          // button face
    case 16: return palette.color(QPalette::Mid);             // button shadow
    case 17: return palette.color(QPalette::PlaceholderText); // grey text
    case 18: return palette.color(QPalette::ButtonText);      // button text
    case 20: return palette.color(QPalette::Light);           // button highlight
    case 23: return palette.color(QPalette::ToolTipText);     // info text
    case 24: return palette.color(QPalette::ToolTipBase);     // info background
    default: return palette.color(QPalette::Window);
    }
}

}  // namespace

QColor WindowsColorToQColor(ColorValue color, const QPalette& palette) {
    if (color == clNone || color == clDefault) return {};
    if ((color & kSystemColorFlag) == kSystemColorFlag) return systemColor(color & 0xFF, palette);
    if (color > 0xFFFFFF) return {};
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

ColorValue QColorToWindowsColor(const QColor& color) {
    return ColorValue(color.red()) | (ColorValue(color.green()) << 8) | (ColorValue(color.blue()) << 16);
}

}  // namespace tabulon
