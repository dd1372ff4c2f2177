// The control kinds of module panels: one builder per family of layout
// keywords, chosen through one table that holds, for every keyword, its
// family and the sprite, stretch-sprite and alphabet numbers it draws with.
// A builder never reads past the line's extra arguments: a line that lacks
// one its builder needs creates nothing and is noted once per module type.
#include "framework/kyt_report.h"
#include "modular/parameter.h"
#include "player_view/corv_sprites.h"
#include "player_view/corv_eject_button.h"
#include "player_view/corv_module.h"
#include "app/player.h"
#include "app/synth_document.h"
#include "modular/type_record.h"
#include "synth/corv_synth.h"
#include "synth/panel_layout.h"
#include "toolkit/kyt_bmp_knob.h"
#include "toolkit/kyt_bmp_slider.h"
#include "toolkit/kyt_digit.h"
#include "toolkit/kyt_file_chooser.h"
#include "toolkit/kyt_file_dialog.h"
#include "toolkit/kyt_group_controls.h"
#include "toolkit/kyt_sprite_library.h"
#include "toolkit/kyt_string_control.h"
#include "toolkit/kyt_text_controls.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

// Passed to the log and error reports in place of the source path, so messages from these builders
// share one tag.
constexpr const char* kSource = "corv_module";

// The family decides what the four numbers of a table row mean, so the same column holds different
// things in different rows: third is a gap for knobs, a stretch sprite for slides and a bottom
// sprite for sliders. A new family needs its meaning listed here and a case in
// CorvBuildPanelControl.
enum class Family {
    kNone,         // creates nothing (KEYBOARD, and kinds still to come)
    kKnob,         // sprite: knob (kLibrary: the line's name); second: LED (kLibrary: name + "Led"); third: LED gap; option: drag mode
    kInactiveKnob, // sprite, second: LED, third: gap, option: drag mode
    kChickenHead,  // sprite
    kPitchKnob,    // second: alphabet
    kTextKnob,     // second: alphabet
    kTextSelector, // second: alphabet
    kTextDisplay,  // second: alphabet
    kSlide,        // sprite: knob (-1 none); second: alphabet (-1 none); third: stretch (-1 none); option: kind
    kSlider,       // sprite: handle; second: track stretch; third: bottom; option: length without argument
    kDigit,        // sprite: digits; second: caps
    kDigitalDigit, // sprite
    kVuMeter,      // sprite: level; second: background (-1 none)
    kScroll,       // sprite
    kText,         // second: alphabet; option: pixels per character (0: the glyphs' own widths)
    kDecoration,   // sprite
    kPatternGroup, // sprite: background
    kSongGroup,    // sprite: background
    kLedGroup,     // option: 0 reduction, 1 level
    kLed,          // sprite (kByColour: the first argument names it; kLibrary; kNoSprite)
    kButton,       // sprite (kLibrary: the line's name)
    kLabelButton,  // sprite: the "1" label's; second: another label's, or none
    kSelector,     // sprite (kLibrary)
    kDropDown,     // second: stretch
    kFileChooser,  // second: stretch
    kLabel,        // option: kDynamic | kStyled
    kPlotter,
    kPinkArea,     // sprite
    kEject,        // sprite; the first word "load" or another mode
    kWord,
};

// Markers for the sprite and second columns, negative so they cannot meet a real sprite number,
// and starting at -2 because -1 already means "none" there. They have no meaning in the other
// columns: the -2 in the third column of DIGITAL_PATTERN_KNOB_INACTIVE is a plain gap.
constexpr int kLibrary = -2;
constexpr int kByColour = -3;
constexpr int kNoSprite = -4;
// Bit flags for the option column of label rows. They combine, so DYNAMIC_STYLED_LABEL carries 3
// and BuildLabel tests each bit by itself.
constexpr int kDynamic = 1;
constexpr int kStyled = 2;

// One row of the keyword table. The numbers are sprite, stretch-sprite or alphabet indices, or
// plain options, depending on family. The keyword must be spelled exactly as the layout language
// gives it, since FindKind compares whole strings.
struct ControlKind {
    const char* keyword;
    Family family;
    int sprite;
    int second;
    int third;
    int option;
};

using F = Family;
constexpr int kRotary = KytBmpKnob::kRotary;
constexpr int kVertical = KytBmpKnob::kVertical;

