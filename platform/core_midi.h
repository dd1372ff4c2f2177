// CoreMIDI stand-in: a client with one kind of port (input), the list of MIDI
// sources with their devices, entities, names and unique ids, connections, and
// notifications of sources added, removed or taken offline. Sources come from
// a backend (RtMidi's ALSA sequencer and JACK MIDI, or the fake of
// core_midi_backend.h in tests).
#pragma once
#include <cstddef>

#include "platform/cf_string.h"
#include "platform/mac_types.h"

typedef UInt32 MIDIObjectRef;   // a handle: 0 is no object
typedef MIDIObjectRef MIDIClientRef;
typedef MIDIObjectRef MIDIPortRef;
typedef MIDIObjectRef MIDIDeviceRef;
typedef MIDIObjectRef MIDIEntityRef;
typedef MIDIObjectRef MIDIEndpointRef;
typedef SInt32 MIDIUniqueID;
typedef UInt64 MIDITimeStamp;
typedef unsigned long ItemCount;

typedef SInt32 MIDIObjectType;
enum : MIDIObjectType {
    kMIDIObjectType_Other = -1,
    kMIDIObjectType_Device = 0,
    kMIDIObjectType_Entity = 1,
    kMIDIObjectType_Source = 2,
    kMIDIObjectType_Destination = 3,
};

enum : OSStatus {
    kMIDIInvalidClient = -10830,
    kMIDIInvalidPort = -10831,
    kMIDIWrongEndpointType = -10832,
    kMIDINoConnection = -10833,
    kMIDIUnknownEndpoint = -10834,
    kMIDIUnknownProperty = -10835,
    kMIDIWrongPropertyType = -10836,
    kMIDINoCurrentSetup = -10837,
    kMIDIMessageSendErr = -10838,
    kMIDIServerStartErr = -10839,
    kMIDIObjectNotFound = -10842,
    kMIDIIDNotUnique = -10843,
};

// Property names: "name", "manufacturer" (strings), "uniqueID", "offline" (integers).
extern const CFStringRef kMIDIPropertyName;
extern const CFStringRef kMIDIPropertyManufacturer;
extern const CFStringRef kMIDIPropertyUniqueID;
extern const CFStringRef kMIDIPropertyOffline;

typedef SInt32 MIDINotificationMessageID;
enum : MIDINotificationMessageID {
    kMIDIMsgSetupChanged = 1,
    kMIDIMsgObjectAdded = 2,
    kMIDIMsgObjectRemoved = 3,
    kMIDIMsgPropertyChanged = 4,
};

struct MIDINotification {
    MIDINotificationMessageID messageID;
    UInt32 messageSize;   // bytes of the whole record
};

struct MIDIObjectAddRemoveNotification {
    MIDINotificationMessageID messageID;   // kMIDIMsgObjectAdded or kMIDIMsgObjectRemoved
    UInt32 messageSize;
    MIDIObjectRef parent;
    MIDIObjectType parentType;
    MIDIObjectRef child;
    MIDIObjectType childType;
};

struct MIDIObjectPropertyChangeNotification {
    MIDINotificationMessageID messageID;   // kMIDIMsgPropertyChanged
    UInt32 messageSize;
    MIDIObjectRef object;
    MIDIObjectType objectType;
    CFStringRef propertyName;
};

// Packets of fixed room, so the next packet is simply the one after; a longer
// message arrives over several packets (and packet lists).
constexpr size_t kMIDIPacketDataMax = 256;
constexpr size_t kMIDIPacketListMax = 4;
struct MIDIPacket {
    MIDITimeStamp timeStamp;   // microseconds of the monotonic clock at arrival
    UInt16 length;             // bytes used in data
    UInt8 data[kMIDIPacketDataMax];
};
struct MIDIPacketList {
    UInt32 numPackets;
    MIDIPacket packet[kMIDIPacketListMax];
};
inline const MIDIPacket* MIDIPacketNext(const MIDIPacket* packet) { return packet + 1; }

// The read procedure runs on the backend's receiving thread; srcConnRefCon is
// the value given to MIDIPortConnectSource.
typedef void (*MIDIReadProc)(const MIDIPacketList* packets, void* readProcRefCon, void* srcConnRefCon);
// The notification procedure runs on the stand-in's notification thread (the
// fake backend's caller in tests).
typedef void (*MIDINotifyProc)(const MIDINotification* message, void* refCon);

// UI thread. name is copied. kMIDIServerStartErr when the backend cannot start.
OSStatus MIDIClientCreate(CFStringRef name, MIDINotifyProc notifyProc, void* notifyRefCon, MIDIClientRef* outClient);
// Disposes the client's ports (and their connections) first; no notification
// or read procedure of the client runs once this returns.
OSStatus MIDIClientDispose(MIDIClientRef client);
OSStatus MIDIInputPortCreate(MIDIClientRef client, CFStringRef portName, MIDIReadProc readProc, void* refCon,
                             MIDIPortRef* outPort);
OSStatus MIDIPortDispose(MIDIPortRef port);
// UI or notification thread. From then on the source's bytes reach the port's
// read procedure with connRefCon; kMIDIUnknownEndpoint for a source that is
// gone, kMIDIMessageSendErr when the backend cannot connect.
OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void* connRefCon);
// Returns after the connection's last read procedure call has finished.
OSStatus MIDIPortDisconnectSource(MIDIPortRef port, MIDIEndpointRef source);

// Any thread but the read procedure's. The sources present, in system order.
ItemCount MIDIGetNumberOfSources();
MIDIEndpointRef MIDIGetSource(ItemCount index);   // 0 out of range
OSStatus MIDIEndpointGetEntity(MIDIEndpointRef endpoint, MIDIEntityRef* outEntity);
OSStatus MIDIEntityGetDevice(MIDIEntityRef entity, MIDIDeviceRef* outDevice);
// kMIDIUnknownProperty when the object lacks the property (a source without
// an offline flag, a device without a manufacturer); kMIDIObjectNotFound for
// an object that is gone.
OSStatus MIDIObjectGetIntegerProperty(MIDIObjectRef object, CFStringRef property, SInt32* outValue);
// *outValue is a new string the caller releases.
OSStatus MIDIObjectGetStringProperty(MIDIObjectRef object, CFStringRef property, CFStringRef* outValue);
OSStatus MIDIObjectFindByUniqueID(MIDIUniqueID id, MIDIObjectRef* outObject, MIDIObjectType* outType);
