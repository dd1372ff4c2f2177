// Sync input ports: free-running base and MIDI-clock follower.
#include "port_manager/sync_input_port.h"

#include <climits>

namespace {
constexpr double kSecondsPerMinute = 60.0;
constexpr int kClocksPerBeat = 24;     // MIDI timing clocks per quarter note
constexpr int kClocksPerMidiBeat = 6;  // a song position pointer counts sixteenths
constexpr float kDefaultTempo = 120.0f;
}

double sync_position_at(const t_sync_state* state, int frameOffset, float sampleRate)
{
    if (sampleRate <= 0.0f)
        return state->position;
    return state->position + double(frameOffset) * state->tempo / (kSecondsPerMinute * sampleRate);
}

CSyncInputPort::CSyncInputPort()
    : m_block{false, kDefaultTempo, 0.0}, m_next{false, kDefaultTempo, 0.0}
{
}

CSyncInputPort::~CSyncInputPort() = default;

bool CSyncInputPort::IsExternal() const { return false; }

bool CSyncInputPort::IsHostSync() const { return IsExternal(); }

void CSyncInputPort::Advance(int frames, float sampleRate) { AdvanceFreeRunning(frames, sampleRate); }

void CSyncInputPort::AdvanceFreeRunning(int frames, float sampleRate)
{
    m_block = m_next;
    if (sampleRate > 0.0f && m_next.tempo > 0.0f)
        m_next.position += double(frames) / (double(sampleRate) / m_next.tempo * kSecondsPerMinute);
}

CHostSyncInputPort::CHostSyncInputPort(float tempo) { SetTempo(tempo); }

bool CHostSyncInputPort::IsExternal() const { return true; }

CMidiSyncInputPort::CMidiSyncInputPort()
    : m_samplesCounted(0), m_clocksCounted(0), m_songPositionClocks(-1), m_running(false)
{
}

bool CMidiSyncInputPort::IsExternal() const { return true; }

bool CMidiSyncInputPort::IsHostSync() const { return false; }

void CMidiSyncInputPort::Advance(int frames, float sampleRate)
{
    // Measure once more than a beat's worth of frames (at the tempo in force)
    // has been counted. A window in which no clock arrived keeps the tempo and
    // starts a new window: a tempo of 0 would make the next window endless.
    if (sampleRate > 0.0f && m_block.tempo > 0.0f) {
        const double beatFrames = double(sampleRate) / m_block.tempo * kSecondsPerMinute;
        if (double(m_samplesCounted) > beatFrames) {
            if (m_clocksCounted > 0)
                m_block.tempo = float(double(m_clocksCounted) * kSecondsPerMinute * sampleRate /
                                      (double(m_samplesCounted) * kClocksPerBeat));
            m_clocksCounted = 0;
            m_samplesCounted = 0;
        }
    }

    if (m_running) {
        if (m_samplesCounted == 0)
            m_clocksCounted = 0;   // a measurement starts with the first block after a reset
        m_block.playing = true;
        m_block.position = m_songPositionClocks >= 0 ? double(m_songPositionClocks) / kClocksPerBeat : 0.0;
        m_next = m_block;
        // Saturate rather than overflow on an absurdly slow clock.
        m_samplesCounted = frames > INT_MAX - m_samplesCounted ? INT_MAX : m_samplesCounted + frames;
    } else {
        if (m_block.playing) {
            m_block.playing = false;
            m_next.playing = false;
            m_samplesCounted = 0;
            m_clocksCounted = 0;
        }
        AdvanceFreeRunning(frames, sampleRate);
    }
}

void CMidiSyncInputPort::SongPosition(int midiBeats) { m_songPositionClocks = midiBeats * kClocksPerMidiBeat; }

void CMidiSyncInputPort::Start()
{
    m_songPositionClocks = -1;
    m_running = true;
}

void CMidiSyncInputPort::Stop() { m_running = false; }

void CMidiSyncInputPort::Continue() { m_running = true; }

void CMidiSyncInputPort::Clocks(int ticks)
{
    m_clocksCounted += ticks;
    m_songPositionClocks += ticks;
}

void CMidiSyncInputPort::Reset()
{
    m_songPositionClocks = -1;
    m_running = false;
}

bool CMidiSyncInputPort::HandleRealtimeRecord(const int record[4])
{
    switch (record[0]) {
    case kSongPosition: SongPosition(record[1]); return true;
    case kStart: Start(); return true;
    case kStop: Stop(); return true;
    case kContinue: Continue(); return true;
    case kClocks: Clocks(record[1]); return true;
    case kReset: Reset(); return true;
    default: return false;
    }
}
