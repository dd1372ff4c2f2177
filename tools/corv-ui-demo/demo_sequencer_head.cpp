// The "sequencer-head" fixture: the text-drawn controls and the sequencer
// groups as a sequencer panel's head shows them. Label strips like the
// sequencer display lists are written here. The panel logs what it hears; the
// text knob, the LED group and the labels log what they show when it changes.
// Ids (for the script's set, glide, send and text lines):
//   101 text knob  102 direction selector  103 rate selector (horizontal, inverted)
//   104 step display (11-byte strip)  105 pattern display
//   110 theme text  111 vertical theme text  112 alphabet text  113 static text
//   301 pattern group  302 song group  303 LED group
//   304 slide group (knobs 200..207)  305 pitch slide group (knobs 210..213)
//   501..503 labels left, centre, right (anchor x 470)  601 plotter  602 plotter
#include "demo.h"

#include "toolkit/kyt_bmp_button.h"
#include "toolkit/kyt_group_controls.h"
#include "toolkit/kyt_sprite_library.h"
#include "toolkit/kyt_string_control.h"
#include "toolkit/kyt_text_controls.h"

#include <string>
#include <vector>

// Fills one panel with text-drawn controls, button and knob groups, labels and plotters, and gives
// most of them a starting value. The sprite library has to load first, because the controls are
// drawn with its sprites and alphabets; the panel comes next, as the parent of the rest. The
// Logged classes override a setter, let the base class act and then log what the control reports,
// so the starting values set here already appear in the log. Each Create result is gathered in ok,
// which the fixture returns.
void DemoKeep(KytActiveRect* view);

