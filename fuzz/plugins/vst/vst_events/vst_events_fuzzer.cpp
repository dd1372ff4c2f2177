// Random host event lists, each followed by a render, into one open Synth
// instance: events of any type, size, offset (negative, past the block, far
// past it) and bytes, blocks of 1 to 1024 frames, sometimes no output
// buffers; the core's timer runs after each input (and on the plug-in's UI
// thread meanwhile). The output stays finite, and after an empty block with
// no program change under way nothing is left waiting in the MIDI queue.
//
// Input: repeated blocks of [frames lo, frames hi, event count, then per
// event: type, delta (4 bytes), status, data 1, data 2]; at most kMaxBlocks
// blocks and kMaxInputFrames frames an input (the rest is not read): an
// input of a thousand full blocks took seconds under the sanitizers, and
// what they explore is what a few blocks reach.
#include "fuzz/plugins/vst/vst_synth_fuzz.h"
#include "plugins/vst/plx_audio_effect.h"
#include "plugins/vst/plx_vst.h"
#include "plugins/common/plugin_runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

AEffect* gEffect = nullptr;
using vst_fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gEffect = vst_fuzz::OpenSynth("vst_events");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr int kMaxFrames = 1024;
    constexpr int kMaxEvents = 64;
    constexpr int kMaxBlocks = 4;
    constexpr int kMaxInputFrames = 1024;
    static float left[kMaxFrames], right[kMaxFrames];
    std::vector<VstMidiEvent> midi(kMaxEvents);
    std::vector<char> block(VstEventsBytes(kMaxEvents));
    auto* events = reinterpret_cast<VstEvents*>(block.data());
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    int blocks = 0, framesLeft = kMaxInputFrames;
    while (at < size && blocks < kMaxBlocks && framesLeft > 0) {
        ++blocks;
        const int frames = std::min(framesLeft, 1 + ((byte() | byte() << 8) % kMaxFrames));
        framesLeft -= frames;
        const int count = byte() % (kMaxEvents + 1);
        events->numEvents = count;
        for (int i = 0; i < count; ++i) {
            VstMidiEvent& e = midi[size_t(i)];
            e = VstMidiEvent{};
            const uint8_t type = byte();
            e.type = type < 200 ? int32_t(kVstMidiType) : (type < 230 ? int32_t(kVstSysExType) : int32_t(type));
            e.byteSize = sizeof e;
            uint32_t delta = 0;
            for (int b = 0; b < 4; ++b)
                delta |= uint32_t(byte()) << (8 * b);
            e.deltaFrames = int32_t(delta);
            e.midiData[0] = char(byte());
            e.midiData[1] = char(byte());
            e.midiData[2] = char(byte());
            VstEventSlots(events)[i] = reinterpret_cast<VstEvent*>(&e);
        }
        gEffect->dispatcher(gEffect, effProcessEvents, 0, 0, events, 0.0f);
        float* out[2] = {left, right};
        float* none[2] = {left, nullptr};
        gEffect->processReplacing(gEffect, nullptr, (frames & 7) == 7 ? none : out, frames);
        if ((frames & 7) != 7)
            for (int i = 0; i < frames; ++i)
                Check(std::isfinite(left[i]) && std::isfinite(right[i]), "a sample is not finite");
    }
    // Every event of the input has left the queue once an empty block ran
    // with the audio gate open. A program change the input sent is carried
    // out on the UI thread's 10 ms tick with the gate closed, and a block
    // rendered meanwhile keeps the queue for the next open one, as it
    // should: the check holds the UI lock, which every UI turn holds, so no
    // change is half done. The same lock keeps this thread's drain of the
    // program-change queue apart from the tick's (the queue has one consumer).
    PluginUiLockScope uiLock;
    events->numEvents = 0;
    float* out[2] = {left, right};
    gEffect->processReplacing(gEffect, nullptr, out, 64);
    auto* effect = static_cast<PlxAudioEffect*>(AudioEffect::FromAeffect(gEffect));
    PlxVst* core = effect->GetCore();
    for (int i = 0; i < kMidiEventQueueNodes; ++i)
        Check(core->GetMidiManager()->QueueEvent(midi_event_make(0, 0xB0, 120, 0)), "the MIDI queue kept events");
    gEffect->processReplacing(gEffect, nullptr, out, 64);
    core->OnTimer();
    return 0;
}
