// The MIDI Links and Edit MIDI Link dialogs with their models, headless over
// the shipped "KYT Common Dialogs" NIB, on a real instrument document whose
// synth dispatches controllers through the link table the dialogs edit.
#include "modular/midi_state.h"
#include "modular/parameter.h"
#include "platform/cf_preferences.h"
#include "platform/ui/carbon_events.h"
#include "platform/ui/hiview.h"
#include "app/edit_midi_link_dialog.h"
#include "app/midi_links_dialog.h"
#include "synth/synth.h"
#include "tests/document/dialog_environment.h"
#include "tests/document/document_fixture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

constexpr OSType kSig = FourCC("KYTc");

// Two volumes; parameter 1 ("amplitude") is what the tests link.
constexpr const char kInstrument[] =
    "module main(0 in, 0 out)(links)\n"
    "{\n"
    "    volume amp(1)(44100, 1024, 2.0);\n"
    "    volume other(1)(44100, 1024, 0.5);\n"
    "}\n";

void Call(std::function<void()> f)
{
    UIInput in;
    in.kind = UIInput::kCall;
    in.call = std::move(f);
    UIQueuePost(in);
}

// A command sent to the front modal window, as its buttons send them.
void Command(UInt32 id)
{
    EventRef event = nullptr;
    ASSERT_EQ(CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &event), noErr);
    HICommand command{};
    command.attributes = kHICommandFromControl;
    command.commandID = id;
    SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command);
    SendEventToEventTarget(event, GetWindowEventTarget(HIToolboxModalWindow()));
    ReleaseEvent(event);
}

KytCarbonControl Control(SInt32 id) { return KytCarbonControl(HIToolboxModalWindow(), kSig, id); }

std::string Title()
{
    CFStringRef title = nullptr;
    CopyWindowTitleAsCFString(HIToolboxModalWindow(), &title);
    std::string text;
    CFStringCopyUtf8(title, text);
    CFRelease(title);
    return text;
}

// Counts the links' dirty messages and the audio suspension each came under.
class DirtyWatch : public KytObserver {
public:
    explicit DirtyWatch(Plx& app) : app(app) {}
    void Update(KytMsg* msg) override
    {
        if (dynamic_cast<CorvMidiLinksDirtyMsg*>(msg))
            suspensions.push_back(app.GetSuspendCount());
    }
    Plx& app;
    std::vector<int> suspensions;
};

class MidiLinksTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        dialogs.Start();
        DocumentFixture::SetUp();
        const auto item = AddPatch("Links", kInstrument, false);
        ASSERT_TRUE(doc->LoadInstrument(item));
        midi = app->GetMidiManager()->GetMidiState();
        ASSERT_NE(midi, nullptr);
    }
    void TearDown() override
    {
        DocumentFixture::TearDown();
        dialogs.Stop();
    }
    void Link(const char* module, int channel, int controller, float minimum, float maximum)
    {
        app->SuspendAudio();
        doc->AddMidiLink(midi, {module}, 1, channel, controller, minimum, maximum);
        app->ResumeAudio(false);
    }
    // "channel controller minimum maximum" of every link, in the synth's order.
    std::vector<std::string> Links()
    {
        SynthDocumentMidiLinks listed;
        doc->ListMidiLinks(listed);
        std::vector<std::string> out;
        for (size_t i = 0; i < listed.paths.size(); ++i) {
            char line[160];
            snprintf(line, sizeof line, "%s %d %d %.9g %.9g", listed.paths[i].back().c_str(), listed.channels[i],
                     listed.controllers[i], double(listed.minima[i]), double(listed.maxima[i]));
            out.push_back(line);
        }
        return out;
    }
    // The rows of the dialog shown now, in row-id order: "id name|controller|channel".
    static std::vector<std::string> Rows(const DialogMidiLinks::MidiLinkView& list)
    {
        std::vector<std::string> out;
        for (const auto& [id, texts] : list.GetRows())
            out.push_back(std::to_string(id) + " " + texts[0] + "|" + texts[1] + "|" + texts[2]);
        return out;
    }
    // The dialog of the model, with the test's steps queued before it runs.
    struct Session {
        MidiLinksModel* model;
        DialogMidiLinks* dialog = nullptr;
    };

    DialogEnvironment dialogs;
    t_midi_state* midi = nullptr;
};

