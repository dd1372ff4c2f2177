// The CoreMIDI stand-in over a backend: the object list (devices, entities,
// sources), clients, input ports, connections and change notifications.
#include "platform/core_midi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/core_midi_backend.h"
#include "platform/mp_atomic.h"

// The RtMidi backend, made on first use (core_midi_rtmidi.cpp).
CoreMidiBackend& DefaultCoreMidiBackend();

// Properties are compared with CFEqual, that is by content, so a caller's own string of the same
// text works as well as these constants.
const CFStringRef kMIDIPropertyName = CFSTR("name");
const CFStringRef kMIDIPropertyManufacturer = CFSTR("manufacturer");
const CFStringRef kMIDIPropertyUniqueID = CFSTR("uniqueID");
const CFStringRef kMIDIPropertyOffline = CFSTR("offline");

namespace {

// One record for all three kinds of object, linked by refs rather than pointers: a source points
// to its entity and device, an entity to its device, and 0 means there is none. Only devices are
// ever given a manufacturer, and entities never have an offline state; the two has flags make the
// property calls answer "unknown" there instead of returning a default.
struct MidiObject {
    MIDIObjectRef ref = 0;
    MIDIObjectType type = kMIDIObjectType_Other;
    std::string key;              // sources: the backend's key; devices: their name
    std::string name;
    MIDIUniqueID uniqueId = 0;
    bool hasManufacturer = false;
    std::string manufacturer;
    bool hasOffline = false;
    SInt32 offline = 0;
    MIDIObjectRef entity = 0;     // sources
    MIDIObjectRef device = 0;     // sources and entities
    CoreMidiSourceInfo info;      // sources: as the backend listed them
};

// A client's ports refer to it by ref, so this vector may grow and move its elements freely. A
// null notify is allowed and is skipped when notifications go out.
struct Client {
    MIDIClientRef ref;
    std::string name;
    MIDINotifyProc notify;
    void* refCon;
};

// The read procedure and its refCon are copied into each connection made on the port, so the
// receiving thread never has to look the port up.
struct Port {
    MIDIPortRef ref;
    MIDIClientRef client;
    MIDIReadProc read;
    void* refCon;
};

// Allocated on the heap because its address is the context the backend passes to Receive; it has
// to stay put while g_connections grows. It remembers the backend that opened it, so that
// Disconnect goes to that one even after SetCoreMidiBackend has put another in place.
struct Connection {
    MIDIPortRef port;
    MIDIEndpointRef source;
    MIDIReadProc read;
    void* readRefCon;
    void* connRefCon;
    void* handle;                 // the backend's
    CoreMidiBackend* backend;
};

// Serialises listing and notifying, and lets MIDIClientDispose wait for a
// notification in progress. Taken before g_mutex, never inside it.
std::mutex g_notifyMutex;
// Guards everything below. Never held while a client's procedure runs.
std::mutex g_mutex;
// Null stands for the default backend; see Backend().
CoreMidiBackend* g_backend = nullptr;
// True from a successful Start until the last client is disposed of.
bool g_started = false;
// False until a listing has succeeded, and again after the backend is replaced; EnsureListed lists
// only while it is false.
bool g_listed = false;
// One counter for clients, ports and objects, so a ref of one kind never equals a ref of another.
// It only counts up from a nonzero start, which leaves 0 free to mean "none" or, in
// DropConnections, "any".
MIDIObjectRef g_nextRef = 0x100;
std::map<MIDIObjectRef, MidiObject> g_objects;
std::vector<MIDIEndpointRef> g_sources;   // in the backend's order
std::vector<Client> g_clients;
std::vector<Port> g_ports;
// Owns its connections: whoever erases a pointer here first disconnects it and then deletes it.
std::vector<Connection*> g_connections;

CoreMidiBackend& Backend() { return g_backend ? *g_backend : DefaultCoreMidiBackend(); }
// Asks the backend whether the current call is to fail. Callers ask after checking their
// arguments, so a bad argument keeps its own error, and each one turns the answer into an error
// code that suits it.
bool Fails() { return Backend().FailNextCall(); }

// The pointer is good only while g_mutex is held, since a later Sync may erase the object.
MidiObject* Find(MIDIObjectRef ref)
{
    auto it = g_objects.find(ref);
    return it == g_objects.end() ? nullptr : &it->second;
}

// Points into the vector: adding or erasing a client invalidates it.
Client* FindClient(MIDIClientRef ref)
{
    for (Client& client : g_clients)
        if (client.ref == ref)
            return &client;
    return nullptr;
}

Port* FindPort(MIDIPortRef ref)
{
    for (Port& port : g_ports)
        if (port.ref == ref)
            return &port;
    return nullptr;
}

// The backend's receiving thread. Hands the bytes to the read procedure in
// packet lists of fixed room on the stack: nothing allocated, nothing locked.
void Receive(void* context, const UInt8* bytes, size_t count)
{
    const Connection* connection = static_cast<const Connection*>(context);
    MIDIPacketList list;
    // Fills one list after another until the bytes run out. Data one byte longer than a packet
    // holds becomes a full packet followed by a packet of one byte; a count of 0 never reaches the
    // read procedure.
    while (count) {
        list.numPackets = 0;
        while (count && list.numPackets < kMIDIPacketListMax) {
            MIDIPacket& packet = list.packet[list.numPackets++];
            const size_t n = std::min(count, kMIDIPacketDataMax);
            packet.timeStamp = MicrosecondsNow();
            packet.length = UInt16(n);
            memcpy(packet.data, bytes, n);
            bytes += n;
            count -= n;
        }
        connection->read(&list, connection->readRefCon, connection->connRefCon);
    }
}

// g_mutex held. Ends the connections that match (port 0: any port; source 0: any source).
void DropConnections(MIDIPortRef port, MIDIEndpointRef source)
{
    for (auto it = g_connections.begin(); it != g_connections.end();) {
        Connection* c = *it;
        if ((!port || c->port == port) && (!source || c->source == source)) {
            // Disconnect comes before delete because the backend was given this connection as its
            // context for Receive.
            c->backend->Disconnect(c->handle);
            delete c;
            it = g_connections.erase(it);
        } else {
            ++it;
        }
    }
}

// A change found by Sync under g_mutex and sent later without it. The parent is stored here
// because a removed source and its entity are already gone from g_objects when the message is
// built.
struct Pending {
    MIDINotificationMessageID id;
    MIDIObjectRef object;        // the source (added, removed) or the changed object
    MIDIObjectType type;
    MIDIObjectRef parent;        // the entity of an added or removed source
};

// 0 counts as taken, so no object ever gets the unique id 0.
bool IdTaken(MIDIUniqueID id, const std::set<MIDIUniqueID>& taken) { return id == 0 || taken.count(id) != 0; }

// Steps upwards from the wished id to the first free one and wraps from 0x7FFFFFFF to 1. With 5
// and 6 taken, a wish for 5 gives 7; a wish for 0 gives 1 if that is free.
MIDIUniqueID NextFree(MIDIUniqueID id, const std::set<MIDIUniqueID>& taken)
{
    while (IdTaken(id, taken))
        id = id >= 0x7FFFFFFF ? 1 : id + 1;
    return id;
}

// g_mutex held. Finds or makes the device a source belongs to, or returns 0 if the source names
// none. Devices are told apart by name alone, so sources with the same device name share one, and
// the source that first brought it up decides its manufacturer and initial offline state. A new id
// is added to taken for the objects that follow.
MIDIObjectRef DeviceFor(const CoreMidiSourceInfo& info, std::set<MIDIUniqueID>& taken)
{
    if (info.deviceName.empty())
        return 0;
    for (auto& [ref, object] : g_objects)
        if (object.type == kMIDIObjectType_Device && object.key == info.deviceName)
            return ref;
    MidiObject device;
    device.ref = g_nextRef++;
    device.type = kMIDIObjectType_Device;
    device.key = info.deviceName;
    device.name = info.deviceName;
    device.uniqueId = NextFree(CoreMidiStableId("device:" + info.deviceName), taken);
    taken.insert(device.uniqueId);
    device.hasManufacturer = info.hasManufacturer;
    device.manufacturer = info.manufacturer;
    device.hasOffline = true;
    device.offline = info.deviceOffline;
    g_objects[device.ref] = device;
    return device.ref;
}

// g_notifyMutex held. Lists the sources and brings the objects up to date;
// the differences come back as notifications to send.
void Sync(std::vector<Pending>& pending)
{
    std::vector<CoreMidiSourceInfo> listed;
    std::lock_guard<std::mutex> lock(g_mutex);
    // A failed listing changes nothing: the old objects stay, and g_listed keeps its value, so a
    // first listing that failed is tried again by the next EnsureListed.
    if (!Backend().ListSources(listed))
        return;
    g_listed = true;

    // Present sources keep their objects (and ids) when key and id still match.
    std::vector<MIDIEndpointRef> kept(listed.size(), 0);
    // Pairs each listed source with at most one known source. A listed id of 0 matches on the key
    // alone; any other id must agree too, or the source counts as removed and added anew. The
    // search through kept stops two entries with the same key from claiming one object: the first
    // takes the earlier ref, the second the next.
    for (size_t i = 0; i < listed.size(); ++i) {
        for (MIDIEndpointRef ref : g_sources) {
            const MidiObject& source = g_objects[ref];
            if (source.key == listed[i].key && (!listed[i].uniqueId || listed[i].uniqueId == source.uniqueId) &&
                std::find(kept.begin(), kept.end(), ref) == kept.end()) {
                kept[i] = ref;
                break;
            }
        }
    }
    // Removals are queued before additions and changes. The entity's ref is read for the message
    // before both objects are erased; for a source without an entity it is 0, and erasing that key
    // does nothing.
    for (MIDIEndpointRef ref : g_sources) {
        if (std::find(kept.begin(), kept.end(), ref) != kept.end())
            continue;
        DropConnections(0, ref);   // a source that is gone takes its connections with it
        pending.push_back(Pending{kMIDIMsgObjectRemoved, ref, kMIDIObjectType_Source, g_objects[ref].entity});
        g_objects.erase(g_objects[ref].entity);
        g_objects.erase(ref);
    }

    // Gathered after the removals, so that the id of a source that has gone is free for a new one,
    // while those of kept sources, entities and devices are not.
    std::set<MIDIUniqueID> taken;
    for (const auto& [ref, object] : g_objects)
        taken.insert(object.uniqueId);
    std::vector<MIDIEndpointRef> order;
    // Walks the backend's list, so that order, and with it the indexes of MIDIGetSource, follows
    // the backend even when known sources have changed places.
    for (size_t i = 0; i < listed.size(); ++i) {
        const CoreMidiSourceInfo& info = listed[i];
        if (MIDIEndpointRef ref = kept[i]) {
            MidiObject& source = g_objects[ref];
            if (source.hasOffline != info.hasOffline || source.offline != SInt32(info.offline)) {
                source.hasOffline = info.hasOffline;
                source.offline = info.offline;
                pending.push_back(Pending{kMIDIMsgPropertyChanged, ref, kMIDIObjectType_Source, 0});
            }
            // A device may be shared by several sources. Once the first has stored the new state,
            // others that report the same state find no difference, so the device is announced
            // once and not once per source.
            if (MidiObject* device = Find(source.device); device && device->offline != SInt32(info.deviceOffline)) {
                device->offline = info.deviceOffline;
                pending.push_back(Pending{kMIDIMsgPropertyChanged, device->ref, kMIDIObjectType_Device, 0});
            }
            source.info = info;
            order.push_back(ref);
            continue;
        }
        MidiObject source;
        source.ref = g_nextRef++;
        source.type = kMIDIObjectType_Source;
        source.key = info.key;
        source.name = info.name;
        // The backend's own id is preferred; otherwise the id is derived from the key, which gives
        // the same id on the next run unless another object has taken it.
        source.uniqueId = NextFree(info.uniqueId ? info.uniqueId : CoreMidiStableId(info.key), taken);
        taken.insert(source.uniqueId);
        source.hasOffline = info.hasOffline;
        source.offline = info.offline;
        // This may insert a device into g_objects, so it runs before the source itself is stored,
        // with the device's ref already filled in.
        source.device = DeviceFor(info, taken);
        source.info = info;
        // An entity exists only between a source and a device, one per source. A source without a
        // device keeps entity 0, and MIDIEndpointGetEntity then reports that nothing was found.
        if (source.device) {
            MidiObject entity;
            entity.ref = g_nextRef++;
            entity.type = kMIDIObjectType_Entity;
            entity.key = info.key;
            entity.name = info.name;
            entity.uniqueId = NextFree(CoreMidiStableId("entity:" + info.key), taken);
            taken.insert(entity.uniqueId);
            entity.device = source.device;
            source.entity = entity.ref;
            g_objects[entity.ref] = entity;
        }
        g_objects[source.ref] = source;
        order.push_back(source.ref);
        // Only the source is announced; its entity travels along as the parent, and a new device
        // gets no message of its own.
        pending.push_back(Pending{kMIDIMsgObjectAdded, source.ref, kMIDIObjectType_Source, source.entity});
    }
    g_sources = order;

    // Devices that no source uses any more go too.
    std::set<MIDIObjectRef> used;
    // Sources without a device put 0 in the set, which matches no object.
    for (MIDIEndpointRef ref : g_sources)
        used.insert(g_objects[ref].device);
    for (auto it = g_objects.begin(); it != g_objects.end();) {
        if (it->second.type == kMIDIObjectType_Device && !used.count(it->first))
            it = g_objects.erase(it);
        else
            ++it;
    }
}

// Must be called without either mutex, as it takes both. The flag is read under g_mutex alone, so
// once a list exists callers do not wait for a notification in progress. That also lets a
// notification procedure ask for sources: g_listed is already true by then, and g_notifyMutex,
// held by its own thread, is not touched.
void EnsureListed()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_listed)
            return;
    }
    std::lock_guard<std::mutex> notifyLock(g_notifyMutex);
    // Callers here read the objects directly after the listing, so the differences are not sent to
    // clients.
    std::vector<Pending> ignored;
    Sync(ignored);
}

}  // namespace

