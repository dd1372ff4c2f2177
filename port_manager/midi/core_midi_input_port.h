// The "CoreMIDI" MIDI system and its input port: the process's CoreMIDI client
// and input port, the list of sources with their saved identities, and the
// sources' hot-plug and offline handling. Each open port parses the bytes of
// its source into the MIDI input port manager's queue.
//
// Saved identity of a source: "%ld:%s", its decimal unique id, ':' and its
// name percent-escaped (no white space). When the id is gone (the device was
// plugged in again and got a new one) the source is found again by its name.
#pragma once
#include <mutex>
#include <string>

#include "platform/core_midi.h"
#include "port_manager/midi/midi_byte_parser.h"
#include "port_manager/midi/midi_input_port_manager.h"
#include "port_manager/port_system.h"

class CCoreMidiInputPort;

class CoreMidiSystem final : public MidiPortSystem {
public:
    CoreMidiSystem();
    ~CoreMidiSystem() override;

    // UI thread. Creates the client (named after the main bundle) and the
    // input port "Input Port"; owner receives the all-notes-off events of
    // sources that go away. True when already open.
    bool Open(CMidiInputPortManager* owner) override;
    void Close() override;
    int GetSourceCount() override;
    bool GetSourceId(int index, int& id) override;
    // "manufacturer device - source" as far as the parts are known.
    bool GetSourceName(int id, std::string& text) override;
    CMidiInputPort* CreateInputPort() override;
    bool ParseSourceId(const char* text, int& id) override;
    bool FormatSourceId(int id, std::string& text) override;
    bool HasSetupApplication() override;
    void OpenSetupApplication() override;

    bool IsOpen() const { return m_open; }
    MIDIPortRef GetInputPort() const { return m_inputPort; }
    CMidiInputPortManager* GetOwner() const { return m_owner; }

private:
    friend class CCoreMidiInputPort;

    // CoreMIDI's threads.
    static void ReadProc(const MIDIPacketList* packets, void* refCon, void* connRefCon);
    static void NotifyProc(const MIDINotification* message, void* refCon);
    void SourceAdded(MIDIEndpointRef source);
    void SourceRemoved(MIDIEndpointRef source);
    void OfflineChanged(MIDIObjectRef object, MIDIObjectType type);
    // Queues control change 123 (value 0) on each of the 16 channels; channels
    // without a free node are skipped.
    void QueueAllNotesOff();

    // m_portsMutex held.
    void Link(CCoreMidiInputPort* port);
    void Unlink(CCoreMidiInputPort* port);

    bool m_open;
    MIDIClientRef m_client;
    MIDIPortRef m_inputPort;
    CMidiInputPortManager* m_owner;
    // The open ports in opening order, threaded through the ports. Opening and
    // closing (UI thread) and the notification procedure (CoreMIDI's thread)
    // take the mutex; the read procedure never does.
    std::mutex m_portsMutex;
    CCoreMidiInputPort* m_head;
    CCoreMidiInputPort** m_tail;   // the link to fill next
};

class CCoreMidiInputPort final : public CMidiInputPort {
public:
    explicit CCoreMidiInputPort(CoreMidiSystem* system);
    // Closes the port when it is open.
    ~CCoreMidiInputPort() override;

    // UI thread. Connects the source with that unique id; false when the
    // system is closed, the source is not found or cannot be connected.
    bool Open(int sourceId, CMidiRealtimeCallback realtimeCallback, void* userData,
              CMidiInputPortManager* manager) override;
    // UI thread. Disconnects: no byte of the source is parsed once this returns.
    bool Close() override;

    bool IsConnected() const { return m_connected; }
    MIDIEndpointRef GetSource() const { return m_source; }

private:
    friend class CoreMidiSystem;

    // Clears the references to the source, entity and device.
    void Forget();

    CMidiByteParser m_parser;             // the read procedure's alone
    CCoreMidiInputPort* m_next;           // list of open ports
    CCoreMidiInputPort** m_prevLink;      // the link that points here; null when not listed
    CoreMidiSystem* m_system;
    MIDIEndpointRef m_source;
    MIDIEntityRef m_entity;
    MIDIDeviceRef m_device;
    bool m_connected;
};
