// The "sprite-controls" fixture: a panel with one of each sprite control.
// The panel logs what it hears and, as a module panel would, sends values
// on: the rotary knob drives the threshold LED, the slider the meter, the
// vertical knob the one-frame digit display, the jog control the wheel
// display, and the kind-2 toggle switches the pitch knob between note name
// and frequency. The digit displays log their wheels at every roll step.
#include "demo.h"

#include "toolkit/kyt_bmp_button.h"
#include "toolkit/kyt_bmp_knob.h"
#include "toolkit/kyt_bmp_slider.h"
#include "toolkit/kyt_digit.h"
#include "toolkit/kyt_sprite_library.h"

#include <string>

// Puts the sprite-drawn controls on one panel and wires some of them together. The fixture stores
// the wired controls in the panel's pointers; when one of them reports a settled value or a button
// change, the panel's HandleNotification finds the sender by comparing pointers and sets the
// partner control. The digit displays then roll on the window's timer, and LoggedDigits logs each
// step. The sprite library must be loaded before any control asks it for a sprite, and the panel
// must exist before its children.
void DemoKeep(KytActiveRect* view);

namespace {

// Derives from its own parameter, so one class logs both kinds of digit display. Names from the
// base need this-> because the base depends on the template parameter.
template <typename Display>
class LoggedDigits : public Display {
public:
    void OnTimer() override
    {
        // The base class rolls first, so the frames logged are those after the step.
        Display::OnTimer();
        std::string frames;
        for (int i = 0; i < this->GetDigitCount(); ++i)
            frames += (i ? "," : "") + std::to_string(this->GetShownFrame(i));
        // Asks KytControl for the value by name, so an override in the display class is not
        // consulted.
        DemoLog("roll %s %s value %d", this->GetName(), frames.c_str(), this->KytControl::GetValue());
    }
};

class SpritePanel : public DemoPanel {
public:
    bool HandleNotification(KytNotification* n) override
    {
        // The base class sees the notification first and its answer is returned unchanged; the
        // wiring below never alters it.
        const bool answer = DemoPanel::HandleNotification(n);
        if (n->sender == rotary && n->code == kKytNotifyValueSettled) {
            barLed->SetValue(int(n->a));
            // The value and the frame are logged together, so the log shows which frame the
            // thresholds chose.
            DemoLog("barled %d frame %d", barLed->GetValue(), barLed->GetSprite()->GetCurrentFrame());
        } else if (n->sender == slider && n->code == kKytNotifyValueSettled) {
            DemoLog("slider offset %d", slider->GetHandleOffset());
            meter->SetValue(int(n->a));
            DemoLog("meter %d frame %d", meter->GetValue(), meter->GetLevelSprite().GetCurrentFrame());
        } else if (n->sender == vertical && n->code == kKytNotifyValueSettled) {
            digital->SetValue(int(n->a));
            DemoLog("digital target %d", digital->GetValue());
        } else if (n->sender == jog && n->code == kKytNotifyValueSettled) {
            wheel->SetValue(int(n->a));
            DemoLog("wheel target %d", wheel->GetValue());
        } else if (n->sender == toggle && n->code == kKytNotifyButton) {
            // Reads the packed value through KytControl, whatever the pitch knob's own GetValue
            // may return.
            const int v = pitch->KytControl::GetValue();
            // Takes the packed value apart and puts it back with only the last field replaced by
            // the button's state. Shifts bind tighter than &, so v >> 7 & 127 is (v >> 7) & 127:
            // for 8133, which is 63 * 128 + 69, the low seven bits give 69 and the next seven 63.
            pitch->SetPitchValue(KytPitchKnob::Pack(v & 127, v >> 7 & 127, v >> 14 & 1, n->a ? 1 : 0), true);
        }
        if (n->sender == pitch && n->code == kKytNotifyValueSettled)
            DemoLog("pitch \"%s\"", pitch->GetDisplayText());
        return answer;
    }

