#pragma once

#include <QColor>
#include <QPalette>

#include "platform/cell_properties.h"

namespace tabulon {

// A Windows colour value (0x00BBGGRR) as a colour to paint with. System colours (0xFF0000nn)
// are taken from the palette; clNone and clDefault give an invalid colour: the caller's own.
QColor WindowsColorToQColor(ColorValue color, const QPalette& palette = QPalette());

// A colour as a Windows colour value, 0x00BBGGRR.
ColorValue QColorToWindowsColor(const QColor& color);

}  // namespace tabulon