CoreMidiBackend::~CoreMidiBackend() = default;

// Installs a backend, or the default one for null, and returns the one set before; nothing here
// deletes it. The objects are forgotten and listed afresh on the next use under new refs, since
// g_nextRef runs on. Clients, ports and connections stay.
CoreMidiBackend* SetCoreMidiBackend(CoreMidiBackend* backend)
{
    std::lock_guard<std::mutex> notifyLock(g_notifyMutex);
    std::lock_guard<std::mutex> lock(g_mutex);
    CoreMidiBackend* previous = g_backend;
    g_backend = backend;
    g_objects.clear();
    g_sources.clear();
    g_listed = false;
    return previous;
}

// The 32-bit FNV-1a hash of the key, cut down to a positive id. It depends on the key's bytes
// alone, so ids survive a restart.
MIDIUniqueID CoreMidiStableId(const std::string& key)
{
    UInt32 hash = 2166136261u;
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 16777619u;
    }
    // The shift binds before the xor: the top bit is folded into the lowest, then masked off.
    // 0x80000000 becomes 1; 0x80000001 becomes 0, which is not a valid id, so the next line
    // returns 1 for it.
    hash = (hash >> 31 ^ hash) & 0x7FFFFFFFu;
    return MIDIUniqueID(hash ? hash : 1);
}

