// The splitter's snapping, layout and drag reports; the toolbar's border
// rows, item list and teardown. On the headless main window.
#include "toolkit/kyt_splitter.h"
#include "toolkit/kyt_text_controls.h"
#include "toolkit/kyt_toolbar.h"
#include "toolkit/kyt_native_controls.h"
#include "sprite_controls_support.h"

using Log = std::vector<std::string>;

namespace {

class Bar : public KytToolbar {
public:
    bool Setup(void* owner, KytActiveRect* parent, const void*) override
    {
        const KytPoint at(0, 0);
        const KytSize size(400, 58);
        return Create(owner, parent, &at, &size);
    }
    void Update(KytMsg*) override {}
};

class SplitterTest : public SpriteControlsTest {
protected:
    // A vertical bar 6 wide between two panes of the 400-wide panel: total 400, minimums 40 / 80.
    void MakeSplitter(int at = 200)
    {
        left = Make(panel, 0, 0, 197, 300, "left");
        right = Make(panel, 203, 0, 197, 300, "right");
        splitter = Add<KytSplitter>();
        ASSERT_TRUE(splitter->Create(panel, false, left, right, at, KytPoint(0, 0), KytSize(400, 300), 40, 80, 6, 9,
                                     "split"));
        Pump();
        TakeCalls();
    }
    RecView* left = nullptr;
    RecView* right = nullptr;
    KytSplitter* splitter = nullptr;
};

std::uint32_t PixelAt(CGContextRef c, int x, int y)
{
    const auto* p = static_cast<const std::uint32_t*>(CGBitmapContextGetData(c));
    return p[y * (CGBitmapContextGetBytesPerRow(c) / 4) + x] & 0xFFFFFF;
}

}  // namespace

TEST_F(SplitterTest, RequestsSnapAndClampAlongTheBar)
{
    MakeSplitter();
    EXPECT_EQ(splitter->GetSplitPosition(), 200);
    EXPECT_EQ(splitter->GetSize(), KytSize(6, 300));
    EXPECT_EQ(splitter->GetCursor().GetKind(), 6);
    // Expected: bar at n - 3 with both shown; the first pane reaches the bar, the
    // second starts 6 after it and reaches 400; snapped: bar at 0 or 394.
    const struct {
        int request, boundary;
        unsigned shown;
        int barX, leftWidth, rightX, rightWidth;
    } cases[] = {
        {20, 0, 2, 0, -1, 6, 394},      // first hidden
        {35, 40, 3, 37, 37, 43, 357},   // the first minimum
        {200, 200, 3, 197, 197, 203, 197},
        {330, 320, 3, 317, 317, 323, 77},   // 400 - the second minimum
        {380, 400, 1, 394, 394, -1, -1},    // second hidden
        {390, 400, 1, 394, 394, -1, -1},    // clamped to where it is: no change
        {100, 100, 3, 97, 97, 103, 297},    // both shown again
    };
    for (const auto& c : cases) {
        splitter->SetPosition(c.request, false);
        EXPECT_EQ(splitter->GetSplitPosition(), c.boundary) << c.request;
        EXPECT_EQ(splitter->GetShown(), c.shown) << c.request;
        EXPECT_EQ(splitter->GetPosition(), KytPoint(c.barX, 0)) << c.request;
        EXPECT_EQ(left->IsVisible(), c.leftWidth >= 0) << c.request;
        if (c.leftWidth >= 0) {
            EXPECT_EQ(left->GetSize().width, c.leftWidth) << c.request;
        }
        EXPECT_EQ(right->IsVisible(), c.rightX >= 0) << c.request;
        if (c.rightX >= 0) {
            EXPECT_EQ(right->GetPosition().x, c.rightX) << c.request;
            EXPECT_EQ(right->GetSize().width, c.rightWidth) << c.request;
        }
    }
}

