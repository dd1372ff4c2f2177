// Knob positions against tests/toolkit/rotary_values.py, a Python
// computation of the same rules written apart from the code.
#include "sprite_controls_support.h"

#include <sstream>

// Lays out five knob variants and samples each one on a grid of points 3 pixels apart. Each sample
// adds one parameter line to the script's input and one ValueAtPoint() result to a list, and the
// script's answers are then compared with that list by position.
TEST_F(SpriteControlsTest, ValuesAtPointsFollowTheIndependentFormula)
{
    struct Case {
        int mode;
        bool inverted;
        int led;
    };
    KytSprite ledSprite = Strip(8, 8, 2);
    std::ostringstream input;
    std::vector<int> got;
    int x0 = 0;
    for (const Case& c : {Case{0, false, 0}, Case{0, true, 0}, Case{0, false, 8}, Case{1, false, 0}, Case{2, true, 0}}) {
        KytBmpKnob* k = Knob(x0, 60, c.mode, false, c.inverted, c.led ? &ledSprite : nullptr);
        // Knob frames are 40 pixels wide, so a step of 45 keeps the knobs side by side, at x = 0,
        // 45, 90, 135 and 180.
        x0 += 45;
        const KytSize s = k->GetSize();
        for (int y = 0; y < s.height; y += 3)
            for (int x = 0; x < s.width; x += 3) {
                // The 127 repeats what Knob() passes to Create; change both together.
                input << c.mode << ' ' << s.width << ' ' << s.height << ' ' << k->GetLedAreaHeight() << " 127 1.0 "
                      << c.inverted << ' ' << x << ' ' << y << '\n';
                got.push_back(k->ValueAtPoint(KytPoint(x, y)));
            }
    }
    const std::string in = home.root + "/points.txt";
    TempHome::Write(in, input.str());
    int status = -1;
    const std::string out = TempHome::Run("/usr/bin/python3 '" + std::string(CORVANE_SOURCE_DIR) +
                                              "/tests/toolkit/rotary_values.py' < '" + in + "'",
                                          &status);
    ASSERT_EQ(status, 0) << out;
    std::istringstream expected(out);
    for (size_t i = 0; i < got.size(); ++i) {
        int e = 0;
        // A missing or non-numeric answer stops the test here.
        ASSERT_TRUE(expected >> e);
        EXPECT_EQ(got[i], e) << "point " << i;
    }
}