// Brings the objects up to date and tells every client. g_notifyMutex is held throughout, so after
// MIDIClientDispose returns no message can still reach that client. For the same reason a
// notification procedure must not dispose of a client: it would wait for a mutex its own thread
// holds.
void CoreMidiSourcesChanged()
{
    std::lock_guard<std::mutex> notifyLock(g_notifyMutex);
    std::vector<Pending> pending;
    Sync(pending);
    // The procedures run over a copy, without g_mutex, so they may call functions that take it,
    // and a client created meanwhile does not disturb the loop.
    std::vector<Client> clients;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        clients = g_clients;
    }
    for (const Pending& p : pending) {
        if (p.id == kMIDIMsgPropertyChanged) {
            MIDIObjectPropertyChangeNotification message = {p.id, sizeof(MIDIObjectPropertyChangeNotification),
                                                            p.object, p.type, kMIDIPropertyOffline};
            for (const Client& client : clients)
                if (client.notify)
                    client.notify(reinterpret_cast<const MIDINotification*>(&message), client.refCon);
        } else {
            // A source without an entity is sent with parent 0 and the type Other.
            MIDIObjectAddRemoveNotification message = {p.id,
                                                       sizeof(MIDIObjectAddRemoveNotification),
                                                       p.parent,
                                                       p.parent ? kMIDIObjectType_Entity : kMIDIObjectType_Other,
                                                       p.object,
                                                       p.type};
            for (const Client& client : clients)
                if (client.notify)
                    client.notify(reinterpret_cast<const MIDINotification*>(&message), client.refCon);
        }
    }
}