// Every keyword of the layout language and what it builds.
constexpr ControlKind kControlKinds[] = {
    {"KEYBOARD", F::kNone, 0, 0, 0, 0},
    {"BIG_BLACK_KNOB", F::kKnob, 3, 123, 0, kRotary},
    {"MEDIUM_BLUE_KNOB", F::kKnob, 4, 123, 0, kRotary},
    {"MEDIUM_BLUE_KNOB_2004", F::kKnob, 5, 41, 3, kRotary},
    {"SMALL_BLACK_KNOB", F::kKnob, 6, 123, 0, kRotary},
    {"SMALL_BLACK_KNOB_2004", F::kKnob, 7, 41, 3, kRotary},
    {"MINI_BLACK_KNOB", F::kKnob, 8, 123, 0, kRotary},
    {"DIGITAL_TRANSPARENT_KNOB", F::kKnob, 9, 123, 0, kRotary},
    {"DIGITAL_PATTERN_KNOB", F::kKnob, 10, 123, 0, kRotary},
    {"DIGITAL_PLAY_MODE_KNOB", F::kKnob, 12, 123, 0, kRotary},
    {"DIGITAL_DIGIT_KNOB", F::kKnob, 13, 123, 0, kRotary},
    {"DIGITAL_LOOP_KNOB", F::kKnob, 14, 123, 0, kRotary},
    {"DIGITAL_RESTART_KNOB", F::kKnob, 15, 123, 0, kRotary},
    {"BAR_VERTICAL_BOTTOM_KNOB", F::kKnob, 16, 123, 0, kVertical},
    {"BAR_VERTICAL_CENTER_KNOB", F::kKnob, 17, 123, 0, kVertical},
    {"KNOB", F::kKnob, kLibrary, kLibrary, 0, kRotary},
    {"DIGITAL_PATTERN_KNOB_INACTIVE", F::kInactiveKnob, 11, 123, -2, kVertical},
    {"CHICKEN_HEAD", F::kChickenHead, 18, 0, 0, 0},
    {"MINI_CHICKEN_HEAD", F::kChickenHead, 71, 0, 0, 0},
    {"PITCH_KNOB", F::kPitchKnob, 0, 7, 0, 0},
    {"SMALL_LCD_TEXT_KNOB", F::kTextKnob, 0, 7, 0, 0},
    {"SMALL_LCD_TEXT_SELECTOR", F::kTextSelector, 0, 7, 0, 0},
    {"SMALL_LCD_TEXT_DISPLAY", F::kTextDisplay, 0, 7, 0, 0},
    {"BAR_VERTICAL_BOTTOM_SLIDE", F::kSlide, 16, -1, -1, 2},
    {"BAR_VERTICAL_CENTER_SLIDE", F::kSlide, 17, -1, -1, 1},
    {"PITCH_SLIDE", F::kSlide, -1, 7, 10, 3},
    {"SLIDER", F::kSlider, 23, 0, 24, 85},
    {"DIGIT", F::kDigit, 25, 26, 0, 0},
    {"MINI_DIGIT", F::kDigit, 27, 28, 0, 0},
    {"DIGITAL_DIGIT", F::kDigitalDigit, 29, 0, 0, 0},
    {"SMALL_LCD_DIGIT", F::kDigitalDigit, 32, 0, 0, 0},
    {"VU_METER", F::kVuMeter, 33, 34, 0, 0},
    {"VU_METER_2004", F::kVuMeter, 35, -1, 0, 0},
    {"VU_METER_PEAK_2004", F::kVuMeter, 36, -1, 0, 0},
    {"SEQ_SONG_EDIT_SCROLL", F::kScroll, 126, 0, 0, 0},
    {"TEXT", F::kText, 0, 3, 0, 0},
    {"TEXT_DIGITAL", F::kText, 0, 4, 0, 8},
    {"TEXT_LCD_MED", F::kText, 0, 5, 0, 9},
    {"TEXT_LCD_MED_FAT", F::kText, 0, 6, 0, 9},
    {"TEXT_LCD_SMALL", F::kText, 0, 7, 0, 6},
    {"SMALL_LCD_DECO3", F::kDecoration, 378, 0, 0, 0},
    {"SMALL_LCD_DECO4", F::kDecoration, 379, 0, 0, 0},
    {"SMALL_LCD_DECO_TEMPO", F::kDecoration, 380, 0, 0, 0},
    {"SEQ_SONG_INFO_DECO", F::kDecoration, 381, 0, 0, 0},
    {"SEQ_SONG_EDIT_DECO", F::kDecoration, 382, 0, 0, 0},
    {"SEQ_PATTERNS_DECO", F::kDecoration, 383, 0, 0, 0},
    {"SEQ_SONGS_DECO", F::kDecoration, 384, 0, 0, 0},
    {"SEQ_PLAY_STOP_DECO", F::kDecoration, 385, 0, 0, 0},
    {"SEQ_ADD_REM_EVENT_DECO", F::kDecoration, 386, 0, 0, 0},
    {"SEQ_SCROLL_DECO", F::kDecoration, 387, 0, 0, 0},
    {"SEQ_LOOP_DECO", F::kDecoration, 388, 0, 0, 0},
    {"SEQ_CV_DECO", F::kDecoration, 389, 0, 0, 0},
    {"SEQ_VERTICAL_SEPARATOR", F::kDecoration, 390, 0, 0, 0},
    {"BIG_DOT", F::kDecoration, 122, 0, 0, 0},
    {"DOT", F::kDecoration, 373, 0, 0, 0},
    {"LIGHT_TICK", F::kDecoration, 374, 0, 0, 0},
    {"DARK_TICK", F::kDecoration, 375, 0, 0, 0},
    {"DIGITAL_SPACER", F::kDecoration, 30, 0, 0, 0},
    {"DIGITAL_COLON", F::kDecoration, 31, 0, 0, 0},
    {"GROUP_PATTERN", F::kPatternGroup, 383, 0, 0, 0},
    {"GROUP_SONG", F::kSongGroup, 384, 0, 0, 0},
    {"GROUP_LEDS_REDUCTION", F::kLedGroup, 0, 0, 0, 0},
    {"GROUP_LEDS_LEVEL", F::kLedGroup, 0, 0, 0, 1},
    {"LED", F::kLed, kByColour, 0, 0, 0},
    {"HEART_LED", F::kLed, 43, 0, 0, 0},
    {"BAR_LED", F::kLed, 47, 0, 0, 0},
    {"SPRITE", F::kLed, kLibrary, 0, 0, 0},
    {"GUITAR_CHORD_FRET_POS", F::kLed, kNoSprite, 0, 0, 0},
    {"GUITAR_CHORD_START", F::kLed, kNoSprite, 0, 0, 0},
    {"GUITAR_CHORD_MIDDLE", F::kLed, kNoSprite, 0, 0, 0},
    {"GUITAR_CHORD_END", F::kLed, kNoSprite, 0, 0, 0},
    {"GREEN_SQUARE_2004", F::kButton, 42, 0, 0, 0},
    {"SWITCH", F::kButton, 49, 0, 0, 0},
    {"MINI_ROUNDED_BUTTON", F::kButton, 115, 0, 0, 0},
    {"REC_ROUNDED_BUTTON", F::kButton, 112, 0, 0, 0},
    {"PLAY_ROUNDED_BUTTON", F::kButton, 110, 0, 0, 0},
    {"STOP_ROUNDED_BUTTON", F::kButton, 111, 0, 0, 0},
    {"LOOP_ROUNDED_BUTTON", F::kButton, 109, 0, 0, 0},
    {"EJECT_ROUNDED_BUTTON", F::kButton, 114, 0, 0, 0},
    {"PLAY_LIGHTED_2004", F::kButton, 116, 0, 0, 0},
    {"STOP_LIGHTED_2004", F::kButton, 117, 0, 0, 0},
    {"RECORD_LIGHTED_2004", F::kButton, 118, 0, 0, 0},
    {"EJECT_LIGHTED_2004", F::kButton, 119, 0, 0, 0},
    {"MINI_LIGHTED_BUTTON_2004", F::kButton, 120, 0, 0, 0},
    {"SEQ_GATE_BUTTON", F::kButton, 121, 0, 0, 0},
    {"LOW_PLAY_BUTTON", F::kButton, 101, 0, 0, 0},
    {"LOW_STOP_BUTTON", F::kButton, 102, 0, 0, 0},
    {"LOW_PLUS_BUTTON", F::kButton, 103, 0, 0, 0},
    {"LOW_MINUS_BUTTON", F::kButton, 104, 0, 0, 0},
    {"LOW_UP_BUTTON", F::kButton, 105, 0, 0, 0},
    {"LOW_DOWN_BUTTON", F::kButton, 106, 0, 0, 0},
    {"LOW_SLIDE_BUTTON", F::kButton, 107, 0, 0, 0},
    {"LOW_LOOP_BUTTON", F::kButton, 108, 0, 0, 0},
    {"WHITE_SQUARE_BUTTON", F::kButton, 74, 0, 0, 0},
    {"BROWN_SQUARE_BUTTON", F::kButton, 75, 0, 0, 0},
    {"BLACK_SQUARE_BUTTON", F::kButton, 76, 0, 0, 0},
    {"LUMINOUS_SQUARE_BUTTON", F::kButton, 20, 0, 0, 0},
    {"CLEAR_RECTANGULAR_BUTTON", F::kButton, 21, 0, 0, 0},
    {"BAR_LOOP_BUTTON", F::kButton, 22, 0, 0, 0},
    {"PUSH_BUTTON", F::kButton, kLibrary, 0, 0, 0},
    {"CLEAR_SQUARE_BUTTON", F::kLabelButton, 77, 19, 0, 0},
    {"LOW_SQUARE_BUTTON", F::kLabelButton, 89, 89, 0, 0},
    {"SELECTOR2", F::kSelector, 50, 0, 0, 0},
    {"SELECTOR3", F::kSelector, 51, 0, 0, 0},
    {"SELECTOR4", F::kSelector, 52, 0, 0, 0},
    {"SELECTOR5", F::kSelector, 53, 0, 0, 0},
    {"BLUE_SELECTOR4_2004", F::kSelector, 54, 0, 0, 0},
    {"SELECTOR", F::kSelector, kLibrary, 0, 0, 0},
    {"TEXT_DROP_DOWN", F::kDropDown, 0, 16, 0, 0},
    {"FILE_CHOOSER", F::kFileChooser, 0, 17, 0, 0},
    {"LABEL", F::kLabel, 0, 0, 0, 0},
    {"DYNAMIC_LABEL", F::kLabel, 0, 0, 0, kDynamic},
    {"STYLED_LABEL", F::kLabel, 0, 0, 0, kStyled},
    {"DYNAMIC_STYLED_LABEL", F::kLabel, 0, 0, 0, kDynamic | kStyled},
    {"PLOTTER", F::kPlotter, 0, 0, 0, 0},
    {"PINK_AREA", F::kPinkArea, 125, 0, 0, 0},
    {"INTELLIGENT_EJECT_BUTTON", F::kEject, 114, 0, 0, 0},
    {"WORD", F::kWord, 0, 0, 0, 0},
};

