// Value types and constants of the Mac user-interface interfaces (QuickDraw
// points and colours, menus, the drag and scrap flavour flags) that code above
// platform/ keeps the shape of. Sizes match the originals.
#pragma once
#include "platform/mac_types.h"

// QuickDraw point: v first, as the original stores it.
struct Point {
    SInt16 v;
    SInt16 h;
};

// QuickDraw rectangle: top, left, bottom, right, 16-bit each, right and bottom exclusive.
struct Rect {
    SInt16 top;
    SInt16 left;
    SInt16 bottom;
    SInt16 right;
};

// QuickDraw colour: three 16-bit components, 0..65535 each.
struct RGBColor {
    UInt16 red;
    UInt16 green;
    UInt16 blue;
};

constexpr bool operator==(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

struct OpaqueMenuRef;
typedef OpaqueMenuRef* MenuRef;

typedef UInt32 ScrapFlavorFlags;
typedef UInt32 FlavorFlags;
constexpr FlavorFlags flavorSenderOnly = 1;
constexpr FlavorFlags flavorSenderTranslated = 2;
constexpr FlavorFlags flavorNotSaved = 4;  // a receiver must not store the data (no clipping file)
constexpr FlavorFlags flavorSystemTranslated = 0x100;