namespace {

template <typename T>
T* Make()
{
    auto* view = new T;
    DemoKeep(view);
    return view;
}

class LoggedKnob : public KytTextKnob {
public:
    void SetValue(int v) override
    {
        // The base class takes the value first, so the log shows what the knob then holds and
        // displays, not the raw argument.
        KytTextKnob::SetValue(v);
        DemoLog("tknob %d \"%s\"", GetValue(), GetShownLabel().c_str());
    }
};

class LoggedLeds : public KytGroupLeds {
public:
    void SetValue(int v) override
    {
        KytGroupLeds::SetValue(v);
        // One character for each LED, a star for lit and a dot for dark; eight dark LEDs give
        // "........".
        std::string lit;  // top to bottom
        for (int i = 0; i < GetLedCount(); ++i)
            lit += GetLed(i)->GetValue() ? '*' : '.';
        DemoLog("leds %d %s", GetValue(), lit.c_str());
    }
};

class LoggedLabel : public KytBmpLabel {
public:
    void SetText(const char* text) override
    {
        KytBmpLabel::SetText(text);
        // Comes after the base class has taken the text, so the position and width logged belong
        // to the new text.
        Show();
    }
    void Show() const
    {
        DemoLog("label %d \"%s\" at %d,%d width %d", GetId(), const_cast<LoggedLabel*>(this)->GetText().c_str(),
                GetPosition().x, GetPosition().y, GetSize().width);
    }
};

// The sequencer's selector lists, four characters a label.
constexpr const char* kSpeeds = "SLOWMED FASTMAX ";
// Label n starts at byte 4 * n and nothing separates the labels, so a shorter name needs a
// trailing blank: "BWD " is at 4, "PEND" at 8. Without the blank all later labels would shift.
constexpr const char* kDirections = "FWD BWD PENDRAND";
constexpr const char* kRates = "4TH 8TH 16TH32ND";
constexpr const char* kSteps = "STEPHOLDEND";  // 11 bytes: 3 labels, the last of 3
constexpr const char* kPatterns = "PAT1PAT2PAT3PAT4";

bool SequencerHeadFixture(DemoWindow& w)
{
    KytSpriteLibrary& lib = KytSpriteLibrary::Instance();
    // Gives up before any view is made.
    if (!lib.Load("more_corv_controls"))
        return false;
    w.Install(50);
    auto* panel = Make<DemoPanel>();
    const KytPoint p0(10, 10);
    const KytSize s0(540, 220);
    bool ok = panel->Create(&w, &p0, &s0, nullptr, nullptr, 100, "seq", KytActiveRect::kToolbarBackground);
    KytSprite* lcd = lib.GetAlphabet("LcdLabelFont");
    KytSprite* caps = lib.GetSprite("LcdCaps");

    // ---- text-drawn controls
    auto* knob = Make<LoggedKnob>();
    const KytPoint pk(10, 10);
    // Create is called before ok is looked at, so one failed control does not keep the later ones
    // from being made.
    ok = knob->Create(panel, &pk, 127, lcd, caps, kSpeeds, 4, 101, "tknob") && ok;
    // The values lie on both sides of 32, 64 and 96, the quarter points of 0..127 for a strip of
    // four labels, so the log shows where the label changes. The last one, 40, is what the knob is
    // left at.
    for (int v : {0, 31, 32, 63, 64, 95, 96, 127, 40})
        knob->SetValue(v);
    const struct {
        int x, y, id, max;
        const char* strip;
        const char* name;
        bool vertical, inverted;
    } selectors[] = {{60, 10, 102, 3, kDirections, "dir", true, false}, {110, 10, 103, 3, kRates, "rate", false, true}};
    for (const auto& s : selectors) {
        auto* sel = Make<KytTextSelector>();
        const KytPoint at(s.x, s.y);
        ok = sel->Create(panel, &at, s.max, lcd, caps, s.strip, 4, s.id, s.name, s.vertical, s.inverted) && ok;
        sel->SetValue(0);
    }
    // max is the index of the last label: 2 for the three step labels, 3 for the four patterns.
    const struct {
        int x, id, max;
        const char* strip;
        const char* name;
    } displays[] = {{160, 104, 2, kSteps, "step"}, {210, 105, 3, kPatterns, "pat"}};
    for (const auto& d : displays) {
        auto* display = Make<KytTextDisplay>();
        const KytPoint at(d.x, 10);
        ok = display->Create(panel, &at, d.max, lcd, caps, d.strip, 4, d.id, d.name) && ok;
        // The step display starts on label 2, "END", the short one at the very end of its strip;
        // the pattern display starts on its first.
        display->SetValue(d.id == 104 ? 2 : 0);
    }
    // Static, so the array is still there after the fixture has returned and the control lives on.
    static const char* const onOff[2] = {"Off", "On"};
    auto* tempo = Make<KytText>();
    const KytPoint pt(270, 8);
    ok = tempo->Create(panel, &pt, 60, nullptr, onOff, 2, false, "Tempo", 0, 110) && ok;
    tempo->SetValue(1);
    auto* side = Make<KytText>();
    const KytPoint pv(520, 10);
    ok = side->Create(panel, &pv, 70, nullptr, nullptr, 0, true, "Swing", 0, 111) && ok;
    auto* accents = Make<KytText>();
    const KytPoint pa(340, 10);
    // UTF-8 text with two-byte letters and the three-byte euro sign. The literal is broken before
    // the E because E is a hex digit: joined up, \xACE would be read as a single escape.
    ok = accents->Create(panel, &pa, 110, lib.GetAlphabet("PitchAlphabet"), nullptr, 0, false,
                         "Caf\xC3\xA9 e\xC3\xA9\xC3\xA5\xE2\x82\xAC" "E\xC3\x89", 1, 112) && ok;
    auto* caption = Make<KytStaticText>();
    const KytPoint pc(10, 190);
    const KytSize cs(120, 16);
    ok = caption->Create(panel, &pc, &cs, 113, "Sequencer head") && ok;

    // ---- sequencer groups
    std::vector<KytPoint> patternAt, bankAt;
    // Steps of 18 pixels put the eight pattern buttons at x 4, 22 and so on to 130; the four bank
    // buttons stand below the first four of them.
    for (int i = 0; i < 8; ++i)
        patternAt.emplace_back(4 + 18 * i, 4);
    for (int i = 0; i < 4; ++i)
        bankAt.emplace_back(4 + 18 * i, 20);
    auto* pattern = Make<KytGroupPattern>();
    const KytPoint pp(10, 40);
    // 31 is the last of 32 values, eight buttons times four banks. The sprite vectors repeat one
    // pointer, so the buttons of a row are given the same sprite.
    ok = pattern->Create(panel, &pp, 31, lib.GetSprite("PatternPanel"),
                         std::vector<KytSprite*>(8, lib.GetSprite("SeqButton")),
                         std::vector<KytSprite*>(4, lib.GetSprite("SeqBankButton")), patternAt, bankAt, 301,
                         "pattern") && ok;
    auto* song = Make<KytGroupSong>();
    const KytPoint ps(170, 40);
    ok = song->Create(panel, &ps, 3, lib.GetSprite("SongPanel"), std::vector<KytSprite*>(4, lib.GetSprite("SeqButton")),
                      {KytPoint(4, 4), KytPoint(22, 4), KytPoint(40, 4), KytPoint(58, 4)}, 302, "song") && ok;
    song->SetValue(0);
    auto* leds = Make<LoggedLeds>();
    const KytPoint pl(260, 40);
    ok = leds->Create(panel, &pl, std::vector<KytSprite*>(8, lib.GetSprite("SeqLed")), 8, true, 303, "leds") && ok;
    leds->SetValue(0);
    auto* slide = Make<KytGroupSlide>();
    const KytPoint pd(10, 110);
    ok = slide->Create(panel, &pd, 1, 200, 8, 2, lib.GetSprite("SmallBlackKnob"), nullptr, nullptr, 304, "slide") && ok;
    for (int i = 0; i < slide->GetKnobCount(); ++i)
        slide->GetKnob(i)->SetValue(64);
    auto* pitches = Make<KytGroupSlide>();
    const KytPoint pq(10, 145);
    ok = pitches->Create(panel, &pq, 3, 210, 4, 4, nullptr, lib.GetAlphabet("PitchAlphabet"),
                         lib.GetStretch("FrameTitle"), 305, "pitches") && ok;
    // The knobs get 60, 62, 64 and 66, so no two of them show the same pitch.
    for (int i = 0; i < pitches->GetKnobCount(); ++i)
        pitches->GetKnob(i)->SetValue(60 + 2 * i);

    // ---- labels and plotters
    for (int align = 0; align < 3; ++align) {
        auto* label = Make<LoggedLabel>();
        // All three labels share the anchor x 470, so a difference in the logged x comes from the
        // alignment alone; they stand 16 pixels apart, at y 110, 126 and 142.
        const KytPoint anchor(470, 110 + 16 * align);
        ok = label->Create(panel, &anchor, align, lib.GetAlphabet("LcdAlphabet"), "Gate", 501 + align) && ok;
        // Logs where the label stands at the start; later lines come from SetText.
        label->Show();
    }
    const RGBColor black{0, 0, 0};
    auto* plotter = Make<KytBmpPlotter>();
    const KytPoint p1(240, 110);
    const KytSize ps1(61, 61);
    ok = plotter->Create(panel, &p1, &ps1, black, 1, 601) && ok;
    auto* curve = Make<KytBmpPlotter>();
    const KytPoint p2(310, 110);
    const KytSize ps2(101, 51);
    ok = curve->Create(panel, &p2, &ps2, black, 1, 602) && ok;
    // Only the second plotter is given a text at the start.
    curve->SetText("a 0 1 2 -1 m 0 0 l 2 0 e");
    return ok;
}

const bool registered = [] {
    DemoFixtures()["sequencer-head"] = SequencerHeadFixture;
    return true;
}();

}  // namespace
