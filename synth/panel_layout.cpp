// Panel-layout scanner: reads a panel-layout text line by line into a
// t_panel_layout. Written by hand as a small state machine; every call keeps
// its state on the stack, so scans may run on any thread at the same time.
#include "synth/panel_layout.h"

#include <array>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

struct WidgetKeyword {
    std::string_view word;
    int code;
};

// Widget keywords and their codes; codes 0 and 98 to 105 are never produced.
constexpr std::array<WidgetKeyword, 118> kWidgetKeywords = {{
    {"KEYBOARD", 1}, {"BIG_BLACK_KNOB", 2}, {"MEDIUM_BLUE_KNOB", 3},
    {"MEDIUM_BLUE_KNOB_2004", 4}, {"SMALL_BLACK_KNOB", 5}, {"SMALL_BLACK_KNOB_2004", 6},
    {"MINI_BLACK_KNOB", 7}, {"DIGITAL_TRANSPARENT_KNOB", 8}, {"DIGITAL_PATTERN_KNOB", 9},
    {"DIGITAL_PATTERN_KNOB_INACTIVE", 10}, {"DIGITAL_PLAY_MODE_KNOB", 11}, {"DIGITAL_DIGIT_KNOB", 12},
    {"DIGITAL_LOOP_KNOB", 13}, {"DIGITAL_RESTART_KNOB", 14}, {"BAR_VERTICAL_BOTTOM_KNOB", 15},
    {"BAR_VERTICAL_BOTTOM_SLIDE", 16}, {"BAR_VERTICAL_CENTER_KNOB", 17}, {"BAR_VERTICAL_CENTER_SLIDE", 18},
    {"PITCH_KNOB", 19}, {"SMALL_LCD_TEXT_KNOB", 20}, {"SMALL_LCD_TEXT_SELECTOR", 21},
    {"SMALL_LCD_TEXT_DISPLAY", 22}, {"PITCH_SLIDE", 23}, {"CHICKEN_HEAD", 24},
    {"MINI_CHICKEN_HEAD", 25}, {"SLIDER", 26}, {"LED", 27},
    {"GREEN_SQUARE_2004", 28}, {"HEART_LED", 29}, {"BAR_LED", 30},
    {"SWITCH", 31}, {"DIGIT", 32}, {"MINI_ROUNDED_BUTTON", 33},
    {"REC_ROUNDED_BUTTON", 34}, {"PLAY_ROUNDED_BUTTON", 35}, {"STOP_ROUNDED_BUTTON", 36},
    {"LOOP_ROUNDED_BUTTON", 37}, {"EJECT_ROUNDED_BUTTON", 38}, {"PLAY_LIGHTED_2004", 39},
    {"STOP_LIGHTED_2004", 40}, {"RECORD_LIGHTED_2004", 41}, {"EJECT_LIGHTED_2004", 42},
    {"MINI_LIGHTED_BUTTON_2004", 43}, {"LOW_PLAY_BUTTON", 44}, {"LOW_STOP_BUTTON", 45},
    {"LOW_PLUS_BUTTON", 46}, {"LOW_MINUS_BUTTON", 47}, {"LOW_UP_BUTTON", 48},
    {"LOW_DOWN_BUTTON", 49}, {"LOW_SLIDE_BUTTON", 50}, {"LOW_LOOP_BUTTON", 51},
    {"TEXT", 52}, {"TEXT_DIGITAL", 53}, {"TEXT_LCD_MED", 54},
    {"TEXT_LCD_MED_FAT", 55}, {"TEXT_LCD_SMALL", 56}, {"SMALL_LCD_DECO3", 57},
    {"SMALL_LCD_DECO4", 58}, {"SMALL_LCD_DECO_TEMPO", 59}, {"SEQ_SONG_INFO_DECO", 60},
    {"SEQ_SONG_EDIT_DECO", 61}, {"SEQ_PATTERNS_DECO", 62}, {"SEQ_SONGS_DECO", 63},
    {"SEQ_PLAY_STOP_DECO", 64}, {"SEQ_ADD_REM_EVENT_DECO", 65}, {"SEQ_SCROLL_DECO", 66},
    {"SEQ_LOOP_DECO", 67}, {"SEQ_CV_DECO", 68}, {"SEQ_VERTICAL_SEPARATOR", 69},
    {"BIG_DOT", 70}, {"DOT", 71}, {"LIGHT_TICK", 72},
    {"DARK_TICK", 73}, {"MINI_DIGIT", 74}, {"DIGITAL_DIGIT", 75},
    {"DIGITAL_SPACER", 76}, {"DIGITAL_COLON", 77}, {"SMALL_LCD_DIGIT", 78},
    {"SELECTOR2", 79}, {"SELECTOR3", 80}, {"SELECTOR4", 81},
    {"SELECTOR5", 82}, {"BLUE_SELECTOR4_2004", 83}, {"VU_METER", 84},
    {"VU_METER_2004", 85}, {"VU_METER_PEAK_2004", 86}, {"WHITE_SQUARE_BUTTON", 87},
    {"BROWN_SQUARE_BUTTON", 88}, {"BLACK_SQUARE_BUTTON", 89}, {"CLEAR_SQUARE_BUTTON", 90},
    {"LUMINOUS_SQUARE_BUTTON", 91}, {"LOW_SQUARE_BUTTON", 92}, {"CLEAR_RECTANGULAR_BUTTON", 93},
    {"SEQ_GATE_BUTTON", 94}, {"BAR_LOOP_BUTTON", 95}, {"WORD", 96},
    {"SEQ_SONG_EDIT_SCROLL", 97}, {"PINK_AREA", 106}, {"INTELLIGENT_EJECT_BUTTON", 107},
    {"GROUP_PATTERN", 108}, {"GROUP_SONG", 109}, {"GROUP_LEDS_REDUCTION", 110},
    {"GROUP_LEDS_LEVEL", 111}, {"GUITAR_CHORD_FRET_POS", 112}, {"GUITAR_CHORD_START", 113},
    {"GUITAR_CHORD_MIDDLE", 114}, {"GUITAR_CHORD_END", 115}, {"LABEL", 116},
    {"DYNAMIC_LABEL", 117}, {"TEXT_DROP_DOWN", 118}, {"FILE_CHOOSER", 119},
    {"PLOTTER", 120}, {"STYLED_LABEL", 121}, {"DYNAMIC_STYLED_LABEL", 122},
    {"KNOB", 123}, {"SPRITE", 124}, {"PUSH_BUTTON", 125},
    {"SELECTOR", 126},
}};

