// The "CoreMIDI" MIDI system: the machine's MIDI sources, and its input port.
#include <cctype>
#include <charconv>
#include <cstring>

#include "framework/kyt_text_utils.h"
#include "platform/cf_bundle.h"
#include "platform/cf_url_escapes.h"
#include "platform/ls_find_application.h"
#include "platform/text_encoding.h"
#include "port_manager/midi/core_midi_input_port.h"
#include "port_manager/port_system_int.h"

namespace {

// Longest name word read back from a saved identity, in bytes.
constexpr size_t kSavedNameMax = 511;
constexpr int kAllNotesOffController = 123;

// The string's text in the application encoding; false when it converts badly.
bool ToText(CFStringRef string, std::string& out)
{
    // A null string gives false before the converter is called, so callers can pass on what a
    // property lookup gave them.
    return string && KytCFStringToString(string, CFStringEncoding(GetApplicationTextEncoding()), out) == noErr;
}

// A string property of an object as text; false when absent or unconvertible.
bool StringProperty(MIDIObjectRef object, CFStringRef property, std::string& out)
{
    CFStringRef value = nullptr;
    if (MIDIObjectGetStringProperty(object, property, &value) != noErr || !value)
        return false;
    // The property call hands over a reference of its own, so the string is released here whether
    // or not the conversion worked.
    const bool ok = ToText(value, out);
    CFRelease(value);
    return ok;
}

// The source with that unique id, or 0.
MIDIEndpointRef FindSource(int id)
{
    MIDIObjectRef object = 0;
    MIDIObjectType type = kMIDIObjectType_Other;
    // Unique ids are shared by devices, entities, sources and destinations, so the type check
    // turns away an id that belongs to something other than a source.
    if (MIDIObjectFindByUniqueID(id, &object, &type) != noErr || type != kMIDIObjectType_Source)
        return 0;
    return object;
}

// A source is online when its offline flag reads 0 or when it has no such
// flag at all; a flag that cannot be read otherwise counts as offline.
bool IsOnline(MIDIObjectRef object)
{
    SInt32 offline = 0;
    const OSStatus status = MIDIObjectGetIntegerProperty(object, kMIDIPropertyOffline, &offline);
    return status == kMIDIUnknownProperty || (status == noErr && offline == 0);
}

// Looks Audio MIDI Setup up by its bundle identifier, so neither its place on disk nor its
// displayed name matters. False when it is not found or cannot be launched.
bool OpenAudioMidiSetup()
{
    FSRef application;
    if (LSFindApplicationForInfo(kLSUnknownCreator, CFSTR("com.apple.audio.AudioMIDISetup"), nullptr, &application,
                                 nullptr) != noErr)
        return false;
    return LSOpenFSRef(&application, nullptr) == noErr;
}

}  // namespace

// ---- CoreMidiSystem

CoreMidiSystem::CoreMidiSystem()
    : MidiPortSystem("CoreMIDI", "ALSA and JACK MIDI"),
      m_open(false),
      m_client(0),
      m_inputPort(0),
      m_owner(nullptr),
      m_head(nullptr),
      m_tail(&m_head)
{
}

CoreMidiSystem::~CoreMidiSystem() { Close(); }

// The client is created first and the port on top of it; m_open is set only when both exist. A
// call while open returns before the assignment below, so the first owner stays in place.
bool CoreMidiSystem::Open(CMidiInputPortManager* owner)
{
    if (m_open)
        return true;
    // Stored before the client exists, because a notification may call QueueAllNotesOff, which
    // reads it, as soon as the client is there.
    m_owner = owner;
    // The name is borrowed from the bundle's dictionary and must not be released here.
    CFStringRef name = static_cast<CFStringRef>(
        CFBundleGetValueForInfoDictionaryKey(CFBundleGetMainBundle(), kCFBundleNameKey));
    if (!name)
        return false;
    // CoreMIDI keeps this pointer and hands it to NotifyProc, so the object must outlive the
    // client.
    if (MIDIClientCreate(name, NotifyProc, this, &m_client) != noErr)
        return false;
    if (MIDIInputPortCreate(m_client, CFSTR("Input Port"), ReadProc, this, &m_inputPort) != noErr) {
        // Without its port the client is of no use; disposing of it restores the closed state, so
        // Open can be tried again.
        MIDIClientDispose(m_client);
        m_client = 0;
        return false;
    }
    m_open = true;
    return true;
}

