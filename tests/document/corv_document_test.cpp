// The instrument document over a real library and the real synth: sub-patch
// expansion, loading and reloading, presets and links, performances,
// polyphony, rendering and the temporary file.
#include "tests/document/document_fixture.h"

#include "modules/analog/recorder.h"
#include "synth/corv_synth.h"
#include "tests/support/alloc_guard.h"
#include "synth/synth.h"

#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cmath>
#include <fstream>
#include <filesystem>
#include <sstream>

namespace {

struct Recorder : KytObserver {
    void Update(KytMsg* msg) override
    {
        if (dynamic_cast<CorvInstrumentDirtyMsg*>(msg))
            ++instrumentDirty;
        if (dynamic_cast<CorvInstrumentModifyMsg*>(msg))
            ++modify;
        if (dynamic_cast<CorvInstrumentSelectMsg*>(msg))
            ++select;
        if (dynamic_cast<CorvPresetModifyMsg*>(msg))
            ++presetModify;
    }
    int instrumentDirty = 0, modify = 0, select = 0, presetModify = 0;
};

using ExpansionTest = DocumentFixture;

TEST_F(ExpansionTest, EdgeCases)
{
    AddPatch("Soft Pad", "pad line\n", true);
    AddPatch("A", "#include \"B\"\na line\n", true);
    AddPatch("B", "#include \"A\"\n", true);
    AddPatch("Self", "#include \"Self\"\n", true);
    AddPatch("Twice", "#include \"Soft_Pad\"\ntwice line\n", true);
    AddPatch("Lost", "#include \"nowhere\"\n", true);
    const std::string longLine(5000, 'x');
    struct Case {
        std::string text;
        bool ok;
        std::string expanded;   // when ok
        std::string warning;    // when not
    };
    const Case cases[] = {
        // Lower-case lookup, underscores as blanks; the text in place of the include.
        {"a\n#include \"Soft_Pad\"\nb\n", true, "a\npad line\nb\n", ""},
        // Included twice (directly and through another): once, at the first include.
        {"#include \"Twice\"\n#include \"soft_pad\"\nend\n", true, "pad line\ntwice line\nend\n", ""},
        // Short lines and a bare `#include "` are plain lines; a last line gets its line feed.
        {"#inc\n#include \"\nlast", true, "#inc\n#include \"\nlast\n", ""},
        // A long line is copied whole.
        {longLine + "\nafter\n", true, longLine + "\nafter\n", ""},
        {"#include \"A\"\n", false, "",
         "The sub-patch named \"A\" includes itself indirectly.\n\nTo correct the problem, remove all instances of "
         "\"A\" from \"B\".\n\nYou will need to correct the problem before you can use the instrument.\n"},
        {"#include \"Self\"\n", false, "",
         "The sub-patch named \"Self\" includes itself.\n\nYou will need to open it and correct the problem before "
         "you can load the instrument."},
        {"#include \"missing\"\n", false, "",
         "The sub-patch named \"missing\" used in the current instrument was not found. \nThe instrument can't be "
         "opened in the player."},
        {"#include \"Lost\"\n", false, "",
         "The sub-patch named \"nowhere\" used in patch \"Lost\" was not found. \nThe instrument can't be opened in "
         "the player."},
        {"#include \"open\n", false, "",
         "The include line \"#include \"open\" in the current instrument has no closing quote.\nThe instrument "
         "can't be opened in the player."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::string out = "untouched";
        const size_t before = Warnings();
        EXPECT_EQ(doc->ExpandPatchText(c.text, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.expanded);
            EXPECT_EQ(Warnings(), before);
        } else {
            EXPECT_EQ(out, "untouched");
            EXPECT_EQ(LastWarning(), c.warning);
        }
    }
}

TEST_F(ExpansionTest, SubPatchDatesAreKeptById)
{
    struct tm modified = {};
    modified.tm_year = 124;
    modified.tm_mon = 4;
    modified.tm_mday = 6;
    auto dated = db->patchTable->CreatePatch(db->treeTable->GetLibraryRoot()->id, "Dated", "", "", "", "x\n",
                                             nullptr, &modified, true, 1, 1, 0, 0, true);
    const auto undated = AddPatch("Undated", "y\n", true);
    std::string out;
    ASSERT_TRUE(doc->ExpandPatchText("#include \"dated\"\n#include \"Undated\"\n", out));
    ASSERT_EQ(doc->SubPatchDates().size(), 2u);
    EXPECT_EQ(doc->SubPatchDates().at(dated->id).tm_year, 124);
    EXPECT_EQ(doc->SubPatchDates().at(dated->id).tm_mday, 6);
    const struct tm& zero = doc->SubPatchDates().at(undated->item);
    EXPECT_EQ(zero.tm_year + zero.tm_mon + zero.tm_mday + zero.tm_hour, 0);
    ASSERT_TRUE(doc->ExpandPatchText("plain\n", out));
    EXPECT_TRUE(doc->SubPatchDates().empty());
}

using DocumentTest = DocumentFixture;

// The library's nested instrument plays; its sub-patches come from the library.
TEST_F(DocumentTest, LoadInstrumentExpandsBuildsAndRenders)
{
    AddPatch("Soft Gain", kSoftGain, true);
    AddPatch("Soft Amp", kSoftAmp, true);
    const auto item = AddPatch("Nested Test", kNested, false);
    Recorder seen;
    doc->Attach(&seen);
    ASSERT_TRUE(doc->LoadInstrument(item));
    EXPECT_EQ(doc->GetMode(), 1);
    ASSERT_NE(doc->GetSynth(), nullptr);
    EXPECT_EQ(doc->GetInstrumentText(), kNested);
    EXPECT_EQ(doc->BuilderPatchText(), kNested);
    EXPECT_EQ(seen.modify, 1);
    EXPECT_EQ(seen.select, 1);
    EXPECT_EQ(app->GetSuspendCount(), 0);
    EXPECT_EQ(CorvDocument::UnsuspendedSynthChanges(), 0);

    std::vector<float> l(512, 9.0f), r(512, 9.0f);
    float* out[2] = {l.data(), r.data()};
    double energy = 0;
    for (int k = 0; k < 8; ++k) {
        ASSERT_TRUE(doc->Render(512, out));
        for (float s : l)
            energy += double(s) * s;
    }
    EXPECT_GT(energy, 0.0);
    AllocGuard guard;
    ASSERT_TRUE(doc->Render(512, out));
    EXPECT_EQ(guard.allocations() + guard.c_allocations(), 0);
    doc->Detach(&seen);
}

int g_dialogs = 0;
bool CountDialog(std::string&, bool&)
{
    ++g_dialogs;
    return false;
}

// An instrument's recorder asks for a file through a deferred call; when the
// synth goes first, the call is void and nothing touches the freed module.
TEST_F(DocumentTest, ARecordersFileChoiceDiesWithItsSynth)
{
    const t_recorder_dialog previous = recorder_set_dialog(CountDialog);
    g_dialogs = 0;
    app->SuspendAudio();
    ASSERT_TRUE(doc->LoadSynthFromText("module main(0 in, 0 out)(r)\n{\n    recorder rec(1)(1024, 1);\n}\n", 44100,
                                       app->GetMidiManager()->GetMidiState()));
    t_module* rec = doc->GetSynth()->FindModuleByPath({"rec"});
    ASSERT_NE(rec, nullptr);
    EXPECT_STREQ(rec->type_name, "recorder");
    doc->GetSynth()->SendPosition(rec->index, 11, 0);
    // Another instrument replaces it before the interface runs the call.
    doc->OpenPerformance({}, {}, "module main(0 in, 0 out)(other)\n{\n}\n", "", "", "", "", 1);
    app->ResumeAudio(false);
    ASSERT_NE(doc->GetSynth(), nullptr);
    static_cast<TestParameterSet*>(doc->GetParameterSet())->Drain();
    EXPECT_EQ(g_dialogs, 0);
    // A recorder that lives answers the same request.
    app->SuspendAudio();
    doc->OpenPerformance({}, {}, "module main(0 in, 0 out)(r)\n{\n    recorder rec(1)(1024, 1);\n}\n", "", "", "",
                         "", 1);
    app->ResumeAudio(false);
    rec = doc->GetSynth()->FindModuleByPath({"rec"});
    ASSERT_NE(rec, nullptr);
    doc->GetSynth()->SendPosition(rec->index, 11, 0);
    static_cast<TestParameterSet*>(doc->GetParameterSet())->Drain();
    EXPECT_EQ(g_dialogs, 1);
    recorder_set_dialog(previous);
}

TEST_F(DocumentTest, RenderInBuilderModeIsSilenceAndWithoutASynthLeavesTheBuffers)
{
    std::vector<float> l(64, 9.0f), r(64, 9.0f);
    float* out[2] = {l.data(), r.data()};
    doc->SetMode(1);
    ASSERT_TRUE(doc->Render(64, out));
    EXPECT_EQ(l[0], 9.0f);
    doc->SetMode(0);
    ASSERT_TRUE(doc->Render(64, out));
    EXPECT_EQ(l, std::vector<float>(64, 0.0f));
    EXPECT_EQ(r, std::vector<float>(64, 0.0f));
}

TEST_F(DocumentTest, AnInstrumentWithAMissingSubPatchOpensInTheBuilder)
{
    const auto item = AddPatch("Broken", "#include \"gone\"\n" + std::string(kNested), false);
    ASSERT_TRUE(doc->LoadInstrument(item));
    EXPECT_EQ(doc->GetMode(), 0);
    EXPECT_EQ(doc->GetSynth(), nullptr);
    EXPECT_NE(LastWarning().find("\"gone\" used in the current instrument"), std::string::npos);
}

TEST_F(DocumentTest, ASubPatchOpensInTheBuilderWithoutASynth)
{
    const auto item = AddPatch("Soft Gain", kSoftGain, true);
    ASSERT_TRUE(doc->LoadInstrument(item));
    EXPECT_EQ(doc->GetMode(), 0);
    EXPECT_EQ(doc->GetSynth(), nullptr);
    doc->ReloadSynth();
    EXPECT_EQ(doc->GetSynth(), nullptr);
    EXPECT_FALSE(doc->LoadPreset(item, 1));
    EXPECT_FALSE(doc->SetVoiceSettings(4));   // a sub-patch's text is left alone
    EXPECT_EQ(doc->GetInstrumentText(), kSoftGain);
}

TEST_F(DocumentTest, AMissingRowIsReported)
{
    const auto item = AddPatch("Gone", kSoftGain, false);
    db->patchTable->DeleteRow(item->item);
    EXPECT_FALSE(doc->LoadInstrument(item));
    EXPECT_EQ(LastWarning(), "The instrument could not be found. It has probably been deleted in another Corvane window.");
}

// A document that looks at the compiler's source file while the synth is built.
class ProbeDocument : public CorvDocument {
public:
    bool CreateSynth(FILE* source, int rate, t_midi_state* midi) override
    {
        struct stat st {};
        fstat(fileno(source), &st);
        modes.push_back(st.st_mode & 0777);
        char link[4096] = {};
        const std::string fd = "/proc/self/fd/" + std::to_string(fileno(source));
        if (readlink(fd.c_str(), link, sizeof link - 1) > 0)
            paths.emplace_back(link);
        return CorvDocument::CreateSynth(source, rate, midi);
    }
    std::vector<unsigned> modes;
    std::vector<std::string> paths;
};

// The temporary file is readable by its owner alone while the compiler reads
// it, and gone afterwards, also after a failed compile.
TEST_F(DocumentTest, TheTemporaryFileIsPrivateAndRemoved)
{
    ProbeDocument probe;
    probe.Initialize(app.get(), app->GetMidiManager(), app->GetTypeRepository(), 44100, &*db, new TestParameterSet(),
                     nullptr);
    app->SuspendAudio();
    EXPECT_TRUE(probe.LoadSynthFromText(kSoftGain + std::string("module main(0 in, 0 out)(x)\n{\n}\n"), 44100,
                                        app->GetMidiManager()->GetMidiState()));
    EXPECT_FALSE(probe.LoadSynthFromText("module main(0 in, 0 out)(x)\n{\n    nonsense here;\n}\n", 44100,
                                         app->GetMidiManager()->GetMidiState()));
    EXPECT_EQ(probe.GetSynth(), nullptr);
    EXPECT_EQ(probe.GetParameterSet()->GetSynth(), nullptr);
    probe.Close();
    app->ResumeAudio(false);
    ASSERT_EQ(probe.modes.size(), 2u);
    ASSERT_EQ(probe.paths.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(probe.modes[k], 0600u);
        EXPECT_NE(probe.paths[k].find("kyt_temp_"), std::string::npos) << probe.paths[k];
        EXPECT_FALSE(std::filesystem::exists(probe.paths[k])) << probe.paths[k];
    }
}

TEST_F(DocumentTest, PresetsAndLinksLoadAndReloadKeepsTheChangedSound)
{
    AddPatch("Soft Gain", kSoftGain, true);
    AddPatch("Soft Amp", kSoftAmp, true);
    const auto item = AddPatch("Nested Test", kNested, false);
    ASSERT_TRUE(doc->LoadInstrument(item));
    std::string state;
    ASSERT_TRUE(doc->WritePresetText(state, 1, true));
    ASSERT_NE(state.find("0.5"), std::string::npos) << state;
    std::string changed = state;
    changed.replace(changed.find("0.5"), 3, "0.25");
    const auto preset = AddPreset("Quiet", changed, item->item);
    Recorder seen;
    doc->Attach(&seen);
    ASSERT_TRUE(doc->LoadPreset(preset, 1));
    EXPECT_EQ(seen.presetModify, 1);
    EXPECT_EQ(doc->GetPresetText(), changed);
    EXPECT_TRUE(doc->HasLibraryPreset());
    std::string now;
    ASSERT_TRUE(doc->WritePresetText(now, 1, false));
    EXPECT_NE(now.find("0.25"), std::string::npos);

    // The user turns a knob: a reload keeps it and the modified flag.
    doc->SetPresetDirty(true);
    doc->ReloadSynth();
    ASSERT_TRUE(doc->WritePresetText(now, 1, false));
    EXPECT_NE(now.find("0.25"), std::string::npos);
    EXPECT_TRUE(doc->IsPresetDirty());

    // A preset row that is gone.
    db->presetTable->DeleteRow(preset->item);
    EXPECT_FALSE(doc->LoadPreset(preset, 1));
    EXPECT_EQ(LastWarning(), "The preset could not be found in the database. It has probably been deleted.");
    // Links: a missing row leaves the document without one.
    const auto links = AddMidiLinks("Map", "", item->item);
    db->midiLinkTable->DeleteRow(links->item);
    app->SuspendAudio();
    EXPECT_FALSE(doc->LoadMidiLinks(links));
    app->ResumeAudio(false);
    EXPECT_FALSE(doc->GetMidiLinksData());
    doc->Detach(&seen);
}

// A reload carries the running state over, except for the modules named:
// those start from the values the new text gives them (what the builder's
// settings dialog set), the others keep what the user turned.
TEST_F(DocumentTest, AReloadGivesTheNamedModulesTheirNewValues)
{
    const auto text = [](const char* cutoff) {
        return std::string("module main(0 in, 0 out)(fresh)\n{\n    constant c(0)(44100, 1024, 0.5);\n") +
               "    lowpass2 a(1)(44100, 1024, " + cutoff + ", 1.0);\n    lowpass2 b(1)(44100, 1024, " + cutoff +
               ", 1.0);\n    stereo_audio_out speaker(1)(44100, 1024);\n    wire(c, 1, a, 1);\n"
               "    wire(c, 1, b, 1);\n    wire(a, 1, speaker, 1);\n    wire(b, 1, speaker, 2);\n}\n";
    };
    const auto item = AddPatch("Fresh", text("500"), false);
    ASSERT_TRUE(doc->LoadInstrument(item));
    std::string before;
    ASSERT_TRUE(doc->WritePresetText(before, 1, false));
    ASSERT_NE(before.find("500"), std::string::npos) << before;
    ASSERT_EQ(before.find("4000"), std::string::npos) << before;
    doc->SetInstrumentText(text("4000"));
    doc->ReloadSynth({"a"});
    std::string after;
    ASSERT_TRUE(doc->WritePresetText(after, 1, false));
    const size_t b = after.find("lowpass2 b");
    ASSERT_NE(b, std::string::npos) << after;
    EXPECT_NE(after.substr(0, b).find("4000"), std::string::npos) << after;
    EXPECT_EQ(after.substr(b).find("4000"), std::string::npos) << after;
    EXPECT_NE(after.substr(b).find("500"), std::string::npos) << after;
    EXPECT_TRUE(doc->IsPresetDirty());
}

TEST_F(DocumentTest, DirtyFlagsCountAndAnnounceChangesOnly)
{
    Recorder seen;
    doc->Attach(&seen);
    const int counter = doc->GetModificationCounter();
    doc->SetInstrumentDirty(true);
    doc->SetInstrumentDirty(true);
    EXPECT_EQ(doc->GetModificationCounter(), counter + 2);
    EXPECT_EQ(seen.instrumentDirty, 1);
    doc->Detach(&seen);
}

TEST_F(DocumentTest, OpenPerformanceOfTheSameTextCompilesNothing)
{
    AddPatch("Soft Gain", kSoftGain, true);
    AddPatch("Soft Amp", kSoftAmp, true);
    const auto item = AddPatch("Nested Test", kNested, false);
    ASSERT_TRUE(doc->LoadInstrument(item));
    Synth* running = doc->GetSynth();
    app->SuspendAudio();
    doc->OpenPerformance({}, {}, kNested, "", "", "", "", 1);
    EXPECT_EQ(doc->GetSynth(), running);
    // A new text in the builder: stored, marked modified, nothing built.
    doc->OpenPerformance({}, {}, std::string(kNested) + "\n", "", "", "", "", 0);
    EXPECT_EQ(doc->GetSynth(), running);
    EXPECT_TRUE(doc->IsInstrumentDirty());
    app->ResumeAudio(false);
    EXPECT_EQ(CorvDocument::UnsuspendedSynthChanges(), 0);
}

// A performance whose instrument cannot be expanded kept the old synth under
// the new text and applied the new preset and links to it.
TEST_F(DocumentTest, APerformanceThatCannotExpandDropsTheOldSynth)
{
    AddPatch("Soft Gain", kSoftGain, true);
    AddPatch("Soft Amp", kSoftAmp, true);
    const auto item = AddPatch("Nested Test", kNested, false);
    ASSERT_TRUE(doc->LoadInstrument(item));
    app->SuspendAudio();
    doc->OpenPerformance({}, {}, "#include \"gone\"\n", "preset text", "link text", "P", "L", 1);
    app->ResumeAudio(false);
    EXPECT_EQ(doc->GetSynth(), nullptr);
    EXPECT_EQ(doc->GetMode(), 0);
    EXPECT_EQ(app->GetMode(), 0);
    EXPECT_EQ(doc->GetInstrumentText(), "#include \"gone\"\n");
    EXPECT_EQ(doc->GetPresetText(), "preset text");
    EXPECT_EQ(doc->GetMidiLinkText(), "link text");
    std::string name;
    doc->GetPresetName(name);
    EXPECT_EQ(name, "P");
}

TEST_F(DocumentTest, OperationsThatReplaceTheSynthRequireTheSuspension)
{
    const int before = CorvDocument::UnsuspendedSynthChanges();
    EXPECT_TRUE(doc->LoadSynthFromText(std::string(kSoftGain) + "module main(0 in, 0 out)(x)\n{\n}\n", 44100,
                                       nullptr));
    EXPECT_GT(CorvDocument::UnsuspendedSynthChanges(), before);
    app->SuspendAudio();
    doc->Close();   // drops the synth under the suspension
    app->ResumeAudio(false);
    delete doc;
    doc = nullptr;
}

TEST_F(DocumentTest, InitializeMakesTheSharedBusOnce)
{
    CorvOutputBus* bus = app->GetOutputBus();
    ASSERT_NE(bus, nullptr);
    EXPECT_TRUE(bus->IsBuilt());
    CorvDocument* second = MakeDocument();
    EXPECT_EQ(app->GetOutputBus(), bus);
    CloseDocument(second);
}

TEST_F(DocumentTest, PolyphonyOfTheInstrumentText)
{
    EXPECT_EQ(doc->GetVoiceCount(), 0);
    EXPECT_FALSE(doc->SetVoiceSettings(4));   // no text
    app->SuspendAudio();
    doc->OpenPerformance({}, {}, kNested, "", "", "", "", 0);
    app->ResumeAudio(false);
    EXPECT_EQ(doc->GetVoiceCount(), 0);       // no polyphonic source
    EXPECT_TRUE(doc->SetVoiceSettings(4));    // changes nothing
    EXPECT_EQ(doc->GetInstrumentText(), kNested);
}

// A host asks for the count with every state it saves: the text is read once
// and again only when the text, the library (through this connection or
// another's commit) or the program's types may have changed what it means.
TEST_F(DocumentTest, TheVoiceCountIsReadAgainOnlyWhenTheTextTheLibraryOrATypeChanges)
{
    std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/tests/builder/fixtures/poly_chain.layout");
    std::ostringstream layout;
    layout << file.rdbuf();
    doc->SetInstrumentText(layout.str());
    EXPECT_EQ(doc->GetVoiceCount(), 8);
    const int reads = doc->GetVoiceCountReads();
    EXPECT_EQ(doc->GetVoiceCount(), 8);
    EXPECT_TRUE(doc->SetVoiceSettings(8));   // the text's own count: nothing to write
    EXPECT_EQ(doc->GetVoiceCountReads(), reads);

    EXPECT_TRUE(doc->SetVoiceSettings(3));   // writes a new text
    EXPECT_EQ(doc->GetVoiceCount(), 3);
    EXPECT_EQ(doc->GetVoiceCountReads(), reads + 1);

    AddPatch("Soft Gain", "x\n", true);       // a sub-patch through the document's library
    EXPECT_EQ(doc->GetVoiceCount(), 3);
    EXPECT_EQ(doc->GetVoiceCountReads(), reads + 2);

    sqlite3* other = nullptr;                 // another program's commit
    ASSERT_EQ(sqlite3_open(lib.c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "CREATE TABLE other_program(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(doc->GetVoiceCount(), 3);
    EXPECT_EQ(doc->GetVoiceCountReads(), reads + 3);
    EXPECT_EQ(doc->GetVoiceCount(), 3);
    EXPECT_EQ(doc->GetVoiceCountReads(), reads + 3);

    // A type registered in the program's repository may change what a name means.
    ASSERT_NE(app->GetTypeRepository()->GetCategory("Memo probe")->CreateModuleType("memo_probe"), nullptr);
    EXPECT_EQ(doc->GetVoiceCount(), 3);
    EXPECT_EQ(doc->GetVoiceCountReads(), reads + 4);
    EXPECT_EQ(doc->GetVoiceCount(), 3);
    EXPECT_EQ(doc->GetVoiceCountReads(), reads + 4);

    doc->SetInstrumentText(kNested);          // no polyphonic source
    EXPECT_EQ(doc->GetVoiceCount(), 0);
    EXPECT_EQ(doc->GetVoiceCountReads(), reads + 5);
}

// A host restores each state into a new document: a document reads no text
// another document of the process read under the same library and types,
// and reads it again after a commit of another program.
TEST_F(DocumentTest, ADocumentTakesTheVoiceCountAnotherReadFromTheSameText)
{
    std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/tests/builder/fixtures/poly_chain.layout");
    std::ostringstream layout;
    layout << file.rdbuf();
    doc->SetInstrumentText(layout.str());
    ASSERT_TRUE(doc->SetVoiceSettings(5));   // a text no other test reads
    EXPECT_EQ(doc->GetVoiceCount(), 5);

    CorvDocument* second = MakeDocument();
    second->SetInstrumentText(doc->GetInstrumentText());
    EXPECT_EQ(second->GetVoiceCount(), 5);
    EXPECT_EQ(second->GetVoiceCountReads(), 0);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(lib.c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "CREATE TABLE other_program(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    CorvDocument* third = MakeDocument();
    third->SetInstrumentText(doc->GetInstrumentText());
    EXPECT_EQ(third->GetVoiceCount(), 5);
    EXPECT_EQ(third->GetVoiceCountReads(), 1);
    CloseDocument(third);
    CloseDocument(second);
}

// The count outlives every document that read it: one opened after they all
// closed takes it, and a text one byte longer is read afresh.
TEST_F(DocumentTest, AVoiceCountOutlivesTheDocumentsThatReadIt)
{
    std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/tests/builder/fixtures/poly_chain.layout");
    std::ostringstream layout;
    layout << file.rdbuf();
    CorvDocument* reader = MakeDocument();
    reader->SetInstrumentText(layout.str());
    ASSERT_TRUE(reader->SetVoiceSettings(6));   // a text no other test reads
    const std::string text = reader->GetInstrumentText();
    EXPECT_EQ(reader->GetVoiceCount(), 6);
    CorvDocument* taker = MakeDocument();
    taker->SetInstrumentText(text);
    EXPECT_EQ(taker->GetVoiceCount(), 6);
    CloseDocument(taker);
    CloseDocument(reader);

    CorvDocument* later = MakeDocument();
    later->SetInstrumentText(text);
    EXPECT_EQ(later->GetVoiceCount(), 6);
    EXPECT_EQ(later->GetVoiceCountReads(), 0);
    later->SetInstrumentText(text + "\n");
    EXPECT_EQ(later->GetVoiceCount(), 6);
    EXPECT_EQ(later->GetVoiceCountReads(), 1);
    CloseDocument(later);
}

}  // namespace