TEST_F(SplitterTest, DragReportsEachStepAndTheWholeMoveOnRelease)
{
    MakeSplitter();
    // The press on the boundary itself moves nothing; 3 px right, then 4 more, release there.
    Input(UIInput::kMouseDown, 200, 100);
    Input(UIInput::kMouseMoved, 203, 100);
    Input(UIInput::kMouseMoved, 207, 100);
    Input(UIInput::kMouseUp, 207, 100);
    Pump();
    // The tracking loop delivers a drag at the release point before the release: one more empty step.
    EXPECT_EQ(TakeCalls(),
              (Log{"split 7001 3 0", "split 7001 4 0", "split 7001 0 0", "split 7001 0 0", "split 7000 7 0"}));
    EXPECT_EQ(splitter->GetSplitPosition(), 207);
    EXPECT_EQ(left->GetSize().width, 204);

    // A press away from the boundary jumps it there first; the jump counts in the reports.
    Input(UIInput::kMouseDown, 205, 100);
    Input(UIInput::kMouseUp, 205, 100);
    Pump();
    EXPECT_EQ(TakeCalls(), (Log{"split 7001 -2 0", "split 7001 0 0", "split 7000 -2 0"}));

    // Disabled (through its parent): input does nothing.
    panel->SetEnabled(false);
    EXPECT_TRUE(splitter->OnLeftMouseDown(KytPoint(0, 10), 0));
    EXPECT_EQ(splitter->GetSplitPosition(), 205);
    panel->SetEnabled(true);
}

TEST_F(SplitterTest, RelayoutStretchesOnlyTheSecondPaneAndCentresUnderItsMinimum)
{
    MakeSplitter();
    const struct {
        int width;
        int barX, leftWidth, rightX, rightWidth;
    } cases[] = {
        {500, 197, 197, 203, 297},  // grown: only the second pane stretches
        {290, 197, 197, 203, 87},   // 87 still holds the minimum 80
        {280, 137, 137, 143, 137},  // 77 would be under it: (280 - 6) / 2 = 137
    };
    for (const auto& c : cases) {
        panel->SetSize(KytSize(c.width, 250));
        splitter->Relayout(true);
        EXPECT_EQ(splitter->GetPosition(), KytPoint(c.barX, 0)) << c.width;
        EXPECT_EQ(splitter->GetSize(), KytSize(6, 250)) << c.width;
        EXPECT_EQ(left->GetSize(), KytSize(c.leftWidth, 250)) << c.width;
        EXPECT_EQ(right->GetPosition().x, c.rightX) << c.width;
        EXPECT_EQ(right->GetSize(), KytSize(c.rightWidth, 250)) << c.width;
    }
    EXPECT_EQ(splitter->GetSplitPosition(), 140);
    // Grown again, the boundary went back to where it was set, not stay at
    // the middle it was pushed to.
    panel->SetSize(KytSize(290, 250));
    splitter->Relayout(true);
    EXPECT_EQ(splitter->GetSplitPosition(), 200);
    EXPECT_EQ(left->GetSize(), KytSize(197, 250));
    EXPECT_EQ(right->GetPosition().x, 203);
    EXPECT_EQ(right->GetSize(), KytSize(87, 250));

    splitter->SetPosition(10, false);  // only the second pane: it fills all but the bar
    panel->SetSize(KytSize(350, 250));
    splitter->Relayout(false);
    EXPECT_EQ(right->GetSize(), KytSize(344, 250));
    splitter->SetPosition(340, false);  // only the first pane: the bar goes to the far end
    panel->SetSize(KytSize(420, 250));
    splitter->Relayout(false);
    EXPECT_EQ(splitter->GetPosition().x, 414);
    EXPECT_EQ(left->GetSize().width, 414);
}

