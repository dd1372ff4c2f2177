// One audio block of an instrument, the way every host of the engine runs it
// (the program's render callback, the plug-ins, corv-render): the block's
// MIDI events into the MIDI state, the synth's render, then the state's
// event lists emptied for the next block.
#pragma once
#include "modular/block_events.h"

class Synth;

struct t_audio_block {
    bool rendered;   // Synth::Render's answer
    int events;      // events that reached the MIDI state
};

// Audio thread. target is what Render hands its output bus (the port's
// buffers, a RenderTarget); frames at most what the target holds.
t_audio_block render_audio_block(Synth& synth, KytBlockEvents& events, void* target, int frames);
