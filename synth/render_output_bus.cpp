// The offline render's output bus.
#include "synth/render_output_bus.h"

#include <algorithm>
#include <cstring>

namespace {

// 16 floats as four 16-byte stores (a fixed length: no call, no string
// instruction).
inline void clear_row(float* row)
{
    static const float zero[16] = {};
    memcpy(row, zero, sizeof zero);
}

}  // namespace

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

// The block's frames, rounded up to whole rows of 16 (nothing reads the
// sends beyond the block): a short block's clear is a few vector stores,
// where a memset of a length known only here takes the string instruction,
// whose start-up cost more than the stores for every block.
void RenderOutputBus::BeginBlock(int frames)
{
    constexpr int kRow = 16;
    static_assert(kEngineBlockSize % kRow == 0);
    const int rows = (std::clamp(frames, 0, kEngineBlockSize) + kRow - 1) / kRow;
    for (float* send : sends)
        for (int r = 0; r < rows; ++r)
            clear_row(send + r * kRow);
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
