// The MIDI byte parser.
#include "port_manager/midi/midi_byte_parser.h"

void MidiParserEmitToManager(void* manager, const t_midi_event& event)
{
    // A full queue drops the event until the audio thread frees nodes.
    if (manager)
        static_cast<CMidiInputPortManager*>(manager)->QueueEvent(event);
}

void CMidiByteParser::Parse(UInt8 b, UInt32 time, Emit emit, void* target)
{
    if (b >= 0xF8) {   // real-time: clock, start, continue, stop, sensing, reset, F9, FD
        emit(target, midi_event_make(time, b, 0, 0));
        return;
    }
    if (b >= 0x80 && b <= 0xEF) {
        m_status = b;
        m_count = 0;
        m_inSysEx = false;
        m_expected = (b >= 0xC0 && b <= 0xDF) ? 1 : 2;   // program change and channel pressure take one
        return;
    }
    switch (b) {
    case 0xF0:
        m_inSysEx = true;
        m_status = 0xF0;
        m_expected = 0;
        m_count = 0;
        return;
    case 0xF1:   // quarter frame
    case 0xF3:   // song select
        m_status = b;
        m_expected = 1;
        m_count = 0;
        m_inSysEx = false;
        return;
    case 0xF2:   // song position
        m_status = 0xF2;
        m_expected = 2;
        m_count = 0;
        m_inSysEx = false;
        return;
    case 0xF4:
    case 0xF5:   // undefined: no data byte is taken until the next status
        m_expected = 0;
        m_count = 0;
        m_inSysEx = false;
        return;
    case 0xF6:   // tune request
        emit(target, midi_event_make(time, 0xF6, 0, 0));
        m_expected = 0;
        m_count = 0;
        m_inSysEx = false;
        return;
    case 0xF7:
        m_expected = 0;
        m_inSysEx = false;
        return;
    default:
        break;
    }
    // A data byte.
    if (m_inSysEx || m_expected == 0)
        return;
    m_data[m_count++] = b;
    if (m_count == m_expected) {
        emit(target, midi_event_make(time, m_status, m_data[0], m_expected == 2 ? m_data[1] : 0));
        m_count = 0;   // status and expected stay: running status
    }
}
