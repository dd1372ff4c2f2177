// The "document" fixture: an instrument document of the real application
// object (no ports) over a library in memory, with its interface's builder
// frame and player view filling the window below a mode button. The
// instrument is a polyphonic keyboard into a vco, a polymixer and the output.
// Every synth compile is logged ("compile N"), and so is every mode switch
// ("mode M compiles N panels P title T"). Actions:
//   do mode        the main window's mode command (refused while the player cannot show)
//   do edit        what the bench does after a command of the user: the instrument is modified
//   do voices N    the document's voice count
// Clicking the mode button posts the toolbar's switch request up the chain.
#include "demo.h"

#include "builder/builder_frame.h"
#include "document/corv_document.h"
#include "player_view/corv_player.h"
#include "document/corv_document_ui.h"
#include "document/corv_offline_application.h"
#include "database/plx_db.h"
#include "app/synth_document_ui.h"
#include "toolkit/kyt_text_controls.h"

#include <cstdlib>
#include <memory>
#include <sstream>

void DemoKeep(KytActiveRect* view);

namespace {

const char kChain[] = "[Node]\nname=Keys\nid_number=0\npos=(40, 60)\ntype=polyvkey\ncommit=1\n"
                      "args=44100,1,1.000000,0,4\n\n"
                      "[Node]\nname=Osc\nid_number=1\npos=(180, 60)\ntype=vco\ncommit=1\nargs=44100,1024\n\n"
                      "[Node]\nname=Mix\nid_number=2\npos=(320, 60)\ntype=polymixer\ncommit=0\nargs=44100,1024,4\n\n"
                      "[Node]\nname=Out\nid_number=3\npos=(460, 60)\ntype=audio_out\ncommit=1\nargs=44100,1024\n\n"
                      "[Connection]\norigin=(86, 84)\nend=(181, 70)\npath=-66,-14,201\nin_node=0\nin_slot=1\nout_node=1\nout_slot=0\n\n"
                      "[Connection]\norigin=(226, 84)\nend=(321, 84)\npath=-206,0,341\nin_node=1\nin_slot=0\nout_node=2\nout_slot=0\n\n"
                      "[Connection]\norigin=(366, 84)\nend=(461, 84)\npath=-346,0,481\nin_node=2\nin_slot=0\nout_node=3\nout_slot=0\n\n";

class CountingDocument : public CorvDocument {
public:
    bool LoadSynthFromText(const std::string& text, int rate, t_midi_state* midi) override
    {
        const bool built = CorvDocument::LoadSynthFromText(text, rate, midi);
        if (built)
            DemoLog("compile %d", GetSynthLoadCount());
        return built;
    }
};

// The main window's part: the document panel, and the mode command with its checks.
class DocumentHost : public KytCommandHandler, public CorvDocumentWindow {
public:
    explicit DocumentHost(KytCommandHandler* window) : KytCommandHandler(window) {}
    KytActiveRect* GetDocumentPanel() override { return panel; }
    KytSubject* GetToolbarSubject() override { return nullptr; }
    KytSubject* GetBrowserSubject() override { return &browser; }
    bool HandleCustomCommand(KytCustomCommand* command) override
    {
        if (!dynamic_cast<PlxSwitchModeCmd*>(command))
            return KytCommandHandler::HandleCustomCommand(command);
        delete command;
        SwitchMode();
        return true;
    }
    void SwitchMode();