TEST_F(SplitterTest, DrawsGreyEdgeColumnsOnTheToolbarBackground)
{
    MakeSplitter();
    HIToolboxRedraw();
    CGContextRef c = HIToolboxCopyWindowContext(window->GetWindowRef());
    for (int y : {0, 150, 299}) {
        EXPECT_EQ(PixelAt(c, 197, y), 0x808080u) << y;
        EXPECT_EQ(PixelAt(c, 202, y), 0x808080u) << y;
        EXPECT_EQ(PixelAt(c, 199, y), 0xDEDEDEu) << y;  // toolbar brush 222
    }
    CGContextRelease(c);
}

TEST_F(SpriteControlsTest, ToolbarDrawsBorderRowsAndOwnsItsItems)
{
    auto* bar = Add<Bar>();
    int owner = 0;
    ASSERT_TRUE(bar->Setup(&owner, panel, nullptr));
    EXPECT_EQ(bar->GetOwner(), &owner);
    Pump();
    HIToolboxRedraw();
    CGContextRef c = HIToolboxCopyWindowContext(window->GetWindowRef());
    int grey0 = 0, grey57 = 0;
    for (int x = 0; x < 400; ++x) {
        grey0 += PixelAt(c, x, 0) == 0x808080u;
        grey57 += PixelAt(c, x, 57) == 0x808080u;
    }
    EXPECT_EQ(grey0, 400);
    EXPECT_EQ(grey57, 400);
    EXPECT_EQ(PixelAt(c, 200, 1), 0xDEDEDEu);
    EXPECT_EQ(PixelAt(c, 200, 56), 0xDEDEDEu);
    EXPECT_NE(PixelAt(c, 200, 58), 0x808080u);
    CGContextRelease(c);

    const KytPoint at(10, 10);
    const KytSize size(80, 20);
    KytSprite led = Strip(10, 10, 2);
    ASSERT_NE(bar->AddButton(&at, &size, 5, "Go"), nullptr);
    EXPECT_EQ(bar->AddButton(&at, nullptr, 6, "No size"), nullptr);  // fails: nothing kept, nothing left in the tree
    EXPECT_EQ(bar->GetItemCount(), 1);
    EXPECT_EQ(bar->GetChildCount(), 1);
    KytComboBox* combo = bar->AddComboBox(&at, &size, 7);
    ASSERT_NE(combo, nullptr);
    EXPECT_STREQ(combo->GetName(), "KytComboBox");
    KytLed* l = bar->AddLed(&at, &led, 8);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->GetName(), "KytLed");
    EXPECT_EQ(l->GetMaxValue(), 1);
    ASSERT_NE(bar->AddStaticText(&at, &size, 9, "Text"), nullptr);
    EXPECT_EQ(bar->AddNotifyRect(&at, nullptr), nullptr);
    KytNotifyActiveRect* note = bar->AddNotifyRect(&at, &led);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetSize(), KytSize(10, 10));
    EXPECT_EQ(bar->GetItemCount(), 5);
    EXPECT_EQ(bar->GetItem(1), combo);

    bar->Detach();
    EXPECT_EQ(bar->GetItemCount(), 0);
    EXPECT_EQ(bar->GetOwner(), nullptr);
    EXPECT_EQ(panel->GetChildCount(), 0);
    ASSERT_TRUE(bar->Setup(nullptr, panel, nullptr));  // can be created again
    EXPECT_NE(bar->AddButton(&at, &size, 5, "Again"), nullptr);
}

TEST(ToolbarMessages, IsBothSubjectAndObserver)
{
    struct Counting : KytToolbar {
        bool Setup(void*, KytActiveRect*, const void*) override { return true; }
        void Update(KytMsg* msg) override { seen += dynamic_cast<KytSubjectDiedMsg*>(msg) ? 100 : 1; }
        int seen = 0;
    };
    Counting a;
    auto* b = new Counting;
    b->Attach(&a);
    KytMsg m;
    b->Notify(&m);
    EXPECT_EQ(a.seen, 1);
    delete b;  // the dying subject tells its observers
    EXPECT_EQ(a.seen, 101);
}
