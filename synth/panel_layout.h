// Panel-layout text and its parsed form: how a module type's panel looks in the
// player view (width, controls with positions and parameters, panel settings).
// The module type scans its text once when it is set and keeps the result.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Results of panel_layout_scan.
enum {
    kPanelLayoutScanDone = 0,      // the whole text was read
    kPanelLayoutScanRejected = 2,  // a character that no rule accepts; the rest is not read
};

// Sequencer kinds of an IS_A_SEQUENCER_OF_TYPE line.
enum {
    kPanelSequencerNone = 0,
    kPanelSequencerDualGate = 1,
    kPanelSequencerSingleGate = 2,
    kPanelSequencerControlVoltage = 3,
    kPanelSequencerFullSingleGateControlVoltage = 4,
};

// Widget codes with a line form of their own (the full table is in panel_layout.cpp).
enum {
    kPanelWidgetLabel = 116,
    kPanelWidgetDynamicLabel = 117,
    kPanelWidgetStyledLabel = 121,
    kPanelWidgetDynamicStyledLabel = 122,
    kPanelWidgetKnob = 123,
    kPanelWidgetSprite = 124,
    kPanelWidgetPushButton = 125,
    kPanelWidgetSelector = 126,
};

// One control line of a panel layout.
struct t_panel_widget {
    int32_t code = 0;            // widget code from the keyword table, 1..126
    int32_t x = 0, y = 0;        // position on the panel, pixels
    int32_t rangeMin = 0;        // third number; a label line carries the previous line's
    int32_t rangeMax = 0;        // fourth number; likewise
    int32_t parameterIndex = 0;  // fifth number: the module parameter (and message id); -1 for LABEL, STYLED_LABEL
    std::string name;            // sprite name after KNOB, SPRITE, PUSH_BUTTON, SELECTOR; else empty
    std::vector<std::string> items;  // values after the fifth number, label style and text first; in order
    int32_t itemCount = 0;       // items.size()
};

// A scanned panel layout. Copying it copies every widget.
struct t_panel_layout {
    int32_t width = 0;            // panel width from the last WIDTH line; 0 when none
    int32_t widgetCount = 0;      // widgets.size()
    bool acceptsFileDrop = false; // an ACCEPT_FILE_DROP line was read
    int32_t fileDropValue = 0;    // the number of the last ACCEPT_FILE_DROP line
    std::vector<t_panel_widget> widgets;  // in line order
    int32_t sequencerKind = kPanelSequencerNone;  // from the last IS_A_SEQUENCER_OF_TYPE line
    bool withSongs = false;       // the sequencer kind word ended in "_with_songs"
};

// Where a scan stopped on a rejected character: 1-based line and column.
struct t_panel_scan_position {
    int line = 0;
    int column = 0;
};

// Scans `length` bytes of `text` (no terminating NUL needed) into `out`, which
// is emptied first. Returns kPanelLayoutScanDone at the end of the text, or
// kPanelLayoutScanRejected at the first character no rule accepts (NUL and
// bytes above 127 included); then `out` holds what was read before it and,
// when `where` is given, its position is stored there. Reentrant: each call
// keeps its own state, prints nothing and never ends the process. Any thread.
int panel_layout_scan(const char* text, size_t length, t_panel_layout* out,
                      t_panel_scan_position* where = nullptr);

// The keyword of a widget code ("SMALL_BLACK_KNOB" for 5), or null for a
// code no keyword has. Any thread.
const char* panel_layout_widget_keyword(int code);

// The widget at `index`; null when the layout is null or the index is negative
// or not below widgetCount. Any thread.
const t_panel_widget* panel_layout_get_widget(const t_panel_layout* layout, int index);

// The sequencer kind; when it is not kPanelSequencerNone also stores the
// with-songs flag through `withSongs` (left untouched otherwise). Any thread.
int panel_layout_get_sequencer_kind(const t_panel_layout* layout, bool* withSongs);
