// Rows of panels: where a row sits and what it is named, how it adopts,
// lays out and fits the panels placed on it.
#include "player_view/corv_row.h"

#include "player_view/corv_sprites.h"
#include "tests/toolkit/views_support.h"
#include "toolkit/kyt_sprite.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The tests here build real rows in a plain view and place bare panels on them, then check the
// sizes and positions the rows work out. A panel gets its row as the object it reports to, so
// creating one already adds it to the row and widens the row. Later changes are sent by hand as
// notifications. The fixture owns panels, rows and view, and takes them down from the innermost
// outwards.
class Rows : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ASSERT_NE(CorvSprites::GetInstance(), nullptr);
        const KytPoint at(0, 0);
        const KytSize size(390, 290);
        view.Create(window.get(), &at, &size, nullptr, nullptr, -1, "CorvPlayer", nullptr);
    }
    void TearDown() override
    {
        // Panels go before the rows they were made on, and rows before the view. The detach test
        // has already detached its panels and row, so Detach can run a second time here.
        for (auto& panel : panels)
            panel->Detach();
        panels.clear();
        for (auto& row : rows)
            row->Detach();
        rows.clear();
        view.Detach();
        ViewsTest::TearDown();
    }
    CorvRow* Row(int index)
    {
        rows.push_back(std::make_unique<CorvRow>());
        EXPECT_TRUE(rows.back()->Create(&view, index));
        return rows.back().get();
    }
    // A bare panel of that width at the row's next free x; it announces
    // itself to the row as the player view's panels do.
    CorvModule* Panel(CorvRow* row, int id, int width)
    {
        panels.push_back(std::make_unique<CorvModule>());
        // The x is read before Create adds the panel, so it is the end of the panels already
        // there: 15 on an empty row, 115 after one 100 wide.
        EXPECT_TRUE(panels.back()->Create(nullptr, nullptr, row, id, "p", KytPoint(row->GetNextFreeX(), 0),
                                          KytSize(width, CorvModule::kPanelHeight), nullptr, nullptr, 0, nullptr,
                                          "t", false, false));
        return panels.back().get();
    }

    KytActiveRect view;
    std::vector<std::unique_ptr<CorvRow>> rows;
    std::vector<std::unique_ptr<CorvModule>> panels;
};

TEST_F(Rows, IndexNamesAndPlacesTheRow)
{
    // The skin draws stretch sprite 4 30 pixels wide (resources/skin).
    ASSERT_EQ(CorvSprites::GetInstance()->GetStretchSprite(4)->GetCellSize().width, 30);
    struct Case {
        int index;
        const char* name;
        int y;
    };
    // Names count from one and rows are 160 apart, so index 2 is "Row 3" at 125 + 2 * 160 = 445.
    for (const Case& c : {Case{0, "Row 1", 125}, Case{2, "Row 3", 445}}) {
        CorvRow* row = Row(c.index);
        EXPECT_STREQ(row->GetName(), c.name);
        EXPECT_STREQ(row->GetLabel().GetName(), c.name);
        EXPECT_EQ(row->GetId(), c.index);
        EXPECT_EQ(At(row->GetPosition()), At(KytPoint(0, c.y)));
        EXPECT_EQ(row->GetSize().width, 30);
        EXPECT_EQ(row->GetSize().height, 160);
        EXPECT_EQ(row->GetNextFreeX(), 15) << "no panel, no fit yet";
        EXPECT_EQ(At(row->GetLabel().GetPosition()), At(KytPoint(1, 50)));
        EXPECT_EQ(CorvSprites::GetInstance()->FindSpriteNumber(row->GetSprite()), 0);
    }
}

TEST_F(Rows, PanelsFollowEachOtherAndHiddenOnesStillCountInTheWidth)
{
    CorvRow* row = Row(0);
    CorvModule* first = Panel(row, 3, 100);
    CorvModule* second = Panel(row, 4, 60);
    ASSERT_EQ(row->GetPanels().Count(), 2);
    EXPECT_EQ(row->GetPanels()[0], first);
    // The empty row's 30 pixels stay as a 15 pixel edge on each side: the panels run from 15 to
    // 175 in a row 190 wide, and the second starts at 15 + 100 = 115.
    EXPECT_EQ(row->GetSize().width, 30 + 100 + 60);
    EXPECT_EQ(row->GetNextFreeX(), 190 - 15);
    EXPECT_EQ(At(second->GetPosition()), At(KytPoint(115, 0)));

    first->SetVisible(false);
    // Code 1 only places the panels again. The hidden one takes no room, so the second moves from
    // 115 to 15.
    KytNotification relayout{first, 1, 0, 0};
    EXPECT_TRUE(row->HandleNotification(&relayout));
    EXPECT_EQ(At(second->GetPosition()), At(KytPoint(15, 0)));
    EXPECT_EQ(At(first->GetPosition()), At(KytPoint(15, 0))) << "a hidden panel keeps its place";
    // Code 2 fits the width, and hidden panels count in it: the next free x stays 175, not the 75
    // that the visible panel alone would give.
    KytNotification fit{first, 2, 0, 0};
    EXPECT_TRUE(row->HandleNotification(&fit));
    EXPECT_EQ(row->GetSize().width, 190);
    EXPECT_EQ(row->GetNextFreeX(), 175);
}

TEST_F(Rows, OnlyTheirOwnCodesAreHandledAndDetachKeepsThePanels)
{
    CorvRow* row = Row(1);
    Panel(row, 3, 100);
    KytNotification other{nullptr, 0x400, 1, 0};
    EXPECT_FALSE(row->HandleNotification(&other));
    KytNotification stranger{&view, 0, 0, 0};  // id -1: no child of the row has it
    EXPECT_TRUE(row->HandleNotification(&stranger));
    EXPECT_EQ(row->GetPanels().Count(), 1);
    for (auto& panel : panels)
        panel->Detach();
    // Detaching resets the geometry but not the panel list: the next free x falls from 115 back to
    // 15 while the count stays 1.
    row->Detach();
    EXPECT_EQ(row->GetPanels().Count(), 1);
    EXPECT_EQ(row->GetNextFreeX(), 15);
    EXPECT_EQ(row->GetInitialSize().width, 0);
}

}  // namespace
