// The plotter's path program.
#include "toolkit/kyt_path_program.h"

#include <cmath>
#include <locale>
#include <sstream>

std::vector<KytPathCommand> KytReadPathProgram(const std::string& program)
{
    std::vector<KytPathCommand> commands;
    std::istringstream in(program);
    in.imbue(std::locale::classic());
    char op = 0;
    while (in >> op) {
        KytPathCommand c;
        c.op = op;
        switch (op) {
        case 'e':
            return commands;
        case 'a':
            in >> c.f[0] >> c.f[1] >> c.f[2] >> c.f[3];
            break;
        case 'm':
        case 'l':
            in >> c.f[0] >> c.f[1];
            break;
        case 'p':
            in >> c.pen[0] >> c.pen[1] >> c.pen[2] >> c.pen[3];
            for (int i = 0; i < 3; ++i)
                c.pen[i] &= 0xFFFF;
            break;
        default:
            continue;  // not a command: reading goes on with the next character
        }
        // Operands that failed, or the last one running into the end of the
        // text, leave the command without effect; either way reading ends.
        if (!in.good())
            return commands;
        commands.push_back(c);
    }
    return commands;
}

bool KytPlotMapping::SetAxis(float x0, float y0, float x1, float y1, int width, int height)
{
    const float dx = std::fabs(x1 - x0), dy = std::fabs(y1 - y0);
    // A box without width or height (or beyond the float range) would give an
    // infinite scale and undefined pixels: the command is ignored.
    if (!(dx > 0) || !(dy > 0) || !std::isfinite(dx) || !std::isfinite(dy))
        return false;
    const float w1 = float(width - 1), h1 = float(height - 1);
    const float sx = w1 / dx, sy = h1 / dy;
    float s;
    if (sx >= sy) {
        s = sy;
        offsetX = (w1 - dx * s) * 0.5f;
        offsetY = 0;
    } else {
        s = sx;
        offsetX = 0;
        offsetY = (h1 - dy * s) * 0.5f;
    }
    scaleX = x1 < x0 ? -s : s;
    scaleY = y1 < y0 ? -s : s;
    originX = std::fmin(x0, x1);
    originY = std::fmax(y0, y1);
    return true;
}

namespace {

// Pixels this far outside the view still draw the right slope; beyond, the
// float-to-int conversion could overflow.
constexpr float kMargin = 16384;

int Clamped(float v, int extent)
{
    const float lo = -kMargin, hi = float(extent) + kMargin;
    if (!(v > lo))  // also NaN
        v = lo;
    else if (v > hi)
        v = hi;
    return int(v);  // truncates toward zero
}

}  // namespace

KytPoint KytPlotMapping::Map(float x, float y, int width, int height) const
{
    return KytPoint(Clamped((x - originX) * scaleX + offsetX, width), Clamped((y - originY) * scaleY + offsetY, height));
}