void CoreMidiSystem::Close()
{
    if (!m_open)
        return;
    // Not under the ports mutex: disposing waits for a notification in
    // progress, which takes that mutex.
    MIDIPortDispose(m_inputPort);
    // The port belongs to the client, so it is disposed of first, while its client still exists.
    MIDIClientDispose(m_client);
    m_inputPort = 0;
    m_client = 0;
    m_open = false;
}

int CoreMidiSystem::GetSourceCount() { return m_open ? int(MIDIGetNumberOfSources()) : 0; }

bool CoreMidiSystem::GetSourceId(int index, int& id)
{
    if (!m_open || index < 0 || index >= GetSourceCount())
        return false;
    // The list can shrink between the count above and this call, hence the separate test for a
    // missing source.
    const MIDIEndpointRef source = MIDIGetSource(ItemCount(index));
    if (!source)
        return false;
    id = 0;
    SInt32 value = 0;
    if (MIDIObjectGetIntegerProperty(source, kMIDIPropertyUniqueID, &value) != noErr)
        return false;
    id = value;
    return true;
}

// The source's own name is required, the rest is optional. A source "Port 1" on device "Keys" by
// "Maker" reads "Maker Keys - Port 1"; without a manufacturer it is "Keys - Port 1".
bool CoreMidiSystem::GetSourceName(int id, std::string& text)
{
    if (!m_open)
        return false;
    const MIDIEndpointRef source = FindSource(id);
    if (!source || !StringProperty(source, kMIDIPropertyName, text))
        return false;
    MIDIEntityRef entity = 0;
    MIDIDeviceRef device = 0;
    std::string deviceName;
    // A virtual source has no entity and so no device; the chain stops there and the bare source
    // name is the result.
    if (MIDIEndpointGetEntity(source, &entity) == noErr && entity && MIDIEntityGetDevice(entity, &device) == noErr &&
        device && StringProperty(device, kMIDIPropertyName, deviceName)) {
        text = deviceName + " - " + text;
        std::string manufacturer;
        if (StringProperty(device, kMIDIPropertyManufacturer, manufacturer))
            text = manufacturer + " " + text;
    }
    return true;
}

// The caller owns the port and deletes it. The port keeps a pointer to this system, which must
// therefore outlive it.
CMidiInputPort* CoreMidiSystem::CreateInputPort() { return m_open ? new CCoreMidiInputPort(this) : nullptr; }

// Writes what ParseSourceId reads: id -12345 with the name "Port 1" becomes "-12345:Port%201". Id
// 0 is refused here because the parser refuses it too. A source that is not present cannot be
// formatted, since its name is read from the live object.
bool CoreMidiSystem::FormatSourceId(int id, std::string& text)
{
    if (!m_open || id == 0)
        return false;
    const MIDIEndpointRef source = FindSource(id);
    CFStringRef name = nullptr;
    if (!source || MIDIObjectGetStringProperty(source, kMIDIPropertyName, &name) != noErr || !name)
        return false;
    // Escaping turns spaces into %20, which keeps the identity one word in the port list, where
    // white space separates the entries. UTF-8 is used rather than the application encoding, so
    // the saved text does not depend on that setting.
    CFStringRef escaped =
        CFURLCreateStringByAddingPercentEscapes(nullptr, name, nullptr, nullptr, kCFStringEncodingUTF8);
    CFRelease(name);
    std::string escapedText;
    const bool ok = escaped && CFStringCopyUtf8(escaped, escapedText);
    if (escaped)
        CFRelease(escaped);
    if (!ok)
        return false;
    char number[24];
    // to_chars writes no terminating zero, so the end of the number is taken from result.ptr. The
    // 24 bytes hold the sign and 19 digits of a 64-bit long.
    const auto result = std::to_chars(number, number + sizeof number, long(id));
    text.assign(number, result.ptr);
    text += ':';
    text += escapedText;
    return true;
}