// The first client starts the backend. If Start fails, g_started stays false and the next call
// tries again.
OSStatus MIDIClientCreate(CFStringRef name, MIDINotifyProc notifyProc, void* notifyRefCon, MIDIClientRef* outClient)
{
    if (!outClient)
        return paramErr;
    *outClient = 0;
    std::string text;
    if (!name || !CFStringCopyUtf8(name, text))
        return paramErr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (Fails())
            return kMIDIServerStartErr;
        if (!g_started) {
            if (!Backend().Start())
                return kMIDIServerStartErr;
            g_started = true;
        }
        const MIDIClientRef ref = g_nextRef++;
        g_clients.push_back(Client{ref, text, notifyProc, notifyRefCon});
        *outClient = ref;
    }
    // Outside the block above, because EnsureListed takes g_notifyMutex, which must never be taken
    // while g_mutex is held.
    EnsureListed();
    return noErr;
}

// Takes g_notifyMutex first to wait out a notification in progress. The client's ports go with it,
// and each port's connections before the port. Disposing of the last client stops the backend, and
// the next MIDIClientCreate starts it again.
OSStatus MIDIClientDispose(MIDIClientRef client)
{
    bool stop = false;
    {
        std::lock_guard<std::mutex> notifyLock(g_notifyMutex);
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = std::find_if(g_clients.begin(), g_clients.end(), [client](const Client& c) { return c.ref == client; });
        if (it == g_clients.end())
            return kMIDIInvalidClient;
        for (auto port = g_ports.begin(); port != g_ports.end();) {
            if (port->client == client) {
                DropConnections(port->ref, 0);
                port = g_ports.erase(port);
            } else {
                ++port;
            }
        }
        g_clients.erase(it);
        stop = g_clients.empty() && g_started;
        if (stop)
            g_started = false;
    }
    if (stop)
        Backend().Stop();   // outside the locks: its watching thread may be waiting for them
    return noErr;
}