// Where the scanner is: which token the line expects next.
enum State {
    kLineStart,               // a comment, a newline, or a keyword and one blank
    kWidthValue,              // after WIDTH
    kFileDropValue,           // after ACCEPT_FILE_DROP
    kSequencerKind,           // after IS_A_SEQUENCER_OF_TYPE
    kSpriteName,              // after KNOB, SPRITE, PUSH_BUTTON, SELECTOR
    kFirstNumber,             // x
    kSecondNumber,            // , y
    kThirdNumber,             // , rangeMin
    kFourthNumber,            // , rangeMax
    kFifthNumber,             // , parameterIndex
    kStyledLabelStyle,        // after STYLED_LABEL
    kLabelText,               // after LABEL or the style of STYLED_LABEL
    kDynamicStyledLabelStyle, // after DYNAMIC_STYLED_LABEL
    kDynamicLabelText,        // after DYNAMIC_LABEL or the style of DYNAMIC_STYLED_LABEL
    kItems,                   // after the fifth number or a label's text
};

constexpr size_t kNoMatch = std::string_view::npos;

bool is_accepted_byte(char c)
{
    return c != 0 && static_cast<unsigned char>(c) <= 127;
}
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_char(char c)
{
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
}
bool is_keyword_char(char c) { return is_digit(c) || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_symbol_item(char c) { return c != 0 && std::strchr("!#$&()*/^~", c) != nullptr; }

int sequencer_kind(std::string_view name, bool* withSongs)
{
    struct Kind {
        std::string_view name;
        int kind;
        bool withSongs;
    };
    static constexpr Kind kKinds[] = {
        {"single_gate_with_songs", kPanelSequencerSingleGate, true},
        {"dual_gate_with_songs", kPanelSequencerDualGate, true},
        {"control_voltage_with_songs", kPanelSequencerControlVoltage, true},
        {"full_blown_single_gate_control_voltage_with_songs", kPanelSequencerFullSingleGateControlVoltage, true},
        {"single_gate", kPanelSequencerSingleGate, false},
        {"dual_gate", kPanelSequencerDualGate, false},
        {"control_voltage", kPanelSequencerControlVoltage, false},
    };
    for (const Kind& k : kKinds) {
        if (k.name == name) {
            *withSongs = k.withSongs;
            return k.kind;
        }
    }
    *withSongs = false;
    return kPanelSequencerNone;
}

class Scanner {
public:
    Scanner(const char* text, size_t length, t_panel_layout* out) : text_(text), length_(length), out_(*out) {}

    int Run(t_panel_scan_position* where);

private:
    bool AtLineStart() const { return pos_ == 0 || text_[pos_ - 1] == '\n'; }
    char At(size_t i) const { return i < length_ ? text_[i] : '\0'; }

    size_t MatchComment() const;
    size_t MatchNumber(size_t at) const;
    size_t MatchWord(size_t at) const;
    size_t MatchQuoted(size_t at) const;
    int32_t NumberValue(size_t begin, size_t end) const;
    std::string Text(size_t begin, size_t end) const { return std::string(text_ + begin, end - begin); }

    bool Step();
    bool ReadKeyword();
    bool DirectiveNumber(int32_t* value);
    bool SequencerKind();
    bool CommaNumber(int32_t* value, State next);
    bool LabelText();
    bool Item();
    void CompleteWidget();

    const char* text_;
    size_t length_;
    size_t pos_ = 0;
    State state_ = kLineStart;
    t_panel_layout& out_;
    t_panel_widget pending_;  // the widget line being read
};

int Scanner::Run(t_panel_scan_position* where)
{
    while (pos_ < length_) {
        if (!Step()) {
            if (where) {
                where->line = 1;
                size_t lineBegin = 0;
                for (size_t i = 0; i < pos_; ++i) {
                    if (text_[i] == '\n') {
                        ++where->line;
                        lineBegin = i + 1;
                    }
                }
                where->column = static_cast<int>(pos_ - lineBegin) + 1;
            }
            return kPanelLayoutScanRejected;
        }
    }
    // A widget line cut off before its items is dropped.
    if (state_ == kItems)
        CompleteWidget();
    return kPanelLayoutScanDone;
}

// Reads one token at pos_; false when no rule of the state accepts it.
bool Scanner::Step()
{
    const char c = text_[pos_];
    if (!is_accepted_byte(c))
        return false;
    if (state_ != kItems && AtLineStart()) {
        size_t end = MatchComment();
        if (end != kNoMatch) {
            pos_ = end;
            return true;
        }
    }
    if (c == '\n') {
        // Only line start and items end a line; elsewhere the statement goes on.
        if (state_ == kItems) {
            CompleteWidget();
            state_ = kLineStart;
        }
        ++pos_;
        return true;
    }
    if (is_blank(c)) {
        ++pos_;
        return true;
    }
    switch (state_) {
    case kLineStart:
        return ReadKeyword();
    case kWidthValue:
        return DirectiveNumber(&out_.width);
    case kFileDropValue:
        if (!DirectiveNumber(&out_.fileDropValue))
            return false;
        out_.acceptsFileDrop = true;
        return true;
    case kSequencerKind:
        return SequencerKind();
    case kSpriteName: {
        size_t end = MatchWord(pos_);
        if (end == pos_)
            return false;
        pending_.name = Text(pos_, end);
        pos_ = end;
        state_ = kFirstNumber;
        return true;
    }
    case kFirstNumber: {
        if (c == ';') {
            ++pos_;
            return true;
        }
        size_t end = MatchNumber(pos_);
        if (end == kNoMatch)
            return false;
        pending_.x = NumberValue(pos_, end);
        pos_ = end;
        state_ = kSecondNumber;
        return true;
    }
    case kSecondNumber:
        return CommaNumber(&pending_.y, kThirdNumber);
    case kThirdNumber:
        return CommaNumber(&pending_.rangeMin, kFourthNumber);
    case kFourthNumber:
        return CommaNumber(&pending_.rangeMax, kFifthNumber);
    case kFifthNumber:
        return CommaNumber(&pending_.parameterIndex, kItems);
    case kStyledLabelStyle:
    case kDynamicStyledLabelStyle: {
        size_t end = MatchWord(pos_);
        if (end == pos_)
            return false;
        pending_.items.push_back(Text(pos_, end));
        pos_ = end;
        state_ = state_ == kStyledLabelStyle ? kLabelText : kDynamicLabelText;
        return true;
    }
    case kLabelText:
        if (!LabelText())
            return false;
        pending_.parameterIndex = -1;
        state_ = kItems;
        return true;
    case kDynamicLabelText:
        if (!LabelText())
            return false;
        state_ = kFifthNumber;
        return true;
    case kItems:
        return Item();
    }
    return false;
}

// Optional blanks, then "#", "%" or "//", then the rest of the line (not the newline).
size_t Scanner::MatchComment() const
{
    size_t i = pos_;
    while (i < length_ && is_blank(text_[i]))
        ++i;
    const char c = At(i);
    if (c == '#' || c == '%')
        ++i;
    else if (c == '/' && At(i + 1) == '/')
        i += 2;
    else
        return kNoMatch;
    while (i < length_ && text_[i] != '\n' && is_accepted_byte(text_[i]))
        ++i;
    return i;
}

// [+-]?[0-9]+ starting at `at`; the end, or kNoMatch.
size_t Scanner::MatchNumber(size_t at) const
{
    size_t i = at;
    if (At(i) == '+' || At(i) == '-')
        ++i;
    if (!is_digit(At(i)))
        return kNoMatch;
    while (is_digit(At(i)))
        ++i;
    return i;
}

// [-0-9A-Za-z_]* starting at `at`; the end (== at when there is no word).
size_t Scanner::MatchWord(size_t at) const
{
    size_t i = at;
    while (i < length_ && is_word_char(text_[i]))
        ++i;
    return i;
}

// The longest match of "([^"\n]|"")*" starting at the quote at `at`; its end,
// or kNoMatch. In a run of quotes inside the text, pairs stay in the text and
// an odd quote closes it, so an odd run ends the match at its last quote.
size_t Scanner::MatchQuoted(size_t at) const
{
    size_t best = kNoMatch;
    size_t i = at + 1;
    while (i < length_) {
        const char c = text_[i];
        if (c == '\n' || !is_accepted_byte(c))
            break;
        if (c != '"') {
            ++i;
            continue;
        }
        size_t run = 0;
        while (i + run < length_ && text_[i + run] == '"')
            ++run;
        if (run % 2 == 1)
            return i + run;
        best = i + run - 1;  // closed by the run's next-to-last quote
        i += run;
    }
    return best;
}

// The value of a number token: a leading "+" is dropped; values beyond the
// 32-bit range saturate instead of wrapping.
int32_t Scanner::NumberValue(size_t begin, size_t end) const
{
    bool negative = false;
    if (text_[begin] == '+' || text_[begin] == '-')
        negative = text_[begin++] == '-';
    constexpr int64_t kLimit = int64_t{1} << 31;
    int64_t value = 0;
    for (size_t i = begin; i < end; ++i) {
        value = value * 10 + (text_[i] - '0');
        if (value > kLimit)
            value = kLimit;
    }
    if (negative)
        return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value < kLimit ? value : kLimit - 1);
}