// Tries the number first and the name second. For "-12345:Port%201" it looks for the source with
// id -12345; when there is none, it unescapes the word to "Port 1" and takes the id of the first
// source of that name. Whenever the result is false, id is 0.
bool CoreMidiSystem::ParseSourceId(const char* text, int& id)
{
    id = 0;
    if (!m_open || !text)
        return false;
    // "%ld:%s": white space, a decimal number, ':', then a word up to the next
    // white space (white space before it skipped).
    const char* p = text;
    // The cast matters: a byte above 127 in a signed char would reach isspace as a negative value,
    // which is undefined.
    while (isspace(UInt8(*p)))
        ++p;
    const char* numberEnd = p + strlen(p);
    // from_chars accepts a minus sign but no plus sign, so a plus is stepped over by hand.
    if (*p == '+')
        ++p;
    long number = 0;
    const auto scanned = std::from_chars(p, numberEnd, number);
    // numberEnd is the terminating zero, so scanned.ptr can be read even when the text ends right
    // after the digits; the test for ':' then fails.
    if (scanned.ec != std::errc() || *scanned.ptr != ':')
        return false;
    p = scanned.ptr + 1;
    while (isspace(UInt8(*p)))
        ++p;
    size_t length = 0;
    while (p[length] && !isspace(UInt8(p[length])) && length < kSavedNameMax)
        ++length;
    // The range is checked before the number is narrowed to int. Otherwise 4294967301 would become
    // 5 and could select an unrelated source. The name must be present even if the id alone would
    // be enough.
    if (length == 0 || number == 0 || number < -2147483647L - 1 || number > 0x7FFFFFFFL)
        return false;
    const std::string word(p, length);

    // The source with that id, unless it is offline.
    if (const MIDIEndpointRef source = FindSource(int(number))) {
        // An offline source ends the search without trying the name. RestoreConfiguration then
        // counts the entry as not restored and leaves the stored list alone.
        if (!IsOnline(source))
            return false;
        id = int(number);
        return true;
    }

    // The id is gone: the first source of that name.
    CFStringRef escaped = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(word.data()),
                                                  CFIndex(word.size()), kCFStringEncodingUTF8, false);
    CFStringRef name = escaped ? CFURLCreateStringByReplacingPercentEscapes(nullptr, escaped, CFSTR("")) : nullptr;
    if (escaped)
        CFRelease(escaped);
    // Bytes that are not valid UTF-8 or a malformed escape leave no name to search for.
    if (!name)
        return false;
    bool found = false;
    const ItemCount count = MIDIGetNumberOfSources();
    for (ItemCount i = 0; i < count && !found; ++i) {
        const MIDIEndpointRef source = MIDIGetSource(i);
        CFStringRef sourceName = nullptr;
        if (!source || MIDIObjectGetStringProperty(source, kMIDIPropertyName, &sourceName) != noErr || !sourceName)
            continue;
        // The names must be equal in full, with upper and lower case distinguished.
        if (CFStringCompare(sourceName, name, 0) == kCFCompareEqualTo) {
            SInt32 value = 0;
            // A source of the right name whose id cannot be read is passed over, and the loop goes
            // on to the next one.
            if (MIDIObjectGetIntegerProperty(source, kMIDIPropertyUniqueID, &value) == noErr) {
                id = value;
                found = true;
            }
        }
        CFRelease(sourceName);
    }
    CFRelease(name);
    return found;
}

bool CoreMidiSystem::HasSetupApplication() { return true; }

void CoreMidiSystem::OpenSetupApplication() { OpenAudioMidiSetup(); }

// m_tail addresses m_head while the list is empty and the last port's m_next otherwise, so
// appending needs no special case for the first port.
void CoreMidiSystem::Link(CCoreMidiInputPort* port)
{
    port->m_next = nullptr;
    port->m_prevLink = m_tail;
    *m_tail = port;
    m_tail = &port->m_next;
}

// Takes a port out without walking the list, because m_prevLink is the address of whichever
// pointer leads to it. A port that is not listed has a null m_prevLink and is left alone, so a
// second call does nothing.
void CoreMidiSystem::Unlink(CCoreMidiInputPort* port)
{
    if (!port->m_prevLink)
        return;
    *port->m_prevLink = port->m_next;
    // Either the next port or the tail still refers to the removed port's link. Removing the only
    // port sets m_tail back to the address of m_head.
    if (port->m_next)
        port->m_next->m_prevLink = port->m_prevLink;
    else
        m_tail = port->m_prevLink;
    port->m_next = nullptr;
    port->m_prevLink = nullptr;
}

// connRefCon is the port that was given to MIDIPortConnectSource. No lock is taken, so a port must
// be disconnected before it is destroyed; its Close sees to that.
void CoreMidiSystem::ReadProc(const MIDIPacketList* packets, void*, void* connRefCon)
{
    // CoreMIDI's read thread. The packets' time stamps are not used: every
    // event is handled at the start of the next block.
    CCoreMidiInputPort* port = static_cast<CCoreMidiInputPort*>(connRefCon);
    if (!port || !packets)
        return;
    const MIDIPacket* packet = packets->packet;
    // Packets vary in length, so the next one is found with MIDIPacketNext and not by indexing.
    for (UInt32 n = 0; n < packets->numPackets && n < kMIDIPacketListMax; ++n, packet = MIDIPacketNext(packet)) {
        const size_t length = packet->length < kMIDIPacketDataMax ? packet->length : kMIDIPacketDataMax;
        // The parser keeps its state between calls, so a message may begin in one packet and end
        // in a later one.
        for (size_t i = 0; i < length; ++i)
            port->m_parser.Parse(packet->data[i], 0, MidiParserEmitToManager, port->GetManager());
    }
}

