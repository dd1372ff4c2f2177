/*
 * Turns the host's calls for a block into work on the ports: input buffers and a render callback
 * for audio, queued events for MIDI, and a beat position for sync.
 */
#include "plugins/au/au_ports.h"

#include <algorithm>

// ---- Audio output

void CAuAudioOutputPort::Render(float** inputs, float** outputs, UInt32 frames)
{
    const bool hasInput = inputs && inputs[0] && inputs[1];
    input.SetBlock(hasInput ? inputs[0] : nullptr, hasInput ? inputs[1] : nullptr, int(frames));
    if (!outputs || !outputs[0] || !outputs[1] || frames == 0)
        return;
    if (!m_renderCallback || m_renderCallback(0, int(frames), outputs, m_renderData) == 0) {
        std::fill(outputs[0], outputs[0] + frames, 0.0f);
        std::fill(outputs[1], outputs[1] + frames, 0.0f);
    }
}

// ---- MIDI input

OSStatus CAuMidiInputPort::PushEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2, UInt32 offset)
{
    if (m_manager)
        m_manager->QueueEvent(midi_event_make(offset, UInt8(status | channel), data1, data2));
    return 0;
}

// ---- Sync input

void CAuSyncInputPort::Advance(int frames, float sampleRate)
{
    double beat = 0.0, tempo = 0.0;
    if (!callbacks || !callbacks->beatAndTempo || callbacks->beatAndTempo(callbacks->hostUserData, &beat, &tempo) != 0) {
        AdvanceFreeRunning(frames, sampleRate);
        return;
    }
    if (tempo > 0.0)
        m_block.tempo = float(tempo);
    // Playing is inferred from movement: a beat equal to the one seen in the last answered call
    // counts as stopped.
    m_block.playing = beat != lastHostBeat;
    m_next = m_block;
    if (m_block.playing)
        m_block.position = beat;
    // The divisor is the length of a beat in frames. At 44100 Hz and tempo 120 it is 22050, so 441
    // frames add 0.02 beats.
    if (sampleRate > 0.0f && frames > 0)
        m_next.position += double(frames) / (double(sampleRate) * 60.0 / double(m_next.tempo));
    lastHostBeat = beat;
}