// The labels of the lettered square buttons, in sprite order from the
// "1" label's sprite.
constexpr const char* kButtonLabels[] = {"1", "2", "3", "4", "5", "6", "7", "8", "A", "B", "C", "D"};

// Pairs the colour word of a LED line with its sprite number. Used when the row's sprite is
// kByColour.
struct LedColour {
    const char* word;
    int sprite;
};
constexpr LedColour kLedColours[] = {
    {"red", 44}, {"yellow", 45}, {"green", 46}, {"red2004", 40}, {"green2004", 41},
};

// A linear search for an exact, case-sensitive match, so "KNOB" does not catch "PITCH_KNOB". If a
// keyword stood twice in the table, the earlier row would win. A null keyword, like an unlisted
// one, gives null, which CorvBuildPanelControl takes as nothing to build.
const ControlKind* FindKind(const char* keyword)
{
    if (!keyword)
        return nullptr;
    for (const ControlKind& kind : kControlKinds)
        if (std::strcmp(kind.keyword, keyword) == 0)
            return &kind;
    return nullptr;
}

// Held in a function-local static, so the list exists from its first use whatever the
// initialisation order of other files. Note appends to it and CorvPanelBuildNotes hands it out for
// reading.
std::vector<std::string>& Notes()
{
    static std::vector<std::string> notes;
    return notes;
}

