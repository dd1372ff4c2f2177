// Where the MIDI events of the audio blocks come from: what delivers a
// block's events into a MIDI state before the synth renders the block, and
// empties the state's event lists after it. The MIDI input port manager is
// one (the program's and the plug-ins' blocks, events from the MIDI
// threads); corv-render's event list is another (events at their samples).
#pragma once

struct t_midi_state;

class KytBlockEvents {
public:
    virtual ~KytBlockEvents() = default;
    // The MIDI state the events go into; the synth renders with it.
    virtual t_midi_state* BlockState() = 0;
    // Audio thread, before the block is rendered: the block's events (those
    // due within the next `frames` samples) into the state. Returns how many
    // reached it.
    virtual int DeliverBlockEvents(int frames) = 0;
    // Audio thread, after the block was rendered: the state's event lists
    // emptied for the next block.
    virtual void EndBlockEvents() = 0;
};
