// The MIDI input port manager: open ports, their saved choice, and the drain
// of the MIDI event queue into the channel state and the realtime callback.
//
// Stored port list ("Midi_Config_" + MIDI system name): words separated by
// white space, each followed by one space when written.
//   "#" id ":" escaped-name   a source by its saved identity (see the MIDI system)
//   digits                    a source by its index (older form, read only)
// An empty text means no port.
#include "port_manager/midi/midi_input_port_manager.h"

#include <cctype>

#include "modular/midi_state.h"
#include "port_manager/port_factory.h"
#include "framework/kyt_registry.h"

CMidiInputPort::CMidiInputPort()
    : m_open(false), m_id(0), m_manager(nullptr), m_realtimeCallback(nullptr), m_realtimeData(nullptr)
{
}

CMidiInputPort::~CMidiInputPort() = default;

// Only records the arguments and cannot fail. A derived port calls it before connecting its source
// and undoes it with Close when the connection fails.
bool CMidiInputPort::Open(int sourceId, CMidiRealtimeCallback realtimeCallback, void* userData,
                          CMidiInputPortManager* manager)
{
    m_id = sourceId;
    m_realtimeCallback = realtimeCallback;
    m_realtimeData = userData;
    m_manager = manager;
    m_open = true;
    return true;
}

bool CMidiInputPort::Close()
{
    m_open = false;
    return true;
}

CMidiInputPortManager::CMidiInputPortManager()
    : m_realtimeCallback(nullptr),
      m_realtimeData(nullptr),
      m_state(nullptr),
      m_factory(nullptr),
      m_selectedMidiSystem(0),
      m_configurationValid(true),
      m_queue(kMidiEventQueueNodes),
      m_holding(false),
      m_held{0, 0}
{
}

// Shutdown leaves all three conditions false, so nothing is released twice after an explicit call.
CMidiInputPortManager::~CMidiInputPortManager()
{
    if (!m_ports.empty() || m_state || m_factory)
        Shutdown();
}

bool CMidiInputPortManager::HasSetupApplication() { return m_factory && m_factory->HasMidiSetupApplication(); }

void CMidiInputPortManager::OpenSetupApplication()
{
    if (m_factory)
        m_factory->OpenMidiSetupApplication();
}

// The state is created before the factory is stored, so a failure leaves the factory untouched. A
// repeated call keeps the existing state and replaces only the callback and the factory. A null
// factory is accepted; the port functions then report nothing available.
bool CMidiInputPortManager::Init(CPortFactory* factory, CMidiRealtimeCallback realtimeCallback, void* userData)
{
    m_realtimeCallback = realtimeCallback;
    m_realtimeData = userData;
    if (!m_state)
        m_state = midi_state_new();
    if (!m_state)
        return false;
    m_factory = factory;
    if (m_factory)
        m_factory->SetOwner(this);
    return true;
}

void CMidiInputPortManager::Shutdown()
{
    // The ports go first, because closing one still works through the MIDI system that is released
    // below.
    for (CMidiInputPort* port : m_ports) {
        port->Close();
        delete port;
    }
    m_ports.clear();
    if (m_factory) {
        m_factory->ReleaseMidiSystem();
        m_factory->SetOwner(nullptr);
        m_factory = nullptr;
    }
    if (m_state) {
        midi_state_free(m_state);
        m_state = nullptr;
    }
}

// The manager owns the port once it is in the list; a port that fails to open is deleted at once
// and never listed.
bool CMidiInputPortManager::OpenPort(int sourceId)
{
    if (!m_factory)
        return false;
    CMidiInputPort* port = m_factory->CreateMidiInputPort();
    if (!port)
        return false;
    if (!port->Open(sourceId, m_realtimeCallback, m_realtimeData, this)) {
        delete port;
        return false;
    }
    m_ports.push_back(port);
    // Opening a port makes the list fit to be saved again. RestoreConfiguration sets the flag
    // itself after its own calls.
    m_configurationValid = true;
    return true;
}

void CMidiInputPortManager::ClosePort(int sourceId)
{
    for (auto it = m_ports.begin(); it != m_ports.end(); ++it) {
        if ((*it)->GetId() == sourceId) {
            // The pointer is copied because erasing invalidates the iterator. The search ends at
            // the first port with that id.
            CMidiInputPort* port = *it;
            m_ports.erase(it);
            port->Close();
            delete port;
            return;
        }
    }
}