// One note per module type: the first line of the type that creates nothing
// for want of an argument or a sprite.
void Note(const CorvModule& panel, int line, const char* keyword, const char* why)
{
    // Kept for the life of the process and keyed by type name. A second faulty line of the same
    // type, or a second panel of that type, adds no note, so one note does not mean that just one
    // line failed.
    static std::set<std::string> noted;
    const std::string type = panel.GetTypeName();
    if (!noted.insert(type).second)
        return;
    const std::string text = "panel " + type + ", line " + std::to_string(line) + ": " + keyword + " " + why;
    Notes().push_back(text);
    KytLog(kSource, __LINE__, "%s\n", text.c_str());
}

// Lenient number reading for layout arguments. from_chars neither skips blanks nor takes a plus
// sign, so both are stepped over first. Trailing text is ignored: " +12px" gives 12. Text without
// a number, or a number too large for int, leaves the initial 0, so callers cannot tell those from
// a real zero.
int ToInt(const std::string& text)
{
    int value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    if (begin < end && *begin == '+')
        ++begin;
    std::from_chars(begin, end, value);
    return value;
}

// What a builder works with.
struct Line {
    // The panel, widget and kind are references, so a Line is valid just for the
    // CorvBuildPanelControl call that makes it. The builders' lambdas capture it by reference too,
    // which works because Place runs them before returning.
    CorvModule& panel;
    const t_panel_widget& widget;
    const ControlKind& kind;
    const char* name;
    KytPoint position;
    int number;

    size_t Count() const { return widget.items.size(); }
    // Item and Int do not check the index. A builder must first test Count or Needs for the
    // highest argument it reads.
    const std::string& Item(size_t i) const { return widget.items[i]; }
    int Int(size_t i) const { return ToInt(widget.items[i]); }
    // True when the line has at least count extra arguments; else noted.
    bool Needs(size_t count) const
    {
        // Counts the extra arguments alone; the name, the range and the parameter index have their
        // own fields in the widget. Use Count instead where a missing argument is allowed, because
        // a failed Needs spends the type's single note.
        if (Count() >= count)
            return true;
        Note(panel, number, kind.keyword, "lacks an argument");
        return false;
    }
    KytSprite* Sprite(int n) const { return panel.Sprite(n); }
    // Null when the panel has no sprite set, just as for Stretch. BuildText checks the result
    // itself, while other builders hand it on to the control's Create.
    KytSprite* Alphabet(int n) const { return panel.GetSprites() ? panel.GetSprites()->GetAlphabet(unsigned(n)) : nullptr; }
    KytSpriteStretch* Stretch(int n) const
    {
        return panel.GetSprites() ? panel.GetSprites()->GetStretchSprite(unsigned(n)) : nullptr;
    }
    KytSpriteLibrary& Library() const { return *panel.GetSpriteLibrary(); }
};

// Places a control made by make (which calls its Create): reported and
// dropped when it cannot be allocated or placed, else kept by the panel.
template <typename T, typename Make>
bool Place(const Line& line, Make make)
{
    // The nothrow form makes a failed allocation of the control return null, which the next lines
    // report, instead of throwing out of the panel build.
    T* control = new (std::nothrow) T;
    if (!control) {
        KytReportError(nullptr, kSource, __LINE__, "Memory allocation error.\n");
        return false;
    }
    if (!make(*control)) {
        // Create was given the panel as parent, so the control is detached before deletion. The
        // panel must not be left holding a child that no longer exists.
        control->Detach();
        delete control;
        KytReportError(nullptr, kSource, __LINE__, "Object initialization error.");
        return false;
    }
    // Reached just after a successful Create. The order in which controls are added matters: a
    // label without coordinates is placed under the panel's last control.
    line.panel.AddControl(control);
    return true;
}

// Id and Max read widget fields, not extra arguments, so they need no Needs check.
int Id(const Line& line) { return line.widget.parameterIndex; }
int Max(const Line& line) { return line.widget.rangeMax; }

// Handles active and inactive knobs. The sprite comes from the table, or from the sprite library
// under the line's name. A library knob without a name is skipped and reported as success, whereas
// a sprite that cannot be found makes the builder return false.
bool BuildKnob(const Line& line)
{
    KytSprite* knob = nullptr;
    if (line.kind.sprite == kLibrary) {
        if (line.widget.name.empty())
            return true;
        knob = line.Library().GetSprite(line.widget.name);
    } else {
        knob = line.Sprite(line.kind.sprite);
    }
    // The LED comes only with a first extra argument (its value is not read).
    KytSprite* led = nullptr;
    if (line.Count() > 0) {
        if (line.kind.second == kLibrary) {
            // A library knob named "Cutoff" looks for "CutoffLed" and falls back to the shared LED
            // sprite 123 that most fixed knobs also use.
            led = line.Library().Find(line.widget.name + "Led");
            if (!led)
                led = line.Sprite(123);
        } else {
            led = line.Sprite(line.kind.second);
        }
        // A line that asks for a LED must get one. The knob is not built without it.
        if (!led)
            return false;
    }
    if (!knob)
        return false;
    // The gap counts just when there is a LED: MEDIUM_BLUE_KNOB_2004 uses 3 with an extra argument
    // and 0 without. The inactive knob below passes its table gap in both cases.
    const int gap = led ? line.kind.third : 0;
    if (line.kind.family == Family::kInactiveKnob)
        return Place<KytBmpKnobInactive>(line, [&](KytBmpKnobInactive& c) {
            return c.Create(&line.panel, &line.position, Max(line), knob, led, line.kind.third, line.kind.option,
                            Id(line), line.name, false, false, false);
        });
    return Place<KytBmpKnob>(line, [&](KytBmpKnob& c) {
        return c.Create(&line.panel, &line.position, Max(line), knob, led, gap, line.kind.option, Id(line), line.name,
                        false, false, false);
    });
}

