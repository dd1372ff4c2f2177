// The fixtures of corv-ui-demo: "main" (the NIB main window with a panel of
// simple views, a scrolling view and help tags) and "views" (nested panels).
#include "demo.h"

#include "toolkit/kyt_sprite_library.h"

#include <memory>
#include <vector>

namespace {

// Builds the view trees of two fixtures and holds what the demo's fixtures share: the list that
// owns their views and the tables of fixtures and script actions. Views join the list as they are
// made, parents before children, so releasing from the back takes each child before its parent.
// The tables are static locals built on first call, so a static initialiser in another source file
// can register a fixture whatever the order of initialisation.
std::vector<std::unique_ptr<KytActiveRect>>& Keep()
{
    static std::vector<std::unique_ptr<KytActiveRect>> views;  // detached and deleted at exit, children first
    return views;
}

// Takes ownership and returns the pointer with its own type, so a caller can go on to call that
// type's Create. Hand each view over once, since a second entry would delete it twice.
template <typename T>
T* Keep(T* view)
{
    Keep().emplace_back(view);
    return view;
}

// A view with an I-beam cursor.
class TextArea : public DemoPanel {
public:
    bool UpdateCursor(const KytPoint&, const KytRectangle&) override
    {
        KytCursor c;
        c.SetKind(1);
        return c.Apply();
    }
};

bool MainFixture(DemoWindow& w)
{
    KytSpriteLibrary& lib = KytSpriteLibrary::Instance();
    lib.Load("more_corv_controls");
    auto* panel = Keep(new DemoPanel);
    const KytPoint p0(20, 20);
    const KytSize s0(300, 200);
    panel->Create(&w, &p0, &s0, nullptr, nullptr, 10, "panel", KytActiveRect::kToolbarBackground);
    panel->SetHelpTag("The panel");

    auto* knob = Keep(new KytInactiveRect);
    const KytPoint p1(10, 10);
    knob->Create(panel, &p1, lib.GetSprite("BigBlackKnob"));
    auto* button = Keep(new KytActiveRectNotify);
    const KytPoint p2(60, 18);
    button->Create(panel, &p2, nullptr, lib.GetSprite("RoundedButton"), 11, "button");
    button->SetHelpTag("Press me");
    auto* led = Keep(new KytNotifyActiveRect);
    const KytPoint p3(100, 24);
    led->Create(panel, &p3, lib.GetSprite("LedRed"));
    led->SetName("led");

    auto* text = Keep(new TextArea);
    const KytPoint p4(10, 70);
    const KytSize s4(100, 40);
    text->Create(panel, &p4, &s4, nullptr, nullptr, 12, "text", KytActiveRect::kDocumentWindowBackground);
    text->SetHelpTag("Type here");
    text->SetNoFocus(false);

    auto* scroller = Keep(new DemoPanel);
    const KytPoint p5(340, 20);
    const KytSize s5(200, 150);
    const KytScrollBarInfo h{600, 100}, v{400, 50};
    scroller->Create(&w, &p5, &s5, &h, &v, 13, "scroller", lib.GetSprite("SquareButton"));
    return true;
}

bool ViewsFixture(DemoWindow& w)
{
    auto* outer = Keep(new DemoPanel);
    const KytPoint p0(10, 10);
    const KytSize s0(200, 200);
    outer->Create(&w, &p0, &s0, nullptr, nullptr, 1, "outer", KytActiveRect::kToolbarBackground);
    auto* inner = Keep(new DemoPanel);
    const KytPoint p1(20, 20);
    const KytSize s1(100, 100);
    inner->Create(outer, &p1, &s1, nullptr, nullptr, 2, "inner", KytActiveRect::kDocumentWindowBackground);
    auto* leaf = Keep(new KytActiveRectNotify);
    const KytPoint p2(10, 10);
    const KytSize s2(40, 40);
    leaf->Create(inner, &p2, &s2, nullptr, 3, "leaf");
    return true;
}

}  // namespace

std::map<std::string, DemoFixture>& DemoFixtures()
{
    // The built-in pair is there from the first call; registering an existing name replaces its
    // entry.
    static std::map<std::string, DemoFixture> fixtures{{"main", MainFixture}, {"views", ViewsFixture}};
    return fixtures;
}

// Keep has internal linkage, so other source files pass their views through here.
void DemoKeep(KytActiveRect* view) { Keep(view); }

// The top left corner stays put: with left at 40, a width of 640 puts right at 680. Rect holds
// 16-bit coordinates, hence the casts.
void DemoSizeWindow(DemoWindow& window, int width, int height)
{
    WindowRef ref = window.GetWindowRef();
    if (!ref)
        return;
    Rect bounds{};
    GetWindowBounds(ref, kWindowContentRgn, &bounds);
    bounds.right = short(bounds.left + width);
    bounds.bottom = short(bounds.top + height);
    SetWindowBounds(ref, kWindowContentRgn, &bounds);
}

std::map<std::string, std::function<void()>>& DemoActions()
{
    static std::map<std::string, std::function<void()>> actions;
    return actions;
}

std::map<std::string, std::function<void(const std::string&)>>& DemoArgumentActions()
{
    // Handlers get the argument as text and convert it themselves.
    static std::map<std::string, std::function<void(const std::string&)>> actions;
    return actions;
}

// Views go before the window, newest (innermost) first.
void DemoReleaseViews()
{
    auto& views = Keep();
    while (!views.empty()) {
        // Detach needs a live view, and pop_back deletes it. For "views" the order is leaf, inner,
        // outer.
        views.back()->Detach();
        views.pop_back();
    }
}
