// Sequencer panels on a real instrument synth: the context menu's commands
// by where the click was, copy and paste of songs and patterns through the
// clipboard stand-in (also text another program put there), the formats by
// sequencer kind, and the two warnings.
#include "player_view/corv_sequencer.h"

#include "catalogue/module_catalogue.h"
#include "modular/midi_state.h"
#include "modular/module.h"
#include "platform/standard_alert.h"
#include "platform/ui/scrap_manager.h"
#include "player_view/corv_sprites.h"
#include "synth/corv_synth.h"
#include "synth/module_type.h"
#include "synth/panel_layout.h"
#include "synth/render_output_bus.h"
#include "synth/type_repository.h"
#include "tests/app/player_support.h"
#include "tests/toolkit/views_support.h"
#include "toolkit/kyt_data_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Commands = std::vector<UInt32>;

// Lets a unique_ptr release the MIDI state through its own free function instead of delete.
struct MidiFree {
    void operator()(t_midi_state* s) const { midi_state_free(s); }
};

// The type's instance line with its default arguments.
std::string Instance(CModuleType& type, const std::string& name)
{
    // Builds a line such as "type name(1)(a, b);" with the arguments in declared order, separated
    // by commas.
    std::string line = std::string(type.GetTypeName()) + " " + name + "(1)(";
    for (int i = 0; i < type.GetArgumentCount(); ++i) {
        KYTParameter* a = type.GetArgument(unsigned(i));
        std::ostringstream v;
        // Float arguments keep their default in a separate getter; the other kinds are read as
        // integers.
        if (a->GetKind() == kParameterKindFloat)
            v << a->GetFloatDefault();
        else
            v << a->GetIntDefault();
        line += (i ? ", " : "") + v.str();
    }
    return line + ");\n";
}

