// Reads arbitrary bytes as a plotter path program and runs it as the plotter
// draws: axis commands against views of several sizes (an empty one
// included), every point mapped and stroked on a small bitmap with the
// program's pens. No crash, no undefined conversion, time linear in the text.
#include "toolkit/kyt_path_program.h"
#include "platform/ui/core_graphics.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CGContextRef canvas = CGBitmapContextCreate(nullptr, 32, 32, 8, 128, nullptr, 0x2001);
    const std::vector<KytPathCommand> commands =
        KytReadPathProgram(std::string(reinterpret_cast<const char*>(data), size));
    static const int sizes[][2] = {{21, 21}, {101, 51}, {1, 1}, {0, 0}};
    for (const auto& s : sizes) {
        KytPlotMapping mapping;
        CGContextSetLineWidth(canvas, 1);
        KytPoint at;
        for (const KytPathCommand& c : commands) {
            if (c.op == 'a') {
                mapping.SetAxis(c.f[0], c.f[1], c.f[2], c.f[3], s[0], s[1]);
            } else if (c.op == 'p') {
                CGContextSetLineWidth(canvas, c.pen[3] > 64 ? 64 : c.pen[3]);  // wide pens only cost time here
                CGContextSetRGBStrokeColor(canvas, c.pen[0] / 65535.0, c.pen[1] / 65535.0, c.pen[2] / 65535.0, 1);
            } else {
                const KytPoint p = mapping.Map(c.f[0], c.f[1], s[0], s[1]);
                if (c.op == 'l') {
                    CGContextBeginPath(canvas);
                    CGContextMoveToPoint(canvas, at.x, at.y);
                    CGContextAddLineToPoint(canvas, p.x, p.y);
                    CGContextStrokePath(canvas);
                }
                at = p;
            }
        }
    }
    return 0;
}
