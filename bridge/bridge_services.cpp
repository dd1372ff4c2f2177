// The audio and control command readers of the bridge server.
#include "bridge/bridge_services.h"

#include "bridge/vst_wrapper.h"
#include "platform/vst2_module.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The wrapper is held by reference and must outlive the service. The descriptor is only borrowed:
// the destructor frees the buffers and does not close it.
BridgeAudioService::BridgeAudioService(VSTWrapper& wrapper, int fd) : m_wrapper(wrapper), m_fd(fd) {}

BridgeAudioService::~BridgeAudioService()
{
    std::free(m_input);
    std::free(m_reply);
    std::free(m_silence);
    std::free(m_scratch);
    std::free(m_records);
}

void BridgeAudioService::Run()
{
    if (!Start())
        return;
    while (ServeOne()) {
    }
}

bool BridgeAudioService::Start()
{
    return GrowFrames(kInitialFrames) && GrowRecords(kInitialEvents);
}

// The old contents are lost, so this must run before any payload of the current block is read. If
// one allocation fails the capacity becomes 0, and the buffers that were obtained are freed by the
// next growth or the destructor.
bool BridgeAudioService::GrowFrames(uint32_t frames)
{
    std::free(m_input);
    std::free(m_reply);
    std::free(m_silence);
    std::free(m_scratch);
    m_input = static_cast<float*>(std::calloc(size_t(frames) * 2, sizeof(float)));
    // Header and both channels share one buffer so that a reply goes out in one send: 1024 frames
    // take 16 + 8192 = 8208 bytes.
    m_reply = static_cast<char*>(std::calloc(sizeof(CommHeader) + size_t(frames) * 8, 1));
    m_silence = static_cast<float*>(std::calloc(frames, sizeof(float)));
    m_scratch = static_cast<float*>(std::calloc(frames, sizeof(float)));
    ++m_frameGrowths;
    m_frameCapacity = m_input && m_reply && m_silence && m_scratch ? frames : 0;
    return m_frameCapacity == frames;
}

bool BridgeAudioService::GrowRecords(uint32_t count)
{
    std::free(m_records);
    m_records = static_cast<BridgeMidiEvent*>(std::calloc(count, sizeof(BridgeMidiEvent)));
    ++m_recordGrowths;
    // The wrapper's event list must grow along with the records, since Process fills one slot of
    // it per record.
    m_recordCapacity = m_records && m_wrapper.ReserveEvents(count) ? count : 0;
    return m_recordCapacity == count;
}

bool BridgeAudioService::ServeOne()
{
    CommHeader header;
    if (!RecvAll(m_fd, &header, sizeof header))
        return false;
    switch (header.command) {
    case kCmdPrepare:
        return Prepare(header);
    case kCmdSuspend:
        Suspend();
        return true;
    case kCmdProcess:
    case kCmdProcessWithInput:
        return Process(header);
    case kCmdQuit:
        return false;
    default:
        return true;   // unknown: only its header is consumed
    }
}

// The plug-in is switched off before its rate changes and on again afterwards. The client gets its
// 16 zero bytes only once that is done.
bool BridgeAudioService::Prepare(const CommHeader& header)
{
    AEffect* effect = m_wrapper.Effect();
    if (m_wrapper.resumed)
        Vst2Dispatch(effect, effMainsChanged, 0, 0);
    Vst2Dispatch(effect, effSetSampleRate, 0, 0, nullptr, float(header.param1));
    Vst2Dispatch(effect, effMainsChanged, 0, 1);
    m_wrapper.resumed = true;
    const CommHeader zero{};
    return SendAll(m_fd, &zero, sizeof zero);
}

void BridgeAudioService::Suspend()
{
    // The flag makes a repeated suspend harmless, and no reply is sent in either case.
    if (m_wrapper.resumed) {
        Vst2Dispatch(m_wrapper.Effect(), effMainsChanged, 0, 0);
        m_wrapper.resumed = false;
    }
}