// Builds one synth holding the four sequencers of kMembers and opens panels on its modules. A test
// finds a point in the song or pattern area, lets the panel note that area through HasContextMenu,
// and then asks for or runs a command. Copy and paste go through the shared clipboard, and results
// are read back from the synth's extra state or from the recorded alerts.
class Sequencers : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ASSERT_NE(CorvSprites::GetInstance(), nullptr);
        // The types must be registered first: the loop below looks each one up by name and
        // dereferences the result, and Initialize parses the text against the same repository.
        register_builtin_module_types(types);
        std::string mom = "module main(0 in, 0 out)(t)\n{\n";
        for (const auto& [type, name] : kMembers)
            mom += "    " + Instance(*types.FindModuleType(type), name);
        mom += "}\n";
        CorvSynthBuildOptions options;
        options.alert_first_error = false;
        options.log_to_file = false;
        synth.SetBuildOptions(options);
        ASSERT_TRUE(synth.Initialize(mom, types, &gui, nullptr, 44100, midi.get(), nullptr, &bus))
            << (synth.BuildErrors().empty() ? "" : synth.BuildErrors().front());
        document.SetSynth(&synth);
        const KytScrollBarInfo range{4000, 200};
        view = std::make_unique<RecordingPlayer>();
        ASSERT_TRUE(view->Create(&plx, window.get(), &chain, nullptr, &document, &ui, KytSize(390, 290), &range,
                                &range, -1, "CorvPlayer", nullptr));
        // The earlier service is kept so that TearDown can put it back before the scripted one is
        // destroyed with the fixture.
        previousAlerts = SetAlertService(&alerts);
    }
    void TearDown() override
    {
        SetAlertService(previousAlerts);
        // Panels go before the view they were created in, and the document lets go of the synth
        // before the synth is released.
        for (auto& p : panels)
            p->Detach();
        panels.clear();
        view->Detach();
        view.reset();  // before the window it was made in
        document.SetSynth(nullptr);
        synth.Release();
        ViewsTest::TearDown();
    }
    // The panel of the instance name; id = the module's index (or the one given).
    CorvSequencer* Panel(const std::string& name, const char* type, int id = -1)
    {
        CModuleType* t = types.FindModuleType(type);
        const t_panel_layout* layout = t->GetParsedLayout();
        // Only a negative id is looked up, and then the name must be a module of the synth. An id
        // passed in is used as it is, even if no module has it.
        if (id < 0)
            id = synth.FindModuleByPath({name})->index;
        panels.push_back(std::make_unique<CorvSequencer>());
        EXPECT_TRUE(panels.back()->Create(&plx, view.get(), view.get(), id, name.c_str(), KytPoint(0, 0),
                                          KytSize(layout->width, 160), layout, nullptr, 0, t, type, true, false));
        return panels.back().get();
    }
    // A point of the panel whose deepest view is `wanted`, inside or outside the two areas.
    static KytPoint Where(CorvSequencer* panel, KytActiveRect* wanted, bool inArea)
    {
        // Tries every second pixel, row by row, and returns the first match. If none is found the
        // test fails and (-1, -1) comes back, so the caller still runs on.
        for (int y = 0; y < panel->GetSize().height; y += 2)
            for (int x = 0; x < panel->GetSize().width; x += 2) {
                const KytPoint p(x, y);
                if (panel->HitTest(p, nullptr, false) != wanted)
                    continue;
                // Called for its side effect: it records which area the point lies in, which
                // GetContextArea then reports.
                panel->HasContextMenu(p);
                if ((panel->GetContextArea() != CorvSequencer::kElsewhere) == inArea)
                    return p;
            }
        ADD_FAILURE() << "no such point";
        return KytPoint(-1, -1);
    }
    Commands Context(CorvSequencer* panel, const KytPoint& p)
    {
        Commands out;
        // Both calls are expected to answer true even on the bare background, where the list just
        // stays empty.
        EXPECT_TRUE(panel->HasContextMenu(p));
        EXPECT_TRUE(panel->GetContextMenuCommands(p, out));
        return out;
    }
    // Clicks the area (1 song, 2 pattern) and answers the status of the command.
    bool Status(CorvSequencer* panel, int area, UInt32 command, std::string& title)
    {
        KytActiveRect* where = area == 1 ? panel->GetSongView() : panel->GetPatternView();
        KytPoint p = Where(panel, where, true);
        // GetCommandStatus takes no point, so its answer and title depend on the area recorded by
        // this call.
        panel->HasContextMenu(p);
        EXPECT_EQ(panel->GetContextArea(), area);
        bool mark = false, checked = false;
        return panel->GetCommandStatus(command, title, mark, checked);
    }
    void Run(CorvSequencer* panel, int area, UInt32 command)
    {
        std::string title;
        // Called to record the clicked area; its answer is ignored. The command therefore runs
        // even if it would be disabled, and it must report itself handled even when it ends in a
        // warning.
        Status(panel, area, command, title);
        EXPECT_TRUE(panel->ProcessCommand(command));
    }
    // The module's extra-state block without its header line (type and name).
    std::string Extra(CorvSequencer* panel, int part)
    {
        std::ostringstream out;
        synth.WriteExtraState(panel->GetId(), out, part);
        const std::string text = out.str();
        // Dropping the header lets modules with different names be compared. Without any newline,
        // npos + 1 wraps to 0 and the whole text is kept.
        return text.substr(std::min(text.size(), text.find('\n') + 1));
    }
    // Gives the module a song or pattern of its own, read as the synth reads one.
    void Give(CorvSequencer* panel, int part, const std::string& body)
    {
        // The header "x y" is only a filler: the module is chosen by the panel's id. A failed
        // assertion here leaves this helper only, not the test that called it.
        std::istringstream in("x y\n{\n" + body + "}\n");
        ASSERT_EQ(synth.ReadExtraState(panel->GetId(), in, part), 0);
    }
    std::vector<std::string> Warnings()
    {
        std::vector<std::string> out;
        for (const auto& a : alerts.Shown())
            out.push_back(a.message);
        return out;
    }

    // Pairs of type and instance name. Dg and Dg2 are of the same kind, but only Dg has songs, so
    // pasting between them can be tested.
    const std::vector<std::pair<const char*, const char*>> kMembers = {
        {"sequencer_dg_s", "Dg"}, {"sequencer_dg", "Dg2"}, {"sequencer_sg_s", "Sg"}, {"sequencer", "Full"}};
    TestPlx plx{nullptr};
    TestDocument document;
    RecordingParameterSetUI ui;
    TakingHandler chain;
    std::unique_ptr<RecordingPlayer> view;
    // The repository, MIDI state, queue and bus are handed to the synth, so they are declared
    // before it and destroyed after it.
    CTypeRepository types;
    std::unique_ptr<t_midi_state, MidiFree> midi{midi_state_new()};
    KytSimpleGuiQueueWriter gui;
    RenderOutputBus bus;
    CorvSynth synth;
    std::vector<std::unique_ptr<CorvSequencer>> panels;
    ScriptedAlertService alerts;
    AlertService* previousAlerts = nullptr;
};

