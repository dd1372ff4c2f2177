// Pop-up menus shown by a screen (a presenter): the screen learns where the
// menu opens and which item goes there, answers by place (in the pop-up or
// one of its submenus) and is told to hide once; input meant for the windows
// under the menu does not end it.
#include "platform/ui/menus.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Shown {
    MenuRef menu;
    bool hasPoint;
    CGPoint where;
    MenuItemIndex item;
};
std::vector<Shown> shows;
int hides = 0;
std::vector<UIInput> answers;  // posted when the menu shows

const MenuPopUpScreen kScreen{
    [](MenuRef m, const CGPoint* where, MenuItemIndex item) {
        shows.push_back({m, where != nullptr, where ? *where : CGPoint{0, 0}, item});
        for (const UIInput& in : answers)
            UIQueuePost(in);
    },
    [] { ++hides; }};

MenuRef Menu(MenuID id, std::vector<const char*> texts)
{
    MenuRef m = nullptr;
    CreateNewMenu(id, 0, &m);
    for (const char* t : texts) {
        CFStringRef s = CFStringCreateWithCString(nullptr, t, kCFStringEncodingUTF8);
        AppendMenuItemTextWithCFString(m, s, 0, 0, nullptr);
        CFRelease(s);
    }
    return m;
}

UIInput Choice(UInt16 item, MenuRef submenu)
{
    UIInput in;
    in.kind = UIInput::kMenuChoice;
    in.menuItem = item;
    in.submenu = submenu;
    return in;
}

UIInput Mouse(UIInput::Kind kind)
{
    UIInput in;
    in.kind = kind;
    return in;
}

TEST(PopUpScreen, AnswersByPlaceInThePopUpOrItsSubmenus)
{
    MenuRef top = Menu(7, {"One", "More", "Three"});
    MenuRef sub = Menu(8, {"Deep A", "Deep B"});
    MenuRef stranger = Menu(9, {"Elsewhere"});
    SetMenuItemHierarchicalMenu(top, 2, sub);
    HIToolboxSetPopUpScreen(&kScreen);
    struct Case {
        const char* name;
        std::vector<UIInput> answers;
        SInt32 expected;
    };
    const Case cases[] = {
        {"an item of the pop-up", {Choice(3, nullptr)}, (7 << 16) | 3},
        {"an item of its submenu", {Choice(2, sub)}, (8 << 16) | 2},
        {"mouse input for the windows first", {Mouse(UIInput::kMouseUp), Mouse(UIInput::kMouseMoved), Choice(1, nullptr)},
         (7 << 16) | 1},
        {"nothing chosen", {Choice(0, nullptr)}, 0},
        {"a menu that is not the pop-up's", {Choice(1, stranger)}, 0},
        {"past the last item", {Choice(3, sub)}, 0},
    };
    for (const Case& c : cases) {
        shows.clear();
        hides = 0;
        answers = c.answers;
        EXPECT_EQ(PopUpMenuSelect(top, 120, 80, 2), c.expected) << c.name;
        ASSERT_EQ(shows.size(), 1u) << c.name;
        EXPECT_EQ(shows[0].menu, top);
        EXPECT_TRUE(shows[0].hasPoint);
        EXPECT_EQ(shows[0].where.x, 80);
        EXPECT_EQ(shows[0].where.y, 120);
        EXPECT_EQ(shows[0].item, 2);
        EXPECT_EQ(hides, 1) << c.name;
        UIInput left;
        EXPECT_FALSE(UIQueueTake(left)) << c.name;  // every answer was taken
    }
    HIToolboxSetPopUpScreen(nullptr);
    answers = {Mouse(UIInput::kMouseUp), Choice(1, nullptr)};
    for (const UIInput& in : answers)
        UIQueuePost(in);
    EXPECT_EQ(PopUpMenuSelect(top, 0, 0, 0), 0);  // without a screen a mouse-up cancels
    UIInput left;
    while (UIQueueTake(left)) {
    }
    DisposeMenu(stranger);
    DisposeMenu(sub);
    DisposeMenu(top);
}

}  // namespace
