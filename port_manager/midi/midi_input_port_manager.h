// The application core's single point of MIDI input: the MIDI input ports the
// user chose (opened through the port factory), their saved choice, and the
// lock-free queue through which the MIDI threads hand events to the audio
// thread, which dispatches them once per block into the MIDI channel state and
// the realtime callback.
#pragma once
#include <string>
#include <vector>

#include "framework/kyt_interrupt_safe_queue.h"
#include "modular/block_events.h"
#include "platform/mac_types.h"

class CPortFactory;
class CMidiInputPortManager;
struct t_midi_state;

// One queued MIDI message: a time (sample offset in the block; the CoreMIDI
// parser stamps 0) and status, data 1 and data 2 packed into one word.
struct t_midi_event {
    UInt32 time;
    UInt32 packed;   // status in bits 0-7, data 1 in 8-15, data 2 in 16-23, bits 24-31 zero
};

inline t_midi_event midi_event_make(UInt32 time, UInt8 status, UInt8 data1, UInt8 data2)
{
    return t_midi_event{time, UInt32(status) | UInt32(data1) << 8 | UInt32(data2) << 16};
}
inline UInt8 midi_event_status(const t_midi_event& e) { return UInt8(e.packed); }
inline UInt8 midi_event_data1(const t_midi_event& e) { return UInt8(e.packed >> 8); }
inline UInt8 midi_event_data2(const t_midi_event& e) { return UInt8(e.packed >> 16); }

// Realtime callback records {kind, a, b, 0}.
enum {
    kMidiRealtimeProgramChange = 2,   // a: channel 0..15, b: program 0..127
    kMidiRealtimeSongPosition = 3,    // a: data 2 * 128 + data 1, in MIDI beats of six clocks
    kMidiRealtimeStart = 4,
    kMidiRealtimeStop = 5,
    kMidiRealtimeContinue = 6,
    kMidiRealtimeClock = 7,           // a: clock bytes since the last report, at least 1
    kMidiRealtimeReset = 9,
};
// Audio thread, from inside ProcessEvents. The result is ignored.
typedef int (*CMidiRealtimeCallback)(const int record[4], void* userData);

// Events waiting between the MIDI threads and the audio thread.
constexpr int kMidiEventQueueNodes = 1024;

// A MIDI input port of some MIDI system; the manager drives every port only
// through these operations. Created by the system, owned by the manager.
class CMidiInputPort {
public:
    CMidiInputPort();
    virtual ~CMidiInputPort();
    CMidiInputPort(const CMidiInputPort&) = delete;
    CMidiInputPort& operator=(const CMidiInputPort&) = delete;

    // UI thread. Connects the source; events go to manager's queue. The base
    // stores the arguments and answers true.
    virtual bool Open(int sourceId, CMidiRealtimeCallback realtimeCallback, void* userData,
                      CMidiInputPortManager* manager);
    // UI thread. No event reaches the manager once this returns.
    virtual bool Close();

    int GetId() const { return m_id; }
    bool IsOpen() const { return m_open; }
    CMidiInputPortManager* GetManager() const { return m_manager; }

protected:
    bool m_open;
    int m_id;   // the source's unique id, 0 when none
    CMidiInputPortManager* m_manager;
    CMidiRealtimeCallback m_realtimeCallback;   // stored; the manager calls the callback, not the port
    void* m_realtimeData;
};

class CMidiInputPortManager : public KytBlockEvents {
public:
    // All queue nodes free; no factory, no state, system index 0, configuration valid.
    CMidiInputPortManager();
    // Closes the ports still open (so no MIDI thread writes into a freed
    // queue) and releases what Init made when Shutdown has not run.
    virtual ~CMidiInputPortManager();
    CMidiInputPortManager(const CMidiInputPortManager&) = delete;
    CMidiInputPortManager& operator=(const CMidiInputPortManager&) = delete;

    virtual bool HasSetupApplication();
    virtual void OpenSetupApplication();

    // UI thread. Creates the MIDI state (false without memory) and registers
    // with the factory as the owner that MIDI systems queue into.
    bool Init(CPortFactory* factory, CMidiRealtimeCallback realtimeCallback, void* userData);
    // UI thread. Closes and deletes every port, releases the MIDI system,
    // unregisters from the factory and frees the MIDI state.
    void Shutdown();

    // UI thread. A new port of the selected system on the source; the same
    // source may be opened twice. A success makes the configuration valid.
    bool OpenPort(int sourceId);
    // The first open port on the source is closed and deleted.
    void ClosePort(int sourceId);
    bool IsPortOpen(int sourceId) const;
    CMidiInputPort* GetOpenPort(int n) const;
    int GetOpenPortCount() const;

    int GetInputCount();
    bool GetInputId(int index, int& id);
    bool GetInputName(int id, std::string& name);

    t_midi_state* GetMidiState() const { return m_state; }
    bool IsOmni() const;
    void SetOmni(bool omni);
    // 1..16; 1 without a state.
    int GetChannel() const;
    // Values below 1 select channel 1, above 16 channel 16.
    void SetChannel(int channel);

    // Audio thread, at the end of every block (after the synth rendered it):
    // empties the MIDI state's event lists for the next block.
    void BeginBlock();
    // Audio thread, once per block before rendering. Dispatches the queued
    // events with a time of 0 or in [start, start + frames): channel messages
    // into the MIDI state, program changes and transport to the realtime
    // callback (clock bytes counted into one report). An event at or after
    // start + frames waits for a later block; one with 0 < time < start is
    // dropped. With block-relative times (a plug-in's: every block starts at
    // 0, so a later block never comes) such an event is delivered at the
    // block's last frame instead. Returns the number of events that reached
    // the MIDI state.
    int ProcessEvents(int start, int frames);
    // UI thread, before the first block: event times count from each block's
    // start (true), or run on across blocks (false, the initial setting).
    void SetBlockRelativeTimes(bool relative) { m_blockRelative = relative; }

    // The blocks' events as an audio block takes them (synth/audio_block.h):
    // the manager's MIDI state, ProcessEvents(0, frames), BeginBlock.
    t_midi_state* BlockState() override { return m_state; }
    int DeliverBlockEvents(int frames) override { return ProcessEvents(0, frames); }
    void EndBlockEvents() override { BeginBlock(); }

    // UI thread. Stores the open ports as "Midi_Config_" + system name (only
    // while the configuration is valid) and the selected MIDI system.
    void SaveConfiguration();
    // UI thread, at start-up: selects the saved MIDI system, reopens the saved
    // ports (or every source when none are saved) and the saved channel.
    void RestoreConfiguration();

    // Producer side: any MIDI thread; never waits or allocates. False (event
    // dropped) when all nodes are in use.
    bool QueueEvent(const t_midi_event& event) { return m_queue.Push(event); }

    int GetSelectedMidiSystem() const { return m_selectedMidiSystem; }
    bool IsConfigurationValid() const { return m_configurationValid; }
    CPortFactory* GetFactory() const { return m_factory; }

private:
    void Report(int kind, int a, int b);
    void ReportClocks(int& clocks);

    CMidiRealtimeCallback m_realtimeCallback;
    void* m_realtimeData;
    std::vector<CMidiInputPort*> m_ports;   // owned, in opening order
    t_midi_state* m_state;
    CPortFactory* m_factory;
    int m_selectedMidiSystem;
    bool m_configurationValid;
    KytInterruptSafeQueue<t_midi_event> m_queue;
    // An event taken from the queue that belongs to a later block; it is
    // handled first next time, so the arrival order holds. Audio thread only.
    bool m_holding;
    t_midi_event m_held;
    bool m_blockRelative = false;
};
