// The controller pass Synth and CorvSynth share: which link rows a changed
// controller drives, and when learn sees it.
#pragma once
#include "modular/indirection_tables.h"
#include "modular/midi_state.h"
#include "synth/synth.h"

template <class RowFn, class LearnFn>
void Synth::RouteChangedControllers(t_midi_state* midi, RowFn dispatch_row, LearnFn learn)
{
    int channel = 0, controller = 0, value = 0;
    while (midi_state_next_changed_controller(midi, &channel, &controller, &value)) {
        if (LinksEnabled()) {
            if (midi_state_is_omni(midi)) {
                for (int row = 1; row <= kLinkRows; ++row)
                    dispatch_row(row, controller, value);
            } else {
                dispatch_row(channel + 1, controller, value);
                if (channel == midi_state_current_channel(midi))
                    dispatch_row(kLinkRows, controller, value);
            }
        }
        if (channel != kMidiOmniSlot)
            learn(channel, controller);
    }
}
