// The "player" fixture: the edition's player view over a real instrument
// synth (--instrument FILE.mom) on a real output bus: the effect row of the
// seven master stages and one panel per module of the instrument, in rows;
// --state FILE is read into the synth before the panels show its values.
// Positions the panels send go to the synth; "show" reads the controls.
// Log lines: "player rows N panels M" after the build, "build ERROR" when
// the instrument cannot be built, "set MODULE PARAMETER VALUE" for every
// position sent to the synth, "undo entry NAME" for every change recorded.
// Actions: do undo | do redo (the current history); do value MODULE
// PARAMETER (the synth's value); do engine MODULE PARAMETER VALUE (an
// engine record of an integer value through the view's routing: "engine
// MODULE routed 0|1"); do client W H (the view resized to a client of W x H,
// then "scroll X Y"); do scroll X Y (the bars moved, then "scroll X Y").
#include "demo.h"
#include "demo_bare_document.h"

#include "catalogue/module_catalogue.h"
#include "database/plx_db.h"
#include "player_view/corv_player.h"
#include "modular/midi_state.h"
#include "output_bus/corv_output_bus.h"
#include "app/corv_command.h"
#include "app/plx.h"
#include "app/plx_parameter_set.h"
#include "app/synth_document.h"
#include "synth/corv_synth.h"
#include "synth/type_repository.h"
#include "toolkit/kyt_scroll_bar.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

void DemoKeep(KytActiveRect* view);
const std::string& DemoInstrumentPath();
const std::string& DemoStatePath();

// The edition's player view, logging the changes it records (outside the
// anonymous namespace: dumps print its class name).
class PlayerFixtureView : public CorvPlayer {
public:
    bool HandleCustomCommand(KytCustomCommand* command) override
    {
        if (auto* change = dynamic_cast<CorvCommand*>(command))
            DemoLog("undo entry %s", change->GetName().c_str());
        return CorvPlayer::HandleCustomCommand(command);
    }
};

namespace {

constexpr int kRate = 44100;

using PlayerPlx = DemoBarePlx;
using PlayerDocument = DemoBareDocument;
using PlayerSet = DemoBareSet;

using PlayerUI = DemoBareUI;

void LogScroll(const CorvPlayer* player)
{
    DemoLog("scroll %d %d", player->GetScrollOrigin().x, player->GetScrollOrigin().y);
}

struct MidiFree {
    void operator()(t_midi_state* s) const { midi_state_free(s); }
};

struct PlayerWorld {
    CTypeRepository types;
    std::unique_ptr<t_midi_state, MidiFree> midi{midi_state_new()};
    CorvOutputBus* bus = new CorvOutputBus;  // the application's, kept to the end
    CorvSynth synth;
    PlayerSet set;
    PlayerUI ui{&set};
    PlayerDocument document;
    PlayerPlx app;
    KytCommandHandler chain{nullptr};
};

bool PlayerFixture(DemoWindow& w)
{
    static PlayerWorld* world = new PlayerWorld;  // lives until the process ends, after every view
    register_builtin_module_types(world->types);
    std::ifstream in(DemoInstrumentPath(), std::ios::binary);
    if (!in) {
        DemoLog("build cannot read %s", DemoInstrumentPath().c_str());
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (!world->bus->Build(&world->app, kRate, world->midi.get(), nullptr))
        return false;
    world->app.SetOutputBus(world->bus);
    CorvSynthBuildOptions options;
    options.alert_first_error = false;
    options.log_to_file = false;
    world->synth.SetBuildOptions(options);
    if (!world->synth.Initialize(text.str(), world->types, &world->set.writer, &world->set.SynthQueue(), kRate,
                                 world->midi.get(), nullptr, world->bus)) {
        for (const std::string& e : world->synth.BuildErrors())
            DemoLog("build %s", e.c_str());
        return false;
    }
    if (!DemoStatePath().empty()) {
        std::ifstream state(DemoStatePath(), std::ios::binary);
        if (!state || world->synth.ReadState(1, state, false) < 0) {
            DemoLog("build cannot read the state %s", DemoStatePath().c_str());
            return false;
        }
    }
    world->set.SetSynth(&world->synth);
    world->document.SetSynth(&world->synth);
    DemoSizeWindow(w, 1000, 760);
    w.Install(50);  // the main window's 50 ms tick: the read-outs roll to their values on it
    auto* player = new PlayerFixtureView;
    DemoKeep(player);
    if (!player->Create(&world->app, &w, &world->chain, &world->types, nullptr, &world->document, &world->ui))
        return false;
    world->synth.ForEachModule(&CorvPlayer::AddModuleCallback, player);
    DemoLog("player rows %zu panels %zu", player->GetRows().size(), player->GetPanels().size());
    world->synth.Start();
    world->ui.ProcessGuiQueue();  // the values the modules report at start

    DemoActions()["undo"] = [player] { DemoLog("undo %d", player->GetCurrentUndoHistory().Undo() ? 1 : 0); };
    DemoActions()["redo"] = [player] { DemoLog("redo %d", player->GetCurrentUndoHistory().Redo() ? 1 : 0); };
    DemoArgumentActions()["value"] = [](const std::string& arguments) {
        std::istringstream in(arguments);
        int module = 0, parameter = 0;
        in >> module >> parameter;
        DemoLog("value %d %d %g", module, parameter, double(world->synth.GetParameterValueById(module, parameter)));
    };
    DemoArgumentActions()["engine"] = [player](const std::string& arguments) {
        std::istringstream in(arguments);
        t_message m{};
        m.kind = message_int;
        in >> m.module >> m.index >> m.value.i;
        DemoLog("engine %d routed %d", m.module, player->RouteEngineMessage(m) ? 1 : 0);
    };
    DemoArgumentActions()["client"] = [player](const std::string& arguments) {
        std::istringstream in(arguments);
        int width = 0, height = 0;
        in >> width >> height;
        const KytSize frame(player->GetSize().width - player->GetClientSize().width,
                            player->GetSize().height - player->GetClientSize().height);
        player->SetSize(KytSize(width + frame.width, height + frame.height));  // resizing calls OnResize
        LogScroll(player);
    };
    DemoArgumentActions()["scroll"] = [player](const std::string& arguments) {
        std::istringstream in(arguments);
        int x = 0, y = 0;
        in >> x >> y;
        if (KytScrollBar* bar = player->GetHorizontalBar())
            bar->SetValue(x);
        if (KytScrollBar* bar = player->GetVerticalBar())
            bar->SetValue(y);
        LogScroll(player);
    };
    return true;
}

const bool registered = [] {
    DemoFixtures()["player"] = PlayerFixture;
    return true;
}();

}  // namespace
