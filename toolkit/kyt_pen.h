// Named colours and the pen (a colour and a line width) that the toolkit, the
// windows and the builder draw with.
#pragma once
#include "platform/ui/hitoolbox_types.h"

inline constexpr RGBColor kKytBlack{0, 0, 0};
inline constexpr RGBColor kKytRed{0xFFFF, 0, 0};
inline constexpr RGBColor kKytGreen{0, 0xFFFF, 0};
inline constexpr RGBColor kKytBlue{0, 0, 0xFFFF};
inline constexpr RGBColor kKytMagenta{0xFFFF, 0, 0xFFFF};
inline constexpr RGBColor kKytYellow{0xFFFF, 0xFFFF, 0};
inline constexpr RGBColor kKytCyan{0, 0xFFFF, 0xFFFF};
inline constexpr RGBColor kKytLightGrey{0xE000, 0xE000, 0xE000};
inline constexpr RGBColor kKytMidGrey{0x8000, 0x8000, 0x8000};

class KytPen {
public:
    // Copies the colour (black when null); style is stored, not interpreted (0 everywhere).
    KytPen(int penStyle, const RGBColor* penColour, int penWidth)
        : colour(penColour ? *penColour : kKytBlack), width(penWidth), style(penStyle) {}
    virtual ~KytPen() = default;

    const RGBColor& GetColour() const { return colour; }
    int GetWidth() const { return width; }  // pixels
    int GetStyle() const { return style; }

private:
    RGBColor colour;
    int width;
    int style;
};
