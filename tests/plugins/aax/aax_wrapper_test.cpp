// The AAX wrapper hosting the fixture VST (tests/bridge/fixture_vst.cpp, found
// through KYT_LOAD_FROM_BUILD_DIRECTORY), whose log shows every call: the
// bundle search, the description, parameters both ways, rendering with MIDI,
// transport and bypass, the state chunk, the host callback, the GUI and the
// main-thread timer.
#include "plugins/aax/aax_vst_loader.h"
#include "plugins/aax/mac_main_thread_timer.h"
#include "plugins/aax/vst_aax_wrapper.h"
#include "plugins/aax/vst_aax_wrapper_gui.h"
#include "platform/event_loop.h"
#include "platform/vst2_module.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/alloc_guard.h"
#include "tests/support/temp_dir.h"

// This test program is an AAX build hosting the fixture.
const char* kAaxHostedVstBundle = "corv_fixture_vst.vst";
// The pointer itself is not const, so the name has external linkage and other sources of the
// program can refer to it. The product "Corvane 4.1" is expected to map to it.
const char* kAaxOwnName = "Corvbridge Synth AAX";

namespace {

// Reads the whole log afresh on each call. The log grows across calls and across VST instances, so
// tests look at its last entries or count matches. A file that cannot be opened gives an empty
// list, not an error.
std::vector<std::string> ReadLog(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Keeps the log's order. Searching backwards from position 0 can match only at the start of the
// line. Callers end the prefix with a space so that "op 1 " does not also match "op 10 ".
std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// Plays the host's side and notes what the wrapper tells it. Touches and reports go into separate
// lists, so the order between the two kinds is not recorded. The rate of 48000 is the one the
// fixture must receive on initialisation.
struct RecordingController : AAX_IController {
    double rate = 48000.0;
    std::vector<std::pair<std::string, bool>> touches;
    std::vector<std::pair<std::string, double>> reports;
    AAX_Result GetSampleRate(double* out) const override
    {
        *out = rate;
        return AAX_SUCCESS;
    }
    void ParameterTouched(const std::string& id, bool touched) override { touches.emplace_back(id, touched); }
    void ParameterReported(const std::string& id, double value) override { reports.emplace_back(id, value); }
};

// The tempo of 90 differs from the 120 that the wrapper's time record starts with, so a tempo
// taken from the transport can be told from the default.
struct FixedTransport : AAX_ITransport {
    bool playing = true;
    double tempo = 90.0;
    AAX_Result IsTransportPlaying(bool* out) const override
    {
        *out = playing;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentTempo(double* out) const override
    {
        *out = tempo;
        return AAX_SUCCESS;
    }
};

class AaxWrapperTest : public ::testing::Test {
protected:
    // The environment has to be in place before a test creates a wrapper or asks for a
    // description. The bundle name is a global that two tests point at a missing bundle, so it is
    // put back here for the next one.
    void SetUp() override
    {
        log = dir.File("fixture.log");
        setenv("CORV_FIXTURE_LOG", log.c_str(), 1);
        setenv("KYT_LOAD_FROM_BUILD_DIRECTORY", "1", 1);
        unsetenv("CORV_FIXTURE_SYNTH");
        kAaxHostedVstBundle = "corv_fixture_vst.vst";
    }
    void TearDown() override
    {
        unsetenv("CORV_FIXTURE_LOG");
        unsetenv("KYT_LOAD_FROM_BUILD_DIRECTORY");
        unsetenv("CORV_FIXTURE_SYNTH");
    }
    // The wrapper receives the address of the fixture's controller, which outlives it because the
    // test body destroys the wrapper first. Success is expected even when no VST can be found.
    std::unique_ptr<VSTAAXWrapper> Initialised()
    {
        auto wrapper = std::make_unique<VSTAAXWrapper>();
        EXPECT_EQ(wrapper->Initialize(&controller), AAX_SUCCESS);
        return wrapper;
    }
    // Renders frames with the given packets; returns the outputs.
    std::vector<float> Render(VSTAAXWrapper& wrapper, int32_t frames, std::vector<AAX_CMidiPacket> packets,
                              AAX_ITransport* transport, float input = 0.0f)
    {
        // The right input is the negated left one, so swapped channels would show in the result.
        std::vector<float> inL(size_t(frames), input), inR(size_t(frames), -input);
        // The outputs start at 9, so a sample the wrapper leaves unwritten cannot pass for silence
        // or for the input.
        std::vector<float> outL(size_t(frames), 9.0f), outR(size_t(frames), 9.0f);
        float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        AAX_CMidiStream midi{uint32_t(packets.size()), packets.data()};
        AAX_SInstrumentRenderInfo info{inputs, outputs, &frames, &midi, transport};
        wrapper.RenderAudio(&info);
        // The right channel is appended to the left: with 512 frames, index 0 is the first left
        // sample and index 512 the first right one.
        outL.insert(outL.end(), outR.begin(), outR.end());
        return outL;
    }

    testsupport::TempDir dir{"aax"};
    std::string log;
    RecordingController controller;
};

// Builds a three-byte MIDI message. The timestamp is a frame offset into the block and may lie
// beyond its end, which the rendering test uses.
AAX_CMidiPacket Packet(uint32_t time, uint8_t status, uint8_t d1, uint8_t d2, bool immediate = false)
{
    AAX_CMidiPacket p{};
    p.mTimestamp = time;
    p.mLength = 3;
    p.mData[0] = status;
    p.mData[1] = d1;
    p.mData[2] = d2;
    p.mIsImmediate = immediate;
    return p;
}

}  // namespace

TEST(AaxLoader, TheBundleIsLookedForInTheBuildFolderOnlyWhenAskedThenInTheVstFolders)
{
    setenv("VST_PATH", "/a:/b", 1);
    setenv("HOME", "/h", 1);
    const std::string bin = CORVANE_BIN_DIR;
    // An empty value and an unset variable both count as not asked. The list type is spelled out
    // because a string literal and nullptr give no common type to deduce.
    for (const char* value : std::initializer_list<const char*>{"", nullptr}) {
        if (value)
            setenv("KYT_LOAD_FROM_BUILD_DIRECTORY", value, 1);
        else
            unsetenv("KYT_LOAD_FROM_BUILD_DIRECTORY");
        // Folders come in the order of VST_PATH, then .vst under HOME, then /usr/lib/vst. Within
        // each one the .so is tried before the .vst, and the space in the name is kept.
        EXPECT_EQ(HostedVstCandidates("X Y.vst"),
                  (std::vector<std::string>{"/a/X Y.so", "/a/X Y.vst", "/b/X Y.so", "/b/X Y.vst", "/h/.vst/X Y.so",
                                            "/h/.vst/X Y.vst", "/usr/lib/vst/X Y.so", "/usr/lib/vst/X Y.vst"}));
    }
    setenv("KYT_LOAD_FROM_BUILD_DIRECTORY", "1", 1);
    EXPECT_EQ(HostedVstCandidates("X Y.vst").front(), bin + "/X Y.so");
    unsetenv("KYT_LOAD_FROM_BUILD_DIRECTORY");
    unsetenv("VST_PATH");
}

TEST(AaxLoader, ProductNamesMapThroughTheTable)
{
    EXPECT_EQ(AaxNameForProduct("Corvane 4 Effect"), "Corvbridge Effect AAX");
    EXPECT_EQ(AaxNameForProduct("Corvane 4 Synth"), "Corvbridge Synth AAX");
    EXPECT_EQ(AaxNameForProduct("Corvane 4.1"), kAaxOwnName);
    // The match is case-sensitive: the lower-case name misses its entry and, like any unlisted
    // product, gets " AAX" appended.
    EXPECT_EQ(AaxNameForProduct("corvane 4 synth"), "corvane 4 synth AAX");
    EXPECT_EQ(AaxNameForProduct("amsynth"), "amsynth AAX");
}

TEST_F(AaxWrapperTest, TheDescriptionNamesTheFixtureAndClosesTheInstanceItOpened)
{
    // The plain effect has to come first, because the variable set for the synth pass stays set
    // until TearDown. The two descriptions differ only in the category.
    for (bool synth : {false, true}) {
        if (synth)
            setenv("CORV_FIXTURE_SYNTH", "1", 1);
        AAX_CRecordingCollection collection;
        ASSERT_EQ(DescribeEffects(&collection), AAX_SUCCESS);
        const std::string expected = std::string("manufacturer=Kytmark Test\n") +
                                     "package=Bridge Fixture\npackage=Bridge Fixture\npackage_version=1\n"
                                     "effect=com.kytmark.Bridge Fixture AAX\nname=Bridge Fixture\n" +
                                     (synth ? "category=2048\n" : "category=8192\n") +
                                     "midi_in=Bridge Fixture MIDI In mask 1\ntransport=Transport\nstems=2 2\n"
                                     "meters=0\nhost_gui=0\ncan_bypass=1\nids=KYT  CvFx KYTN\nfactories=2\n";
        EXPECT_EQ(collection.Describe(), expected);
    }
    // Two descriptions were made, so a balanced log holds two opens and two closes.
    const auto ops = Matching(ReadLog(log), "op ");
    EXPECT_EQ(Matching(ops, "op 0 ").size(), 2u);   // effOpen
    EXPECT_EQ(Matching(ops, "op 1 ").size(), 2u);   // effClose
}

// Covers two separate causes of the same error: a collection that hands out no descriptor although
// the VST is available, and a willing collection with no VST to describe.
TEST_F(AaxWrapperTest, WithoutADescriptorOrAVstNothingIsAdded)
{
    AAX_CRecordingCollection refusing;
    refusing.refuseDescriptors = true;
    EXPECT_EQ(DescribeEffects(&refusing), AAX_ERROR_NULL_OBJECT);
    kAaxHostedVstBundle = "no such bundle.vst";
    setenv("VST_PATH", dir.path.c_str(), 1);
    AAX_CRecordingCollection collection;
    EXPECT_EQ(DescribeEffects(&collection), AAX_ERROR_NULL_OBJECT);
    // The empty manufacturer and version 0 show that the collection was left untouched.
    EXPECT_EQ(collection.Describe(), "manufacturer=\npackage_version=0\n");
    unsetenv("VST_PATH");
}

TEST_F(AaxWrapperTest, ParametersMapBothWays)
{
    auto wrapper = Initialised();
    AAX_CParameterManager& manager = wrapper->mParameterManager;
    // The master bypass takes index 0 and the fixture's eight parameters follow, so VST parameter
    // i sits at manager index i + 1 while its identifier stays the text of i.
    ASSERT_EQ(manager.NumParameters(), 9);
    auto* bypass = dynamic_cast<AAX_CParameter<bool>*>(manager.GetParameter(0));
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass->Identifier(), "MasterBypassID");
    EXPECT_EQ(bypass->Name(), "Master Bypass");
    EXPECT_EQ(bypass->GetNumberOfSteps(), 2u);
    EXPECT_EQ(bypass->GetType(), AAX_eParameterType_Discrete);
    EXPECT_EQ(bypass->ValueText(), "bypass");
    for (int i = 0; i < 8; ++i) {
        const AAX_IParameter* p = manager.GetParameter(i + 1);
        EXPECT_EQ(p->Identifier(), std::to_string(i));
        EXPECT_EQ(p->Name(), "Param " + std::to_string(i));
        EXPECT_DOUBLE_EQ(p->GetNormalizedValue(), i / 8.0);
        EXPECT_TRUE(p->Automatable());
    }
    // Manager index 3 is VST parameter 2, whose starting value is 2 / 8 = 0.25.
    EXPECT_EQ(manager.GetParameter(3)->ValueText(), "0.25");

    EXPECT_EQ(wrapper->SetParameterNormalizedValue("7", 0.25), AAX_SUCCESS);
    EXPECT_EQ(Matching(ReadLog(log), "setparam ").back(), "setparam 7 0.25");

    // The VST automates parameter 3 with 0.9 while its own value is 0.8:
    // the host is told 0.8.
    AEffect* effect = wrapper->Effect();
    effect->setParameter(effect, 3, 0.8f);
    // Drops whatever was reported so far, so the count of one below belongs to the next dispatch.
    controller.reports.clear();
    Vst2Dispatch(effect, effVendorSpecific, 0x7E57, 3, nullptr, 0.9f);
    ASSERT_EQ(controller.reports.size(), 1u);
    EXPECT_EQ(controller.reports[0].first, "3");
    // Compared as float because the value comes from a 32-bit VST parameter, and 0.8f widened to
    // double is not exactly 0.8.
    EXPECT_FLOAT_EQ(float(controller.reports[0].second), 0.8f);
    Vst2Dispatch(effect, effVendorSpecific, 0x7E58, 3);
    Vst2Dispatch(effect, effVendorSpecific, 0x7E59, 3);
    // Valid parameters run from 0 to 7. These indexes lie just below, just above and far beyond
    // that range and must add neither a touch nor a report.
    for (int32_t outside : {-1, 8, 99}) {
        Vst2Dispatch(effect, effVendorSpecific, 0x7E57, outside, nullptr, 0.5f);
        Vst2Dispatch(effect, effVendorSpecific, 0x7E58, outside);
    }
    EXPECT_EQ(controller.touches, (std::vector<std::pair<std::string, bool>>{{"3", true}, {"3", false}}));
    EXPECT_EQ(controller.reports.size(), 1u);
}

TEST_F(AaxWrapperTest, TheHostCallbackAnswersVersionProductAndTheTimeRecord)
{
    auto wrapper = Initialised();
    AEffect* effect = wrapper->Effect();
    EXPECT_EQ(VSTAAXWrapper::audioMaster(effect, audioMasterVersion, 0, 0, nullptr, 0), 1);
    char product[32];
    // The filler shows where writing stops: the name has 13 characters, its NUL lands at index 13,
    // and index 14 must still hold an x.
    std::memset(product, 'x', sizeof product);
    EXPECT_EQ(VSTAAXWrapper::audioMaster(effect, audioMasterGetProductString, 0, 0, product, 0), 1);
    EXPECT_STREQ(product, "KYT AAX2 Host");
    EXPECT_EQ(product[14], 'x');
    EXPECT_EQ(VSTAAXWrapper::audioMaster(effect, audioMasterGetProductString, 0, 0, nullptr, 0), 0);
    // The answer is the address of the wrapper's own record, not a copy, so it is good only while
    // the wrapper lives. Without an effect there is no wrapper to find, and the answer is 0.
    EXPECT_EQ(VSTAAXWrapper::audioMaster(effect, audioMasterGetTime, 0, 0, nullptr, 0),
              reinterpret_cast<intptr_t>(&wrapper->TimeInfo()));
    EXPECT_EQ(VSTAAXWrapper::audioMaster(nullptr, audioMasterGetTime, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(wrapper->TimeInfo().flags, 0x600);
    EXPECT_EQ(wrapper->TimeInfo().tempo, 120.0);
    const auto ops = Matching(ReadLog(log), "op ");
    // Initialisation logs other calls before these, so only the tail is compared. Opcode 10 sets
    // the sample rate and opcode 12 switches processing on or off; the rate must arrive before
    // processing is switched on.
    EXPECT_EQ(std::vector<std::string>(ops.end() - 2, ops.end()),
              (std::vector<std::string>{"op 10 0 0 48000", "op 12 0 1 0"}));
    wrapper->HostSampleRateChanged(44100.0);
    const auto later = Matching(ReadLog(log), "op ");
    // A running effect is switched off, given the new rate and switched on again, in that order.
    EXPECT_EQ(std::vector<std::string>(later.end() - 3, later.end()),
              (std::vector<std::string>{"op 12 0 0 0", "op 10 0 0 44100", "op 12 0 1 0"}));
}

TEST_F(AaxWrapperTest, RenderingFollowsTheTransportAndHandsOnMidi)
{
    auto wrapper = Initialised();
    FixedTransport transport;
    // The second packet's time of 600 lies past the 512-frame block and must be pulled back to the
    // last frame, 511. The immediate mark of the first one arrives as event flag 1.
    const auto out = Render(*wrapper, 512, {Packet(5, 0x90, 60, 80, true), Packet(600, 0x80, 60, 0)}, &transport, 0.5f);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[512], -0.5f);
    Render(*wrapper, 512, {}, &transport);
    transport.playing = false;
    Render(*wrapper, 512, {}, &transport);
    // A missing transport is treated like a stopped one, except that no new tempo can be read: the
    // record keeps the 90 from the block before.
    Render(*wrapper, 512, {}, nullptr);
    transport.playing = true;
    // Starting again after a stop begins at position 0 rather than going on from 0.016. The
    // shorter block shows that the frame count follows each call.
    Render(*wrapper, 256, {}, &transport);
    const auto lines = ReadLog(log);
    EXPECT_EQ(Matching(lines, "event "),
              (std::vector<std::string>{"event 5 144 60 80 type 1 size 32 offvel 64 flags 1",
                                        "event 511 128 60 0 type 1 size 32 offvel 64 flags 0"}));
    std::vector<std::string> times;
    for (const std::string& line : Matching(lines, "time "))
        times.push_back(line.substr(line.find(' ', 5) + 1));
    // 512 frames at 48 kHz and 90 bpm advance 0.016 quarter notes.
    EXPECT_EQ(times, (std::vector<std::string>{"1538 0 90 512", "1538 0.016 90 512", "1024 0 90 512",
                                               "1024 0 90 512", "1538 0 90 256"}));
}

TEST_F(AaxWrapperTest, BypassGivesExactZerosAndDropsTheMidi)
{
    auto wrapper = Initialised();
    wrapper->SetParameterNormalizedValue("MasterBypassID", 1.0);
    const auto out = Render(*wrapper, 300, {Packet(0, 0x90, 60, 80)}, nullptr, 0.7f);
    // Two channels of 300 frames make 600 samples. They are compared exactly, so neither the 0.7
    // input nor the 9 filler may leave a trace.
    EXPECT_EQ(out, std::vector<float>(600, 0.0f));
    EXPECT_TRUE(Matching(ReadLog(log), "event ").empty());
}

TEST_F(AaxWrapperTest, RenderingAllocatesNothing)
{
    auto wrapper = Initialised();
    FixedTransport transport;
    std::vector<AAX_CMidiPacket> packets(20000, Packet(3, 0x90, 60, 1));   // more than the 10,000 kept
    std::vector<float> l(512), r(512);
    // Input and output share the same buffers, so this also renders in place.
    float* io[2] = {l.data(), r.data()};
    int32_t frames = 512;
    AAX_CMidiStream midi{uint32_t(packets.size()), packets.data()};
    AAX_SInstrumentRenderInfo info{io, io, &frames, &midi, &transport};
    unsetenv("CORV_FIXTURE_LOG");
    // Counting covers the guard's lifetime, so the packets, buffers and render info are built
    // before it and the render call is the first thing inside.
    AllocGuard guard;
    wrapper->RenderAudio(&info);
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_EQ(guard.c_allocations(), 0);
    // Of the 20000 packets handed over, the first-in limit of 10000 reaches the VST, without the
    // event buffer growing. Reading the log allocates, so it comes after the counts are checked.
    EXPECT_EQ(Matching(ReadLog(log), "event ").size(), 10000u);
}

TEST_F(AaxWrapperTest, TheChunkCarriesTheVstsBankStateBehindItsHeader)
{
    auto wrapper = Initialised();
    int32_t count = 0;
    EXPECT_EQ(wrapper->GetNumberOfChunks(&count), AAX_SUCCESS);
    EXPECT_EQ(count, 1);
    AAX_CTypeID id = 0;
    EXPECT_EQ(wrapper->GetChunkIDFromIndex(0, &id), AAX_SUCCESS);
    EXPECT_EQ(id, AAX_FourCC("VST "));
    EXPECT_EQ(wrapper->GetChunkIDFromIndex(1, &id), AAX_ERROR_INVALID_CHUNK_INDEX);

    // Lays out a header and the data in one byte vector, since the chunk's data runs on behind its
    // fixed fields. Only the size and the data are filled in; the id goes to SetChunk separately.
    // The vector must outlive the chunk pointer cast from it.
    auto chunkOf = [](const std::vector<char>& data) {
        std::vector<char> bytes(kAAX_ChunkHeaderBytes + data.size());
        auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(bytes.data());
        chunk->fSize = int32_t(data.size());
        std::memcpy(chunk->fData, data.data(), data.size());
        return bytes;
    };
    std::vector<char> state(1000);
    // The pattern repeats only after 256 bytes, so shifted or truncated data would not compare
    // equal.
    for (size_t i = 0; i < state.size(); ++i)
        state[i] = char(i * 7);
    auto bytes = chunkOf(state);
    EXPECT_EQ(wrapper->SetChunk(AAX_FourCC("VST "), reinterpret_cast<AAX_SPlugInChunk*>(bytes.data())), AAX_SUCCESS);
    // Opcode 24 hands a chunk to the VST: index 0 means the whole bank, and 1000 is the byte count
    // without the header.
    EXPECT_EQ(Matching(ReadLog(log), "op 24 ").back(), "op 24 0 1000 0");
    auto other = chunkOf(std::vector<char>(5, 'z'));
    EXPECT_EQ(wrapper->SetChunk(AAX_FourCC("ABCD"), reinterpret_cast<AAX_SPlugInChunk*>(other.data())), AAX_SUCCESS);
    // The foreign chunk was answered with success but not passed on, so the count stays at one.
    EXPECT_EQ(Matching(ReadLog(log), "op 24 ").size(), 1u);

    uint32_t size = 0;
    EXPECT_EQ(wrapper->GetChunkSize(AAX_FourCC("ABCD"), &size), AAX_ERROR_INVALID_CHUNK_ID);
    EXPECT_EQ(wrapper->GetChunkSize(AAX_FourCC("VST "), &size), AAX_SUCCESS);
    // Far more than the 1000 bytes held, which leaves the state room to grow between this call and
    // GetChunk.
    EXPECT_EQ(size, 133072u);
    // Filled with 0x5A so that the zeros expected behind the name must have been written by
    // GetChunk.
    std::vector<char> room(size + 64, char(0x5A));
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(room.data());
    EXPECT_EQ(wrapper->GetChunk(AAX_FourCC("VST "), chunk), AAX_SUCCESS);
    EXPECT_EQ(chunk->fSize, 1000);
    EXPECT_EQ(chunk->fVersion, 1);
    EXPECT_EQ(chunk->fManID, AAX_FourCC("KYT "));
    EXPECT_EQ(chunk->fProdID, AAX_FourCC("CvFx"));
    EXPECT_EQ(chunk->fPlugID, AAX_FourCC("KYTN"));
    EXPECT_EQ(chunk->fChunkID, AAX_FourCC("VST "));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(chunk->fName), 8), "VST data");
    EXPECT_EQ(std::vector<uint8_t>(chunk->fName + 8, chunk->fName + 32), std::vector<uint8_t>(24, 0));
    EXPECT_EQ(std::vector<char>(chunk->fData, chunk->fData + 1000), state);

