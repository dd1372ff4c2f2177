// The bridge server's command readers over a socketpair, serving the fixture
// plug-in (tests/bridge/fixture_vst.cpp), whose log shows every call the
// server makes: prepare and suspend, process with its events, transport and
// input, buffer growth and the peer's limits, the control commands, the host
// callback, and the protocol's bytes.
#include "bridge/bridge_protocol.h"
#include "bridge/bridge_services.h"
#include "bridge/vst_wrapper.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/alloc_guard.h"
#include "tests/support/temp_dir.h"

namespace {

// The fixture plug-in is loaded from the build's binary directory at run time, so it must be built
// before these tests run; SetUp reports a failed load through LoadError().
const std::string kFixture = std::string(CORVANE_BIN_DIR) + "/corv_fixture_vst.so";

// The fixture's log lines, in order.
std::vector<std::string> ReadLog(const std::string& path)
{
    // The fixture still holds the log open here, but it writes each line with a plain write() and
    // no buffer of its own, so each call already made is visible. A file that can't be opened
    // gives an empty list.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Keeps log order. The match is on the text's start only, so a prefix ending inside a number also
// takes longer numbers; "op 11 " needs its last space to keep out an opcode such as 110.
std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// Must print exactly what the fixture's Dispatcher logs with "%d %d %ld %g". A stream's default
// format for a double agrees with %g, so a rate of 48000 ends the line as "48000", without
// decimals.
std::string Op(int opcode, int index = 0, long value = 0, double opt = 0)
{
    std::ostringstream text;
    text << "op " << opcode << " " << index << " " << value << " " << opt;
    return text.str();
}

// Client and server ends live in one thread: a test writes a whole request into the socket, then
// calls ServeOne or HandleControlMessage to consume it, then reads the reply. A request or reply
// too big for the socket's buffer would block for good, as would reading a reply that was not
// sent.
class BridgeServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = dir.File("fixture.log");
        // Has to be set before the wrapper is made, because the plug-in reads the variable and
        // opens its log just once, in VSTPluginMain.
        setenv("CORV_FIXTURE_LOG", log.c_str(), 1);
        unsetenv("DISPLAY");
        wrapper = std::make_unique<VSTWrapper>(kFixture.c_str());
        ASSERT_NE(wrapper->Effect(), nullptr) << wrapper->LoadError();
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        client = fds[0];
        server = fds[1];
        service = std::make_unique<BridgeAudioService>(*wrapper, server);
        ASSERT_TRUE(service->Start());
    }
    void TearDown() override
    {
        // The service was built on the wrapper and the server socket, so it goes first and the
        // sockets are closed last. This also runs when SetUp stopped early; both descriptors are
        // then still -1 and close merely fails.
        service.reset();
        wrapper.reset();
        unsetenv("CORV_FIXTURE_LOG");
        close(client);
        close(server);
    }

    // A failed ASSERT leaves only this helper, so the test itself carries on after the failure is
    // recorded.
    void Send(const void* data, size_t size) { ASSERT_TRUE(SendAll(client, data, size)); }
    void SendHeader(int32_t command, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t size = 0)
    {
        const CommHeader header{command, p1, p2, size};
        Send(&header, sizeof header);
    }
    CommHeader ReadHeader()
    {
        CommHeader header{};
        // Waits until a full header has come, so call it only after a command that is answered.
        // EXPECT is used because an ASSERT can't return from a function with a result.
        EXPECT_TRUE(RecvAll(client, &header, sizeof header));
        return header;
    }
    // Bytes waiting for the client, without blocking.
    size_t Pending()
    {
        // The bytes are consumed, not peeked at, so a reply counted here can't be read afterwards.
        // An empty socket, a closed peer and an error all give 0.
        char sink[65536];
        const ssize_t n = recv(client, sink, sizeof sink, MSG_DONTWAIT);
        return n > 0 ? size_t(n) : 0;
    }
    // Sends a process command and reads its reply's samples (left, then right).
    std::vector<float> Process(int32_t command, uint32_t frames, const std::vector<BridgeMidiEvent>& events,
                               const void* transport, uint32_t transportBytes, const std::vector<float>& input = {})
    {
        // The server reads in this same order: header, events, transport, input. The header has no
        // field for the input's size; it follows from the frame count, so 300 frames with input
        // need 600 floats, and fewer would leave ServeOne waiting.
        SendHeader(command, frames, uint32_t(events.size()), transportBytes);
        if (!events.empty())
            Send(events.data(), events.size() * sizeof(BridgeMidiEvent));
        if (transportBytes)
            Send(transport, transportBytes);
        if (!input.empty())
            Send(input.data(), input.size() * sizeof(float));
        EXPECT_TRUE(service->ServeOne());
        const CommHeader reply = ReadHeader();
        EXPECT_EQ(reply.command, command);
        EXPECT_EQ(reply.param1, frames);
        EXPECT_EQ(reply.param2, 0u);
        // The samples that follow are not announced in dataSize. The client works out their length
        // from the frames: 300 frames bring 300 * 2 * 4 = 2400 bytes.
        EXPECT_EQ(reply.dataSize, 0u);
        std::vector<float> samples(size_t(frames) * 2);
        EXPECT_TRUE(RecvAll(client, samples.data(), samples.size() * sizeof(float)));
        return samples;
    }

