// The MIDI byte parser of a MIDI input port: turns the byte stream of one
// source into t_midi_event records. Running status is kept, system real-time
// bytes may sit anywhere (inside other messages and SysEx too) and are passed
// on at once, and System Exclusive data is skipped.
#pragma once
#include "port_manager/midi/midi_input_port_manager.h"

class CMidiByteParser {
public:
    // Receives each complete message. Called on the parsing thread.
    typedef void (*Emit)(void* target, const t_midi_event& event);

    // The parsing thread (the MIDI system's read thread): one byte at a time,
    // in order. Never allocates or waits.
    void Parse(UInt8 byte, UInt32 time, Emit emit, void* target);
    // Back to the state of a new parser.
    void Reset() { *this = CMidiByteParser(); }

private:
    UInt8 m_status = 0;     // running status
    UInt8 m_data[2] = {0, 0};
    int m_count = 0;        // data bytes collected for the current message
    int m_expected = 0;     // data bytes the status takes; 0 accepts none
    bool m_inSysEx = false;
};

// Emit into a manager's queue (target: the CMidiInputPortManager, may be null).
void MidiParserEmitToManager(void* manager, const t_midi_event& event);