    // Grown past the announced room: refused.
    auto grown = chunkOf(std::vector<char>(140000, 'g'));
    // The VST now holds 140000 bytes, more than the 133072 announced by the last GetChunkSize.
    // GetChunk is given no buffer size, so that announcement is what it has to keep to.
    wrapper->SetChunk(AAX_FourCC("VST "), reinterpret_cast<AAX_SPlugInChunk*>(grown.data()));
    EXPECT_EQ(wrapper->GetChunk(AAX_FourCC("VST "), chunk), AAX_ERROR_INCORRECT_CHUNK_SIZE);
}

TEST_F(AaxWrapperTest, WithoutAVstOnlyTheBypassExistsAndEverythingIsSilent)
{
    kAaxHostedVstBundle = "no such bundle.vst";
    auto wrapper = Initialised();
    EXPECT_EQ(wrapper->Effect(), nullptr);
    EXPECT_EQ(wrapper->mParameterManager.NumParameters(), 1);
    // 64 frames on two channels give 128 zeros, although the input is 0.5 and the bypass is not
    // on.
    EXPECT_EQ(Render(*wrapper, 64, {Packet(0, 0x90, 1, 1)}, nullptr, 0.5f), std::vector<float>(128, 0.0f));
    uint32_t size = 0;
    EXPECT_EQ(wrapper->GetChunkSize(AAX_FourCC("VST "), &size), AAX_ERROR_NULL_OBJECT);
    // A foreign id still succeeds, even with a null chunk and no VST.
    EXPECT_EQ(wrapper->SetChunk(AAX_FourCC("ABCD"), nullptr), AAX_SUCCESS);
    VSTAAXWrapperGUI gui;
    gui.Initialize(wrapper.get());
    AAX_Point point{};
    EXPECT_EQ(gui.GetViewSize(&point), AAX_ERROR_NULL_OBJECT);
}

