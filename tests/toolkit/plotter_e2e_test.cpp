// Plotter figures against tests/toolkit/plotter_pixels.py, which computes
// the mapping and the segments of each program apart from the code and looks
// for them (and for nothing else) in the window's picture.
#include "toolkit/kyt_string_control.h"
#include "sprite_controls_support.h"

TEST_F(SpriteControlsTest, PlotterFiguresMatchTheIndependentMapping)
{
    const struct {
        int x, y, w, h;
        const char* program;  // null: the default program
    } cases[] = {
        {10, 10, 21, 21, nullptr},
        {40, 10, 101, 51, "a 0 1 2 -1 m 0 0 l 2 0 e"},
        {150, 10, 40, 40, "a 0 4 4 0 m 0 0 l 1 1"},  // no "e": the line runs into the end of the text
        {200, 10, 101, 51, "a 0 1 2 -1 p 65535 0 0 2 m 0 0 l 2 0 m 0.5 -1 l 1.5 1 e"},
        {10, 80, 60, 60, "a 0 0 0 5 m 1 1 l 50 50 x l 50 10 e"},  // an empty box: pixels stay the units
        {80, 80, 61, 41, "a -1 1 1 -1 m -1 -1 l 1 1 p 0 0 65535 1 l 1 -1 e"},
    };
    std::ostringstream lines;
    for (const auto& c : cases) {
        auto* plotter = Add<KytBmpPlotter>();
        const KytPoint at(c.x, c.y);
        const KytSize size(c.w, c.h);
        ASSERT_TRUE(plotter->Create(panel, &at, &size, kKytBlack, 1, 9));
        if (c.program)
            plotter->SetText(c.program);
        EXPECT_EQ(plotter->GetText(), c.program ? c.program : KytBmpPlotter::kDefaultProgram);
        lines << c.x << ' ' << c.y << ' ' << c.w << ' ' << c.h << ' ' << plotter->GetText() << '\n';
    }
    Pump();
    HIToolboxRedraw();
    const std::string picture = home.root + "/plotters.png", in = home.root + "/cases.txt";
    ASSERT_TRUE(HIToolboxWriteWindowPNG(window->GetWindowRef(), picture.c_str()));
    TempHome::Write(in, lines.str());
    int status = -1;
    const std::string out = TempHome::Run("/usr/bin/python3 '" + std::string(CORVANE_SOURCE_DIR) +
                                              "/tests/toolkit/plotter_pixels.py' '" + picture + "' < '" + in + "'",
                                          &status);
    EXPECT_EQ(status, 0) << out;
}