void CoreMidiSystem::NotifyProc(const MIDINotification* message, void* refCon)
{
    // CoreMIDI's notification thread.
    CoreMidiSystem* system = static_cast<CoreMidiSystem*>(refCon);
    if (!system || !message)
        return;
    switch (message->messageID) {
    case kMIDIMsgObjectAdded:
    case kMIDIMsgObjectRemoved: {
        // The larger notification record may be read only when the message is long enough to hold
        // it.
        if (message->messageSize < sizeof(MIDIObjectAddRemoveNotification))
            return;
        const auto* change = reinterpret_cast<const MIDIObjectAddRemoveNotification*>(message);
        if (change->childType != kMIDIObjectType_Source)
            return;
        if (message->messageID == kMIDIMsgObjectAdded)
            system->SourceAdded(change->child);
        else
            system->SourceRemoved(change->child);
        return;
    }
    case kMIDIMsgPropertyChanged: {
        if (message->messageSize < sizeof(MIDIObjectPropertyChangeNotification))
            return;
        const auto* change = reinterpret_cast<const MIDIObjectPropertyChangeNotification*>(message);
        // Changes of other properties, such as a name, do not affect the ports.
        if (!change->propertyName || !CFEqual(change->propertyName, kMIDIPropertyOffline))
            return;
        system->OfflineChanged(change->object, change->objectType);
        return;
    }
    default:
        return;
    }
}

// Matches by unique id, which a port keeps while its source is away. A source that returns under a
// new id matches no port here; its name is used only when a saved identity is parsed.
void CoreMidiSystem::SourceAdded(MIDIEndpointRef source)
{
    SInt32 uniqueId = 0;
    if (MIDIObjectGetIntegerProperty(source, kMIDIPropertyUniqueID, &uniqueId) != noErr)
        return;
    // A source without an offline flag is online, as when a saved identity
    // is parsed: counting it offline would leave it unconnected after every
    // replug, and its next unplug would silence nothing.
    const bool online = IsOnline(source);
    std::lock_guard<std::mutex> lock(m_portsMutex);
    for (CCoreMidiInputPort* port = m_head; port; port = port->m_next) {
        if (port->GetId() != uniqueId)
            continue;
        // A port that already holds this source is not connected a second time; only its online
        // state is updated.
        if (port->m_source != source) {
            if (port->m_source)
                MIDIPortDisconnectSource(m_inputPort, port->m_source);
            port->m_source = source;
            // Failed lookups store 0, so OfflineChanged cannot match the entity or device of an
            // earlier source.
            if (MIDIEndpointGetEntity(source, &port->m_entity) != noErr)
                port->m_entity = 0;
            if (!port->m_entity || MIDIEntityGetDevice(port->m_entity, &port->m_device) != noErr)
                port->m_device = 0;
            port->m_parser.Reset();   // a message cut off by the unplug must not run on
            if (MIDIPortConnectSource(m_inputPort, source, port) != noErr) {
                // The port stays listed and keeps its id, so a later arrival of the source tries
                // the connection again.
                port->Forget();
                port->m_connected = false;
                return;
            }
        }
        port->m_connected = online;
        return;
    }
}

void CoreMidiSystem::SourceRemoved(MIDIEndpointRef source)
{
    bool wasConnected = false;
    {
        std::lock_guard<std::mutex> lock(m_portsMutex);
        for (CCoreMidiInputPort* port = m_head; port; port = port->m_next) {
            if (port->m_source != source)
                continue;
            // The port keeps its source id, so the source is connected again
            // when it comes back.
            port->Forget();
            // Forget leaves m_connected as it was, so the former state can still be read here.
            wasConnected = port->m_connected;
            port->m_connected = false;
            break;
        }
    }
    // Notes held at the unplug will get no note-off from the source, so they are ended here. This
    // is done after the mutex is released, since the queue does not need the port list.
    if (wasConnected)
        QueueAllNotesOff();
}

