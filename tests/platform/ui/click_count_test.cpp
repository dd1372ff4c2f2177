// The presses of a double click: same window, same button, within 500 ms and
// 4 pixels of the last press; a press a menu took ends the series.
#include "platform/ui/click_count.h"

#include <gtest/gtest.h>

namespace {

constexpr uintptr_t kMain = 0x1000, kDialog = 0x2000;

struct Press {
    uintptr_t window;
    unsigned button;
    unsigned long time;
    int x, y;
    bool menuBefore;  // a menu took a press (or release) just before this one
    uint32_t count;
};

}  // namespace

TEST(ClickCounter, CountsOnlyPressesInTheSameWindowTimeAndPlace)
{
    const struct {
        const char* name;
        Press first, second;
    } cases[] = {
        {"double click", {kMain, 1, 1000, 50, 50, false, 1}, {kMain, 1, 1400, 52, 47, false, 2}},
        {"at the time limit", {kMain, 1, 1000, 50, 50, false, 1}, {kMain, 1, 1500, 50, 50, false, 2}},
        {"too late", {kMain, 1, 1000, 50, 50, false, 1}, {kMain, 1, 1501, 50, 50, false, 1}},
        {"too far", {kMain, 1, 1000, 50, 50, false, 1}, {kMain, 1, 1100, 55, 50, false, 1}},
        {"other button", {kMain, 1, 1000, 50, 50, false, 1}, {kMain, 3, 1100, 50, 50, false, 1}},
        // The dialog a menu item opened shows where the main window was pressed.
        {"another window", {kMain, 1, 1000, 48, 102, false, 1}, {kDialog, 1, 1100, 48, 102, false, 1}},
        {"after a menu press", {kMain, 1, 1000, 48, 102, false, 1}, {kMain, 1, 1100, 48, 102, true, 1}},
        {"an earlier time", {kMain, 1, 5000, 50, 50, false, 1}, {kMain, 1, 4900, 50, 50, false, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClickCounter counter;
        for (const Press& p : {c.first, c.second}) {
            if (p.menuBefore)
                counter.Forget();
            EXPECT_EQ(counter.Press(p.window, p.button, p.time, p.x, p.y), p.count);
        }
    }
}

TEST(ClickCounter, ATripleClickCountsThree)
{
    ClickCounter counter;
    EXPECT_EQ(counter.Press(kMain, 1, 100, 10, 10), 1u);
    EXPECT_EQ(counter.Press(kMain, 1, 300, 10, 10), 2u);
    EXPECT_EQ(counter.Press(kMain, 1, 500, 11, 10), 3u);
    EXPECT_EQ(counter.Press(kDialog, 1, 600, 11, 10), 1u);
}
