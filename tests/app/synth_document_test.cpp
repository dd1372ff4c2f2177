// The synth document base: names, control labels and MIDI links, with a real
// instrument synth and a real library file.
#include "app/synth_document.h"

#include "catalogue/module_catalogue.h"
#include "database/plx_db_patch.h"
#include "database/plx_db_tree.h"
#include "modular/midi_state.h"
#include "app/plx_parameter_set.h"
#include "synth/corv_synth.h"
#include "synth/type_repository.h"
#include "tests/database/library_fixture.h"
#include "tests/app/test_document.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct TestSet : PlxParameterSet {
    KytSimpleGuiQueueWriter writer;
    KytGuiQueueWriter* GetGuiQueueWriter() override { return &writer; }
};

// A lead voice sub-patch holding a filter, and oscillators at the top. The
// builder names the top container and sub-patch instances with a unique
// prefix; the top's name is the prefix alone.
#define PREFIX "_0123ABCD_0123_4567_89AB_0123456789AB"
constexpr const char* kInstrument =
    "module voice(0 in, 0 out)(float x)\n{\n"
    "    lowpass2 Filter (1)(44100, 1024, 2000.0, 2.0);\n}\n\n"
    "module main(0 in, 0 out)(" PREFIX ")\n{\n"
    "    voice " PREFIX "Lead_Voice_0 (1)(1.0);\n"
    "    vco Osc_1 (1)(44100, 1024);\n"
    "    vco Voice_0 (1)(44100, 1024);\n"
    "    vco _0 (1)(44100, 1024);\n}\n";

struct MidiStateFree {
    void operator()(t_midi_state* s) const { midi_state_free(s); }
};

class Document : public ::testing::Test {
protected:
    void SetUp() override
    {
        register_builtin_module_types(catalogue);
        // The document's own descriptions of two types' parameters.
        CCategory* category = described.GetCategory("Test");
        category->CreateModuleType("lowpass2")->AddMessage(1, "cut_off", "the cutoff");
        CModuleType* vco = category->CreateModuleType("vco");
        vco->SetDescription("Oscillator", "Osc", "");
        vco->AddMessage(2, "pitch", "the pitch");
        set = new TestSet;
        doc.Initialize(nullptr, nullptr, &described, 44100, nullptr, set, nullptr);
        CorvSynthBuildOptions options;
        options.alert_first_error = false;
        options.log_to_file = false;
        synth.SetBuildOptions(options);
        ASSERT_TRUE(synth.Initialize(kInstrument, catalogue, &gui, nullptr, 44100, midi.get(), nullptr, nullptr))
            << (synth.BuildErrors().empty() ? "" : synth.BuildErrors().front());
        doc.SetSynth(&synth);
    }
    void TearDown() override
    {
        doc.SetSynth(nullptr);
        synth.Release();
        doc.Close();
    }
    t_module* Module(std::vector<std::string> path) { return synth.FindModuleByPath(path); }

    std::unique_ptr<t_midi_state, MidiStateFree> midi{midi_state_new()};
    CTypeRepository catalogue, described;
    KytSimpleGuiQueueWriter gui;
    CorvSynth synth;
    TestSet* set = nullptr;
    TestDocument doc;
};