bool CMidiInputPortManager::IsPortOpen(int sourceId) const
{
    for (const CMidiInputPort* port : m_ports)
        if (port->GetId() == sourceId)
            return true;
    return false;
}

CMidiInputPort* CMidiInputPortManager::GetOpenPort(int n) const
{
    return n >= 0 && size_t(n) < m_ports.size() ? m_ports[size_t(n)] : nullptr;
}

int CMidiInputPortManager::GetOpenPortCount() const { return int(m_ports.size()); }

int CMidiInputPortManager::GetInputCount() { return m_factory ? m_factory->GetMidiInputCount() : 0; }

bool CMidiInputPortManager::GetInputId(int index, int& id)
{
    id = 0;
    return m_factory && m_factory->GetMidiInputId(index, id);
}

bool CMidiInputPortManager::GetInputName(int id, std::string& name)
{
    name.clear();
    return m_factory && m_factory->GetMidiInputName(id, name);
}

bool CMidiInputPortManager::IsOmni() const { return m_state && midi_state_is_omni(m_state); }

void CMidiInputPortManager::SetOmni(bool omni)
{
    if (m_state)
        m_state->omni = omni ? 1 : 0;
}

// Channels are 1 to 16 for callers and 0 to 15 in the state; without a state the answer is 1.
int CMidiInputPortManager::GetChannel() const { return m_state ? midi_state_current_channel(m_state) + 1 : 1; }

void CMidiInputPortManager::SetChannel(int channel)
{
    if (!m_state)
        return;
    // Values out of range go to the nearest channel: 0 becomes the first, 17 the last (15 in the
    // state).
    midi_state_set_channel(m_state, channel <= 0 ? 0 : channel > 16 ? 15 : channel - 1);
}

void CMidiInputPortManager::BeginBlock()
{
    if (m_state)
        midi_state_begin_block(m_state);
}

// Needs a callback. ProcessEvents reaches it only after testing for one, and clocks are counted
// only in that same branch.
void CMidiInputPortManager::Report(int kind, int a, int b)
{
    const int record[4] = {kind, a, b, 0};
    m_realtimeCallback(record, m_realtimeData);
}

// Sends the clocks counted so far as one report and starts again from zero; a count of zero sends
// nothing.
void CMidiInputPortManager::ReportClocks(int& clocks)
{
    if (clocks > 0)
        Report(kMidiRealtimeClock, clocks, 0);
    clocks = 0;
}

// Drains the queue for the block of the given frames from start. Program changes and system
// messages go to the callback, the rest to the channel state. Without a callback everything goes
// to the state. Returns the number of events that took the second path.
int CMidiInputPortManager::ProcessEvents(int start, int frames)
{
    int clocks = 0;
    int channelEvents = 0;
    const UInt32 first = start > 0 ? UInt32(start) : 0;
    const UInt32 end = first + UInt32(frames > 0 ? frames : 0);
    for (;;) {
        t_midi_event event;
        // The event held back by an earlier call is older than anything in the queue, so it is
        // taken first.
        if (m_holding) {
            event = m_held;
            m_holding = false;
        } else if (!m_queue.Pop(event)) {
            break;
        }
        if (event.time >= end && m_blockRelative && end > first) {
            // With start 0 and 64 frames, an event at time 70 is moved to 63, the last frame of
            // this block. An empty block has no such frame, so there the event is held instead.
            event.time = end - 1;   // no later block starts past this one
        } else if (event.time >= end) {
            m_held = event;   // a later block's: it stays first in line
            m_holding = true;
            break;
        }
        // Time 0 means "now" and is never late; any other time before the block drops the event.
        if (event.time != 0 && event.time < first)
            continue;   // its block has passed

        const UInt8 status = midi_event_status(event);
        const UInt8 data1 = midi_event_data1(event);
        const UInt8 data2 = midi_event_data2(event);
        if (m_realtimeCallback && status >= 0xC0 && status <= 0xCF) {
            Report(kMidiRealtimeProgramChange, status & 0x0F, data1);
        } else if (m_realtimeCallback && status >= 0xF0) {
            // A transport message never shares a clock report with the
            // clocks after it: the pending count goes out first.
            switch (status) {
            case 0xF8:
                ++clocks;
                break;
            case 0xF2:
                ReportClocks(clocks);
                // The position comes as two 7-bit halves, low half first: data bytes 5 and 2 give
                // 2 * 128 + 5 = 261.
                Report(kMidiRealtimeSongPosition, data2 * 128 + data1, 0);
                break;
            case 0xFA:
                ReportClocks(clocks);
                Report(kMidiRealtimeStart, 0, 0);
                break;
            case 0xFB:
                ReportClocks(clocks);
                Report(kMidiRealtimeContinue, 0, 0);
                break;
            case 0xFC:
                ReportClocks(clocks);
                Report(kMidiRealtimeStop, 0, 0);
                break;
            case 0xFF:
                ReportClocks(clocks);
                Report(kMidiRealtimeReset, 0, 0);
                break;
            default:
                break;   // tune request, quarter frames, active sensing, ...: not used
            }
        } else {
            if (m_state)
                midi_state_put_event(m_state, event.time, status, data1, data2);
            ++channelEvents;
        }
    }
    // Clocks with no transport message after them are still pending when the queue runs dry.
    ReportClocks(clocks);
    return channelEvents;
}