    testsupport::TempDir dir{"bridge"};
    std::string log;
    std::unique_ptr<VSTWrapper> wrapper;
    std::unique_ptr<BridgeAudioService> service;
    int client = -1, server = -1;
};

BridgeMidiEvent Event(uint32_t offset, uint8_t status, uint8_t d1, uint8_t d2)
{
    BridgeMidiEvent e{};
    e.offset = offset;
    e.midi[0] = status;
    e.midi[1] = d1;
    e.midi[2] = d2;
    std::memset(e.unused, 0xAB, sizeof e.unused);   // ignored whatever they hold
    return e;
}

}  // namespace

TEST(BridgeProtocol, TheGreetingIsTwentyBytesWithoutANul)
{
    // The length is passed explicitly because the greeting has no terminator to stop at: 13
    // characters of text and 7 spaces make the 20 bytes.
    EXPECT_EQ(std::string(kBridgeGreeting, kBridgeGreetingBytes), std::string("KYT Bridge v1") + std::string(7, ' '));
}

TEST(BridgeProtocol, ThePortIsAtoisNumberModulo65536)
{
    // 70000 - 65536 gives 4464, and -1 wraps to 65535. The last text is too big for a long; strtol
    // stops at LONG_MAX, whose low 16 bits are all ones, hence 65535 again.
    const struct {
        const char* text;
        uint16_t port;
    } cases[] = {{"4464", 4464}, {"70000", 4464}, {"abc", 0}, {"", 0}, {" 12x", 12}, {"+7", 7},
                 {"-1", 65535}, {"65536", 0}, {"18446744073709551615", 65535}};
    for (const auto& c : cases)
        EXPECT_EQ(BridgePortFromArgument(c.text), c.port) << '"' << c.text << '"';
}

TEST(BridgeProtocol, AWriteToAClosedPeerFailsWithoutSigpipe)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    close(fds[0]);
    const CommHeader header{kCmdQuit, 0, 0, 0};
    EXPECT_FALSE(SendAll(fds[1], &header, sizeof header));   // a SIGPIPE would end the test program here
    EXPECT_FALSE(SendCommand(fds[1], header, "x", 1));
    close(fds[1]);
}

