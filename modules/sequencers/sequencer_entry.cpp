// The sequencers' help and panels, made by rule from a type's look.
#include "modules/sequencers/sequencer_entry.h"

#include "modules/lcd_selector_items.h"
#include "modules/panel_text.h"

#include <cstdint>
#include <string>
#include <utility>

namespace {

// ---------------------------------------------------------------- panels

// A label word of a sequencer panel (min 0, max 127, index 0).
void word(CPanelText& panel, int x, int y, const char* w)
{
    panel.Line("WORD", x, y, 0, 127, 0, w);
}

// A static picture (min, max and index 0).
void deco(CPanelText& panel, const char* keyword, int x, int y)
{
    panel.Line(keyword, x, y, 0, 0, 0);
}

// An LCD selector or display with the label list of kind and its width.
void lcd(CPanelText& panel, const char* keyword, int x, int y, int max, int index, uint32_t kind, const char* width)
{
    const std::string items = lcd_selector_items(kind);
    panel.Line(keyword, x, y, 0, max, index, items.c_str(), width);
}

// The 20 lines every sequencer panel opens with: width and kind, tempo,
// clock source, play mode, reset, swing, play and stop.
void head_block(CPanelText& panel, const t_seq_look& e)
{
    panel.Width(e.width);
    panel.SequencerKind(e.kind_word);
    deco(panel, "SMALL_LCD_DECO_TEMPO", 33, 4);
    lcd(panel, "SMALL_LCD_TEXT_SELECTOR", 38, 9, 998, 4, 7, "3");
    lcd(panel, "SMALL_LCD_TEXT_SELECTOR", 59, 9, 9, 5, 6, "1");
    word(panel, 39, 22, "tempo");
    panel.Line("SELECTOR2", 13, 3, 0, 2, 10);
    word(panel, 0, 5, "ext");
    word(panel, 0, 11, "int");
    word(panel, 1, 21, "source");
    deco(panel, "SMALL_LCD_DECO4", 35, 37);
    lcd(panel, "SMALL_LCD_TEXT_SELECTOR", 40, 42, 4, 7, 0, "4");
    panel.Line("MINI_ROUNDED_BUTTON", 15, 37, 0, 1, 8);
    word(panel, 12, 49, "reset");
    word(panel, 42, 55, "mode");
    panel.Line("SMALL_BLACK_KNOB", 25, 62, 0, 127, 6);
    word(panel, 28, 85, "swing");
    deco(panel, "SEQ_PLAY_STOP_DECO", 17, 95);
    panel.Line("LOW_PLAY_BUTTON", 19, 97, 0, 2, 1);
    panel.Line("LOW_STOP_BUTTON", 19, 116, 0, 1, 2);
}

// Song or pattern source, once, PFP and the two groups (9 lines); without
// songs only once and the pattern group (3 lines).
void transport_block(CPanelText& panel, bool songs)
{
    if (songs) {
        panel.Line("SELECTOR2", 91, 50, 0, 2, 11);
        word(panel, 75, 51, "song");
        word(panel, 77, 59, "pat");
    }
    panel.Line("MINI_ROUNDED_BUTTON", 116, 51, 0, 2, 14);
    word(panel, 114, 63, "once");
    if (songs) {
        panel.Line("MINI_ROUNDED_BUTTON", 136, 51, 0, 1, 15);
        word(panel, 136, 63, "PFP");
    }
    panel.Line("GROUP_PATTERN", 73, 76, 0, 31, 10000);
    if (songs)
        panel.Line("GROUP_SONG", 73, 4, 0, 7, 10001);
}

// The song header, the editor's buttons and nine event rows written column
// by column (69 lines).
void song_editor_block(CPanelText& panel)
{
    deco(panel, "SEQ_SONG_INFO_DECO", 160, 4);
    deco(panel, "SEQ_SONG_EDIT_DECO", 160, 39);
    panel.Line("SMALL_LCD_DIGIT", 165, 17, 0, 999, 1000);
    lcd(panel, "SMALL_LCD_TEXT_DISPLAY", 187, 17, 32, 1001, 2, "2");
    for (const auto& [x, index] : {std::pair{203, 1004}, {221, 1005}, {237, 1002}, {255, 1003}})
        lcd(panel, "SMALL_LCD_TEXT_DISPLAY", x, 17, 98, index, 5, "2");
    deco(panel, "SEQ_SCROLL_DECO", 276, 39);
    panel.Line("SEQ_SONG_EDIT_SCROLL", 278, 54, 0, 990, 1010);
    panel.Line("LOW_UP_BUTTON", 278, 41, 0, 1, 1006);
    panel.Line("LOW_DOWN_BUTTON", 278, 124, 0, 1, 1007);
    deco(panel, "SEQ_ADD_REM_EVENT_DECO", 276, 4);
    panel.Line("LOW_PLUS_BUTTON", 278, 6, 0, 1, 1008);
    panel.Line("LOW_MINUS_BUTTON", 278, 17, 0, 1, 1009);
    constexpr int kRows = 9;
    for (int r = 0; r < kRows; ++r)
        panel.Line("SMALL_LCD_DIGIT", 165, 52 + 9 * r, 0, 999, 304 + r);
    struct t_column {
        int x, max, base;
        uint32_t kind;
        const char* width;
    };
    constexpr t_column kColumns[] = {
        {187, 32, 320, 2, "2"}, {203, 2, 336, 3, "1"}, {213, 99, 352, 4, "2"},
        {229, 98, 384, 5, "2"}, {245, 5, 416, 1, "4"},
    };
    for (const t_column& c : kColumns) {
        const std::string items = lcd_selector_items(c.kind);
        for (int r = 0; r < kRows; ++r)
            panel.Line("SMALL_LCD_TEXT_SELECTOR", c.x, 52 + 9 * r, 0, c.max, c.base + r, items.c_str(), c.width);
    }
}

// The numbers of a row of 16 steps at x = a + 35k: the last digit of each
// step's number, then the leading "1" of steps 10 to 16 (23 lines).
void step_numbers(CPanelText& panel, int a, int y)
{
    static const char* const kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (int k = 0; k < 16; ++k)
        word(panel, a - 3 + 35 * k, y, kDigits[(k + 1) % 10]);
    for (int k = 9; k < 16; ++k)
        word(panel, a - 8 + 35 * k, y, "1");
}

// Two rows of gate buttons with their numbers and two rows of shift knobs
// (180 lines). A few knobs stand off the 35-pixel grid.
void dual_gate_steps(CPanelText& panel, bool songs)
{
    const int a = songs ? 299 : 164;
    auto knob_x = [songs](int k) {
        if (songs)
            return k == 2 ? 372 : k == 4 ? 442 : 301 + 35 * k;
        return k == 11 ? 552 : 166 + 35 * k;
    };
    const int separators[3] = {songs ? 437 : 301, songs ? 576 : 441, songs ? 716 : 581};
    for (const auto& [y, base] : {std::pair{33, 176}, {91, 192}}) {
        for (int k = 0; k < 16; ++k)
            panel.Line("SEQ_GATE_BUTTON", a + 35 * k, y, 0, 2, base + k);
        step_numbers(panel, a, y);
    }
    struct t_knob_row {
        int y, base, word_y, separator_y;
    };
    const t_knob_row rows[2] = {{3, 208, 26, songs ? 3 : 5}, {62, 224, 84, songs ? 62 : 63}};
    for (const t_knob_row& row : rows) {
        for (int k = 0; k < 16; ++k)
            panel.Line("SMALL_BLACK_KNOB", knob_x(k), row.y, 0, 127, row.base + k);
        for (int k = 0; k < 16; ++k)
            word(panel, a + 6 + 35 * k, row.word_y, "shift");
        for (int x : separators)
            deco(panel, "SEQ_VERTICAL_SEPARATOR", x, row.separator_y);
    }
    for (int k = 0; k < 16; ++k)
        deco(panel, "SEQ_LOOP_DECO", a + 35 * k, 120);
    for (int k = 0; k < 16; ++k)
        panel.Line("LOW_LOOP_BUTTON", a + 2 + 35 * k, 122, 0, 2, 112 + k);
}

// Sixteen gate buttons in four rows of four, numbered (39 lines).
void single_gate_grid(CPanelText& panel, bool songs)
{
    static const char* const kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    const int a = songs ? 300 : 165;
    constexpr int kRowY[4] = {5, 41, 76, 111};
    for (int k = 0; k < 16; ++k)
        panel.Line("SEQ_GATE_BUTTON", a + 35 * (k % 4), kRowY[k / 4], 0, 2, 96 + k);
    for (int k = 0; k < 16; ++k) {
        const int d = k < 8 || !songs ? -3 : -4;
        word(panel, a + d + 35 * (k % 4), kRowY[k / 4], kDigits[(k + 1) % 10]);
    }
    for (int k = 9; k < 16; ++k)
        word(panel, a + (songs ? -8 : -7) + 35 * (k % 4), kRowY[k / 4], "1");
}

// The smooth button of the control-voltage panels (2 lines).
void smooth_button(CPanelText& panel, int a)
{
    panel.Line("MINI_ROUNDED_BUTTON", a + 250, 5, 0, 2, 10004);
    word(panel, a + 245, 16, "smooth");
}

// The bar group, the step LEDs (every fourth yellow) and the loop buttons
// (34 lines).
void control_voltage_steps(CPanelText& panel, int a)
{
    deco(panel, "SEQ_CV_DECO", a, 4);
    panel.Line("BAR_VERTICAL_CENTER_SLIDE", a + 2, 6, 0, 127, 10002, "160", "16", "0");
    for (int k = 0; k < 16; ++k)
        panel.Line("LED", a + 3 + 15 * k, 123, 0, 1, 144 + k, k % 4 == 0 ? "yellow" : "green");
    for (int k = 0; k < 16; ++k)
        panel.Line("BAR_LOOP_BUTTON", a + 2 + 15 * k, 108, 0, 2, 112 + k);
}

// Pitch, velocity, shift, slide, gate and loop rows of the multi sequencer
// (173 lines).
void multi_steps(CPanelText& panel)
{
    panel.Line("MINI_ROUNDED_BUTTON", 869, 5, 0, 2, 12);
    word(panel, 868, 18, "fine");
    panel.Line("PITCH_SLIDE", 294, 4, 0, 127, 10003, "16", "16", "5");
    for (int k = 0; k < 16; ++k)
        panel.Line("SMALL_BLACK_KNOB", k == 4 ? 442 : 300 + 35 * k, 21, 0, 127, 32 + k);
    for (int k = 0; k < 16; ++k)
        word(panel, 300 + 35 * k, 42, "velocity");
    for (int x : {436, 575, 715})
        deco(panel, "SEQ_VERTICAL_SEPARATOR", x, 21);
    for (int k = 0; k < 16; ++k)
        panel.Line("MINI_BLACK_KNOB", 304 + 35 * k, 48, 0, 127, 48 + k);
    for (int k = 0; k < 16; ++k)
        word(panel, 305 + 35 * k, 66, "shift");
    for (int k = 0; k < 16; ++k)
        deco(panel, "SEQ_LOOP_DECO", 299 + 35 * k, 74);
    for (int k = 0; k < 16; ++k)
        panel.Line("LOW_SLIDE_BUTTON", 301 + 35 * k, 76, 0, 2, 80 + k);
    for (int k = 0; k < 16; ++k)
        panel.Line("SEQ_GATE_BUTTON", 299 + 35 * k, 91, 0, 2, 96 + k);
    step_numbers(panel, 299, 91);
    for (int k = 0; k < 16; ++k)
        deco(panel, "SEQ_LOOP_DECO", 299 + 35 * k, 120);
    for (int k = 0; k < 16; ++k)
        panel.Line("LOW_LOOP_BUTTON", 301 + 35 * k, 122, 0, 2, 112 + k);
}

void sequencer_panel(CPanelText& panel, const t_seq_look& e)
{
    panel.Clear();
    head_block(panel, e);
    transport_block(panel, e.songs);
    const int cv_origin = e.songs ? 300 : 158;
    if (e.steps == t_seq_steps::control_voltage)
        smooth_button(panel, cv_origin);
    if (e.songs)
        song_editor_block(panel);
    switch (e.steps) {
    case t_seq_steps::dual_gate: dual_gate_steps(panel, e.songs); break;
    case t_seq_steps::single_gate: single_gate_grid(panel, e.songs); break;
    case t_seq_steps::control_voltage: control_voltage_steps(panel, cv_origin); break;
    case t_seq_steps::multi: multi_steps(panel); break;
    }
}

}  // namespace

std::string seq_help_text(const t_seq_look& e)
{
    const int outputs = static_cast<int>(e.outlets.size());
    std::string help = std::string("{{\\b ") + e.title + "} \\par This sequencer plays patterns of 16 steps in a loop, " +
                       e.plays + ".";
    if (e.songs)
        help += " \\par It can also play songs: sequences of patterns.";
    help += " \\par The module has 3 inputs and " + std::to_string(outputs) +
            " outputs. \\par The first input takes a clock from a Sync Lfo or from another sequencer; the second a "
            "start/stop signal that starts playing on a rise from 0 to 1 volt and stops on a fall; the third a "
            "reset signal that restarts from the beginning on a rise. \\par The first three outputs pass these "
            "signals on to the first three inputs of another sequencer. \\par ";
    help += e.last;
    help += "\\par} ";
    return help;
}

std::string seq_panel_layout(const t_seq_look& look)
{
    // The longest panel, the dual gate's with songs, stays under half of the
    // buffer.
    CPanelText panel;
    sequencer_panel(panel, look);
    const char* text = panel.Text();
    return text ? std::string(text) : std::string();
}
