// The "midilinks" fixture: an instrument document with a real synth (two
// volumes, "amp" linked to CC 1 on the instrument's channel and "other" to
// CC 7 on channel 5 over half its range) and a button that opens the MIDI
// Links dialog on it. After the dialog the synth's links and the MIDI state's
// channel references are logged ("link PATH CHANNEL CONTROLLER MIN MAX",
// "refs ch3 N ch5 N default N").
// Actions: "do rows" logs the front MIDI Links dialog's rows, selection and
// buttons; "do select ID[,ID...]" makes those rows the selection; "do
// command CODE" sends a four-character command to the front dialog.
#include "demo.h"

#include "document/corv_document.h"
#include "document/corv_offline_application.h"
#include "database/plx_db.h"
#include "modular/midi_state.h"
#include "platform/ui/carbon_events.h"
#include "platform/ui/hiview.h"
#include "app/midi_links_dialog.h"
#include "synth/synth.h"
#include "toolkit/kyt_native_controls.h"

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

void DemoKeep(KytActiveRect* view);

namespace {

constexpr const char kInstrument[] =
    "module main(0 in, 0 out)(links)\n"
    "{\n"
    "    volume amp(1)(44100, 1024, 0.5);\n"
    "    volume other(1)(44100, 1024, 0.5);\n"
    "}\n";

// The document and what it stands on; closed in order at exit.
struct Session {
    ~Session()
    {
        if (document) {
            application->SuspendAudio();
            document->Close();
            application->ResumeAudio(false);
            delete document;
        }
        application.reset();
        library.reset();
    }
    std::unique_ptr<PlxDb> library;
    std::unique_ptr<CorvOfflineApplication> application;
    CorvDocument* document = nullptr;
    DialogMidiLinks* dialog = nullptr;   // the one shown now
};

Session& TheSession()
{
    static Session session;
    return session;
}

t_midi_state* Midi() { return TheSession().application->GetMidiManager()->GetMidiState(); }

void LogLinks()
{
    SynthDocumentMidiLinks listed;
    TheSession().document->ListMidiLinks(listed);
    for (size_t i = 0; i < listed.paths.size(); ++i)
        DemoLog("link %s %d %d %.6g %.6g", listed.paths[i].back().c_str(), listed.channels[i],
                listed.controllers[i], double(listed.minima[i]), double(listed.maxima[i]));
    const t_midi_state* midi = Midi();
    DemoLog("refs ch3 %d ch5 %d default %d", midi->refs[2], midi->refs[4], midi->refs[16]);
}

// The dialog the button shows, remembered for the actions while it runs.
class LoggedLinksDialog : public DialogMidiLinks {
public:
    explicit LoggedLinksDialog(MidiLinksModel& model) : DialogMidiLinks(nullptr, model)
    {
        TheSession().dialog = this;
    }
    ~LoggedLinksDialog() override { TheSession().dialog = nullptr; }
    bool HandleCommand(UInt32 command, bool& close) override
    {
        const char code[5] = {char(command >> 24), char(command >> 16), char(command >> 8), char(command), 0};
        DemoLog("links command '%s'", code);
        return DialogMidiLinks::HandleCommand(command, close);
    }
};

class LinksPanel : public DemoPanel {
public:
    bool HandleNotification(KytNotification* n) override
    {
        DemoPanel::HandleNotification(n);
        if (n->code != kKytNotifyButtonPressed || !n->sender)
            return false;
        MidiLinksModel model(Midi(), nullptr, TheSession().document);
        LoggedLinksDialog dialog(model);
        dialog.Run();
        LogLinks();
        return true;
    }
};

void Rows()
{
    DialogMidiLinks* dialog = TheSession().dialog;
    if (!dialog) {
        DemoLog("rows: no dialog");
        return;
    }
    std::string line = "rows:";
    for (const auto& [id, texts] : dialog->GetList()->GetRows())
        line += " " + std::to_string(id) + "=" + texts[0] + "|" + texts[1] + "|" + texts[2];
    line += "; selected:";
    for (DataBrowserItemID id : dialog->GetList()->GetSelectedRows())
        line += " " + std::to_string(id);
    const KytCarbonControl edit(dialog, FourCC("KYTc"), 7010), remove(dialog, FourCC("KYTc"), 7011);
    line += std::string("; edit ") + (edit.IsEnabled() ? "on" : "off") + ", delete " +
            (remove.IsEnabled() ? "on" : "off");
    DemoLog("%s", line.c_str());
}

void Select(const std::string& ids)
{
    DialogMidiLinks* dialog = TheSession().dialog;
    if (!dialog)
        return;
    std::stringstream in(ids);
    std::string id;
    DataBrowserSetOption option = kDataBrowserItemsAssign;
    while (std::getline(in, id, ',')) {
        dialog->GetList()->SelectItem(DataBrowserItemID(std::stoul(id)), option);
        option = kDataBrowserItemsAdd;
    }
}

void Command(const std::string& code)
{
    WindowRef front = HIToolboxModalWindow();
    if (!front || code.size() > 4)
        return;
    char padded[5] = "    ";
    std::memcpy(padded, code.data(), code.size());
    EventRef event = nullptr;
    if (CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &event) != noErr)
        return;
    HICommand command{};
    command.attributes = kHICommandFromControl;
    command.commandID = FourCC(padded);
    SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command);
    SendEventToEventTarget(event, GetWindowEventTarget(front));
    ReleaseEvent(event);
}

bool MidiLinksFixture(DemoWindow& w)
{
    DemoLogAlerts();
    Session& session = TheSession();
    session.library = std::make_unique<PlxDb>(PlxDb::InMemory{});
    session.application = std::make_unique<CorvOfflineApplication>();
    session.document = new CorvDocument();
    CorvDocument& doc = *session.document;
    if (!doc.Initialize(session.application.get(), session.application->GetMidiManager(),
                        session.application->GetTypeRepository(), 44100, session.library.get(),
                        new CorvOfflineParameterSet(), nullptr))
        return false;
    session.application->SuspendAudio();
    doc.OpenPerformance({}, {}, kInstrument, "", "", "", "", 1);
    doc.AddMidiLink(Midi(), {"amp"}, 1, 17, 1, 0.0f, 1.0f);
    doc.AddMidiLink(Midi(), {"other"}, 1, 5, 7, 0.5f, 1.0f);
    session.application->ResumeAudio(false);
    if (!doc.GetSynth())
        return false;
    LogLinks();

    auto* panel = new LinksPanel;
    DemoKeep(panel);
    const KytPoint p0(10, 10);
    const KytSize s0(300, 60);
    bool ok = panel->Create(&w, &p0, &s0, nullptr, nullptr, 20, "panel", KytActiveRect::kToolbarBackground);
    auto* button = new KytButton;
    DemoKeep(button);
    const KytPoint at(10, 10);
    const KytSize size(120, 0);
    ok = button->Create(panel, &at, &size, 30, "MIDI Links...") && ok;
    DemoActions()["rows"] = Rows;
    DemoArgumentActions()["select"] = Select;
    DemoArgumentActions()["command"] = Command;
    return ok;
}

const bool registered = [] {
    DemoFixtures()["midilinks"] = MidiLinksFixture;
    return true;
}();

}  // namespace
