// One audio block of an instrument.
#include "synth/audio_block.h"

#include "synth/synth.h"

// Runs one block in a fixed order: events first, so the render sees them, then the lists are
// emptied even when Render answers false.
t_audio_block render_audio_block(Synth& synth, KytBlockEvents& events, void* target, int frames)
{
    t_audio_block block{};
    block.events = events.DeliverBlockEvents(frames);
    block.rendered = synth.Render(events.BlockState(), target, frames, nullptr);
    events.EndBlockEvents();
    return block;
}
