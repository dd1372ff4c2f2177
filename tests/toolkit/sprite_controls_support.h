// Test helpers of the sprite controls: a panel that records every
// notification as "sender code a b" in a headless main window with a 50 ms
// timer, gestures through the input queue, and surface-less sprite strips.
#pragma once
#include "toolkit/kyt_bmp_button.h"
#include "toolkit/kyt_bmp_knob.h"
#include "toolkit/kyt_bmp_slider.h"
#include "toolkit/kyt_digit.h"
#include "toolkit/kyt_sprite.h"
#include "views_support.h"

#include <sstream>

// Lets tests drive sprite controls through queued input and read what they report as text. The
// fixture puts a Panel in the window and tests create controls under it; notifications reaching
// the Panel are appended to the call log that TakeCalls() empties. The gesture helpers post their
// events and then pump, so results can be checked once they return. The namespace is inline, so
// tests use the names unqualified.
inline namespace sprite_controls {

// Records "sender code a b" for every notification it hears.
class Panel : public KytActiveRect {
public:
    bool HandleNotification(KytNotification* n) override
    {
        // Focus notifications stay out of the log but still go on to the base class. The code is
        // written in hex and the two values in decimal: code 0x7001 from "split" with 3 and 0
        // gives "split 7001 3 0".
        if (n->code != kKytNotifyFocus)
            Calls().push_back(std::string(n->sender ? n->sender->GetName() : "-") + " " + Hex(n->code) + " " +
                              std::to_string(n->a) + " " + std::to_string(n->b));
        return KytActiveRect::HandleNotification(n);
    }
    static std::string Hex(int code)
    {
        char s[16];
        std::snprintf(s, sizeof s, "%X", code);
        return s;
    }
};

inline KytSprite Strip(int w, int h, int frames)
{
    KytSprite s;
    s.Init(nullptr, KytPoint(0, 0), KytSize(w, h), frames, frames, 1.0);
    return s;
}

// 128 glyphs, each 6 pixels wide and 10 high, character c drawing glyph c.
inline KytSpriteAlphabet SixPixelFont()
{
    int widths[128], table[128];
    for (int i = 0; i < 128; ++i) {
        widths[i] = 6;
        table[i] = i;
    }
    KytSpriteAlphabet a;
    // The strip width is the sum of the glyph widths, 6 * 128 = 768, so it must change along with
    // them.
    a.Init(nullptr, KytPoint(0, 0), 128, 6 * 128, 10, widths, table);
    return a;
}

class SpriteControlsTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        window->Install(50);
        panel = new Panel;
        views.emplace_back(panel);
        const KytPoint p(0, 0);
        const KytSize s(400, 300);
        panel->Create(window.get(), &p, &s, nullptr, nullptr, 1, "panel", nullptr);
        Pump();
        // Drops whatever creation logged, so a test's first TakeCalls() holds only its own calls.
        TakeCalls();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, while the base fixture is still up.
        window->Uninstall();
        ViewsTest::TearDown();
    }
    // Hands the new control to views, so callers don't delete it; they still have to call its
    // Create.
    template <typename T>
    T* Add()
    {
        auto* v = new T;
        views.emplace_back(v);
        return v;
    }
    KytBmpKnob* Knob(int x, int y, int mode, bool fine = false, bool inverted = false, KytSprite* led = nullptr)
    {
        auto* k = Add<KytBmpKnob>();
        const KytPoint at(x, y);
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(k->Create(panel, &at, 127, &knobSprite, led, 2, mode, 7, "knob", false, fine, inverted));
        return k;
    }
    // All three events are queued before pumping, so a control that tracks the mouse from its
    // press finds the move and release waiting.
    void Drag(int x1, int y1, int x2, int y2, UInt32 mods = 0)
    {
        Input(UIInput::kMouseDown, x1, y1, 1, 1, mods);
        Input(UIInput::kMouseMoved, x2, y2, 1, 1, mods);
        Input(UIInput::kMouseUp, x2, y2, 1, 1, mods);
        Pump();
    }
    // Hides the base Click to add the pump.
    void Click(int x, int y, UInt16 button = 1, UInt32 mods = 0)
    {
        ViewsTest::Click(x, y, button, mods);
        Pump();
    }
    void Key(unsigned char c, UInt32 code, UInt32 mods = 0)
    {
        UIInput in;
        in.charCode = c;
        in.keyCode = code;
        in.modifiers = mods;
        in.kind = UIInput::kKeyDown;
        UIQueuePost(in);
        in.kind = UIInput::kKeyUp;
        UIQueuePost(in);
        Pump();
    }
    // Calls the window's tick directly, so no time has to pass.
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            window->Tick();
    }
    std::vector<KytRectangle> Damage()
    {
        std::vector<KytRectangle> out;
        for (const CGRect& r : HIToolboxGetDamage(window->GetWindowRef())) {
            KytRectangle k;
            k.SetFromCGRect(r);
            out.push_back(k);
        }
        return out;
    }

    Panel* panel = nullptr;
    KytSprite knobSprite = Strip(40, 40, 64);
};

constexpr UInt32 kOpt = optionKey, kCmd = cmdKey;

}  // namespace sprite_controls