TEST(EditMidiLinkPositions, PopUpPositionsMapBothWays)
{
    struct Case {
        int code, position;
    };
    for (const Case c : {Case{129, 1}, {128, 2}, {0, 3}, {7, 10}, {127, 130}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(EditMidiLinkControllerPosition(c.code), c.position);
        EXPECT_EQ(EditMidiLinkControllerFromPosition(c.position), c.code);
    }
    for (const Case c : {Case{17, 1}, {1, 2}, {3, 4}, {16, 17}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(EditMidiLinkChannelPosition(c.code), c.position);
        EXPECT_EQ(EditMidiLinkChannelFromPosition(c.position), c.code);
    }
    EXPECT_EQ(EditMidiLinkValueText(nullptr, 64), "64");
}

// The dialog shows the model's values, a slider's drag rewrites its value
// text through the parameter copy, and Cancel still reads the controls back.
TEST_F(MidiLinksTest, EditDialogShowsReadsBackAndAnswersOkOnly)
{
    std::unique_ptr<Parameter> amplitude =
        doc->GetSynth()->FindParameter(doc->GetSynth()->FindModuleByPath({"amp"})->index, 1);
    ASSERT_NE(amplitude, nullptr);
    const int before = amplitude->GetPosition();
    std::unique_ptr<Parameter> probe(amplitude->Clone());
    probe->SetPosition(100);
    const std::string at100 = probe->GetDisplayText();
    probe->SetPosition(7);
    const std::string at7 = probe->GetDisplayText();
    ASSERT_NE(at100, at7);

    struct Run {
        UInt32 closing;
        bool answer;
    };
    for (const Run run : {Run{kHICommandCancel, false}, Run{kHICommandOK, true}}) {
        SCOPED_TRACE(run.answer);
        std::vector<std::string> seen;
        Call([&] {
            seen.push_back(Title());
            seen.push_back(Control(6010).GetStaticText());
            seen.push_back(std::to_string(Control(6015).GetValue()) + " " + std::to_string(Control(6020).GetValue()));
            seen.push_back(std::to_string(Control(6025).GetValue()) + " " + std::to_string(Control(6035).GetValue()));
            seen.push_back(Control(6030).GetStaticText() + "|" + Control(6040).GetStaticText());
            Control(6015).SetValue(1);
            Control(6020).SetValue(4);
            KytCarbonControl maximum = Control(6035);
            maximum.SetValue(100);
            KytCarbonActionControl::ActionProc(maximum.GetControl(), 0);
            seen.push_back(Control(6040).GetStaticText());
            Command(run.closing);
        });
        EditMidiLinkModel model(nullptr);
        EXPECT_EQ(model.Run(false, "amp amplitude", 7, 17, 7, 127, amplitude.get()), run.answer);
        probe->SetPosition(127);
        EXPECT_EQ(seen, (std::vector<std::string>{"Edit MIDI Link", "amp amplitude", "10 1", "7 127",
                                                  at7 + "|" + probe->GetDisplayText(), at100}));
        EXPECT_EQ(model.controller, 129);
        EXPECT_EQ(model.channel, 3);
        EXPECT_EQ(model.minimum, 7);
        EXPECT_EQ(model.maximum, 100);
        EXPECT_EQ(doc->GetSynth()->FindParameter(doc->GetSynth()->FindModuleByPath({"amp"})->index, 1)->GetPosition(),
                  before)
            << "only the copy moves";
    }

    // Add mode, without a parameter: plain numbers; an inverted range stays.
    std::vector<std::string> seen;
    Call([&] {
        seen.push_back(Title());
        seen.push_back(Control(6030).GetStaticText() + "|" + Control(6040).GetStaticText());
        Command(kHICommandOK);
    });
    EditMidiLinkModel add(nullptr);
    EXPECT_TRUE(add.Run(true, "N/A", 1, 17, 127, 0, nullptr));
    EXPECT_EQ(seen, (std::vector<std::string>{"Add MIDI Link", "127|0"}));
    EXPECT_EQ(add.minimum, 127);
    EXPECT_EQ(add.maximum, 0);
    EXPECT_EQ(add.controller, 1);
    EXPECT_EQ(add.channel, 17);
}

TEST_F(MidiLinksTest, WithoutTheSharedResourcesNothingIsShownOrSaid)
{
    dialogs.home.Set("CORVANE_RESOURCES", dialogs.home.root + "/nowhere");
    EditMidiLinkModel model(nullptr);
    EXPECT_FALSE(model.Run(false, "x", 1, 17, 0, 127, nullptr));
    Link("amp", 17, 1, 0.0f, 1.0f);
    MidiLinksModel links(midi, nullptr, doc);
    links.Edit();
    EXPECT_EQ(Warnings(), 0u);
    EXPECT_EQ(Links().size(), 1u);
}

// A NIB whose windows lack a control: each dialog reports the initialising
// failure with its error code, shows nothing and changes nothing.
TEST_F(MidiLinksTest, ADialogThatCannotBindItsControlsSaysSo)
{
    const std::string resources = dialogs.home.root + "/broken";
    std::filesystem::create_directories(resources + "/Corvane4Common.bundle");
    std::ofstream(resources + "/Corvane4Common.bundle/KYT Common Dialogs.nib")
        << "<nib name=\"KYT Common Dialogs\">\n"
           "  <window name=\"6000 Edit MIDI Link\" width=\"100\" height=\"100\"/>\n"
           "  <window name=\"7000 MIDI Links\" width=\"100\" height=\"100\"/>\n"
           "</nib>\n";
    dialogs.home.Set("CORVANE_RESOURCES", resources);
    Link("amp", 17, 1, 0.0f, 1.0f);
    EditMidiLinkModel edit(nullptr);
    EXPECT_FALSE(edit.Run(false, "x", 1, 17, 0, 127, nullptr));
    const std::string first = LastWarning();
    MidiLinksModel links(midi, nullptr, doc);
    links.Edit();
    const std::string second = LastWarning();
    for (const auto& [said, name] : {std::pair{first, "Edit MIDI Link"}, std::pair{second, "MIDI Links"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(said.rfind("Error -", 0), 0u) << said;
        EXPECT_NE(said.find(std::string(" occured when initializing the ") + name +
                            " dialog.\nPlease contact Kytmark Systems."),
                  std::string::npos)
            << said;
    }
    EXPECT_EQ(Links().size(), 1u);
}

TEST_F(MidiLinksTest, ModelTextsAndSetters)
{
    Link("amp", 17, 1, 0.0f, 1.0f);
    Link("other", 5, 129, 0.0f, 1.0f);
    Link("amp", 2, 128, 0.0f, 1.0f);
    MidiLinksModel model(midi, nullptr, doc);
    ASSERT_EQ(model.GetLinks().size(), 3u);
    std::vector<std::string> texts;
    for (int i = -1; i <= 3; ++i)
        texts.push_back(model.GetControllerText(i) + "|" + model.GetChannelText(i));
    // The synth lists its links by channel row, then controller column.
    EXPECT_EQ(texts, (std::vector<std::string>{"N/A|N/A", "Aftertouch|2", "Pitch Wheel|5", "1|Default", "N/A|N/A"}));
    EXPECT_EQ(model.GetControlName(3), "N/A");
    EXPECT_NE(model.GetControlName(0), "N/A");
    EXPECT_NE(model.GetParameter(0), nullptr);
    EXPECT_TRUE(model.IsDeleted(3));
    EXPECT_TRUE(model.IsDeleted(-1));

    MidiLinkInfo info;
    info.controller = 1;
    info.minimum = 0.25f;
    info.SetController(1);
    info.SetMinimum(0.25f);
    EXPECT_FALSE(info.modified);
    info.SetMinimum(std::nextafter(0.25f, 1.0f));
    EXPECT_TRUE(info.modified);
    MidiLinkInfo copy = info;
    EXPECT_EQ(copy.minimum, info.minimum);
    EXPECT_TRUE(copy.modified);
}

// CC 1 on the instrument's channel becomes the pitch wheel on channel 3: the
// row shows it, OK replaces exactly the loaded link, and the MIDI state holds
// channel 3's reference and has given back the shared slot's. The link then
// fires for channel 3 and not for channel 4.
TEST_F(MidiLinksTest, AnEditedLinkReplacesExactlyTheLoadedOne)
{
    Link("other", 17, 1, 0.0f, 1.0f);
    Link("amp", 17, 1, 0.0f, 1.0f);
    const int shared = midi->refs[16], third = midi->refs[2];
    MidiLinksModel model(midi, nullptr, doc);
    ASSERT_EQ(model.GetLinks().size(), 2u);
    const int amp = model.GetLinks()[0].path.back() == "amp" ? 0 : 1;
    std::vector<std::string> rows;
    DialogMidiLinks dialog(nullptr, model);
    ASSERT_TRUE(dialog.IsInitialized());
    Call([&] {
        dialog.GetList()->SelectItem(DataBrowserItemID(amp + 1), kDataBrowserItemsAssign);
        Command(FourCC("open"));
        rows = Rows(*dialog.GetList());
        rows.push_back(std::to_string(dialog.GetList()->GetSelectedRows().size()) + " selected");
        Command(kHICommandOK);
    });
    Call([&] {
        Control(6015).SetValue(1);
        Control(6020).SetValue(4);
        Control(6025).SetValue(0);
        Control(6035).SetValue(64);
        Command(kHICommandOK);
    });
    doc->SetMidiLinksDirty(false);
    DirtyWatch watch(*app);
    doc->Attach(&watch);
    dialog.Run();
    doc->Detach(&watch);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[size_t(amp)].find("|Pitch Wheel|3"), std::string::npos) << rows[size_t(amp)];
    EXPECT_NE(rows[size_t(1 - amp)].find("|1|Default"), std::string::npos);
    EXPECT_EQ(rows[2], "1 selected");
    char moved[64];
    snprintf(moved, sizeof moved, "amp 3 129 0 %.9g", double(64 * (1.0f / 127.0f)));
    std::vector<std::string> now = Links();
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, (std::vector<std::string>{moved, "other 17 1 0 1"}));
    EXPECT_EQ(midi->refs[16], shared - 1);
    EXPECT_EQ(midi->refs[2], third + 1);
    ASSERT_FALSE(watch.suspensions.empty());
    for (int count : watch.suspensions)
        EXPECT_GT(count, 0) << "the link table changed while audio ran";
}

// A link moved from the instrument's channel to channel 3 fires for
// B2 01 40 (position 64 over the full range) and not for channel 4; an
// in-place replacement would have kept no reference on channel 3's slot.
TEST_F(MidiLinksTest, ALinkMovedToAnotherChannelFiresThere)
{
    Link("amp", 17, 1, 0.0f, 1.0f);
    MidiLinksModel model(midi, nullptr, doc);
    Call([&] {
        Control(6020).SetValue(4);
        Command(kHICommandOK);
    });
    ASSERT_TRUE(model.EditLink(0));
    model.Commit();
    EXPECT_EQ(Links(), (std::vector<std::string>{"amp 3 1 0 1"}));
    const int amp = doc->GetSynth()->FindModuleByPath({"amp"})->index;
    const auto position = [&] { return doc->GetSynth()->FindParameter(amp, 1)->GetPosition(); };
    ASSERT_NE(doc->GetSynth()->FindParameter(amp, 1), nullptr);
    ASSERT_EQ(position(), 127) << "the gain of 2 at the top of the range";
    std::vector<float> l(64), r(64);
    float* out[2] = {l.data(), r.data()};
    const auto Send = [&](uint8_t status, uint8_t value) {
        midi_state_begin_block(midi);
        midi_state_put_event(midi, 0, status, 1, value);
        ASSERT_TRUE(doc->Render(64, out));
    };
    Send(0xB2, 0x40);
    EXPECT_EQ(position(), 64);
    Send(0xB3, 0x7F);
    EXPECT_EQ(position(), 64);
    Send(0xB2, 0x00);
    EXPECT_EQ(position(), 0);
}


// Button states follow the selection; 'open' with two rows edits nothing
// (no Edit dialog comes up: the next step would otherwise be taken by it).
TEST_F(MidiLinksTest, ButtonsFollowTheSelectionAndTwoRowsOpenNothing)
{
    Link("amp", 17, 1, 0.0f, 1.0f);
    Link("other", 17, 2, 0.0f, 1.0f);
    MidiLinksModel model(midi, nullptr, doc);
    DialogMidiLinks dialog(nullptr, model);
    std::vector<std::string> states;
    const auto Note = [&] {
        states.push_back(std::string(Control(7010).IsEnabled() ? "on" : "off") + "/" +
                         (Control(7011).IsEnabled() ? "on" : "off"));
    };
    Call([&] {
        Note();
        dialog.GetList()->SelectItem(1, kDataBrowserItemsAssign);
        Note();
        dialog.GetList()->SelectItem(2, kDataBrowserItemsAdd);
        Note();
        Command(FourCC("open"));
        states.push_back(Title());
        dialog.GetList()->SelectItem(1, kDataBrowserItemsRemove);
        dialog.GetList()->SelectItem(2, kDataBrowserItemsRemove);
        Note();
        Command(kHICommandOK);
    });
    dialog.Run();
    EXPECT_EQ(states, (std::vector<std::string>{"off/off", "on/on", "off/on", "MIDI Links", "off/off"}));
    EXPECT_EQ(Links().size(), 2u);
    EXPECT_FALSE(model.GetLinks()[0].modified || model.GetLinks()[1].modified);
}

// Sequences of edits, deletions and the closing button, against the links
// the synth holds afterwards. Ranges: 0.5 opens at position 63 and comes back
// as 63/127 even when nothing was touched; 32/127 comes back untouched.
TEST_F(MidiLinksTest, DeletionsAndEditsReachTheSynthOnlyAfterOk)
{
    const float k32 = 32 * (1.0f / 127.0f), k63 = 63 * (1.0f / 127.0f);
    char half[64], other[64];
    snprintf(half, sizeof half, "amp 17 1 %.9g 1", double(k63));
    snprintf(other, sizeof other, "other 5 2 %.9g 1", double(k32));
    struct Case {
        const char* name;
        std::vector<UInt32> commands;   // on the row of "amp"; 0 runs the Edit dialog's OK
        UInt32 closing;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"delete, cancel", {FourCC("clea")}, kHICommandCancel, {"amp 17 1 0.5 1", other}},
        {"delete, ok", {FourCC("clea")}, kHICommandOK, {other}},
        {"edit, delete, ok", {FourCC("open"), 0, FourCC("clea")}, kHICommandOK, {other}},
        {"edit untouched, ok", {FourCC("open"), 0}, kHICommandOK, {half, other}},
        {"remove all, cancel", {FourCC("RmvA")}, kHICommandCancel, {"amp 17 1 0.5 1", other}},
        {"remove all, ok", {FourCC("RmvA")}, kHICommandOK, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->SuspendAudio();
        doc->ApplyMidiLinksText(midi, "");
        app->ResumeAudio(false);
        Link("amp", 17, 1, 0.5f, 1.0f);
        Link("other", 5, 2, k32, 1.0f);
        MidiLinksModel model(midi, nullptr, doc);
        ASSERT_EQ(model.GetLinks().size(), 2u);
        const DataBrowserItemID amp = model.GetLinks()[0].path.back() == "amp" ? 1 : 2;
        DialogMidiLinks dialog(nullptr, model);
        std::vector<int> positions;
        Call([&] {
            dialog.GetList()->SelectItem(amp, kDataBrowserItemsAssign);
            for (UInt32 command : c.commands)
                if (command)
                    Command(command);
            Command(c.closing);
        });
        for (UInt32 command : c.commands)
            if (!command)
                Call([&] {
                    positions.push_back(Control(6025).GetValue());
                    Command(kHICommandOK);
                });
        dialog.Run();
        std::vector<std::string> now = Links();
        std::sort(now.begin(), now.end());
        EXPECT_EQ(now, c.expected);
        for (int p : positions)
            EXPECT_EQ(p, 63);
    }

    // Editing the other link without a change leaves it unmodified.
    Link("other", 5, 2, k32, 1.0f);
    MidiLinksModel model(midi, nullptr, doc);
    Call([&] { Command(kHICommandOK); });
    EXPECT_FALSE(model.EditLink(0));
    EXPECT_FALSE(model.GetLinks()[0].modified);
}

TEST_F(MidiLinksTest, ADocumentWithoutLinksListsNothingAndCommitsNothing)
{
    MidiLinksModel model(midi, nullptr, doc);
    DialogMidiLinks dialog(nullptr, model);
    size_t rows = 99;
    Call([&] {
        rows = dialog.GetList()->GetRows().size();
        Command(kHICommandOK);
    });
    doc->SetMidiLinksDirty(false);
    dialog.Run();
    EXPECT_EQ(rows, 0u);
    EXPECT_FALSE(doc->IsMidiLinksDirty());
}

}  // namespace