TEST_F(BridgeServiceTest, TheHostCallbackAnswersVersionProductAndTheOneTimeRecord)
{
    const auto lines = ReadLog(log);
    ASSERT_FALSE(lines.empty());
    // 19 bytes written, the buffer's next byte untouched; no record before the wrapper exists.
    EXPECT_EQ(lines[0], "main version 2400 product 1 KYT Corvane Bridge|x time-before-open 0");
    EXPECT_EQ(lines[1], Op(effOpen));
    AEffect* effect = wrapper->Effect();
    // The host answers with the record's address as an integer. The value argument, with which a
    // plug-in says which fields it wants, makes no difference, as the second call shows.
    EXPECT_EQ(VSTWrapper::audioMaster(effect, audioMasterGetTime, 0, 0, nullptr, 0),
              reinterpret_cast<intptr_t>(&wrapper->TimeInfo()));
    EXPECT_EQ(VSTWrapper::audioMaster(effect, audioMasterGetTime, 0, 0xFFFF, nullptr, 0),
              reinterpret_cast<intptr_t>(&wrapper->TimeInfo()));
    // With no buffer to write into, the product request answers 0, unlike the 1 logged when the
    // fixture passed one.
    EXPECT_EQ(VSTWrapper::audioMaster(effect, audioMasterGetProductString, 0, 0, nullptr, 0), 0);
    for (int32_t other : std::initializer_list<int32_t>{audioMasterAutomate, audioMasterWantMidi, audioMasterGetSampleRate, audioMasterCanDo, 99})
        EXPECT_EQ(VSTWrapper::audioMaster(effect, other, 0, 0, nullptr, 0), 0) << other;
    const VstTimeInfo& time = wrapper->TimeInfo();
    EXPECT_EQ(time.tempo, 120.0);
    EXPECT_EQ(time.sampleRate, 44100.0);
    EXPECT_EQ(time.timeSigNumerator, 4);
    EXPECT_EQ(time.timeSigDenominator, 4);
    // 0x600 is the 1536 that the transport test finds in the log while stopped; playing adds 2.
    EXPECT_EQ(time.flags, 0x600);
    // Without a display there is no window: the editor is never asked for.
    EXPECT_TRUE(Matching(lines, Op(effEditGetRect)).empty());
}