// A directive or widget keyword followed by exactly one blank or tab.
bool Scanner::ReadKeyword()
{
    size_t end = pos_;
    while (end < length_ && is_keyword_char(text_[end]))
        ++end;
    if (end == pos_ || !is_blank(At(end)))
        return false;
    const std::string_view word(text_ + pos_, end - pos_);
    State next;
    if (word == "WIDTH") {
        next = kWidthValue;
    } else if (word == "ACCEPT_FILE_DROP") {
        next = kFileDropValue;
    } else if (word == "IS_A_SEQUENCER_OF_TYPE") {
        next = kSequencerKind;
    } else {
        int code = 0;
        for (const WidgetKeyword& k : kWidgetKeywords) {
            if (k.word == word) {
                code = k.code;
                break;
            }
        }
        switch (code) {
        case 0:
            return false;
        case kPanelWidgetKnob:
        case kPanelWidgetSprite:
        case kPanelWidgetPushButton:
        case kPanelWidgetSelector:
            next = kSpriteName;
            break;
        case kPanelWidgetLabel:
            next = kLabelText;
            break;
        case kPanelWidgetStyledLabel:
            next = kStyledLabelStyle;
            break;
        case kPanelWidgetDynamicLabel:
            next = kDynamicLabelText;
            break;
        case kPanelWidgetDynamicStyledLabel:
            next = kDynamicStyledLabelStyle;
            break;
        default:
            next = kFirstNumber;
            break;
        }
        pending_.code = code;
    }
    pos_ = end + 1;
    state_ = next;
    return true;
}

