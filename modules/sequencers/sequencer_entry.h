// What the sequencers' catalogue entries share. Every sequencer type has the
// same three inlets (its second one's name aside), the three sync outlets
// first, the transport controls; they differ in names, outlets, what their
// help says one step and the last outputs hold, and their panels. A type's
// file states its look (t_seq_look) beside its record and makes its entry
// with seq_entry<look>(); the help and the panel are made from the look by
// rule, once. A panel is put together from blocks (head, song or pattern
// controls, song editor, the steps of its kind), and the blocks are written
// by loops from the rules of their rows, never line by line.
#pragma once
#include "modular/type_record.h"

#include <span>
#include <string>

// The steps block of a panel.
enum class t_seq_steps { dual_gate, single_gate, control_voltage, multi };

struct t_seq_look {
    const char* short_name;
    const char* long_name;
    const char* kind_word;   // the layout's IS_A_SEQUENCER_OF_TYPE word
    t_seq_steps steps;
    int width;               // the panel's
    const char* title;       // the help's title
    const char* plays;       // what one step holds
    const char* last;        // what the last outputs are
    bool songs;              // a song type
    std::span<const char* const> inlets;
    std::span<const char* const> outlets;   // every outlet, the three sync outlets first
};

// The three inlets of most sequencers (the pattern-only control-voltage
// sequencer writes its second in lower case).
inline constexpr const char* kSeqInlets[] = {"Sync Signal", "Start / Stop Signal", "Reset Signal"};
// The transport controls every sequencer panel has, by row key.
inline constexpr t_type_control kSeqControls[] = {
    {"tempo_coarse", "Tempo (coarse)", "Set tempo"},
    {"tempo_fine", "Tempo (fine)", "Fine tune tempo"},
    {"clock_source", "Clock source", "Set the clock source (internal/external)"},
    {"swing", "Swing", "Set the amount of swing"},
    {"play", "Play/Pause", "Start and stop the sequence"},
    {"stop", "Stop", "Stop and reset the sequence"},
    {"once", "Once", "Play the sequence once instead of looping"},
};

// UI thread. The help text of a look (its output count is its outlets').
std::string seq_help_text(const t_seq_look& look);
// UI thread. The panel layout of a look; empty when it overflowed
// CPanelText's buffer (no layout is registered then).
std::string seq_panel_layout(const t_seq_look& look);

// An entry's make_help and make_layout for the look L: made once and kept.
template <const t_seq_look& L>
const char* seq_help()
{
    static const std::string text = seq_help_text(L);
    return text.c_str();
}
template <const t_seq_look& L>
const char* seq_layout()
{
    static const std::string text = seq_panel_layout(L);
    return text.empty() ? nullptr : text.c_str();
}

// The catalogue entry of the look L.
template <const t_seq_look& L>
constexpr t_type_entry seq_entry()
{
    return {
        .category = "Sequencers",
        .name = L.short_name,
        .long_name = L.long_name,
        .make_help = seq_help<L>,
        .controls = kSeqControls,
        .inlets = L.inlets,
        .outlets = L.outlets,
        .make_layout = seq_layout<L>,
    };
}
