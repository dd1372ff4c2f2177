/*
 * Turns the host's per-block calls into what the engine's ports expect. Audio goes through the
 * render callback, with the host's inputs lent to the input source for just that call. MIDI events
 * are queued with their frame offsets, and the host's time info becomes the sync state at the
 * block's start and at its end. Replacing and accumulating output share Render but treat a failed
 * callback differently.
 */
#include "plugins/vst/vst_ports.h"

#include "platform/vst2_audio_effect.h"

#include <algorithm>
#include <memory>

// ---- Factory

bool CVstPortFactory::BuildDeviceTable()
{
    // A temporary port is made only to ask its count. It lives on the heap, as its two scratch
    // arrays alone take 32 KB.
    const std::unique_ptr<CVstAudioOutputPort> port(new CVstAudioOutputPort);
    deviceCount = port->GetDeviceCount();
    return true;
}

// ---- Audio output

void CVstAudioOutputPort::Render(float** inputs, float** outputs, int32_t frames)
{
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0)
        return;
    const bool hasInput = inputs && inputs[0] && inputs[1];
    if (replacing) {
        input.SetBlock(hasInput ? inputs[0] : nullptr, hasInput ? inputs[1] : nullptr, frames);
        if (!m_renderCallback || m_renderCallback(0, frames, outputs, m_renderData) == 0) {
            std::fill(outputs[0], outputs[0] + frames, 0.0f);
            std::fill(outputs[1], outputs[1] + frames, 0.0f);
        }
        // The buffers belong to the host's call, so the input source must not keep pointers to
        // them afterwards.
        input.SetBlock(nullptr, nullptr, 0);
        return;
    }
    // Accumulating: the engine writes its block, so it renders into the
    // scratch, a piece at a time, and the piece is added.
    if (!m_renderCallback)
        return;
    // A block of 10000 frames is rendered as 4096, 4096 and 1808, with inputs and outputs both
    // offset by done.
    for (int32_t done = 0; done < frames;) {
        const int n = std::min<int32_t>(frames - done, kScratchFrames);
        input.SetBlock(hasInput ? inputs[0] + done : nullptr, hasInput ? inputs[1] + done : nullptr, n);
        float* scratch[2] = {scratchLeft, scratchRight};
        if (m_renderCallback(0, n, scratch, m_renderData) != 0) {
            float* left = outputs[0] + done;
            float* right = outputs[1] + done;
            for (int i = 0; i < n; ++i) {
                left[i] += scratchLeft[i];
                right[i] += scratchRight[i];
            }
        }
        done += n;
    }
    input.SetBlock(nullptr, nullptr, 0);
}

// ---- MIDI input

void CVstMidiInputPort::ProcessEvents(const VstEvents* events)
{
    if (!events || !m_manager || events->numEvents <= 0)
        return;
    VstEvent* const* slots = VstEventSlots(events);
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = slots[i];
        if (!event || event->type != kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        const UInt32 time = midi->deltaFrames > 0 ? UInt32(midi->deltaFrames) : 0;
        m_manager->QueueEvent(midi_event_make(time, UInt8(midi->midiData[0]), UInt8(midi->midiData[1]),
                                              UInt8(midi->midiData[2])));
    }
}

// ---- Sync input

void CVstSyncInputPort::Advance(int frames, float sampleRate)
{
    const VstTimeInfo* time = effect ? effect->getTimeInfo(kTimeRequest) : nullptr;
    if (!time) {
        AdvanceFreeRunning(frames, sampleRate);
        return;
    }
    if ((time->flags & kVstTempoValid) && time->tempo > 0.0)
        m_block.tempo = float(time->tempo);
    m_block.playing = (time->flags & kVstTransportPlaying) != 0;
    // While stopped, or without a valid position, the last position stays.
    if (m_block.playing && (time->flags & kVstPpqPosValid))
        m_block.position = time->ppqPos;
    // The copy carries tempo and transport over, and only its position is then moved on by frames.
    m_next = m_block;
    if (sampleRate > 0.0f && frames > 0)
        m_next.position = sync_position_at(&m_next, frames, sampleRate);
}