// A number followed by one blank, tab or newline, all consumed.
bool Scanner::DirectiveNumber(int32_t* value)
{
    size_t end = MatchNumber(pos_);
    if (end == kNoMatch)
        return false;
    const char terminator = At(end);
    if (!is_blank(terminator) && terminator != '\n')
        return false;
    *value = NumberValue(pos_, end);
    pos_ = end + 1;
    state_ = kLineStart;
    return true;
}

// A word and its terminator (blank, tab or newline). A trailing newline is
// not part of the kind name, but a trailing blank or tab is, so the name then
// matches no kind.
bool Scanner::SequencerKind()
{
    size_t end = MatchWord(pos_);
    const char terminator = At(end);
    if (end == pos_ || (!is_blank(terminator) && terminator != '\n'))
        return false;
    const size_t nameEnd = terminator == '\n' ? end : end + 1;
    out_.sequencerKind = sequencer_kind(std::string_view(text_ + pos_, nameEnd - pos_), &out_.withSongs);
    pos_ = end + 1;
    state_ = kLineStart;
    return true;
}

// "," then optional blanks then a number. A newline after the comma is not
// accepted; one before it is (the statement continues on the next line).
bool Scanner::CommaNumber(int32_t* value, State next)
{
    if (text_[pos_] != ',')
        return false;
    size_t begin = pos_ + 1;
    while (begin < length_ && is_blank(text_[begin]))
        ++begin;
    size_t end = MatchNumber(begin);
    if (end == kNoMatch)
        return false;
    *value = NumberValue(begin, end);
    pos_ = end;
    state_ = next;
    return true;
}