namespace {
// A host window container with a freely chosen type and pointer, so a test can offer unusable
// ones.
struct Container : AAX_IViewContainer {
    int32_t type;
    void* pointer;
    Container(int32_t t, void* p) : type(t), pointer(p) {}
    int32_t GetType() override { return type; }
    void* GetPtr() override { return pointer; }
};
}  // namespace

TEST_F(AaxWrapperTest, TheGuiSizesTheViewAndOpensTheEditorInUsableContainersOnly)
{
    auto wrapper = Initialised();
    VSTAAXWrapperGUI gui;
    gui.Initialize(wrapper.get());
    AAX_Point point{};
    EXPECT_EQ(gui.GetViewSize(&point), AAX_SUCCESS);
    EXPECT_EQ(point.horz, 300.0f);
    EXPECT_EQ(point.vert, 200.0f);
    Container uiView(AAX_eViewContainer_Type_UIView, reinterpret_cast<void*>(0x1234));
    Container noPointer(AAX_eViewContainer_Type_X11Window, nullptr);
    Container x11(AAX_eViewContainer_Type_X11Window, reinterpret_cast<void*>(0x4321));
    // Each container is followed by null, which is how the host takes it away again. The first has
    // an unsupported type and the second no window, so neither may open the editor (opcode 14).
    gui.SetViewContainer(&uiView);
    gui.SetViewContainer(nullptr);
    gui.SetViewContainer(&noPointer);
    gui.SetViewContainer(nullptr);
    EXPECT_TRUE(Matching(ReadLog(log), "op 14 ").empty());
    gui.SetViewContainer(&x11);
    gui.SetViewContainer(nullptr);
    const auto lines = ReadLog(log);
    // 17185 is 0x4321, the pointer of the X11 container.
    EXPECT_EQ(Matching(lines, "op 14 "), std::vector<std::string>{"op 14 0 17185 0"});
    EXPECT_EQ(Matching(lines, "op 15 ").size(), 3u);   // each container deleted sends effEditClose
}