OSStatus MIDIInputPortCreate(MIDIClientRef client, CFStringRef portName, MIDIReadProc readProc, void* refCon,
                             MIDIPortRef* outPort)
{
    if (!outPort)
        return paramErr;
    *outPort = 0;
    if (!portName || !readProc)
        return paramErr;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!FindClient(client))
        return kMIDIInvalidClient;
    if (Fails())
        return kMIDIInvalidPort;
    const MIDIPortRef ref = g_nextRef++;
    // The port keeps the client's ref, by which MIDIClientDispose later finds it.
    g_ports.push_back(Port{ref, client, readProc, refCon});
    *outPort = ref;
    return noErr;
}

OSStatus MIDIPortDispose(MIDIPortRef port)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = std::find_if(g_ports.begin(), g_ports.end(), [port](const Port& p) { return p.ref == port; });
    if (it == g_ports.end())
        return kMIDIInvalidPort;
    // Ends the port's connections to any source, so no read procedure of this port is left
    // connected.
    DropConnections(port, 0);
    g_ports.erase(it);
    return noErr;
}

// Joins a source to a port. Nothing looks for an earlier connection of the same pair: connecting
// twice makes two connections, each with its own connRefCon and each to be disconnected once.
OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void* connRefCon)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Port* p = FindPort(port);
    if (!p)
        return kMIDIInvalidPort;
    MidiObject* object = Find(source);
    if (!object)
        return kMIDIUnknownEndpoint;
    if (object->type != kMIDIObjectType_Source)
        return kMIDIWrongEndpointType;
    if (Fails())
        return kMIDIMessageSendErr;
    // Complete before Connect is called, since the backend receives its address along with
    // Receive; only the handle is filled in by Connect. On failure it is deleted here and never
    // enters g_connections.
    Connection* connection = new Connection{port, source, p->read, p->refCon, connRefCon, nullptr, &Backend()};
    const Client* client = FindClient(p->client);
    const OSStatus status = connection->backend->Connect(object->info, client ? client->name : std::string(), Receive,
                                                         connection, &connection->handle);
    if (status != noErr) {
        delete connection;
        return status;
    }
    g_connections.push_back(connection);
    return noErr;
}