// Text knob, selector and display read the same two arguments: the strip of texts and its width.
// The switch on family differs in the control type and, for the selector, in two more flags. Its
// default stands for the text display, since the dispatcher sends just these three families here.
bool BuildTextStrip(const Line& line)
{
    if (!line.Needs(2))
        return false;
    KytSprite* alphabet = line.Alphabet(line.kind.second);
    const char* strip = line.Item(0).c_str();
    const int width = line.Int(1);
    switch (line.kind.family) {
    case Family::kTextKnob:
        return Place<KytTextKnob>(line, [&](KytTextKnob& c) {
            return c.Create(&line.panel, &line.position, Max(line), alphabet, nullptr, strip, width, Id(line),
                            line.name);
        });
    case Family::kTextSelector:
        return Place<KytTextSelector>(line, [&](KytTextSelector& c) {
            return c.Create(&line.panel, &line.position, Max(line), alphabet, nullptr, strip, width, Id(line),
                            line.name, true, false);
        });
    default:
        return Place<KytTextDisplay>(line, [&](KytTextDisplay& c) {
            return c.Create(&line.panel, &line.position, Max(line), alphabet, nullptr, strip, width, Id(line),
                            line.name);
        });
    }
}

bool BuildSlide(const Line& line)
{
    if (!line.Needs(3))
        return false;
    // Negative columns mean the slide is drawn without that part. PITCH_SLIDE has no knob but uses
    // alphabet 7 and stretch sprite 10. The bar slides have a knob sprite and neither of the
    // others.
    KytSprite* knob = line.kind.sprite >= 0 ? line.Sprite(line.kind.sprite) : nullptr;
    KytSprite* alphabet = line.kind.second >= 0 ? line.Alphabet(line.kind.second) : nullptr;
    KytSpriteStretch* stretch = line.kind.third >= 0 ? line.Stretch(line.kind.third) : nullptr;
    const int first = line.Int(0), count = line.Int(1), gap = line.Int(2);
    return Place<KytGroupSlide>(line, [&](KytGroupSlide& c) {
        return c.Create(&line.panel, &line.position, line.kind.option, first, count, gap, knob, alphabet, stretch,
                        Id(line), line.name);
    });
}

bool BuildText(const Line& line)
{
    if (line.Count() == 0)
        return true;  // no text: nothing to show, by design
    // A positive option is a width per character and makes the second argument, the character
    // count, compulsory. Plain TEXT has option 0 and needs its text alone.
    const bool fixedWidth = line.kind.option > 0;
    if (fixedWidth && !line.Needs(2))
        return false;
    KytSprite* alphabetSprite = line.Alphabet(line.kind.second);
    // GetCharWidth belongs to the alphabet type, while Alphabet returns a plain sprite pointer.
    // The cast also covers a null sprite, so one test below catches both a missing sprite and one
    // of the wrong type.
    auto* alphabet = dynamic_cast<KytSpriteAlphabet*>(alphabetSprite);
    if (!alphabet)
        return false;
    const std::string& text = line.Item(0);
    int length = 0;
    if (fixedWidth) {
        // The width reserves room for the stated number of characters, whatever the text's own
        // length: TEXT_LCD_SMALL with a count of 10 is 6 * 10 = 60 wide.
        length = line.kind.option * line.Int(1);
    } else {
        // Read as unsigned char so that bytes above 127 do not turn into negative character codes.
        for (unsigned char c : text)
            length += alphabet->GetCharWidth(c);
    }
    return Place<KytText>(line, [&](KytText& c) {
        return c.Create(&line.panel, &line.position, length, alphabet, nullptr, 0, false, text.c_str(), 0, Id(line));
    });
}

bool BuildDecoration(const Line& line, int number)
{
    KytSprite* sprite = line.Sprite(number);
    if (!sprite)
        return false;
    return Place<KytInactiveRect>(line,
                                  [&](KytInactiveRect& c) { return c.Create(&line.panel, &line.position, sprite); });
}

// Two rows of four, 19 apart in both directions: 2, 21, 40, 59 across and 2, 21 down. BuildGroup
// passes it beside the sprites 89 to 96 in the same order, so the fifth point, {2, 21}, goes with
// sprite 93. The bank row of the pattern group continues the grid at 40 down.
const std::vector<KytPoint> kEightButtons = {{2, 2}, {21, 2}, {40, 2}, {59, 2}, {2, 21}, {21, 21}, {40, 21}, {59, 21}};

// Keeps one entry per number, null where a sprite is missing, so the positions in the result still
// match the order of the numbers.
std::vector<KytSprite*> Sprites(const Line& line, std::initializer_list<int> numbers)
{
    std::vector<KytSprite*> out;
    for (int n : numbers)
        out.push_back(line.Sprite(n));
    return out;
}

bool BuildGroup(const Line& line)
{
    KytSprite* background = line.Sprite(line.kind.sprite);
    // The same sprites that LOW_SQUARE_BUTTON uses for its labels "1" to "8". The banks below, 97
    // to 100, are its "A" to "D". Renumbering one of these runs means changing the other place as
    // well.
    const std::vector<KytSprite*> eight = Sprites(line, {89, 90, 91, 92, 93, 94, 95, 96});
    // The song group has the eight buttons and no bank row, so it returns before the bank sprites
    // are fetched.
    if (line.kind.family == Family::kSongGroup)
        return Place<KytGroupSong>(line, [&](KytGroupSong& c) {
            return c.Create(&line.panel, &line.position, Max(line), background, eight, kEightButtons, Id(line),
                            line.name);
        });
    const std::vector<KytSprite*> banks = Sprites(line, {97, 98, 99, 100});
    const std::vector<KytPoint> bankAt = {{2, 40}, {21, 40}, {40, 40}, {59, 40}};
    return Place<KytGroupPattern>(line, [&](KytGroupPattern& c) {
        return c.Create(&line.panel, &line.position, Max(line), background, eight, banks, kEightButtons, bankAt,
                        Id(line), line.name);
    });
}