// Payloads are read in wire order: events, transport, then input. Limits and buffer growth come
// before the first read, and a false return ends the service, because the stream may then stand in
// the middle of a message.
bool BridgeAudioService::Process(const CommHeader& header)
{
    const uint32_t frames = header.param1;
    const uint32_t count = header.param2;
    if (frames > kBridgeMaxFrames || count > kBridgeMaxEvents)
        return false;
    if (frames > m_frameCapacity && !GrowFrames(frames))
        return false;
    if (count > m_recordCapacity && !GrowRecords(count))
        return false;

    VstEvents* events = m_wrapper.Events();
    if (count > 0) {
        if (!RecvAll(m_fd, m_records, size_t(count) * sizeof(BridgeMidiEvent)))
            return false;
        // An offset past the block would reach the plug-in as a frame it
        // never renders; it plays at the block's last frame instead.
        const uint32_t last = frames > 0 ? frames - 1 : 0;
        events->numEvents = int32_t(count);
        VstEvent** slots = VstEventSlots(events);
        for (uint32_t i = 0; i < count; ++i) {
            VstMidiEvent* e = reinterpret_cast<VstMidiEvent*>(slots[i]);
            const BridgeMidiEvent& r = m_records[i];
            *e = VstMidiEvent{};
            e->type = kVstMidiType;
            e->byteSize = sizeof(VstMidiEvent);
            // The minimum is taken unsigned, before the cast, so a huge offset cannot turn
            // negative. In a block of 64 frames, offset 100 becomes 63; with 0 frames it becomes
            // 0.
            e->deltaFrames = int32_t(std::min(r.offset, last));
            e->midiData[0] = char(r.midi[0]);
            e->midiData[1] = char(r.midi[1]);
            e->midiData[2] = char(r.midi[2]);
            e->noteOffVelocity = 64;
        }
    }

    BridgeTransport transport{};
    // Only a size of exactly 24 counts as a transport. Other sizes are read off, so that the input
    // or the next header is found where it starts; 0 reads nothing.
    const bool hasTransport = header.dataSize == sizeof transport;
    if (hasTransport ? !RecvAll(m_fd, &transport, sizeof transport) : !DiscardBytes(m_fd, header.dataSize))
        return false;

    float* inLeft = m_input;
    // The right channel starts at this block's frame count, not at the capacity, which matches the
    // wire and lets one read fill both channels.
    float* inRight = m_input + frames;
    if (header.command == kCmdProcessWithInput) {
        if (!RecvAll(m_fd, m_input, size_t(frames) * 8))
            return false;
    } else {
        // Third-party plug-ins read their inputs unchecked: they get silence.
        std::memset(m_input, 0, size_t(frames) * 8);
    }

    VstTimeInfo& time = m_wrapper.TimeInfo();
    // The flags are rebuilt for each block, so playing is off unless this block's transport says
    // otherwise. Without a transport, position and tempo keep their earlier values.
    time.flags = kVstPpqPosValid | kVstTempoValid;
    if (hasTransport) {
        time.ppqPos = transport.ppq;
        time.tempo = transport.tempo;
        if (transport.playing > 0.0)
            time.flags |= kVstTransportPlaying;
    }

    AEffect* effect = m_wrapper.Effect();
    if (count > 0) {
        Vst2Dispatch(effect, effProcessEvents, 0, 0, events);
        events->numEvents = 0;
    }

    float* outLeft = reinterpret_cast<float*>(m_reply + sizeof(CommHeader));
    float* outRight = outLeft + frames;
    // Clearing also means that a plug-in which writes nothing is answered with silence, not with
    // the previous block.
    std::memset(outLeft, 0, size_t(frames) * 8);
    // At least 2, so left and right are set even for a mono plug-in or one without inputs; at most
    // the length of the pointer arrays. With 6 outputs, channels 2 to 5 all share m_scratch.
    const int inCount = std::clamp(effect->numInputs, 2, kMaxChannels);
    const int outCount = std::clamp(effect->numOutputs, 2, kMaxChannels);
    for (int c = 0; c < inCount; ++c)
        m_inputs[c] = c == 0 ? inLeft : c == 1 ? inRight : m_silence;
    for (int c = 0; c < outCount; ++c)
        m_outputs[c] = c == 0 ? outLeft : c == 1 ? outRight : m_scratch;
    if (effect->flags & effFlagsCanReplacing)
        effect->processReplacing(effect, m_inputs, m_outputs, int32_t(frames));
    else if (effect->process)
        effect->process(effect, m_inputs, m_outputs, int32_t(frames));   // adds to the zeros above
    // A mono plug-in is heard on both sides.
    if (effect->numOutputs == 1)
        std::memcpy(outRight, outLeft, size_t(frames) * 4);

    // The reply repeats the command code, so 3 is answered with 3 and 4 with 4.
    const CommHeader reply{header.command, frames, 0, 0};
    std::memcpy(m_reply, &reply, sizeof reply);
    return SendAll(m_fd, m_reply, sizeof reply + size_t(frames) * 8);
}

// A failed payload read or reply still returns true; a lost connection shows when the next call
// cannot read its header.
bool HandleControlMessage(int fd, VSTWrapper& wrapper)
{
    CommHeader header;
    if (!RecvAll(fd, &header, sizeof header))
        return false;
    AEffect* effect = wrapper.Effect();
    switch (header.command) {
    case kCmdSetChunk: {
        const uint32_t size = header.dataSize;
        // Too large, empty or not to be had: read off and dropped, so the
        // next header is read where it starts.
        void* chunk = size > 0 && size <= kBridgeMaxChunkBytes ? std::malloc(size) : nullptr;
        if (!chunk) {
            DiscardBytes(fd, size);   // a closed connection ends the service at the next header
            return true;
        }
        // The plug-in sees the chunk only when all of it has arrived. It is freed right after the
        // call, so it is lent for that call only.
        if (RecvAll(fd, chunk, size))
            Vst2Dispatch(effect, effSetChunk, 1, intptr_t(size), chunk);
        std::free(chunk);
        return true;
    }
    case kCmdGetChunk: {
        void* chunk = nullptr;
        // Index 1 selects the current program rather than the whole bank, as in the set command,
        // so a chunk read here can be set again. The memory stays the plug-in's and is not freed
        // here.
        intptr_t size = Vst2Dispatch(effect, effGetChunk, 1, 0, &chunk);
        // Without a usable chunk the client still gets a header, with size 0, and is not left
        // waiting.
        if (!chunk || size < 0 || uintmax_t(size) > UINT32_MAX)
            size = 0;
        // A failed write drops the rest of this reply; the service goes on.
        SendCommand(fd, CommHeader{kCmdGetChunk, 0, 0, uint32_t(size)}, chunk, size_t(size));
        return true;
    }
    case kCmdShowEditor:
        wrapper.ShowEditor();
        return true;
    case kCmdHideEditor:
        wrapper.HideEditor();
        return true;
    default:
        return false;   // quit, or a code the server does not know
    }
}
