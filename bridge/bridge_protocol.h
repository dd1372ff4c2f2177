// The bridge protocol: the bytes that corvbridge and its client exchange on
// two loopback TCP connections, and the whole-message reads and writes both
// connections use.
//
// Connections, both opened by the server to 127.0.0.1:PORT, TCP_NODELAY set:
//   control (first)  greeting, set/get chunk, show/hide editor, quit
//   audio (second)   prepare, suspend, process, process with input, quit
//
// Greeting: the 20 bytes "KYT Bridge v1" and seven spaces, on control only,
// once both connections are up; no NUL, no header.
//
// Every message starts with CommHeader, little-endian, nothing padded:
//   offset size  field
//        0    4  command   signed; kCmdQuit is the one negative code
//        4    4  param1    prepare: rate in Hz; process and its reply: frames F
//        8    4  param2    process: event count E
//       12    4  dataSize  set chunk, get-chunk reply: chunk bytes n;
//                          process: transport bytes T (24, or 0 for none)
//
// Payloads after the header, in order:
//   set chunk (1000)          n chunk bytes
//   get chunk reply (1001)    n chunk bytes
//   process (3)               E x BridgeMidiEvent, then T transport bytes
//   process with input (4)    the same, then 4F bytes left, 4F bytes right (float)
//   process replies (3, 4)    header {3 or 4, F, 0, 0}, 4F bytes left, 4F right
//   prepare reply             16 zero bytes
//
// BridgeMidiEvent, 12 bytes:       BridgeTransport, 24 bytes:
//   0  4  sample offset in block     0  8  playing (> 0.0: playing)
//   4  3  status, data 1, data 2     8  8  position in quarter notes
//   7  5  unused                    16  8  tempo in beats per minute
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the wire is little-endian, as this machine");

struct CommHeader {
    int32_t command;
    uint32_t param1;
    uint32_t param2;
    uint32_t dataSize;
};
static_assert(sizeof(CommHeader) == 16);

enum : int32_t {
    kCmdPrepare = 1,
    kCmdSuspend = 2,
    kCmdProcess = 3,
    kCmdProcessWithInput = 4,
    kCmdSetChunk = 1000,
    kCmdGetChunk = 1001,
    kCmdShowEditor = 2000,
    kCmdHideEditor = 2001,
    kCmdQuit = INT32_MIN,   // 0x80000000 on the wire
};

struct BridgeMidiEvent {
    uint32_t offset;        // frames from the block's first
    uint8_t midi[3];        // status, data 1, data 2
    uint8_t unused[5];
};
static_assert(sizeof(BridgeMidiEvent) == 12);

struct BridgeTransport {
    double playing;         // > 0.0: the client's transport plays
    double ppq;             // position in quarter notes
    double tempo;           // beats per minute
};
static_assert(sizeof(BridgeTransport) == 24);

constexpr char kBridgeGreeting[] = "KYT Bridge v1       ";
constexpr size_t kBridgeGreetingBytes = 20;
static_assert(sizeof(kBridgeGreeting) == kBridgeGreetingBytes + 1);

// What a peer may ask for. Beyond these the audio service ends (as when an
// allocation fails) and an oversized chunk is read off and dropped, so no
// message can make the server hold gigabytes or allocate them on its
// real-time thread.
constexpr uint32_t kBridgeMaxFrames = 65536;            // frames of one block: 1.4 s at 48 kHz
constexpr uint32_t kBridgeMaxEvents = 65536;            // MIDI events of one block
constexpr uint32_t kBridgeMaxChunkBytes = 256u << 20;   // a plug-in's state
static_assert(16 + 8ull * kBridgeMaxFrames <= UINT32_MAX, "a reply's size fits the header's 32 bits");

// Receives exactly size bytes (recv with MSG_WAITALL, resumed after a signal).
// False on a failure or when the peer closes first. Any thread.
bool RecvAll(int fd, void* data, size_t size);
// Sends all size bytes: partial writes are continued, interrupted ones
// repeated; MSG_NOSIGNAL, so a closed peer is a failed write, never SIGPIPE.
bool SendAll(int fd, const void* data, size_t size);
// Reads size bytes and drops them, through a buffer on the stack. Any thread;
// allocates nothing.
bool DiscardBytes(int fd, uint64_t size);
// Writes the header and, when data is not null and size not 0, size bytes of
// data after it; false on a write failure.
bool SendCommand(int fd, const CommHeader& header, const void* data, size_t size);

// One TCP connection to 127.0.0.1:port with TCP_NODELAY; the descriptor, or
// -1 when it cannot be made (the socket is closed then).
int OpenBridge(uint16_t port);
// The port of a command-line argument as atoi reads it (optional blanks and
// sign, then leading digits; 0 without any), modulo 65536. Exact for every
// length of digits, where atoi overflows.
uint16_t BridgePortFromArgument(const char* text);