bool BuildLedGroup(const Line& line)
{
    if (!line.Needs(2))
        return false;
    // Eleven LEDs in both variants. By the numbers in kLedColours, the reduction group is ten red
    // and then one yellow, and the level group is one red, three yellow and seven green, in that
    // order.
    const std::vector<KytSprite*> leds = line.kind.option == 0
                                             ? Sprites(line, {44, 44, 44, 44, 44, 44, 44, 44, 44, 44, 45})
                                             : Sprites(line, {44, 45, 45, 45, 46, 46, 46, 46, 46, 46, 46});
    const int step = line.Int(0);
    // Just the exact word "true" gives a column. Other spellings, such as "True" or "1", give a
    // row.
    const bool column = line.Item(1) == "true";
    return Place<KytGroupLeds>(line, [&](KytGroupLeds& c) {
        return c.Create(&line.panel, &line.position, leds, step, column, Id(line), line.name);
    });
}

// Finds the sprite in one of four ways, chosen by the row's sprite column: by colour word, by
// library name, not at all, or by number. The first three add a note when they yield no sprite
// name or colour; a numbered sprite that the panel lacks returns false without one.
bool BuildLed(const Line& line)
{
    KytSprite* sprite = nullptr;
    if (line.kind.sprite == kByColour) {
        if (line.Count() > 0)
            for (const LedColour& colour : kLedColours)
                if (line.Item(0) == colour.word)
                    sprite = line.Sprite(colour.sprite);
        // Catches a line without arguments as well as an unknown colour word, since both leave the
        // sprite null.
        if (!sprite) {
            Note(line.panel, line.number, line.kind.keyword, "has no known colour");
            return false;
        }
    } else if (line.kind.sprite == kLibrary) {
        if (line.widget.name.empty()) {
            Note(line.panel, line.number, line.kind.keyword, "names no sprite");
            return false;
        }
        sprite = line.Library().GetSprite(line.widget.name);
    } else if (line.kind.sprite == kNoSprite) {
        // The keywords marked kNoSprite are known to the table but have nothing to draw, so their
        // lines end here with a note and not as unknown keywords.
        Note(line.panel, line.number, line.kind.keyword, "has no sprite");
        return false;
    } else {
        sprite = line.Sprite(line.kind.sprite);
    }
    if (!sprite)
        return false;
    return Place<KytLed>(line, [&](KytLed& c) {
        return c.Create(&line.panel, &line.position, sprite, Id(line), line.name, nullptr);
    });
}

bool BuildButton(const Line& line)
{
    KytSprite* sprite = nullptr;
    if (line.kind.family == Family::kLabelButton) {
        // Starts from the sprite for an unlettered button and is replaced when the first argument
        // is a known label. With CLEAR_SQUARE_BUTTON, "B" is at index 9 and gives 77 + 9 = 86,
        // while another word or no argument keeps 19. For LOW_SQUARE_BUTTON the fallback is 89,
        // the same sprite as "1".
        int number = line.kind.second;
        if (line.Count() > 0)
            for (size_t i = 0; i < std::size(kButtonLabels); ++i)
                if (line.Item(0) == kButtonLabels[i])
                    number = line.kind.sprite + int(i);
        sprite = line.Sprite(number);
    } else if (line.kind.sprite == kLibrary) {
        sprite = line.Library().GetSprite(line.widget.name);
    } else {
        sprite = line.Sprite(line.kind.sprite);
    }
    return Place<KytBmpButton>(line, [&](KytBmpButton& c) {
        return c.Create(&line.panel, &line.position, Max(line), sprite, 0, Id(line), line.name);
    });
}

bool BuildSelector(const Line& line)
{
    KytSprite* sprite = line.kind.sprite == kLibrary ? line.Library().GetSprite(line.widget.name)
                                                     : line.Sprite(line.kind.sprite);
    return Place<KytSelector>(line, [&](KytSelector& c) {
        return c.Create(&line.panel, &line.position, sprite, Id(line), true, line.name, false, false);
    });
}

// The display texts of the bound parameter at positions 0, 1, ... up to 127,
// until a text repeats the one before it.
std::vector<std::string> ParameterTexts(const Line& line)
{
    // Returned empty when there is no player, document, synth or parameter, which makes
    // BuildDropDown create nothing. The drop-down therefore depends on the module already being
    // known to the synth when its panel is built.
    std::vector<std::string> texts;
    Player* player = line.panel.GetPlayer();
    SynthDocument* document = player ? player->GetDocument() : nullptr;
    Synth* synth = document ? document->GetSynth() : nullptr;
    if (!synth)
        return texts;
    // Owns the parameter it steps through and frees it on return. A CorvSynth supplies it through
    // the module's own lookup, other synths through FindParameter. Both branches use the panel's
    // id and the line's parameter index.
    std::unique_ptr<Parameter> copy;
    if (auto* corv = dynamic_cast<CorvSynth*>(synth))
        copy.reset(module_display_parameter(corv->FindModuleById(line.panel.GetId()), Id(line)));
    else
        copy = synth->FindParameter(line.panel.GetId(), Id(line));
    if (!copy)
        return texts;
    // The first repeat is taken as the end of the choices: "Saw", "Square", "Square" gives two
    // entries. A parameter whose neighbouring positions show equal text partway would be cut short
    // there, so each choice needs a text that differs from the one before it.
    for (int position = 0; position <= 127; ++position) {
        copy->SetPosition(position);
        std::string text = copy->GetDisplayText();
        if (!texts.empty() && text == texts.back())
            break;
        texts.push_back(std::move(text));
    }
    return texts;
}