// A word, or a quoted text kept without its outer quotes.
bool Scanner::LabelText()
{
    if (text_[pos_] == '"') {
        size_t end = MatchQuoted(pos_);
        if (end == kNoMatch)
            return false;
        pending_.items.push_back(Text(pos_ + 1, end - 1));
        pos_ = end;
        return true;
    }
    size_t end = MatchWord(pos_);
    if (end == pos_)
        return false;
    pending_.items.push_back(Text(pos_, end));
    pos_ = end;
    return true;
}

// "," then optional blanks then a quoted text, a word, "+" and digits, one
// glyph character, or nothing (an empty item).
bool Scanner::Item()
{
    if (text_[pos_] != ',')
        return false;
    size_t begin = pos_ + 1;
    while (begin < length_ && is_blank(text_[begin]))
        ++begin;
    const char c = At(begin);
    size_t end = begin;
    std::string item;
    if (c == '"') {
        size_t quoted = MatchQuoted(begin);
        if (quoted != kNoMatch) {
            item = Text(begin + 1, quoted - 1);
            end = quoted;
        }
    } else if (is_word_char(c)) {
        end = MatchWord(begin);
        item = Text(begin, end);
    } else if (c == '+' && is_digit(At(begin + 1))) {
        end = MatchNumber(begin);
        item = Text(begin + 1, end);
    } else if (is_symbol_item(c)) {
        end = begin + 1;
        item = Text(begin, end);
    }
    pending_.items.push_back(std::move(item));
    pos_ = end;
    return true;
}

// Appends the pending widget and clears it for the next line. The range is
// kept on purpose: a label line, which sets none, shows the one before it.
void Scanner::CompleteWidget()
{
    pending_.itemCount = static_cast<int32_t>(pending_.items.size());
    out_.widgets.push_back(pending_);
    out_.widgetCount = static_cast<int32_t>(out_.widgets.size());
    pending_.code = 0;
    pending_.x = 0;
    pending_.y = 0;
    pending_.parameterIndex = 0;
    pending_.name.clear();
    pending_.items.clear();
}

}  // namespace

int panel_layout_scan(const char* text, size_t length, t_panel_layout* out, t_panel_scan_position* where)
{
    *out = t_panel_layout{};
    if (where)
        *where = t_panel_scan_position{};
    if (text == nullptr)
        length = 0;
    Scanner scanner(text, length, out);
    return scanner.Run(where);
}

const char* panel_layout_widget_keyword(int code)
{
    for (const WidgetKeyword& k : kWidgetKeywords)
        if (k.code == code)
            return k.word.data();  // the table's literals end in a NUL
    return nullptr;
}

const t_panel_widget* panel_layout_get_widget(const t_panel_layout* layout, int index)
{
    if (layout == nullptr || index < 0 || index >= layout->widgetCount ||
        static_cast<size_t>(index) >= layout->widgets.size())
        return nullptr;
    return &layout->widgets[static_cast<size_t>(index)];
}

int panel_layout_get_sequencer_kind(const t_panel_layout* layout, bool* withSongs)
{
    if (layout == nullptr)
        return kPanelSequencerNone;
    if (layout->sequencerKind != kPanelSequencerNone && withSongs)
        *withSongs = layout->withSongs;
    return layout->sequencerKind;
}