    // Null until the fixture fills them in. HandleNotification uses a partner as soon as its
    // source settles, so both pointers of a pair have to be set by then.
    KytBmpKnob* rotary = nullptr;
    KytBmpKnob* vertical = nullptr;
    KytBmpSlider* slider = nullptr;
    KytScroll* jog = nullptr;
    KytBmpButton* toggle = nullptr;
    KytLed* barLed = nullptr;
    KytVuMeter* meter = nullptr;
    KytPitchKnob* pitch = nullptr;
    KytDigitalDigit* digital = nullptr;
    KytDigit* wheel = nullptr;
};

template <typename T>
T* Make()
{
    auto* view = new T;
    DemoKeep(view);
    return view;
}

bool SpriteControlsFixture(DemoWindow& w)
{
    KytSpriteLibrary& lib = KytSpriteLibrary::Instance();
    // Nothing has been made yet when this fails, so there is nothing to undo.
    if (!lib.Load("more_corv_controls"))
        return false;
    w.Install(50);  // the window timer: one glide or roll step per 50 ms tick
    auto* panel = Make<SpritePanel>();
    const KytPoint p0(10, 10);
    const KytSize s0(540, 220);
    bool ok = panel->Create(&w, &p0, &s0, nullptr, nullptr, 100, "panel", KytActiveRect::kToolbarBackground);

    // Captures ok by reference, so a failed Create is remembered there. The knob is returned even
    // then, which lets the callers below chain SetValue to the call.
    auto knob = [&](int x, int y, int max, const char* sprite, KytSprite* led, int mode, const char* name, bool cursor,
                    bool inverted) {
        auto* k = Make<KytBmpKnob>();
        const KytPoint at(x, y);
        ok = k->Create(panel, &at, max, lib.GetSprite(sprite), led, 2, mode, 0, name, cursor, false, inverted) && ok;
        return k;
    };
    panel->rotary = knob(10, 10, 127, "BigBlackKnob", nullptr, KytBmpKnob::kRotary, "rotary", false, false);
    panel->rotary->SetValue(30);
    panel->vertical = knob(60, 10, 127, "BigBlackKnob", nullptr, KytBmpKnob::kVertical, "vertical", true, false);
    panel->vertical->SetValue(19);
    // This knob and the next are not kept in the panel, as no other control follows them.
    knob(110, 18, 127, "SmallBlackKnob", nullptr, KytBmpKnob::kVertical, "inverted", false, true)->SetValue(0);
    knob(145, 10, 127, "MediumBlueKnob", lib.GetSprite("MediumBlueKnobLed"), KytBmpKnob::kRotary, "centre", true,
         false)
        ->SetValue(100);
    const char* heads[4] = {"chicken2", "chicken3", "chicken4", "chicken5"};
    for (int i = 0; i < 4; ++i) {
        auto* head = Make<KytBmpChickenHead>();
        const KytPoint at(190 + 40 * i, 12);
        // The largest value is i + 1, so the heads have 2, 3, 4 and 5 positions, as their names
        // count.
        ok = head->Create(panel, &at, i + 1, lib.GetSprite("ChickenHead"), 0, heads[i]) && ok;
        head->SetValue(0);
    }
    auto* inactive = Make<KytBmpKnobInactive>();
    const KytPoint pi(355, 18);
    ok = inactive->Create(panel, &pi, 31, lib.GetSprite("MiniBlackKnob"), nullptr, 0, KytBmpKnob::kRotary, 0,
                          "inactive", false, false, false) && ok;
    inactive->SetValue(20);
    panel->pitch = Make<KytPitchKnob>();
    const KytPoint pp(385, 22);
    // 0x1FFFF is seventeen one bits: the fifteen that HandleNotification takes apart as 7 + 7 + 1,
    // and two above them for the last field.
    ok = panel->pitch->Create(panel, &pp, 0x1FFFF, lib.GetAlphabet("PitchAlphabet"), 0, "pitch") && ok;
    panel->pitch->SetValue(KytPitchKnob::Pack(69, 63, KytPitchKnob::kNoteField, KytPitchKnob::kNoteName));
    panel->digital = Make<LoggedDigits<KytDigitalDigit>>();
    const KytPoint pd(460, 10);
    ok = panel->digital->Create(panel, &pd, 127, lib.GetSprite("DigitWheel10"), 0, "digital") && ok;
    // Matches the vertical knob's starting 19, as the display follows a knob only once that knob
    // settles. The wheel starts at the jog control's 0 and the meter at the slider's 64 in the
    // same way.
    panel->digital->SetValue(19);
    panel->wheel = Make<LoggedDigits<KytDigit>>();
    const KytPoint pw(460, 34);
    ok = panel->wheel->Create(panel, &pw, 99, lib.GetSprite("DigitWheel30"), lib.GetSprite("DigitCaps"), 0, "wheel") &&
         ok;
    panel->wheel->SetValue(0);

    panel->slider = Make<KytBmpSlider>();
    const KytPoint ps(10, 60);
    ok = panel->slider->Create(panel, &ps, 100, lib.GetSprite("FaderHandle"), lib.GetStretch("FaderTrack"),
                               lib.GetSprite("FaderBottom"), 127, 0, "slider") && ok;
    panel->slider->SetValue(64);
    auto* selector = Make<KytSelector>();
    const KytPoint pl(40, 60);
    ok = selector->Create(panel, &pl, lib.GetSprite("Selector5"), 0, true, "selector", true, false) && ok;
    selector->SetValue(2);
    panel->jog = Make<KytScroll>();
    const KytPoint pj(70, 60);
    ok = panel->jog->Create(panel, &pj, 99, lib.GetSprite("JogWheel"), 0, "jog", true) && ok;
    panel->jog->SetValue(0);
    const char* buttons[4] = {"button0", "button1", "button2", "button3"};
    // One button of each kind, 30 pixels apart; the one of kind 2 is remembered, since its presses
    // switch the pitch knob.
    for (int kind = 0; kind < 4; ++kind) {
        auto* b = Make<KytBmpButton>();
        const KytPoint at(100 + 30 * kind, 60);
        ok = b->Create(panel, &at, kind, lib.GetSprite("PushButton"), 0, 0, buttons[kind]) && ok;
        if (kind == 2)
            panel->toggle = b;
    }
    auto* led = Make<KytLed>();
    const KytPoint pled(100, 90);
    ok = led->Create(panel, &pled, lib.GetSprite("LedRed"), 0, "led", nullptr) && ok;
    led->SetValue(1);
    panel->barLed = Make<KytLed>();
    // Steps at 32 and 96 split the rotary knob's 0..127 into three ranges. The knob starts at 30
    // and the LED at 0, both below the first step.
    const std::vector<KytLedThreshold> table{{32, 1}, {96, 2}};
    const KytPoint pbar(120, 90);
    ok = panel->barLed->Create(panel, &pbar, lib.GetSprite("BarLed"), 0, "barled", &table) && ok;
    panel->barLed->SetValue(0);
    panel->meter = Make<KytVuMeter>();
    const KytPoint pm(230, 60);
    ok = panel->meter->Create(panel, &pm, 127, lib.GetSprite("VuMeterFrame"), lib.GetSprite("VuMeter"), 0, 3, 4,
                              "meter") && ok;
    panel->meter->SetValue(64);
    auto* bare = Make<KytVuMeter>();
    const KytPoint pb(255, 64);
    // The same meter without a frame sprite, set to its maximum of 127.
    ok = bare->Create(panel, &pb, 127, nullptr, lib.GetSprite("VuMeter"), 0, 3, 4, "bare meter") && ok;
    bare->SetValue(127);
    return ok;
}

// Only the initialiser matters: running it enters the fixture in the table before it can be looked
// up by name.
const bool registered = [] {
    DemoFixtures()["sprite-controls"] = SpriteControlsFixture;
    return true;
}();

}  // namespace