// The flag can change on a device, an entity or a source, and each port is compared at that level.
// One device may carry the sources of several ports, so the loop does not stop at the first match.
void CoreMidiSystem::OfflineChanged(MIDIObjectRef object, MIDIObjectType type)
{
    SInt32 offline = 0;
    // When the flag cannot be read, the ports keep their present state.
    if (MIDIObjectGetIntegerProperty(object, kMIDIPropertyOffline, &offline) != noErr)
        return;
    bool anyWasConnected = false;
    {
        std::lock_guard<std::mutex> lock(m_portsMutex);
        for (CCoreMidiInputPort* port = m_head; port; port = port->m_next) {
            bool match;
            switch (type) {
            case kMIDIObjectType_Device:
                match = port->m_device == object;
                break;
            case kMIDIObjectType_Entity:
                match = port->m_entity == object;
                break;
            case kMIDIObjectType_Source:
                match = port->m_source == object;
                break;
            default:
                return;
            }
            // A null object would otherwise match every port whose reference was cleared.
            if (!match || !object)
                continue;
            if (offline == 0) {
                port->m_connected = true;
            } else {
                // Collected before the flag is cleared below; one set of all-notes-off events then
                // serves all the ports affected.
                anyWasConnected = anyWasConnected || port->m_connected;
                port->m_connected = false;
            }
        }
    }
    if (anyWasConnected)
        QueueAllNotesOff();
}

void CoreMidiSystem::QueueAllNotesOff()
{
    if (!m_owner)
        return;
    // The status byte carries the channel in its low four bits, so the loop runs from 0xB0 to
    // 0xBF. Time 0 marks the event as due at once.
    for (int channel = 0; channel < 16; ++channel)
        m_owner->QueueEvent(midi_event_make(0, UInt8(0xB0 + channel), kAllNotesOffController, 0));
}

// The system is created on the first call, once even if threads race for it, and its destructor
// closes it at exit.
MidiPortSystem& CoreMidiSystemInstance()
{
    static CoreMidiSystem system;
    return system;
}

// ---- CCoreMidiInputPort

CCoreMidiInputPort::CCoreMidiInputPort(CoreMidiSystem* system)
    : m_next(nullptr),
      m_prevLink(nullptr),
      m_system(system),
      m_source(0),
      m_entity(0),
      m_device(0),
      m_connected(false)
{
}

// The base destructor does not disconnect anything, so this must happen while the derived part
// still exists.
CCoreMidiInputPort::~CCoreMidiInputPort() { Close(); }

// m_id and m_connected are left alone: SourceAdded needs the id to recognise the source, and
// SourceRemoved still reads the connected state.
void CCoreMidiInputPort::Forget()
{
    m_source = 0;
    m_entity = 0;
    m_device = 0;
}

bool CCoreMidiInputPort::Open(int sourceId, CMidiRealtimeCallback realtimeCallback, void* userData,
                              CMidiInputPortManager* manager)
{
    // The base class records the id and the manager first, because ReadProc may ask for the
    // manager as soon as the source is connected.
    if (!m_system->IsOpen() || !CMidiInputPort::Open(sourceId, realtimeCallback, userData, manager))
        return false;
    const MIDIEndpointRef source = FindSource(sourceId);
    if (!source) {
        CMidiInputPort::Close();
        return false;
    }
    // Held until the connection has succeeded or been undone, so a notification finds the port
    // either fully set up or not listed.
    std::lock_guard<std::mutex> lock(m_system->m_portsMutex);
    m_source = source;
    if (MIDIEndpointGetEntity(source, &m_entity) != noErr)
        m_entity = 0;
    if (!m_entity || MIDIEntityGetDevice(m_entity, &m_device) != noErr)
        m_device = 0;
    m_connected = true;
    // Reset before connecting, because from then on the parser belongs to the read thread.
    m_parser.Reset();
    m_system->Link(this);
    if (MIDIPortConnectSource(m_system->GetInputPort(), source, this) == noErr)
        return true;
    m_connected = false;
    m_system->Unlink(this);
    Forget();
    m_id = 0;
    CMidiInputPort::Close();
    return false;
}

bool CCoreMidiInputPort::Close()
{
    if (!IsOpen())
        return true;
    {
        // Keeps SourceAdded from connecting the source again between the disconnect and the
        // removal from the list.
        std::lock_guard<std::mutex> lock(m_system->m_portsMutex);
        // An unplugged source has already been forgotten and leaves nothing to disconnect.
        if (m_source)
            MIDIPortDisconnectSource(m_system->GetInputPort(), m_source);
        m_source = 0;
        m_connected = false;
        m_system->Unlink(this);
        m_entity = 0;
        m_device = 0;
        m_id = 0;
    }
    CMidiInputPort::Close();
    return true;
}
