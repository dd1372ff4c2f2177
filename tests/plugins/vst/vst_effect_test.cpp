// The effect as a host sees it through the record's entries: identity, pins,
// texts, the core opened on demand, silence without a core, program changes
// carried out on the core's timer, and the entry's refusal of a dead host.
#include "framework/kyt_registry.h"
#include "plugins/common/compressed_blob.h"
#include "platform/event_loop.h"
#include "platform/standard_alert.h"
#include "app/plx_midi_bank.h"
#include "app/synth_document.h"
#include "plugins/vst/plx_audio_effect.h"
#include "plugins/vst/plx_vst.h"
#include "tests/framework/temp_home.h"
#include "tests/support/hostile_xml.h"
#include "tests/support/plugin_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// The host: answers the version it is told to, records every opcode.
struct Host {
    static intptr_t version;
    static std::vector<int32_t> opcodes;
    static intptr_t Callback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
    {
        opcodes.push_back(opcode);
        return opcode == audioMasterVersion ? version : 0;
    }
    static int Count(int32_t opcode) { return int(std::count(opcodes.begin(), opcodes.end(), opcode)); }
};
intptr_t Host::version = kVstVersion;
std::vector<int32_t> Host::opcodes;

intptr_t Dispatch(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                  float opt = 0.0f)
{
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// Runs first in the program (the name sorts first): nothing has made the
// registry yet, and a host that answers 0 must not make it either.
TEST(AVstEntry, ADeadHostGetsNoEffectAndNoRegistry)
{
    Host::version = 0;
    EXPECT_EQ(CorvVstPluginMain(&Host::Callback, true), nullptr);
    EXPECT_EQ(CorvVstPluginMain(nullptr, false), nullptr);
    EXPECT_FALSE(CorvVstRegistryMade());
    Host::version = kVstVersion;
}

TEST(VstEffect, TheTwoBuildsAsTheHostSeesThem)
{
    // Each build has a name and a category of its own, so a host lists and
    // sorts the two apart; the product string is the same.
    struct Build {
        bool instrument;
        int32_t id;
        int32_t flags;
        const char* name;
        int32_t category;
    };
    for (const Build& b : {Build{false, 1131557957, 0x31, "Corvane 4.1 Effect", 1},
                           Build{true, 1131574836, 0x131, "Corvane 4.1 Synth", 2}}) {
        CorvAudioEffect effect(&Host::Callback, 3, b.instrument);
        AEffect* e = effect.getAeffect();
        EXPECT_EQ(e->magic, kEffectMagic);
        EXPECT_EQ(e->uniqueID, b.id);
        EXPECT_EQ(e->flags, b.flags);
        EXPECT_EQ(e->numPrograms, 1);
        EXPECT_EQ(e->numParams, 1);
        EXPECT_EQ(e->numInputs, 2);
        EXPECT_EQ(e->numOutputs, 2);
        char text[65];
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(Dispatch(e, effGetEffectName, 0, 0, text), 1);
        EXPECT_STREQ(text, b.name);
        EXPECT_EQ(Dispatch(e, effGetPlugCategory), b.category);
        EXPECT_EQ(Dispatch(e, effGetVendorString, 0, 0, text), 1);
        EXPECT_STREQ(text, "Kytmark Systems");
        EXPECT_EQ(Dispatch(e, effGetProductString, 0, 0, text), 1);
        EXPECT_STREQ(text, "Corvane 4.1");
        EXPECT_EQ(Dispatch(e, effGetProductString, 0, 0, nullptr), 1);
        EXPECT_EQ(Dispatch(e, effGetVendorVersion), 3);
        EXPECT_EQ(Dispatch(e, effGetVstVersion), 2400);
        EXPECT_EQ(Dispatch(e, effGetNumProgramCategories), 1);
    }
}

TEST(VstEffect, PinsAndCanDo)
{
    CorvAudioEffect effect(&Host::Callback, 3, true);
    AEffect* e = effect.getAeffect();
    for (int32_t opcode : {effGetInputProperties, effGetOutputProperties}) {
        VstPinProperties pin{};
        EXPECT_EQ(Dispatch(e, opcode, 1, 0, &pin), 1);
        EXPECT_STREQ(pin.label, "Corvane 4.1 2");
        EXPECT_EQ(pin.flags, 3);
        for (int32_t bad : {2, -1})
            EXPECT_EQ(Dispatch(e, opcode, bad, 0, &pin), 0) << bad;
        EXPECT_EQ(Dispatch(e, opcode, 0, 0, nullptr), 0);
    }
    const std::pair<const char*, intptr_t> cases[] = {
        {"receiveVstEvents", 1}, {"RECEIVEVSTMIDIEVENT", 1}, {"receiveVstMidiEvent", 1},
        {"sendVstEvents", -1},   {"", -1},                   {"receiveVstTimeInfo", -1}};
    for (auto [text, answer] : cases)
        EXPECT_EQ(Dispatch(e, effCanDo, 0, 0, const_cast<char*>(text)), answer) << text;
}

TEST(VstEffect, WithoutACoreReplacingWritesSilenceAndAccumulatingLeavesTheBuffers)
{
    CorvAudioEffect effect(&Host::Callback, 3, true);
    AEffect* e = effect.getAeffect();
    std::vector<float> left(64, 0.25f), right(64, 0.25f);
    float* out[2] = {left.data(), right.data()};
    e->process(e, nullptr, out, 64);
    EXPECT_EQ(left, std::vector<float>(64, 0.25f));
    e->processReplacing(e, nullptr, out, 64);
    EXPECT_EQ(left, std::vector<float>(64, 0.0f));
    EXPECT_EQ(right, std::vector<float>(64, 0.0f));
    EXPECT_EQ(effect.GetCore(), nullptr);
}

TEST(VstEffect, AParameterCallOnTheAudioThreadNeverOpensTheCore)
{
    CorvAudioEffect effect(&Host::Callback, 3, true);
    AEffect* e = effect.getAeffect();
    std::thread audio([e] {
        std::vector<float> left(16), right(16);
        float* out[2] = {left.data(), right.data()};
        e->processReplacing(e, nullptr, out, 16);
        e->setParameter(e, 0, 0.5f);
        EXPECT_EQ(e->getParameter(e, 0), 0.0f);
        char text[24] = "keep";
        Dispatch(e, effGetParamDisplay, 0, 0, text);
        EXPECT_STREQ(text, "keep");
    });
    audio.join();
    EXPECT_EQ(effect.GetCore(), nullptr);
}

// A home with the factory library as a resource and the product's registry.
class VstCoreTest : public PluginCoreHome {
protected:
    void SetUp() override
    {
        PluginCoreHome::SetUp();
        Host::opcodes.clear();
    }
};

TEST_F(VstCoreTest, ResumeAsksForEventsThenOpensTheCore)
{
    CorvAudioEffect effect(&Host::Callback, 3, true);
    AEffect* e = effect.getAeffect();
    Dispatch(e, effMainsChanged, 0, 1);
    ASSERT_NE(effect.GetCore(), nullptr);
    EXPECT_TRUE(effect.IsCoreOpen());
    EXPECT_TRUE(effect.IsAudioRunning());
    const auto want = std::find(Host::opcodes.begin(), Host::opcodes.end(), audioMasterWantMidi);
    const auto display = std::find(Host::opcodes.begin(), Host::opcodes.end(), audioMasterUpdateDisplay);
    EXPECT_TRUE(want < display) << "wantEvents(1) comes before the core opens";

    // The same rate does not reach the core; another one does.
    EXPECT_EQ(effect.GetCore()->GetOutputSampleRate(), 44100);
    Dispatch(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    Dispatch(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(effect.GetCore()->GetOutputSampleRate(), 48000);
    effect.GetCore()->SetSampleRate(48000.5f);
    EXPECT_EQ(effect.GetCore()->GetOutputSampleRate(), 48000);

    Dispatch(e, effMainsChanged, 0, 0);
    EXPECT_FALSE(effect.IsAudioRunning());
    effect.close();
    EXPECT_EQ(effect.GetCore(), nullptr);
    EXPECT_FALSE(effect.IsCoreOpen());
}

TEST_F(VstCoreTest, TheHostsProgramsAreTheBanksSlots)
{
    CorvAudioEffect effect(&Host::Callback, 3, true);
    AEffect* e = effect.getAeffect();
    effect.open();
    ASSERT_NE(effect.GetCore(), nullptr);
    PlxMidiBank& bank = effect.GetCore()->GetProgramBank();
    ASSERT_EQ(bank.Count(), 128);
    bank.SetProgramName(1, "A name of thirty characters..");
    bank.SetProgramName(128, "Last");
    char text[80];
    std::memset(text, 'x', sizeof text);
    e->dispatcher(e, effGetProgramName, 0, 0, text, 0.0f);
    EXPECT_STREQ(text, "A name of thirty charac");
    EXPECT_EQ(e->dispatcher(e, effGetProgramNameIndexed, 127, 0, text, 0.0f), 1);
    EXPECT_STREQ(text, "Last");
    for (int32_t bad : {128, -1})
        EXPECT_EQ(e->dispatcher(e, effGetProgramNameIndexed, bad, 0, text, 0.0f), 0) << bad;
    MidiProgramName record{};
    std::memset(&record, 0x55, sizeof record);
    record.thisProgramIndex = 0;
    EXPECT_EQ(e->dispatcher(e, effGetMidiProgramName, 0, 0, &record, 0.0f), 128);
    EXPECT_STREQ(record.name, "A name of thirty characters..");
    EXPECT_EQ(record.midiProgram, 0);
    EXPECT_EQ(record.midiBankMsb, -1);
    EXPECT_EQ(record.midiBankLsb, -1);
    EXPECT_EQ(record.parentCategoryIndex, -1);
    EXPECT_EQ(record.flags, 0);
    for (int32_t bad : {128, -1}) {
        record.thisProgramIndex = bad;
        EXPECT_EQ(e->dispatcher(e, effGetMidiProgramName, 0, 0, &record, 0.0f), 0) << bad;
    }
    bank.SetCurrentIndex(127);
    EXPECT_EQ(e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0.0f), 127);
    effect.close();
    EXPECT_EQ(e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0.0f), 0);
}

// The editor's rectangle follows the host's version; an open that cannot
// reach a display reports 6003 in the editor's format and answers 0, and a
// null window opens nothing.
TEST_F(VstCoreTest, TheEditorsSizeFollowsTheHostAndAFailedOpenSaysWhy)
{
    struct Restore {
        std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
        ~Restore()
        {
            Host::version = kVstVersion;
            if (!display.empty())
                setenv("DISPLAY", display.c_str(), 1);
        }
    } restore;
    CorvAudioEffect effect(&Host::Callback, 3, true);
    AEffect* e = effect.getAeffect();
    ASSERT_TRUE(e->flags & effFlagsHasEditor);
    for (auto [version, width, height] : {std::tuple{2300, 300, 225}, {2400, 770, 517}}) {
        Host::version = version;
        ERect* rect = nullptr;
        EXPECT_EQ(Dispatch(e, effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->top, 0);
        EXPECT_EQ(rect->left, 0);
        EXPECT_EQ(rect->right, width) << version;
        EXPECT_EQ(rect->bottom, height) << version;
    }
    unsetenv("DISPLAY");
    ScriptedAlertService alerts;
    AlertService* previous = SetAlertService(&alerts);
    EXPECT_EQ(Dispatch(e, effEditOpen, 0, 0, nullptr), 0);
    EXPECT_TRUE(alerts.Shown().empty());
    EXPECT_EQ(Dispatch(e, effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(0x400001))), 0);
    Dispatch(e, effEditClose);
    Dispatch(e, effEditClose);   // closed already: nothing
    SetAlertService(previous);
    const auto shown = alerts.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Warning");
    EXPECT_EQ(shown[0].message, "Error 6003.\n Unable to create control in editor window.");
    effect.close();
    Dispatch(e, effEditClose);   // after the core has gone: nothing
}

std::string Chunk(AEffect* e, bool isPreset)
{
    void* data = nullptr;
    const auto size = e->dispatcher(e, effGetChunk, isPreset ? 1 : 0, 0, &data, 0.0f);
    return size > 0 && data ? std::string(static_cast<const char*>(data), size_t(size)) : std::string();
}

void SetChunk(AEffect* e, const std::string& bytes, bool isPreset = false)
{
    EXPECT_EQ(e->dispatcher(e, effSetChunk, isPreset ? 1 : 0, intptr_t(bytes.size()),
                            const_cast<char*>(bytes.data()), 0.0f), 0);
}

std::string Unpacked(const std::string& chunk)
{
    CompressedBlob blob;
    if (!blob.Unpack(chunk.data(), int32_t(chunk.size())))
        return "(does not unpack)";
    return std::string(reinterpret_cast<const char*>(blob.rawData), size_t(blob.rawSize));
}

TEST_F(VstCoreTest, AChunkCarriesTheStateIntoAnotherInstance)
{
    CorvAudioEffect first(&Host::Callback, 3, true), second(&Host::Callback, 3, true);
    EXPECT_EQ(Chunk(first.getAeffect(), false), "") << "a chunk without a core";
    first.open();
    ASSERT_NE(first.GetCore(), nullptr);
    // A slot the state keeps is one something was assigned to: a name alone
    // leaves it empty.
    PlxMidiProgram third;
    third.name = "Third";
    third.sessionId = "session-3";
    first.GetCore()->GetProgramBank().SetProgram(3, third);
    first.GetCore()->GetProgramBank().SetCurrentIndex(2);
    const std::string chunk = Chunk(first.getAeffect(), false);
    ASSERT_GT(chunk.size(), 16u);
    const std::string text = Unpacked(chunk);
    EXPECT_EQ(chunk.substr(0, 16), "KYTZ " + (std::to_string(text.size()) + "           ").substr(0, 11));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\0');
    EXPECT_NE(text.find("Third"), std::string::npos);

    // Restored before the host opened it: the core opens for the state.
    SetChunk(second.getAeffect(), chunk);
    ASSERT_NE(second.GetCore(), nullptr);
    EXPECT_EQ(second.getProgram(), 2);
    char name[32];
    second.getProgramName(name);
    EXPECT_STREQ(name, "Third");
    EXPECT_EQ(Unpacked(Chunk(second.getAeffect(), false)), text);
    EXPECT_FALSE(second.IsChunkLoadInProgress());
}

// A host's rename reaches the first document's preset and the next chunk; a
// bank chunk saved with an empty bank empties a slot filled since.
TEST_F(VstCoreTest, ARenameReachesTheChunkAndABankChunkRestoresTheWholeBank)
{
    CorvAudioEffect effect(&Host::Callback, 3, true);
    AEffect* e = effect.getAeffect();
    char none[] = "Before the core";
    Dispatch(e, effSetProgramName, 0, 0, none);   // no core: nothing
    effect.open();
    ASSERT_NE(effect.GetCore(), nullptr);
    const std::string empty = Chunk(e, false);
    char name[] = "Warm & <Pad>";
    Dispatch(e, effSetProgramName, 0, 0, name);
    std::string preset;
    effect.GetCore()->GetDocuments().front()->GetPresetName(preset);
    EXPECT_EQ(preset, "Warm & <Pad>");
    EXPECT_NE(Unpacked(Chunk(e, false)).find("Warm &amp; &lt;Pad&gt;"), std::string::npos);

    PlxMidiProgram lead;
    lead.name = "Lead One";
    lead.sessionId = "s-1";
    effect.GetCore()->GetProgramBank().SetProgram(1, lead);
    SetChunk(e, empty);
    EXPECT_EQ(effect.GetCore()->GetProgramBank().GetProgramName(1), "Empty");
}

// What the host saved of an untouched start comes back untouched, in the same
// instance and in a fresh one: nothing asks to be saved, and the links keep
// their library name.
TEST_F(VstCoreTest, ARestoredUntouchedStartHasNothingToSave)
{
    auto flags = [](CorvAudioEffect& effect) {
        SynthDocument* doc = effect.GetCore()->GetCurrentDocument();
        if (!doc)
            return std::string("no document");
        std::string instrument, links;
        doc->GetInstrumentName(instrument);
        doc->GetMidiLinksName(links);
        return instrument + " " + std::to_string(doc->IsInstrumentDirty()) + std::to_string(doc->IsPresetDirty()) +
               std::to_string(doc->IsMidiLinksDirty()) + " " + links;
    };
    // The start as it opens; another factory instrument opened from the
    // library; the same saved in an instance that holds another one.
    const struct {
        const char* open;
        const char* want;
    } cases[] = {
        {"", "Simple Lead 000 Default MIDI"},
        {"Pluck Chord", "Pluck Chord 000 Default MIDI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open);
        CorvAudioEffect first(&Host::Callback, 3, true), second(&Host::Callback, 3, true);
        first.open();
        second.open();
        ASSERT_NE(first.GetCore(), nullptr);
        ASSERT_NE(second.GetCore(), nullptr);
        if (*c.open) {
            ASSERT_TRUE(first.GetCore()->OpenInstrument(
                first.GetCore()->FindTreeItemByPath({"Instruments", c.open}), true, true));
        }
        ASSERT_EQ(flags(first), c.want);
        const std::string chunk = Chunk(first.getAeffect(), false);
        SetChunk(first.getAeffect(), chunk);
        EXPECT_EQ(flags(first), c.want) << "restored in the same instance";
        SetChunk(second.getAeffect(), chunk);
        EXPECT_EQ(flags(second), c.want) << "restored in a fresh instance";
    }
}

// A saved instrument text that is no longer the library's (the library's was
// changed since) rebuilds from the saved text: the instrument is the
// document's own, while the preset and the links, as the library still holds
// them, stay the library's and unmodified.
TEST_F(VstCoreTest, AnInstrumentRebuiltFromItsSavedTextKeepsTheLibrarysLinks)
{
    CorvAudioEffect first(&Host::Callback, 3, true), second(&Host::Callback, 3, true);
    first.open();
    second.open();
    ASSERT_NE(first.GetCore(), nullptr);
    ASSERT_NE(second.GetCore(), nullptr);
    std::string text = Unpacked(Chunk(first.getAeffect(), false));
    const size_t end = text.find("</patch_source>");
    ASSERT_NE(end, std::string::npos);
    text.insert(end, "\n");
    text.pop_back();   // the NUL the blob carries
    SetChunk(second.getAeffect(), text);
    SynthDocument* doc = second.GetCore()->GetCurrentDocument();
    ASSERT_NE(doc, nullptr);
    std::string preset, links;
    doc->GetPresetName(preset);
    doc->GetMidiLinksName(links);
    EXPECT_EQ(std::to_string(doc->IsInstrumentDirty()) + std::to_string(doc->IsPresetDirty()) +
                  std::to_string(doc->IsMidiLinksDirty()) + " " + preset + " / " + links,
              "100 Default / Default MIDI");
}

TEST_F(VstCoreTest, TheChunksFormIsToldByItsFirstBytes)
{
    CorvAudioEffect effect(&Host::Callback, 3, true);
    AEffect* e = effect.getAeffect();
    effect.open();
    ASSERT_NE(effect.GetCore(), nullptr);
    PlxMidiBank& bank = effect.GetCore()->GetProgramBank();

    // Four bytes "KYTZ" are no blob: read as XML, they change nothing.
    SetChunk(e, "KYTZ");
    EXPECT_EQ(effect.getProgram(), 0);
    // State XML as it stands.
    SetChunk(e, "<plx-state version=\"2\"><plx-midi-bank current-program=\"5\"/></plx-state>");
    EXPECT_EQ(effect.getProgram(), 4);

    // The legacy text bank: slot 1 keeps its performance's name ("Untitled
    // 5" is no name), slot 2 takes the program's; each knows its preset row.
    std::ifstream in(std::string(CORVANE_FIXTURES) + "/plugins/vst/legacy_bank.txt", std::ios::binary);
    const std::string legacy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(legacy.substr(0, 3), "PLX");
    bank.SetProgramName(7, "Old");
    SetChunk(e, legacy);
    EXPECT_EQ(bank.GetProgramName(1), "Warm Pad");
    EXPECT_EQ(bank.GetProgramName(2), "Lead");
    EXPECT_EQ(bank.GetProgramName(7), "Empty");
    const PlxMidiProgram* first = bank.GetProgram(1);
    ASSERT_NE(first, nullptr);
    EXPECT_GT(first->key, 0) << "the preset row the path names";
    EXPECT_TRUE(first->dirty) << "its text differs from the row's";
    EXPECT_EQ(first->source, "edited");

    // A bank of another build: read as nothing, every slot empty.
    std::string other = legacy;
    other.replace(0, 13, "PLX1131557957");
    SetChunk(e, other);
    EXPECT_EQ(bank.GetProgramName(1), "Empty");
    EXPECT_EQ(bank.GetProgramName(2), "Empty");

    // One program (isPreset): into the current slot only.
    const size_t second = legacy.find("\nprog", legacy.find("\nprog") + 1);
    const std::string one = "PLX1131574836 1 1\n" + legacy.substr(second + 1);
    bank.SetCurrentIndex(9);
    SetChunk(e, one, true);
    EXPECT_EQ(bank.GetProgramName(10), "Lead");
    EXPECT_EQ(bank.GetProgramName(1), "Empty");
}

// Hostile state texts as a host hands them over, packed as our blob (a
// 16 MiB comment packs into some 16 KB) and one plain: each setChunk ends in
// time, and the audio thread, probing the gate as its render does, finds it
// closed only while the little that was read goes into effect, never for
// the read itself.
TEST_F(VstCoreTest, AHostileChunkEndsInTimeAndKeepsTheAudioSilentBriefly)
{
    CorvAudioEffect effect(&Host::Callback, 3, true);
    AEffect* e = effect.getAeffect();
    effect.open();
    ASSERT_NE(effect.GetCore(), nullptr);
    KytAtomicGate& gate = effect.GetCore()->GetAudioGate();
    std::atomic<bool> done{false};
    std::atomic<int64_t> longestClosedNs{0};
    std::thread audio([&] {
        using Clock = std::chrono::steady_clock;
        bool closed = false;
        Clock::time_point since;
        while (!done.load()) {
            const bool open = gate.Enter(true);
            gate.Leave(true);
            const Clock::time_point now = Clock::now();
            if (!open && !closed)
                since = now;
            if (!open)
                longestClosedNs = std::max<int64_t>(longestClosedNs.load(), (now - since).count());
            closed = !open;
            std::this_thread::sleep_for(std::chrono::microseconds(200));   // a block's period, roughly
        }
    });
    const hostile_xml::Form form{"<plx-state version=\"2\">", "</plx-state>", "x", "<d>", "</d>",
                                 "elements nested deeper than 256"};
    for (const hostile_xml::Row& row : hostile_xml::Table(form, false)) {
        SCOPED_TRACE(row.what);
        CompressedBlob blob;
        ASSERT_NE(blob.Pack(row.text.data(), uint32_t(row.text.size())), nullptr);
        const std::string chunk(reinterpret_cast<const char*>(blob.packedData), size_t(blob.packedSize));
        const hostile_xml::Stopwatch clock;
        SetChunk(e, chunk);
        EXPECT_LT(clock.Seconds(), hostile_xml::kSeconds);
        EXPECT_FALSE(effect.IsChunkLoadInProgress());
    }
    const hostile_xml::Stopwatch clock;
    SetChunk(e, hostile_xml::Table(form, false)[0].text);
    EXPECT_LT(clock.Seconds(), hostile_xml::kSeconds) << "a plain 16 MiB comment";
    done = true;
    audio.join();
    EXPECT_LT(double(longestClosedNs.load()) * 1e-9, 0.1) << "the longest silence while chunks were set";
}

// A core that records the program changes it carries out.
struct RecordingVst : PlxVst {
    using PlxVst::PlxVst;
    void HandleProgramChange(int channel, int program) override
    {
        changes.push_back({channel, program});
        PlxVst::HandleProgramChange(channel, program);
    }
    std::vector<std::pair<int, int>> changes;
};

TEST_F(VstCoreTest, ProgramChangesWaitForTheTimerAndTheQueueHolds1024)
{
    CorvAudioEffect effect(&Host::Callback, 3, true);
    RecordingVst core(&effect);
    ASSERT_TRUE(core.Init());
    std::vector<VstMidiEvent> midi(600);
    std::vector<char> block(VstEventsBytes(midi.size()));
    auto* events = reinterpret_cast<VstEvents*>(block.data());
    std::vector<float> left(512), right(512);
    float* out[2] = {left.data(), right.data()};
    int sent = 0;
    for (int count : {600, 425}) {
        events->numEvents = count;
        for (int i = 0; i < count; ++i, ++sent) {
            midi[size_t(i)] = VstMidiEvent{};
            midi[size_t(i)].type = kVstMidiType;
            midi[size_t(i)].byteSize = sizeof(VstMidiEvent);
            midi[size_t(i)].midiData[0] = char(0xC0 | (sent % 16));
            midi[size_t(i)].midiData[1] = char(sent % 128);
            VstEventSlots(events)[i] = reinterpret_cast<VstEvent*>(&midi[size_t(i)]);
        }
        core.ProcessEvents(events);
        core.Process(nullptr, out, 512, true);
    }
    EXPECT_TRUE(core.changes.empty()) << "carried out on the audio thread";
    const int displays = Host::Count(audioMasterUpdateDisplay);
    MainLoopAdvance(0.010);
    ASSERT_EQ(core.changes.size(), 1024u);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(core.changes[size_t(i)], (std::pair<int, int>{i % 16, i % 128})) << i;
    // The product's effect does not refresh the host's display for them.
    EXPECT_EQ(Host::Count(audioMasterUpdateDisplay), displays);
    core.AssignPresetToCurrentProgram(Plx::TreeRef(), false);
    EXPECT_EQ(Host::Count(audioMasterUpdateDisplay), displays + 1);
    core.Exit();
}

}  // namespace
