// Sync input ports: the transport state of the outside world (playing, tempo,
// song position) handed to the engine once per audio block. The base port runs
// free at 120 BPM; the MIDI-clock port follows the clock and transport messages
// of the MIDI input.
#pragma once

// Transport state for one block.
struct t_sync_state {
    bool playing;      // the outside transport is running
    float tempo;       // beats per minute, > 0
    double position;   // song position in beats (quarter notes) at the block's first frame
};

// Song position at a frame inside the block described by state. Audio thread.
double sync_position_at(const t_sync_state* state, int frameOffset, float sampleRate);

// Free-running sync input port: 120 BPM, never playing, its position moving on
// at the tempo. Advanced by the audio thread at the start of every block;
// tempo-synchronised modules read GetState() during the block.
class CSyncInputPort {
public:
    CSyncInputPort();
    virtual ~CSyncInputPort();

    // True for a port that follows an outside transport. Any thread.
    virtual bool IsExternal() const;
    // True when the port's tempo may drive tempo-synced modules; mirrors
    // IsExternal here. Any thread.
    virtual bool IsHostSync() const;
    // Audio thread. Makes the prepared state the block's state and prepares the
    // next one. frames >= 0; a sampleRate <= 0 leaves the position where it is.
    virtual void Advance(int frames, float sampleRate);

    // The state valid for the current block. Audio thread.
    const t_sync_state* GetState() const { return &m_block; }
    const t_sync_state* GetNextState() const { return &m_next; }

protected:
    // Block state = next state; the next position moves on by frames at the next tempo.
    void AdvanceFreeRunning(int frames, float sampleRate);

    t_sync_state m_block;   // valid for the current block
    t_sync_state m_next;    // prepared for the next block
};

// Sync input port of a host that hands the engine its tempo (a plug-in's
// host, or corv-render's --host-tempo): external, and its tempo may drive
// tempo-synced modules. Runs free at the tempo last set.
class CHostSyncInputPort : public CSyncInputPort {
public:
    explicit CHostSyncInputPort(float tempo);

    bool IsExternal() const override;
    // Any thread before rendering, or the audio thread between blocks: the
    // tempo from now on, in both the current and the next block's state.
    void SetTempo(float tempo) { m_block.tempo = m_next.tempo = tempo; }
};

// Sync input port that follows MIDI clock. The application's realtime callback
// feeds it the clock counts and transport messages of one block (after that
// block's Advance), and the next Advance turns them into tempo and position.
class CMidiSyncInputPort : public CSyncInputPort {
public:
    // Realtime record kinds this port takes (the MIDI input port manager's).
    enum {
        kSongPosition = 3,   // a = position in MIDI beats (six clocks each)
        kStart = 4,
        kStop = 5,
        kContinue = 6,
        kClocks = 7,         // a = clock ticks since the last report
        kReset = 9,
    };

    CMidiSyncInputPort();

    bool IsExternal() const override;
    bool IsHostSync() const override;
    // Audio thread. Measures the tempo once per beat of clocks, and while the
    // clock runs sets the position from the counted clocks.
    void Advance(int frames, float sampleRate) override;

    // Audio thread: the transport messages, as the realtime callback receives them.
    void SongPosition(int midiBeats);   // 0..16383
    void Start();
    void Stop();
    void Continue();
    void Clocks(int ticks);             // ticks >= 1
    void Reset();
    // Applies a realtime record {kind, a, b, 0}; false for a kind this port
    // ignores (program changes). Audio thread.
    bool HandleRealtimeRecord(const int record[4]);

    int GetSongPositionClocks() const { return m_songPositionClocks; }
    bool IsRunning() const { return m_running; }

private:
    int m_samplesCounted;       // frames since the current tempo measurement began
    int m_clocksCounted;        // MIDI clock ticks received since then
    int m_songPositionClocks;   // 24 per beat; -1: no position, the song starts at the next tick
    bool m_running;             // between start/continue and stop/reset
};