namespace {
// A plain int is enough for the count, because the callback runs from MainLoopRunPosted on the
// test's own thread.
struct CountingTarget : MacMainThreadTimer {
    int calls = 0;
    void TimerCallback() override { ++calls; }
};

// Runs the main loop's posted calls until done() or five seconds pass.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        MainLoopRunPosted();
        // Gives the timer time to post and keeps the wait from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asks once more, so a condition met in the last round still counts. The function passed in is
    // called repeatedly and must not change anything.
    return done();
}
}  // namespace

TEST(MacMainThreadTimer, CallsItsTargetOnTheMainLoopUntilStoppedAndCleansUp)
{
    // Has to come before the timer starts, so that this thread is the one that runs the posted
    // calls.
    MainLoopSetMainThread();
    CountingTarget target;
    auto handler = MacMainThreadTimerHandler::initWithTarget(&target);
    EXPECT_DOUBLE_EQ(handler->delay(), 1.0 / 30.0);
    handler->start(0.001);
    handler->start(0.002);   // running: only the interval changes
    EXPECT_DOUBLE_EQ(handler->delay(), 0.002);
    // At least three, not exactly three, because one round may run several posted calls.
    ASSERT_TRUE(PumpUntil([&] { return target.calls >= 3; }));
    handler->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int before = target.calls;
    MainLoopRunPosted();   // calls posted before the stop find it stopped
    // A direct trigger must not reach the target either once the timer is stopped.
    handler->trigger();
    EXPECT_EQ(target.calls, before);
    handler->cleanUp();
    EXPECT_FALSE(handler->running());
    // Watches the handler without owning it. After the reset a posted call may still hold a
    // reference, so the queue is run once more before the check.
    std::weak_ptr<MacMainThreadTimerHandler> gone = handler;
    handler.reset();
    MainLoopRunPosted();
    EXPECT_TRUE(gone.expired());   // no posted call or thread still holds it
}
