// The plotter's path program: one-character commands with their operands,
// read with the rules of formatted stream input in the C locale.
//   a x0 y0 x1 y1   the box (x0, y0)-(x1, y1) fits the view
//   m x y           move the pen        l x y   line to the point
//   p r g b w       a new pen: colour (low 16 bits of each) and width
//   e               end
// Other characters are skipped. Reading stops at "e", at the end of the text
// or at the first unreadable number; a command whose operands cannot all be
// read, or whose last operand ends exactly at the end of the text, is dropped.
#pragma once
#include "toolkit/kyt_rectangle.h"
#include "platform/ui/hitoolbox_types.h"

#include <string>
#include <vector>

struct KytPathCommand {
    char op = 0;        // 'a', 'm', 'l' or 'p'
    float f[4] = {};    // a: x0 y0 x1 y1; m, l: x y
    int pen[4] = {};    // p: r g b w (colour components already cut to 16 bits)
};

// The commands a program runs, in order. Linear in the text's length.
std::vector<KytPathCommand> KytReadPathProgram(const std::string& program);

// Where plot coordinates land in a view: pixel = trunc((v - origin) × scale + offset).
struct KytPlotMapping {
    float originX = 0, originY = 0;
    float scaleX = 1, scaleY = 1;
    float offsetX = 0, offsetY = 0;

    // The axis command for a view of width × height: the box keeps its aspect
    // ratio, fills one axis and is centred along the other. False (nothing
    // changes) for a box without width or height, whose scale would be infinite.
    bool SetAxis(float x0, float y0, float x1, float y1, int width, int height);
    // The pixel of a plot point, clamped to the view of width × height widened by a margin.
    KytPoint Map(float x, float y, int width, int height) const;
};