bool BuildDropDown(const Line& line)
{
    if (!line.Needs(1))
        return false;
    const std::vector<std::string> entries = ParameterTexts(line);
    if (entries.empty())
        return false;
    KytSpriteAlphabet* alphabet = line.Library().GetAlphabet("CorvaneAlphabet");
    KytSpriteStretch* stretch = line.Stretch(line.kind.second);
    const int width = line.Int(0);
    return Place<KytBmpDropDownListStretch>(line, [&](KytBmpDropDownListStretch& c) {
        // The maximum comes from the texts found, not from the line's range: five entries give a
        // maximum of 4, the last index.
        return c.Create(&line.panel, &line.position, int(entries.size()) - 1, 8000, stretch, alphabet, entries, width,
                        4, 0, Id(line), line.name);
    });
}

bool BuildFileChooser(const Line& line)
{
    if (!line.Needs(3))
        return false;
    const int width = line.Int(0);
    std::vector<KytFileFilter> types;
    // After the width, the arguments are read in pairs, one pair per file type. Five arguments
    // give two pairs, at 1 and 2 and at 3 and 4. A sixth has no partner and is ignored, because i
    // + 1 must still be inside the line.
    for (size_t i = 1; i + 1 < line.Count(); i += 2) {
        KytFileFilter type;
        type.Set(line.Item(i).c_str(), "", line.Item(i + 1).c_str());
        types.push_back(type);
    }
    KytSpriteAlphabet* alphabet = line.Library().GetAlphabet("CorvaneAlphabet");
    KytSpriteStretch* stretch = line.Stretch(line.kind.second);
    // The handle takes the last 16 of the width: a chooser 120 wide gets it from 104 to 120.
    const KytRectangle handle(width - 16, 0, width, 20);
    return Place<KytFileChooserControl>(line, [&](KytFileChooserControl& c) {
        return c.Create(&line.panel, &line.position, stretch, alphabet, types.data(), unsigned(types.size()), width, 0,
                        0, 7, Id(line), "", "", &handle, -1, -1, true, line.name);
    });
}

// Reads an optional alphabet name (styled labels), the text, then an optional x, y and alignment
// word. The line's own position is not used: the label is placed by its coordinates or, without
// them, by the control before it.
bool BuildLabel(const Line& line)
{
    const bool styled = (line.kind.option & kStyled) != 0;
    const size_t textAt = styled ? 1 : 0;
    if (line.Count() <= textAt)
        return true;  // no text: nothing to show
    KytSprite* alphabet = line.Library().GetAlphabet(styled ? line.Item(0) : std::string("CorvaneAlphabet"));
    // Dynamic labels carry the parameter index as their id. Plain ones get the unbound id, so
    // IsParameterId does not take them for a parameter's control.
    const int id = (line.kind.option & kDynamic) ? Id(line) : CorvModule::kUnboundId;
    // The number of arguments behind the text selects the form: 0 places the label under the
    // previous control, 2 gives coordinates, and 3 adds the alignment word. With 1 the coordinates
    // are incomplete, and Needs notes the line.
    const size_t after = line.Count() - textAt - 1;
    KytPoint anchor;
    int alignment = KytBmpLabel::kLeft;
    if (after == 0) {
        // Under the control built just before it, centred.
        KytActiveRect* previous = line.panel.GetLastControl();
        if (!previous)
            return true;
        const KytPoint& at = previous->GetPosition();
        const KytSize& size = previous->GetSize();
        // A previous control at (10, 20) that is 40 wide and 30 high gives the anchor (30, 52):
        // its middle across, and 2 below its lower edge. Moving a label line in the layout
        // therefore moves the label to another control. A label with no control before it is
        // skipped as success.
        anchor = KytPoint(at.x + size.width / 2, at.y + size.height + 2);
        alignment = KytBmpLabel::kCentre;
    } else {
        if (!line.Needs(textAt + 3))
            return false;
        anchor = KytPoint(line.Int(textAt + 1), line.Int(textAt + 2));
        // Left alignment stays the default when just coordinates are given. Once a word follows,
        // "left" and "right" are matched exactly and another word means centred.
        if (after == 3) {
            const std::string& word = line.Item(textAt + 3);
            alignment = word == "left" ? KytBmpLabel::kLeft : word == "right" ? KytBmpLabel::kRight
                                                                               : KytBmpLabel::kCentre;
        }
    }
    const std::string& text = line.Item(textAt);
    return Place<KytBmpLabel>(line, [&](KytBmpLabel& c) {
        return c.Create(&line.panel, &anchor, alignment, alphabet, text.c_str(), id);
    });
}

bool BuildPlotter(const Line& line)
{
    // A plotter has no value range of its own, so the line's range fields carry its width and
    // height.
    const KytSize size(line.widget.rangeMin, line.widget.rangeMax);
    const RGBColor pen{0, 0, 0};
    return Place<KytBmpPlotter>(line, [&](KytBmpPlotter& c) {
        return c.Create(&line.panel, &line.position, &size, pen, 1, Id(line));
    });
}

bool BuildPinkArea(const Line& line)
{
    KytSprite* sprite = line.Sprite(line.kind.sprite);
    return Place<KytActiveRectNotify>(line, [&](KytActiveRectNotify& c) {
        // Built with the unbound id and an empty name, so the line's parameter index has no effect
        // on this area.
        return c.Create(&line.panel, &line.position, nullptr, sprite, CorvModule::kUnboundId, "");
    });
}

}  // namespace

