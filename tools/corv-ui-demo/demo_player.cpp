// The "player" fixture: the edition's player view over a real instrument
// synth (--instrument FILE.mom) on a real output bus: the effect row of the
// seven master stages and one panel per module of the instrument, in rows.
// Positions the panels send go to the synth; "show" reads the controls.
// Log lines: "player rows N panels M" after the build, "build ERROR" when
// the instrument cannot be built.
#include "demo.h"
#include "demo_bare_document.h"

#include "catalogue/module_catalogue.h"
#include "database/plx_db.h"
#include "corvane/corv_player.h"
#include "modular/midi_state.h"
#include "player/corv_output_bus.h"
#include "plx/plx.h"
#include "plx/plx_parameter_set.h"
#include "plx/synth_document.h"
#include "synth/corv_synth.h"
#include "synth/type_repository.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

void DemoKeep(KytActiveRect* view);
const std::string& DemoInstrumentPath();

namespace {

constexpr int kRate = 44100;

using PlayerPlx = DemoBarePlx;
using PlayerDocument = DemoBareDocument;
using PlayerSet = DemoBareSet;

class PlayerUI : public PlxParameterSetUI {
public:
    explicit PlayerUI(PlayerSet* set) : PlxParameterSetUI(set) {}
    void BeginParameterEdit(const ParameterKey&) override {}
    void SetParameter(const ParameterKey& key, int32_t value) override
    {
        DemoLog("set %d %d %d", key.module, key.parameter, value);
        parameterSet->SetSynthParameter(key, value);
    }
    void EndParameterEdit(const ParameterKey&) override {}
    void ProcessGuiQueue() override {}
};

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
    world->set.SetSynth(&world->synth);
    world->document.SetSynth(&world->synth);
    DemoSizeWindow(w, 1000, 760);
    auto* player = new CorvPlayer;
    DemoKeep(player);
    if (!player->Create(&world->app, &w, &world->chain, &world->types, nullptr, &world->document, &world->ui))
        return false;
    world->synth.ForEachModule(&CorvPlayer::AddModuleCallback, player);
    DemoLog("player rows %zu panels %zu", player->GetRows().size(), player->GetPanels().size());
    return true;
}

const bool registered = [] {
    DemoFixtures()["player"] = PlayerFixture;
    return true;
}();

}  // namespace