OSStatus MIDIPortDisconnectSource(MIDIPortRef port, MIDIEndpointRef source)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!FindPort(port))
        return kMIDIInvalidPort;
    const size_t before = g_connections.size();
    // Ends only the first matching connection, unlike DropConnections, which ends all that match.
    for (auto it = g_connections.begin(); it != g_connections.end(); ++it) {
        if ((*it)->port == port && (*it)->source == source) {
            (*it)->backend->Disconnect((*it)->handle);
            delete *it;
            g_connections.erase(it);
            break;
        }
    }
    // A smaller count shows that a connection was found; otherwise the pair was not connected.
    return g_connections.size() < before ? OSStatus(noErr) : OSStatus(kMIDINoConnection);
}

ItemCount MIDIGetNumberOfSources()
{
    EnsureListed();
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_sources.size();
}

MIDIEndpointRef MIDIGetSource(ItemCount index)
{
    // Before the lock, as EnsureListed takes g_mutex itself.
    EnsureListed();
    std::lock_guard<std::mutex> lock(g_mutex);
    // An index past the end gives 0, the ref of no object. The list may have shrunk since the
    // caller asked for the number of sources.
    return index < g_sources.size() ? g_sources[index] : 0;
}

OSStatus MIDIEndpointGetEntity(MIDIEndpointRef endpoint, MIDIEntityRef* outEntity)
{
    if (!outEntity)
        return paramErr;
    *outEntity = 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    const MidiObject* object = Find(endpoint);
    if (!object)
        return kMIDIObjectNotFound;
    if (object->type != kMIDIObjectType_Source)
        return kMIDIWrongEndpointType;
    if (Fails())
        return kMIDIObjectNotFound;
    // The source belongs to no device, so Sync made no entity for it.
    if (!object->entity)
        return kMIDIObjectNotFound;
    *outEntity = object->entity;
    return noErr;
}

OSStatus MIDIEntityGetDevice(MIDIEntityRef entity, MIDIDeviceRef* outDevice)
{
    if (!outDevice)
        return paramErr;
    *outDevice = 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    const MidiObject* object = Find(entity);
    if (!object || object->type != kMIDIObjectType_Entity)
        return kMIDIObjectNotFound;
    if (Fails())
        return kMIDIObjectNotFound;
    *outDevice = object->device;
    return object->device ? OSStatus(noErr) : OSStatus(kMIDIObjectNotFound);
}