void CMidiInputPortManager::SaveConfiguration()
{
    if (!m_factory)
        return;
    std::string text;
    for (const CMidiInputPort* port : m_ports) {
        std::string id;
        // A port whose source cannot be given an identity is left out of the text.
        if (m_factory->FormatMidiInputId(port->GetId(), id)) {
            text += '#';
            text += id;
            text += ' ';
        }
    }
    m_factory->SaveMidiSystem();
    // A list with a port that was absent at start-up stays stored until the
    // user changes the ports.
    if (m_configurationValid)
        m_factory->SetMidiConfig(m_selectedMidiSystem, text.c_str());
    KytRegistry::Synchronize();
}

// Selects the saved MIDI system, opens its stored ports and sets the channel. When no port list
// can be read, every input is opened instead.
void CMidiInputPortManager::RestoreConfiguration()
{
    if (!m_factory)
        return;
    int index = 0;
    bool selected = m_factory->RestoreMidiSystem(index) && m_factory->SelectMidiSystem(index);
    // When the saved system is missing or cannot be selected, system 0 is tried.
    if (!selected) {
        index = 0;
        selected = m_factory->SelectMidiSystem(0);
    }
    // SaveConfiguration files the port list under this index, so it must name the system chosen
    // here.
    m_selectedMidiSystem = index;

    std::string stored;
    if (selected && m_factory->GetMidiConfig(index, stored)) {
        // An empty list that was read successfully is a valid choice: the loop opens nothing and
        // the flag stays true.
        bool allRestored = true;
        size_t at = 0;
        while (at < stored.size()) {
            while (at < stored.size() && isspace(UInt8(stored[at])))
                ++at;
            size_t wordEnd = at;
            while (wordEnd < stored.size() && !isspace(UInt8(stored[wordEnd])))
                ++wordEnd;
            // The space written after the last entry leads to an empty word, which ends the loop.
            if (wordEnd == at)
                break;
            const std::string word = stored.substr(at, wordEnd - at);
            at = wordEnd;
            int id = 0;
            bool found;
            if (word[0] == '#') {
                found = m_factory->ParseMidiInputId(word.c_str() + 1, id);
            } else {
                // Leading digits as a source index; none read as 0. An index
                // too long to be one finds no source.
                long sourceIndex = 0;
                // "12x" gives 12 and "abc" gives 0. The loop stops as soon as the value exceeds
                // the int range, and the test below then rejects it.
                for (size_t i = 0; i < word.size() && isdigit(UInt8(word[i])) && sourceIndex <= 0x7FFFFFFF; ++i)
                    sourceIndex = sourceIndex * 10 + (word[i] - '0');
                found = sourceIndex <= 0x7FFFFFFF && m_factory->GetMidiInputId(int(sourceIndex), id);
            }
            // An entry that fails does not stop the ones after it; it only marks the list as
            // incomplete.
            if (!(found && OpenPort(id)))
                allRestored = false;
        }
        // Replaces the true that each successful OpenPort has set, so one missing port keeps the
        // stored list from being overwritten.
        m_configurationValid = allRestored;
    } else {
        bool opened = false;
        const int count = GetInputCount();
        for (int i = 0; i < count; ++i) {
            int id = 0;
            if (GetInputId(i, id) && OpenPort(id))
                opened = true;
        }
        // If no input could be opened, the flag is false and saving does not store an empty list
        // as if it had been chosen.
        m_configurationValid = opened;
    }

    int channel = 1;
    KytRegistry::GetMidiChannel(channel);   // 1 when absent or out of range
    SetChannel(channel < 1 ? 1 : channel > 16 ? 16 : channel);
}
