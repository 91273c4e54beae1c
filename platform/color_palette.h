#pragma once

#include <span>

#include <QString>
#include <QStringView>

#include "platform/advstringgrid.h"

namespace tabulon {

// One named colour of the colour boxes of the cell format and options dialogs.
struct NamedColor {
    const char* name;
    ColorValue value;  // 0x00BBGGRR
};

// The 47 named colours in the order the colour boxes list them (one name appears twice).
std::span<const NamedColor> NamedColors();

// The name of the first named colour with that value; empty when the colour has no name.
QString ColorName(ColorValue color);

// The value of a named colour, names compared ignoring case; false when there is none.
bool FindNamedColor(QStringView name, ColorValue& color);

}  // namespace tabulon