// Every object has a unique id, but the offline state exists only where hasOffline is set. The
// text properties are known yet not integers, so they report a wrong type, while any other name is
// unknown.
OSStatus MIDIObjectGetIntegerProperty(MIDIObjectRef ref, CFStringRef property, SInt32* outValue)
{
    if (!outValue || !property)
        return paramErr;
    std::lock_guard<std::mutex> lock(g_mutex);
    const MidiObject* object = Find(ref);
    if (!object)
        return kMIDIObjectNotFound;
    if (Fails())
        return kMIDIUnknownProperty;
    if (CFEqual(property, kMIDIPropertyUniqueID)) {
        *outValue = object->uniqueId;
        return noErr;
    }
    if (CFEqual(property, kMIDIPropertyOffline)) {
        if (!object->hasOffline)
            return kMIDIUnknownProperty;
        *outValue = object->offline;
        return noErr;
    }
    if (CFEqual(property, kMIDIPropertyName) || CFEqual(property, kMIDIPropertyManufacturer))
        return kMIDIWrongPropertyType;
    return kMIDIUnknownProperty;
}

OSStatus MIDIObjectGetStringProperty(MIDIObjectRef ref, CFStringRef property, CFStringRef* outValue)
{
    if (!outValue || !property)
        return paramErr;
    *outValue = nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    const MidiObject* object = Find(ref);
    if (!object)
        return kMIDIObjectNotFound;
    if (Fails())
        return kMIDIUnknownProperty;
    // Stays null when the object has no manufacturer or the property is not known at all; both
    // give the same error. It points into the object, so g_mutex is held until the string has been
    // made.
    const std::string* text = nullptr;
    if (CFEqual(property, kMIDIPropertyName))
        text = &object->name;
    else if (CFEqual(property, kMIDIPropertyManufacturer) && object->hasManufacturer)
        text = &object->manufacturer;
    else if (CFEqual(property, kMIDIPropertyUniqueID) || CFEqual(property, kMIDIPropertyOffline))
        return kMIDIWrongPropertyType;
    if (!text)
        return kMIDIUnknownProperty;
    // Names from the system are not always valid UTF-8; a name that is not
    // gives no string rather than a guess.
    *outValue = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text->data()), CFIndex(text->size()),
                                        kCFStringEncodingUTF8, false);
    // By the Create rule of Core Foundation, the string belongs to the caller, who has to release
    // it.
    return *outValue ? OSStatus(noErr) : OSStatus(kMIDIWrongPropertyType);
}

// Both results are optional and are cleared first. An id of 0 finds nothing, because no object
// carries it.
OSStatus MIDIObjectFindByUniqueID(MIDIUniqueID id, MIDIObjectRef* outObject, MIDIObjectType* outType)
{
    if (outObject)
        *outObject = 0;
    if (outType)
        *outType = kMIDIObjectType_Other;
    EnsureListed();
    std::lock_guard<std::mutex> lock(g_mutex);
    if (Fails())
        return kMIDIObjectNotFound;
    // Sources first, in their order, then the other objects.
    for (MIDIEndpointRef ref : g_sources) {
        if (g_objects[ref].uniqueId == id) {
            if (outObject)
                *outObject = ref;
            if (outType)
                *outType = kMIDIObjectType_Source;
            return noErr;
        }
    }
    // Goes through entities and devices in the order of their refs, the oldest first; sources were
    // already searched above.
    for (const auto& [ref, object] : g_objects) {
        if (object.uniqueId == id && object.type != kMIDIObjectType_Source) {
            if (outObject)
                *outObject = ref;
            if (outType)
                *outType = object.type;
            return noErr;
        }
    }
    return kMIDIObjectNotFound;
}