    KytActiveRect* panel = nullptr;
    KytStaticText* button = nullptr;
    KytSubject browser;
    CorvDocumentUi* ui = nullptr;
    CorvDocument* document = nullptr;
};

void DocumentHost::SwitchMode()
{
    if (document->GetMode() == 0 && (!ui->CanShowPlayer() || ui->IsEmpty())) {
        DemoLog("mode refused");
        return;
    }
    ui->ToggleMode();
    const std::string title = ui->GetModeSwitchTitle();
    if (button)
        button->SetName(title.c_str());
    DemoLog("mode %d compiles %d panels %zu title %s", document->GetMode(), document->GetSynthLoadCount(),
            ui->GetPlayer() ? ui->GetPlayer()->GetPanelCount() : size_t(0), title.c_str());
}

// The toolbar's mode button: a click posts the switch request.
class ModeButton : public KytStaticText {
public:
    bool OnLeftMouseDown(const KytPoint&, int) override
    {
        auto* command = new PlxSwitchModeCmd();
        if (!SubmitCommand(command))
            delete command;
        return true;
    }
};

struct DocumentWorld {
    PlxDb library{PlxDb::InMemory{}};
    CorvOfflineApplication application;
    CountingDocument* document = new CountingDocument();
    std::unique_ptr<DocumentHost> host;
    CorvDocumentUi ui;
};

bool DocumentFixture(DemoWindow& w)
{
    static DocumentWorld* world = new DocumentWorld;  // lives until the process ends, after every view
    DemoLogAlerts();
    DemoSizeWindow(w, 640, 480);
    CorvOfflineApplication& app = world->application;
    app.SetCurrentMode(0);
    auto* set = new CorvOfflineParameterSet();
    world->document->Initialize(&app, app.GetMidiManager(), app.GetTypeRepository(), 44100, &world->library, set,
                                nullptr);
    // The instrument as the library keeps it: the bench's MOM text with its layout.
    std::string source;
    {
        CBuilder frame(nullptr, nullptr, &world->library, app.GetTypeRepository(), nullptr, nullptr);
        std::istringstream in(kChain);
        frame.LoadPatch(in);
        std::ostringstream out;
        frame.WriteMom(out, "Chain", false);
        source = out.str();
    }
    PlxDbTreeTable& tree = *world->library.treeTable;
    const auto row = world->library.patchTable->CreatePatch(tree.GetPatchRoot()->id, "Chain", "", "", "", source,
                                                            nullptr, nullptr, false, 0, 0, 0, 0, true);
    if (!world->document->LoadInstrument(tree.GetByTypeAndItem(PlxDbTree::Instrument, row->id)))
        return false;

    world->host = std::make_unique<DocumentHost>(&w);
    DocumentHost& host = *world->host;
    host.document = world->document;
    host.ui = &world->ui;
    auto* button = new ModeButton();
    DemoKeep(button);
    const KytPoint buttonAt(8, 4);
    const KytSize buttonSize(160, 20);
    button->Create(&w, &buttonAt, &buttonSize, 1, "Show Player");
    button->SetSuperHandler(&host);
    host.button = button;
    auto* panel = new KytActiveRect();
    DemoKeep(panel);
    const KytPoint panelAt(0, 28);
    const KytSize panelSize(640, 452);
    panel->Create(&w, &panelAt, &panelSize, nullptr, nullptr, 2, "Synth Panel", nullptr);
    host.panel = panel;
    CorvDocumentUi& ui = world->ui;
    if (!ui.Initialize(&app, &world->library, &host, world->document, new CorvOfflineParameterSetUi(set)))
        return false;
    ui.RestoreViews();
    ui.SetActive(false);
    ui.RefreshPanels();
    ui.SetActive(true);
    DemoLog("document mode %d compiles %d", world->document->GetMode(), world->document->GetSynthLoadCount());

    DemoActions()["mode"] = [&host] { host.SwitchMode(); };
    DemoActions()["edit"] = [&ui] { ui.GetBuilder()->SetInstrumentDirty(true); };
    DemoArgumentActions()["voices"] = [&ui, &host](const std::string& count) {
        ui.SetVoiceCount(std::atoi(count.c_str()));
        DemoLog("voices %d pending %d compiles %d", ui.GetVoiceCount(), host.document->RebuildPending() ? 1 : 0,
                host.document->GetSynthLoadCount());
    };
    return true;
}

const bool registered = [] {
    DemoFixtures()["document"] = DocumentFixture;
    return true;
}();

}  // namespace