TEST_F(BridgeServiceTest, PrepareSwitchesOffSetsTheRateSwitchesOnAndAnswersSixteenZeros)
{
    // The second rate arrives while the plug-in is running, which is what brings out the
    // switch-off before the new rate. The first prepare finds it off and sends none.
    for (uint32_t rate : {48000u, 44100u}) {
        SendHeader(kCmdPrepare, rate);
        ASSERT_TRUE(service->ServeOne());
        const CommHeader reply = ReadHeader();
        // Compares the whole header, so the command field must be zero too: this reply does not
        // echo its command as a process reply does.
        EXPECT_EQ(std::memcmp(&reply, "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
    }
    SendHeader(kCmdSuspend);
    ASSERT_TRUE(service->ServeOne());
    SendHeader(kCmdSuspend);   // already off: nothing sent
    ASSERT_TRUE(service->ServeOne());
    EXPECT_EQ(Pending(), 0u);
    auto ops = Matching(ReadLog(log), "op ");
    const std::vector<std::string> expected = {Op(effOpen),
                                               Op(effSetSampleRate, 0, 0, 48000),
                                               Op(effMainsChanged, 0, 1),
                                               Op(effMainsChanged, 0, 0),
                                               Op(effSetSampleRate, 0, 0, 44100),
                                               Op(effMainsChanged, 0, 1),
                                               Op(effMainsChanged, 0, 0)};
    EXPECT_EQ(ops, expected);
    EXPECT_FALSE(wrapper->resumed);
}

TEST_F(BridgeServiceTest, AnEmptyBlockIsAnsweredWithItsHeaderAloneAndRendersUnprepared)
{
    SendHeader(kCmdProcess, 0, 0, 0);
    ASSERT_TRUE(service->ServeOne());
    const CommHeader reply = ReadHeader();
    EXPECT_EQ(reply.command, kCmdProcess);
    EXPECT_EQ(reply.param1, 0u);
    EXPECT_EQ(Pending(), 0u);
    // Rendered without effMainsChanged(1) and without a block size.
    const auto lines = ReadLog(log);
    EXPECT_TRUE(Matching(lines, Op(effMainsChanged, 0, 1)).empty());
    EXPECT_TRUE(Matching(lines, "op 11 ").empty());
    // One time line means one render call, so a block of 0 frames still reaches the plug-in.
    EXPECT_EQ(Matching(lines, "time ").size(), 1u);
}

TEST_F(BridgeServiceTest, ProcessWithInputRendersThePlanarBlockAndProcessGivesSilentInputs)
{
    const uint32_t frames = 300;
    // Planar layout: with 300 frames the left channel is at 0 to 299 and the right at 300 to 599.
    // The right is the left negated, so swapped or interleaved channels would fail the comparison.
    std::vector<float> input(frames * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        input[i] = float(i) / frames;              // left
        input[frames + i] = -float(i) / frames;    // right
    }
    EXPECT_EQ(Process(kCmdProcessWithInput, frames, {}, nullptr, 0, input), input);   // the fixture copies
    const std::vector<float> silence(frames * 2, 0.0f);
    // Run after the input block so that samples left over from it would show. The fixture gives
    // silence for null and for zeroed inputs alike.
    EXPECT_EQ(Process(kCmdProcess, frames, {}, nullptr, 0), silence);
}

TEST_F(BridgeServiceTest, EventsReachThePluginInOrderWithOffsetsPastTheBlockAtItsLastFrame)
{
    // In a block of 512 the last frame is 511, so 600 becomes 511 while 17 and 511 stay. The log
    // shows status bytes in decimal: 0x90 is 144, 0x80 is 128, 0xB0 is 176.
    const std::vector<BridgeMidiEvent> events = {Event(17, 0x90, 69, 100), Event(600, 0x80, 69, 0),
                                                 Event(511, 0xB0, 7, 127)};
    Process(kCmdProcess, 512, events, nullptr, 0);
    Process(kCmdProcess, 512, {}, nullptr, 0);   // the count went back to 0
    const auto lines = ReadLog(log);
    const std::vector<std::string> expected = {"event 17 144 69 100 type 1 size 32 offvel 64 flags 0",
                                               "event 511 128 69 0 type 1 size 32 offvel 64 flags 0",
                                               "event 511 176 7 127 type 1 size 32 offvel 64 flags 0"};
    EXPECT_EQ(Matching(lines, "event "), expected);
    // One call over two blocks: a block without events sends no effProcessEvents at all.
    EXPECT_EQ(Matching(lines, Op(effProcessEvents)).size(), 1u);
}

TEST_F(BridgeServiceTest, TheTransportSetsPlayingPositionAndTempoAndOtherSizesAreDropped)
{
    // The fields are playing, position and tempo. Only the 1.0 record counts as playing here; 0.0
    // and -1.0 both leave the flags at 1536.
    const BridgeTransport playing{1.0, 8.0, 90.0}, stopped{0.0, 12.0, 100.0}, negative{-1.0, 4.0, 60.0};
    const char sixteen[16] = {1, 2, 3};
    Process(kCmdProcess, 64, {}, &playing, sizeof playing);
    // Without a transport the playing flag drops (1538 to 1536), but position 8 and tempo 90 stay
    // from the block before.
    Process(kCmdProcess, 64, {}, nullptr, 0);
    Process(kCmdProcess, 64, {}, &stopped, sizeof stopped);
    Process(kCmdProcess, 64, {}, &negative, sizeof negative);
    Process(kCmdProcess, 64, {}, sixteen, sizeof sixteen);   // read, dropped, counts as none
    const auto times = Matching(ReadLog(log), "time ");
    ASSERT_EQ(times.size(), 5u);
    // Cuts out the pointer text between "time " (5 characters) and the next space. The address
    // differs from run to run, so it is spliced into the expected lines and checked on its own at
    // the end.
    const std::string record = times[0].substr(5, times[0].find(' ', 5) - 5);
    const std::vector<std::string> expected = {
        "time " + record + " 1538 8 90 64", "time " + record + " 1536 8 90 64", "time " + record + " 1536 12 100 64",
        "time " + record + " 1536 4 60 64", "time " + record + " 1536 4 60 64"};
    EXPECT_EQ(times, expected);
    EXPECT_EQ(record, (std::ostringstream() << static_cast<void*>(&wrapper->TimeInfo())).str());
}

TEST_F(BridgeServiceTest, BuffersGrowToTheLargestBlockAndEventCountAndAreReused)
{
    EXPECT_EQ(service->FrameCapacity(), 1024u);
    EXPECT_EQ(service->RecordCapacity(), 1024u);
    EXPECT_EQ(wrapper->EventCapacity(), 1024u);
    // Capacity grows to the exact count, 2000, and not to a rounded size such as 2048.
    std::vector<BridgeMidiEvent> many(2000, Event(3, 0x90, 60, 1));
    Process(kCmdProcess, 512, many, nullptr, 0);
    EXPECT_EQ(service->RecordCapacity(), 2000u);
    EXPECT_EQ(wrapper->EventCapacity(), 2000u);
    Process(kCmdProcess, 512, many, nullptr, 0);
    Process(kCmdProcess, 512, std::vector<BridgeMidiEvent>(10, Event(3, 0x90, 60, 1)), nullptr, 0);
    EXPECT_EQ(service->RecordGrowths(), 2);   // the first buffers, then 2000
    // 2000 + 2000 + 10 events: the small block after the large ones must not replay old records.
    EXPECT_EQ(Matching(ReadLog(log), "event ").size(), 4010u);

    std::vector<float> input(4096 * 2, 0.5f);
    EXPECT_EQ(Process(kCmdProcessWithInput, 4096, {}, nullptr, 0, input), input);
    EXPECT_EQ(service->FrameCapacity(), 4096u);
    Process(kCmdProcess, 512, {}, nullptr, 0);
    EXPECT_EQ(service->FrameCapacity(), 4096u);
    EXPECT_EQ(service->FrameGrowths(), 2);
}

TEST_F(BridgeServiceTest, CountsOverTheLimitsEndTheAudioService)
{
    // One case just over each limit, then both at the maximum, where a size worked out in 32 bits
    // would wrap: 0xFFFFFFFF * 2 becomes 0xFFFFFFFE. The counts must be refused before any buffer
    // is sized, so the capacity stays 1024.
    const struct {
        uint32_t frames, events;
    } cases[] = {{kBridgeMaxFrames + 1, 0}, {0, kBridgeMaxEvents + 1}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        // Only the header is sent, so a refused command leaves nothing in the stream and the next
        // case starts on a header boundary.
        SendHeader(kCmdProcess, c.frames, c.events, 0);
        EXPECT_FALSE(service->ServeOne()) << c.frames << " " << c.events;
        EXPECT_EQ(Pending(), 0u);
        EXPECT_EQ(service->FrameCapacity(), 1024u);
    }
}

TEST_F(BridgeServiceTest, UnknownCodesAreSkippedQuitAndACloseEndTheService)
{
    // The size field says 3, yet no such bytes follow; the server must not wait for them.
    SendHeader(5, 1, 2, 3);
    EXPECT_TRUE(service->ServeOne());
    EXPECT_EQ(Pending(), 0u);
    SendHeader(kCmdProcess, 0, 0, 0);   // read straight after the skipped header
    EXPECT_TRUE(service->ServeOne());
    EXPECT_EQ(ReadHeader().command, kCmdProcess);
    SendHeader(kCmdQuit);
    EXPECT_FALSE(service->ServeOne());
    // A header cut short by the peer's close.
    Send("\x03\0\0", 3);
    // Shutting down only the sending side gives the server an end of stream while the client can
    // still read, and leaves the close to TearDown.
    shutdown(client, SHUT_WR);
    EXPECT_FALSE(service->ServeOne());
}

TEST_F(BridgeServiceTest, ABlockCutShortEndsTheService)
{
    SendHeader(kCmdProcessWithInput, 512, 0, 0);
    // 512 frames with input need 1024 floats; only 512 come, so the stream ends halfway through
    // the 4096 bytes.
    std::vector<float> half(512);
    Send(half.data(), half.size() * sizeof(float));
    shutdown(client, SHUT_WR);
    EXPECT_FALSE(service->ServeOne());
    EXPECT_EQ(Pending(), 0u);
}

TEST_F(BridgeServiceTest, ChunksGoToThePluginAndComeBack)
{
    const std::string chunk = "state \x01\x02\x03 of the plug-in";
    SendHeader(kCmdSetChunk, 0, 0, uint32_t(chunk.size()));
    Send(chunk.data(), chunk.size());
    EXPECT_TRUE(HandleControlMessage(server, *wrapper));
    SendHeader(kCmdGetChunk);
    EXPECT_TRUE(HandleControlMessage(server, *wrapper));
    // Setting a chunk is not answered, so the first header waiting is the reply to kCmdGetChunk.
    const CommHeader reply = ReadHeader();
    EXPECT_EQ(reply.command, kCmdGetChunk);
    EXPECT_EQ(reply.param1, 0u);
    ASSERT_EQ(reply.dataSize, chunk.size());
    std::string back(chunk.size(), '\0');
    ASSERT_TRUE(RecvAll(client, back.data(), back.size()));
    EXPECT_EQ(back, chunk);
    const auto lines = ReadLog(log);
    EXPECT_EQ(Matching(lines, Op(effSetChunk, 1, long(chunk.size()))).size(), 1u);
    EXPECT_EQ(Matching(lines, Op(effGetChunk, 1)).size(), 1u);
}

TEST_F(BridgeServiceTest, AnEmptyOrOversizedChunkNeverReachesThePlugin)
{
    SendHeader(kCmdSetChunk, 0, 0, 0);
    EXPECT_TRUE(HandleControlMessage(server, *wrapper));
    // Over the limit: the server reads what comes and drops it; the peer
    // closing part way ends the service at the next header.
    SendHeader(kCmdSetChunk, 0, 0, kBridgeMaxChunkBytes + 1);
    std::vector<char> part(1000, 'z');
    Send(part.data(), part.size());
    shutdown(client, SHUT_WR);
    EXPECT_TRUE(HandleControlMessage(server, *wrapper));
    EXPECT_FALSE(HandleControlMessage(server, *wrapper));
    EXPECT_TRUE(Matching(ReadLog(log), Op(effSetChunk)).empty());
}

TEST_F(BridgeServiceTest, EditorCommandsWithoutADisplayDoNothingAndOtherCodesEndControl)
{
    SendHeader(kCmdShowEditor);
    EXPECT_TRUE(HandleControlMessage(server, *wrapper));
    SendHeader(kCmdHideEditor);
    EXPECT_TRUE(HandleControlMessage(server, *wrapper));
    EXPECT_EQ(wrapper->WindowFd(), -1);
    const auto lines = ReadLog(log);
    EXPECT_TRUE(Matching(lines, Op(effEditOpen)).empty());
    EXPECT_TRUE(Matching(lines, Op(effEditClose)).empty());
    // Control is stricter than the audio service, which skips code 5 and goes on: here it returns
    // false, as do the audio commands, and none gets a reply.
    for (int32_t code : std::initializer_list<int32_t>{5, kCmdPrepare, kCmdProcess, kCmdQuit}) {
        SendHeader(code);
        EXPECT_FALSE(HandleControlMessage(server, *wrapper)) << code;
    }
    EXPECT_EQ(Pending(), 0u);
}

TEST_F(BridgeServiceTest, SteadyEqualBlocksAllocateNothing)
{
    const std::vector<BridgeMidiEvent> events = {Event(0, 0x90, 60, 90), Event(100, 0x80, 60, 0)};
    const BridgeTransport transport{1.0, 2.0, 120.0};
    const char odd[40] = {};
    std::vector<float> input(512 * 2, 0.25f);
    // Brings the buffers to their working size first, so that growth is not counted against the
    // measured blocks.
    Process(kCmdProcessWithInput, 512, events, &transport, sizeof transport, input);   // warm-up
    // The Process helper is not used in the loop. Even blocks carry input and odd ones don't, so
    // block 5 tests the unexpected transport size without input.
    for (int block = 0; block < 8; ++block) {
        const bool withInput = block % 2 == 0;
        SendHeader(withInput ? kCmdProcessWithInput : kCmdProcess, 512, uint32_t(events.size()),
                   block == 5 ? sizeof odd : sizeof transport);
        Send(events.data(), events.size() * sizeof(BridgeMidiEvent));
        if (block == 5)
            Send(odd, sizeof odd);   // an unexpected size is dropped through the stack
        else
            Send(&transport, sizeof transport);
        if (withInput)
            Send(input.data(), input.size() * sizeof(float));
        {
            // The guard spans ServeOne alone; its scope closes before the reply vector below
            // allocates. The fixture's logging runs inside it too, formatting into a stack buffer.
            AllocGuard guard;
            ASSERT_TRUE(service->ServeOne());
            EXPECT_EQ(guard.allocations(), 0) << block;
            EXPECT_EQ(guard.c_allocations(), 0) << block;
            EXPECT_EQ(guard.c_deallocations(), 0) << block;
        }
        // A 16-byte header and 512 frames * 2 channels * 4 bytes. Each reply is drained so that
        // the replies don't pile up in the socket.
        std::vector<char> reply(16 + 512 * 8);
        ASSERT_TRUE(RecvAll(client, reply.data(), reply.size()));
    }
}