const UInt32 kCopy = FourCC("copy");
const UInt32 kPaste = FourCC("past");

TEST_F(Sequencers, KindsFormatsAndAreasComeFromTheLayout)
{
    struct Case {
        const char* name;
        const char* type;
        int kind;
        bool songs;
        UInt32 format;
    };
    // The format follows the kind and not the presence of songs: Dg and Dg2 differ in songs yet
    // share CvDG.
    const Case cases[] = {
        {"Dg", "sequencer_dg_s", 1, true, FourCC("CvDG")},
        {"Dg2", "sequencer_dg", 1, false, FourCC("CvDG")},
        {"Sg", "sequencer_sg_s", 2, true, FourCC("CvSG")},
        {"Full", "sequencer", 4, true, FourCC("CvSP")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CorvSequencer* p = Panel(c.name, c.type);
        EXPECT_EQ(p->GetSequencerKind(), c.kind);
        EXPECT_EQ(p->HasSongs(), c.songs);
        EXPECT_EQ(p->GetPatternFormat().type, c.format);
        EXPECT_TRUE(p->IsFocusable());
        ASSERT_NE(p->GetPatternView(), nullptr);
        EXPECT_EQ(p->GetSongView() != nullptr, c.songs);
    }
    // A panel whose layout names no kind shares kind 4's format.
    CModuleType* vco = types.FindModuleType("vco");
    // This panel is not in the fixture's list, so the test has to detach it itself at the end.
    auto plain = std::make_unique<CorvSequencer>();
    ASSERT_TRUE(plain->Create(&plx, view.get(), view.get(), 77, "osc", KytPoint(0, 0), KytSize(170, 160),
                              vco->GetParsedLayout(), nullptr, 0, vco, "vco", true, false));
    EXPECT_EQ(plain->GetSequencerKind(), 0);
    EXPECT_EQ(plain->GetPatternFormat().type, FourCC("CvSP"));
    plain->Detach();
}

TEST_F(Sequencers, ContextMenusByWhereTheClickWas)
{
    CorvSequencer* p = Panel("Dg", "sequencer_dg_s");
    const Commands links = {FourCC("LeMC"), FourCC("ANMC"), FourCC("FoMC"), FourCC("SMMn"), FourCC("SMMx")};
    EXPECT_EQ(Context(p, Where(p, p, false)), Commands{}) << "the background";
    EXPECT_EQ(Context(p, Where(p, p->GetPatternView(), true)), (Commands{kCopy, kPaste}));
    // A plain control outside both areas: a direct child with a parameter id.
    KytActiveRect* control = nullptr;
    for (int i = 0; i < p->GetChildCount() && !control; ++i) {
        KytActiveRect* c = p->GetChild(i);
        const int id = c->GetId();
        // A child with children of its own is passed over, because Where needs a view that HitTest
        // can return as the deepest one.
        if (id > 0 && id < 1000 && c->GetChildCount() == 0)
            control = c;
    }
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(Context(p, Where(p, control, false)), links);
    // A control inside the pattern view: its links, a separator, copy and paste.
    KytActiveRect* step = nullptr;
    for (int i = 0; i < p->GetPatternView()->GetChildCount() && !step; ++i)
        step = p->GetPatternView()->GetChild(i);
    // A pattern view without children skips these checks.
    if (step) {
        const Commands got = Context(p, Where(p, step, true));
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(Commands(got.end() - 2, got.end()), (Commands{kCopy, kPaste}));
        // The separator is the command 0 and comes only if the control has links. With the five
        // links above, the list has eight entries and the 0 is at index 5.
        if (got.size() > 2) {
            EXPECT_EQ(got[got.size() - 3], 0u);
        }
    }
    std::string title;
    EXPECT_TRUE(Status(p, 1, kCopy, title));
    EXPECT_EQ(title, "Copy Song");
    EXPECT_TRUE(Status(p, 2, kCopy, title));
    EXPECT_EQ(title, "Copy Pattern");
}

TEST_F(Sequencers, PatternsPasteOnlyIntoTheirKindAndSongsAcrossKinds)
{
    CorvSequencer* dg = Panel("Dg", "sequencer_dg_s");
    CorvSequencer* dg2 = Panel("Dg2", "sequencer_dg");
    CorvSequencer* sg = Panel("Sg", "sequencer_sg_s");

    Run(dg, 2, kCopy);
    EXPECT_TRUE(KytClipboard::Instance().HasFormat(kKytFormatSeqDualGate));
    // The preset text shows that a refused paste leaves the caller's title alone, rather than
    // merely answering false.
    std::string title = "untouched";
    EXPECT_FALSE(Status(sg, 2, kPaste, title));
    EXPECT_EQ(title, "untouched");
    EXPECT_TRUE(Status(dg2, 2, kPaste, title));
    EXPECT_EQ(title, "Paste Pattern");
    EXPECT_FALSE(Status(dg, 1, kPaste, title)) << "no song on the clipboard";

    // The song must differ from the one sg holds, or the comparison after the paste would pass
    // without anything having been pasted.
    Give(dg, CorvSequencer::kSongPart, "  3\n  1\n  2\n  1  2  3  0  0\n");
    ASSERT_NE(Extra(dg, CorvSequencer::kSongPart), Extra(sg, CorvSequencer::kSongPart));
    Run(dg, 1, kCopy);
    EXPECT_TRUE(Status(sg, 1, kPaste, title));
    EXPECT_EQ(title, "Paste Song");
    Run(sg, 1, kPaste);
    EXPECT_EQ(Extra(sg, CorvSequencer::kSongPart), Extra(dg, CorvSequencer::kSongPart));
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(Sequencers, ForeignTextPastesAndMalformedTextWarns)
{
    CorvSequencer* dg = Panel("Dg", "sequencer_dg_s");
    CorvSequencer* dg2 = Panel("Dg2", "sequencer_dg");
    // Another program's dual-gate pattern: the bytes of a copied one, put on
    // the system clipboard by itself.
    Give(dg, CorvSequencer::kPatternPart, "p 3 5 1 0 0 0 0 0 0 0 0 \n");
    const std::string pattern = Extra(dg, CorvSequencer::kPatternPart);
    // Makes sure the paste has something to change in dg2.
    ASSERT_NE(pattern, Extra(dg2, CorvSequencer::kPatternPart));
    std::ostringstream copied;
    // The whole block is needed here, header included, since that is what a paste reads; Extra
    // would cut the header off.
    synth.WriteExtraState(dg->GetId(), copied, CorvSequencer::kPatternPart);
    std::string foreign = copied.str();
    // The line ends become carriage returns, so the paste must accept those too. The pattern read
    // back afterwards has to match the original with its newlines.
    for (char& c : foreign)
        if (c == '\n')
            c = '\r';
    ScrapImport({{FourCC("CvDG"), foreign}});
    Run(dg2, 2, kPaste);
    EXPECT_TRUE(Warnings().empty());
    EXPECT_EQ(Extra(dg2, CorvSequencer::kPatternPart), pattern);

    // Control bytes, empty text and a lone line without a block must each give one warning. None
    // was shown before the loop, so the three expected below all come from it.
    for (const std::string& bad : {std::string("\x01\x02 garbage"), std::string(""), std::string("x y z")}) {
        ScrapImport({{FourCC("CvDG"), bad}});
        Run(dg2, 2, kPaste);
    }
    EXPECT_EQ(Warnings(), std::vector<std::string>(3, "Internal loading of the preset has failed. Preset not loaded."));
}

TEST_F(Sequencers, CopyOfAModuleGoneFromTheSynthWarns)
{
    // The explicit id 4242 skips the lookup by name, so the panel has a valid layout but points at
    // no module. Copying then fails in the synth and shows up as the saving warning, while the
    // command still counts as handled.
    CorvSequencer* gone = Panel("Dg", "sequencer_dg_s", 4242);
    Run(gone, 2, kCopy);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Internal saving of the preset has failed. Preset not saved."});
}

}  // namespace
