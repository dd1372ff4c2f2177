// The offline render's output bus.
#include "synth/render_output_bus.h"

#include <algorithm>
#include <cstring>

RenderOutputBus::RenderOutputBus()
{
    send_pair[0] = sends[0];
    send_pair[1] = sends[1];
    send_third = sends[2];
}

void RenderOutputBus::BeginRender(t_midi_state*, void* audio_target)
{
    target = static_cast<RenderTarget*>(audio_target);
    if (target)
        target->written = 0;
}

// Only the block's frames: nothing reads the sends beyond them.
void RenderOutputBus::BeginBlock(int frames)
{
    const size_t count = static_cast<size_t>(std::clamp(frames, 0, kEngineBlockSize));
    for (float* send : sends)
        memset(send, 0, count * sizeof(float));
}

void RenderOutputBus::EndBlock(int frames)
{
    if (!target)
        return;
    frames = std::clamp(frames, 0, kEngineBlockSize);
    std::copy(sends[0], sends[0] + frames, target->left + target->written);
    std::copy(sends[1], sends[1] + frames, target->right + target->written);
    target->written += frames;
}
