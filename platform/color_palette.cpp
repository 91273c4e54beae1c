/*
 * Holds a fixed table of named colours, converted at compile time from RRGGBB into values with red
 * in the low byte. It looks them up in both directions by a linear scan over the table. Lookup by
 * name ignores case. Lookup by value returns the first entry that matches, since one name and
 * value pair is listed twice.
 */
#include "platform/color_palette.h"

#include <cstdint>
#include <iterator>

namespace tabulon {

namespace {

// The palette is written as HTML-style RRGGBB; colour values keep red in the low byte.
constexpr ColorValue fromRgb(std::uint32_t rgb) {
    // Swaps the outer bytes and keeps green: 0x993300 becomes 0x003399.
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

constexpr NamedColor kNamedColors[] = {
    {"Black", fromRgb(0x000000)},       {"Brown", fromRgb(0x993300)},        {"Olive Green", fromRgb(0x333300)},
    {"Dark Green", fromRgb(0x003300)},  {"Dark Teal", fromRgb(0x003366)},    {"Dark Blue", fromRgb(0x000080)},
    {"Indigo", fromRgb(0x333399)},      {"Gray-80%", fromRgb(0x333333)},     {"Dark Red", fromRgb(0x800000)},
    {"Orange", fromRgb(0xFF6600)},      {"Dark Yellow", fromRgb(0x808000)},  {"Green", fromRgb(0x008000)},
    {"Teal", fromRgb(0x008080)},        {"Blue", fromRgb(0x0000FF)},         {"Blue-Gray", fromRgb(0x666699)},
    {"Gray-50%", fromRgb(0x808080)},    {"Red", fromRgb(0xFF0000)},          {"Light Orange", fromRgb(0xFF9900)},
    {"Lime", fromRgb(0x99CC00)},        {"Sea Green", fromRgb(0x339966)},    {"Aqua", fromRgb(0x33CCCC)},
    {"Light Blue", fromRgb(0x3366FF)},  {"Violet", fromRgb(0x800080)},       {"Gray-40%", fromRgb(0x969696)},
    {"Pink", fromRgb(0xFF00FF)},        {"Gold", fromRgb(0xFFCC00)},         {"Yellow", fromRgb(0xFFFF00)},
    {"Bright Green", fromRgb(0x00FF00)}, {"Turquoise", fromRgb(0x00FFFF)},   {"Sky Blue", fromRgb(0x00CCFF)},
    {"Plum", fromRgb(0x993366)},        {"Gray-25%", fromRgb(0xC0C0C0)},     {"Rose", fromRgb(0xFF99CC)},
    {"Tan", fromRgb(0xFFCC99)},         {"Light Yellow", fromRgb(0xFFFF99)}, {"Light Green", fromRgb(0xCCFFCC)},
    {"Light Turquoise", fromRgb(0xCCFFFF)}, {"Pale Blue", fromRgb(0x99CCFF)}, {"Lavender", fromRgb(0xCC99FF)},
    {"White", fromRgb(0xFFFFFF)},       {"Periwinkle", fromRgb(0x9999FF)},   {"Ivory", fromRgb(0xFFFFCC)},
    {"Light Turquoise", fromRgb(0xCCFFFF)}, {"Dark Purple", fromRgb(0x660066)}, {"Coral", fromRgb(0xFF8080)},
    {"Ocean Blue", fromRgb(0x0066CC)},  {"Ice Blue", fromRgb(0xCCCCFF)},
};

// Keeps the table at the 47 entries the header promises, so a colour added or removed must change
// this count too.
static_assert(std::size(kNamedColors) == 47);
// Checks the direction of the byte swap, red and blue both ways.
static_assert(fromRgb(0xFF0000) == 0x0000FF && fromRgb(0x0000FF) == 0xFF0000);

}  // namespace

std::span<const NamedColor> NamedColors() { return kNamedColors; }

QString ColorName(ColorValue color) {
    for (const NamedColor& c : kNamedColors) {
        // The first entry with an equal value wins, so later entries with the same value are never
        // named.
        if (c.value == color) return QString::fromLatin1(c.name);
    }
    return QString();
}

bool FindNamedColor(QStringView name, ColorValue& color) {
    for (const NamedColor& c : kNamedColors) {
        // The whole name must match, case aside: "gray-50%" finds Gray-50%, "Gray" finds nothing.
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            // On failure the colour argument is left as it was.
            color = c.value;
            return true;
        }
    }
    return false;
}

}  // namespace tabulon
