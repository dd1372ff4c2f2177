// The two command readers of the bridge server: the audio connection's,
// which runs on the output device's real-time thread for as long as the
// audio service lasts, and the control connection's, one command per call on
// the main thread. Both read outside input: every count and size from the
// peer is checked against the limits of bridge_protocol.h before it is used.
#pragma once
#include "bridge/bridge_protocol.h"

#include <cstdint>

class VSTWrapper;

class BridgeAudioService {
public:
    // Any thread. Nothing is allocated until Start.
    BridgeAudioService(VSTWrapper& wrapper, int fd);
    ~BridgeAudioService();
    BridgeAudioService(const BridgeAudioService&) = delete;
    BridgeAudioService& operator=(const BridgeAudioService&) = delete;

    // Audio thread. Start, then one command after another until the service
    // ends (quit, a closed or failed connection, a limit passed, memory out).
    void Run();
    // Audio thread. The first buffers: 1024 frames and 1024 events; false
    // when they cannot be had.
    bool Start();
    // Audio thread. Reads one command, acts and replies; false when the
    // service ends.
    bool ServeOne();

    uint32_t FrameCapacity() const { return m_frameCapacity; }
    uint32_t RecordCapacity() const { return m_recordCapacity; }
    // Times the block buffers and the event records were reallocated.
    int FrameGrowths() const { return m_frameGrowths; }
    int RecordGrowths() const { return m_recordGrowths; }

    static constexpr uint32_t kInitialFrames = 1024;
    static constexpr uint32_t kInitialEvents = 1024;
    // Channels beyond the first two of a plug-in read silence and write to a
    // scratch block; no plug-in we serve has more than this.
    static constexpr int kMaxChannels = 64;

private:
    bool Prepare(const CommHeader& header);
    void Suspend();
    bool Process(const CommHeader& header);
    bool GrowFrames(uint32_t frames);
    bool GrowRecords(uint32_t count);

    VSTWrapper& m_wrapper;
    int m_fd;
    float* m_input = nullptr;     // 2 x capacity floats: left, then right
    char* m_reply = nullptr;      // 16 + 8 x capacity bytes: header, left, right
    float* m_silence = nullptr;   // capacity floats of zeros: extra inputs
    float* m_scratch = nullptr;   // capacity floats: extra outputs
    BridgeMidiEvent* m_records = nullptr;
    uint32_t m_frameCapacity = 0;
    uint32_t m_recordCapacity = 0;
    int m_frameGrowths = 0;
    int m_recordGrowths = 0;
    float* m_inputs[kMaxChannels] = {};
    float* m_outputs[kMaxChannels] = {};
};

// UI thread. Reads one control command from fd and acts on it; false when
// the control service ends (quit, an unknown code, a closed connection).
bool HandleControlMessage(int fd, VSTWrapper& wrapper);