// Returns the live list by reference, in the order the notes were made. It grows as further panel
// types are built, so take a copy where a stable list is needed.
const std::vector<std::string>& CorvPanelBuildNotes() { return Notes(); }

// Builds the control for one layout line and adds it to the panel. True covers both a control that
// was made and a line with nothing to make, such as an unknown keyword or a label without text.
// False means that a needed argument, sprite or parameter was lacking, or that the control could
// not be set up.
bool CorvBuildPanelControl(CorvModule& panel, const t_panel_widget& widget, const char* name,
                           const KytPoint& position, int number)
{
    const ControlKind* kind = FindKind(panel_layout_widget_keyword(widget.code));
    if (!kind)
        return true;
    // A null name becomes the empty string here, so the builders can pass line.name on without a
    // check.
    const Line line{panel, widget, *kind, name ? name : "", position, number};
    // Every family has its case and there is no default, so a compiler that warns about unhandled
    // enumerators points out a family added without a builder.
    switch (kind->family) {
    case Family::kNone:
        return true;
    case Family::kEject: {
        // The first word names the mode: exactly "load" loads a sound file,
        // anything else prepares a recording.
        KytSprite* sprite = line.Sprite(kind->sprite);
        const bool load = line.Count() > 0 && line.Item(0) == "load";
        return Place<CorvEjectButton>(line, [&](CorvEjectButton& c) {
            return c.Create(&panel, &line.position, sprite, load, Id(line), line.name);
        });
    }
    case Family::kKnob:
    case Family::kInactiveKnob:
        return BuildKnob(line);
    case Family::kChickenHead: {
        KytSprite* sprite = line.Sprite(kind->sprite);
        return Place<KytBmpChickenHead>(line, [&](KytBmpChickenHead& c) {
            return c.Create(&panel, &line.position, Max(line), sprite, Id(line), line.name);
        });
    }
    case Family::kPitchKnob: {
        KytSprite* alphabet = line.Alphabet(kind->second);
        return Place<KytPitchKnob>(line, [&](KytPitchKnob& c) {
            return c.Create(&panel, &line.position, Max(line), alphabet, Id(line), line.name);
        });
    }
    case Family::kTextKnob:
    case Family::kTextSelector:
    case Family::kTextDisplay:
        return BuildTextStrip(line);
    case Family::kSlide:
        return BuildSlide(line);
    case Family::kSlider: {
        // The length argument is optional: without it the slider takes the 85 from its table row.
        const int length = line.Count() > 0 ? line.Int(0) : kind->option;
        KytSprite* handle = line.Sprite(kind->sprite);
        KytSpriteStretch* track = line.Stretch(kind->second);
        KytSprite* bottom = line.Sprite(kind->third);
        return Place<KytBmpSlider>(line, [&](KytBmpSlider& c) {
            return c.Create(&panel, &line.position, length, handle, track, bottom, Max(line), Id(line), line.name);
        });
    }
    case Family::kDigit: {
        KytSprite* digits = line.Sprite(kind->sprite);
        KytSprite* caps = line.Sprite(kind->second);
        return Place<KytDigit>(line, [&](KytDigit& c) {
            return c.Create(&panel, &line.position, Max(line), digits, caps, Id(line), line.name);
        });
    }
    case Family::kDigitalDigit: {
        KytSprite* digits = line.Sprite(kind->sprite);
        return Place<KytDigitalDigit>(line, [&](KytDigitalDigit& c) {
            return c.Create(&panel, &line.position, Max(line), digits, Id(line), line.name);
        });
    }
    case Family::kVuMeter: {
        KytSprite* level = line.Sprite(kind->sprite);
        KytSprite* background = kind->second >= 0 ? line.Sprite(kind->second) : nullptr;
        // With a background, the level sprite sits inset by 11 and 14 within it. The 2004 meters
        // have none and draw from the corner.
        const KytPoint inside = background ? KytPoint(11, 14) : KytPoint(0, 0);
        return Place<KytVuMeter>(line, [&](KytVuMeter& c) {
            return c.Create(&panel, &line.position, Max(line), background, level, Id(line), inside.x, inside.y,
                            "KytVuMeter");
        });
    }
    case Family::kScroll: {
        KytSprite* sprite = line.Sprite(kind->sprite);
        return Place<KytScroll>(line, [&](KytScroll& c) {
            return c.Create(&panel, &line.position, Max(line), sprite, Id(line), line.name, true);
        });
    }
    case Family::kText:
        return BuildText(line);
    case Family::kDecoration:
        return BuildDecoration(line, kind->sprite);
    case Family::kPatternGroup:
    case Family::kSongGroup:
        return BuildGroup(line);
    case Family::kLedGroup:
        return BuildLedGroup(line);
    case Family::kLed:
        return BuildLed(line);
    case Family::kButton:
    case Family::kLabelButton:
        return BuildButton(line);
    case Family::kSelector:
        return BuildSelector(line);
    case Family::kDropDown:
        return BuildDropDown(line);
    case Family::kFileChooser:
        return BuildFileChooser(line);
    case Family::kLabel:
        return BuildLabel(line);
    case Family::kPlotter:
        return BuildPlotter(line);
    case Family::kPinkArea:
        return BuildPinkArea(line);
    case Family::kWord:
        // Words are built outside this table's scheme. That function gets the raw widget and
        // position, so neither the line's name nor its number reaches it.
        return CorvBuildLabelWord(panel, widget, position);
    }
    return true;
}