TEST_F(Document, ControlLabelsComeFromThePathAndTheParameterName)
{
    t_module* filter = Module({PREFIX "Lead_Voice_0", "Filter"});
    t_module* osc = Module({"Osc_1"});
    ASSERT_TRUE(filter && osc);
    set->DefineParameter(osc->index, 7, 0, true, false, 0, 1, 0, "Host Detune\nDetune", false);
    const struct {
        t_module* module;
        int parameter;
        const char* label;
    } cases[] = {
        {filter, 1, "Lead Voice - Filter : cut off"},
        {osc, 2, "Osc 1 : pitch"},                   // a key the set does not name: the path
        {Module({"Voice_0"}), 2, "Voice : pitch"},
        {Module({"_0"}), 2, " 0 : pitch"},            // two characters keep their "_0"
        {osc, 7, "Host Detune"},                     // the set's name, unchanged
        {osc, 9, "N/A"},                             // a parameter the type does not describe
        {nullptr, 2, "N/A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc.GetControlDisplayName(c.module, c.parameter), c.label) << c.label;
    doc.SetSynth(nullptr);
    EXPECT_EQ(doc.GetControlDisplayName(osc, 2), "N/A");
}

TEST_F(Document, TheParameterSetSendsValuesToTheSynth)
{
    t_module* osc = Module({"Osc_1"});
    ASSERT_NE(osc, nullptr);
    EXPECT_EQ(synth.GetParameterValue(osc->index, 4), 1.0f);   // the pulse it starts with
    set->SetSynth(&synth);
    EXPECT_EQ(set->GetParameterValue({osc->index, 4}), 1.0f);
    set->SetSynthParameter({osc->index, 4}, 2);
    EXPECT_EQ(synth.GetParameterValue(osc->index, 4), 2.0f);
    EXPECT_EQ(set->GetParameterValue({osc->index, 4}), 2.0f);  // what the plug-ins answer their hosts
    set->SetSynth(nullptr);
    EXPECT_EQ(set->GetParameterValue({osc->index, 4}), 0.0f);
}

TEST_F(Document, FindParameterInfo)
{
    PlxParameterInfo info;
    ASSERT_TRUE(doc.FindParameterInfo("lowpass2", 1, info));
    EXPECT_EQ(info.index, 1);
    EXPECT_EQ(info.name, "cut_off");
    EXPECT_EQ(info.help, "the cutoff");
    EXPECT_FALSE(doc.FindParameterInfo("lowpass2", 2, info));
    EXPECT_FALSE(doc.FindParameterInfo("nothing", 1, info));
}

TEST_F(Document, MidiLinksEditTheSynthAndMarkTheLinksDirty)
{
    doc.AddMidiLink({"Osc_1"}, 2, 0, 3, 74, 0.0f, 1.0f);
    EXPECT_EQ(doc.linksDirty, 1);
    SynthDocumentMidiLinks links;
    doc.ListMidiLinks(links);
    ASSERT_EQ(links.typeNames.size(), 1u);
    EXPECT_EQ(links.typeNames[0], "vco");
    EXPECT_EQ(links.displayNames[0], "Oscillator");
    EXPECT_EQ(links.channels[0], 3);
    EXPECT_EQ(links.controllers[0], 74);
    EXPECT_EQ(links.parameters[0], 2);
    EXPECT_EQ(links.oldControllers, links.controllers);
    EXPECT_EQ(links.paths[0].back(), "Osc_1");

    doc.ReplaceMidiLink(links.paths[0], 2, 3, 74, 2, 0, 5, 20, 0.25f, 0.5f);
    doc.ListMidiLinks(links);
    ASSERT_EQ(links.channels.size(), 1u);
    EXPECT_EQ(links.channels[0], 5);
    EXPECT_EQ(links.controllers[0], 20);
    doc.RemoveMidiLink(links.paths[0], 2, 5, 20);
    doc.ListMidiLinks(links);
    EXPECT_TRUE(links.typeNames.empty());
    EXPECT_EQ(doc.linksDirty, 3);

    // Without a synth nothing changes, not even the dirty flag.
    doc.SetSynth(nullptr);
    doc.AddMidiLink({"Osc_1"}, 2, 0, 3, 74, 0.0f, 1.0f);
    doc.RemoveMidiLink({"Osc_1"}, 2, 3, 74);
    doc.ReplaceMidiLink({"Osc_1"}, 2, 3, 74, 2, 0, 5, 20, 0.0f, 1.0f);
    doc.SetMidiLinkMinimum();
    doc.LearnMidiLink(nullptr);
    doc.ListMidiLinks(links);
    EXPECT_EQ(doc.linksDirty, 3);
    EXPECT_TRUE(links.displayNames.empty());
}

TEST(DocumentBase, Defaults)
{
    TestDocument doc;
    std::string name;
    doc.GetInstrumentName(name);
    EXPECT_EQ(name, "untitled");
    doc.GetPresetName(name);
    EXPECT_EQ(name, "untitled preset");
    doc.GetMidiLinksName(name);
    EXPECT_EQ(name, "untitled midi links");
    doc.SetDisplayName("Warm Pad");
    doc.GetPresetName(name);
    EXPECT_EQ(name, "Warm Pad");
    EXPECT_FALSE(doc.IsReusable());
    EXPECT_EQ(doc.GetMode(), 1);
    EXPECT_EQ(doc.GetDefaultMode(), 1);
    EXPECT_TRUE(doc.IsReady());
    EXPECT_EQ(doc.GetSampleRate(), 44100);
}

class DocumentLibrary : public LibraryFixture {};

TEST_F(DocumentLibrary, AnInstrumentGoneFromTheLibraryShowsItsStoredName)
{
    TestDocument doc;
    doc.SetInstrumentName("Lead as opened");
    doc.instrument = db->patchTable->CreatePatch(2, "Lead", "", "", "", "", nullptr, nullptr, false, 0, 0, 0, 0, false);
    ASSERT_TRUE(doc.instrument);
    std::string name;
    doc.GetInstrumentName(name);
    EXPECT_EQ(name, "Lead");
    const ShellResult r = Sqlite3Shell(lib, "DELETE FROM Arbre WHERE type = 7 AND item = " +
                                                std::to_string(doc.instrument->id) + ";");
    ASSERT_EQ(r.status, 0) << r.out;
    doc.GetInstrumentName(name);
    EXPECT_EQ(name, "Lead as opened");

    // A sub-patch is looked up among the library's sub-patch entries.
    doc.instrument = db->patchTable->CreatePatch(4, "My Filter", "", "", "", "", nullptr, nullptr, true, 1, 1, 0, 0, false);
    ASSERT_TRUE(doc.instrument);
    doc.GetInstrumentName(name);
    EXPECT_EQ(name, "My Filter");
    ASSERT_EQ(Sqlite3Shell(lib, "DELETE FROM Arbre WHERE type = 10 AND item = " +
                                    std::to_string(doc.instrument->id) + ";").status, 0);
    doc.GetInstrumentName(name);
    EXPECT_EQ(name, "Lead as opened");
}

}  // namespace
