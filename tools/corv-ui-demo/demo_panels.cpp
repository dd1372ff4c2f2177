// The "panels" fixture: the module panel of every catalogue type that has a
// panel layout, each bound to its module in one real instrument synth (one
// instance line per type, with the type's default arguments), and the seven
// master-chain stages on a real output bus in an effect row. `--types
// T,...` keeps only those types (T=NAME names the instance NAME instead of
// the type's name); "stages" and "subpatch" ask for the stages and for a
// sub-patch panel holding a vco and an adsr.
// With --types the first type with an outlet plays through a stereo output.
// Panels are laid out left to right in rows of 160 pixels; the window grows
// to hold them. The panel of a type without a creator is only logged.
// Log lines: "panel TYPE ID at X,Y" per panel, "set MODULE PARAMETER VALUE"
// for every position sent to the synth, "undo entry NAME" for every change
// recorded, and what the actions say.
// Actions: do undo | do redo (the current history), do value MODULE
// PARAMETER (the synth's value), do render FILE (4096 frames of the
// heard module's first outlet as float32), do dirty (preset and performance
// marks), do drop MODULE PATH (the file dragged onto the module's panel), do
// wait MS (real time for the modules' threads), do play (the synth played
// on the window's timer; "heard peak P crossings C" once sound comes).
#include "demo.h"
#include "demo_bare_document.h"

#include "catalogue/module_catalogue.h"
#include "database/plx_db.h"
#include "modular/midi_state.h"
#include "modular/module.h"
#include "output_bus/corv_output_bus.h"
#include "app/corv_command.h"
#include "player_view/corv_module.h"
#include "app/player.h"
#include "app/plx.h"
#include "app/plx_parameter_set.h"
#include "app/synth_document.h"
#include "synth/corv_synth.h"
#include "synth/kyt_type_repository.h"
#include "synth/module_type.h"
#include "synth/panel_layout.h"
#include "synth/render_output_bus.h"
#include "synth/type_repository.h"
#include "toolkit/kyt_data_format.h"
#include "toolkit/kyt_data_object.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <chrono>
#include <cstdlib>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

void DemoKeep(KytActiveRect* view);
const std::string& DemoTypes();

namespace {

constexpr int kRate = 44100;
constexpr int kRowWidth = 1200;

using DemoPlx = DemoBarePlx;
using DemoDocument = DemoBareDocument;
using DemoSet = DemoBareSet;

class DemoPlayer;

using DemoUI = DemoBareUI;

class DemoPlayer : public Player {
public:
    void HandleEngineMessage(const t_message& m) override
    {
        if (auto it = panels.find(m.module); it != panels.end())
            it->second->ApplyEngineMessage(m);
        else if (m.kind == message_text_copy)
            std::free(m.value.text);
    }
    bool HandleCustomCommand(KytCustomCommand* command) override
    {
        if (auto* change = dynamic_cast<CorvCommand*>(command))
            DemoLog("undo entry %s", change->GetName().c_str());
        return Player::HandleCustomCommand(command);
    }
    std::map<int, CorvModule*> panels;
};

// The master chain's row: it logs what its stages ask of it.
class DemoRow : public KytActiveRect, public CorvPanelRow {
public:
    void FitToPanels() override {}
    void LayoutPanels() override {}
    bool IsEffectRow() const override { return true; }
    void SetModifiedLed(int value) override { DemoLog("row led %d", value); }
    void MarkStageModified(CorvModule* stage) override { DemoLog("row mark %s", stage->GetName()); }
    bool HandleNotification(KytNotification*) override { return true; }
};

struct MidiStateFree {
    void operator()(t_midi_state* s) const { midi_state_free(s); }
};

struct PanelsWorld {
    CTypeRepository types;
    std::unique_ptr<t_midi_state, MidiStateFree> midi{midi_state_new()};
    CorvOutputBus bus;
    CorvSynth synth;
    DemoSet set;
    DemoUI ui{&set};
    DemoDocument document;
    DemoPlx app;
    t_module* heard = nullptr;  // the module the renders record
    bool built = false;
};

std::string Number(double value, bool real)
{
    char buffer[64];
    const auto r = real ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value))
                        : std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
    return std::string(buffer, r.ptr);
}

// The type's instance line with its default arguments, as corv-render
// --list-types prints it.
std::string InstanceLine(CModuleType& type, const std::string& name)
{
    std::string line = std::string(type.GetTypeName()) + " " + name + "(1)(";
    for (int i = 0; i < type.GetArgumentCount(); ++i) {
        KYTParameter* a = type.GetArgument(unsigned(i));
        line += (i ? ", " : "") + (a->GetKind() == kParameterKindFloat ? Number(a->GetFloatDefault(), true)
                                                                          : Number(a->GetIntDefault(), false));
    }
    return line + ");";
}

// The types --types asks for, each with its instance name.
std::map<std::string, std::string> Wanted()
{
    std::map<std::string, std::string> wanted;
    std::stringstream in(DemoTypes());
    for (std::string t; std::getline(in, t, ',');) {
        const size_t equals = t.find('=');
        if (!t.empty())
            wanted[t.substr(0, equals)] = equals == std::string::npos ? t : t.substr(equals + 1);
    }
    return wanted;
}

struct Placer {
    int x = 0, y = 0, rowHeight = 0, widest = 0;
    KytPoint Next(int width, int height)
    {
        if (x > 0 && x + width > kRowWidth) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        const KytPoint at(x, y);
        x += width;
        rowHeight = std::max(rowHeight, height);
        widest = std::max(widest, x);
        return at;
    }
};

PanelsWorld* world = nullptr;  // lives until the process ends, after every view

// The heard module's first outlet over frames frames (a multiple of 256),
// rendered block by block; then what the modules asked of this thread (a
// player's file load) runs. False when nothing is heard.
bool RenderHeard(int frames, std::vector<float>& samples)
{
    t_module* heard = world ? world->heard : nullptr;
    if (!heard || !heard->buffers || heard->n_outputs < 1)
        return false;
    constexpr int kBlock = 256;
    std::vector<float> left(kBlock), right(kBlock);
    for (int done = 0; done < frames; done += kBlock) {
        KytAudioTarget target{left.data(), right.data(), kBlock};
        midi_state_begin_block(world->midi.get());
        world->synth.Render(world->midi.get(), &target, kBlock, nullptr);
        const float* outlet = heard->buffers[heard->n_inputs].samples;
        samples.insert(samples.end(), outlet, outlet + kBlock);
    }
    world->ui.ProcessGuiQueue();
    return true;
}

// A timer client that runs a call.
class TimerCall : public KytTimerClient {
public:
    void OnTimer() override
    {
        if (call)
            call();
    }
    std::function<void()> call;
};

bool PanelsFixture(DemoWindow& w)
{
    world = new PanelsWorld;
    DemoLogAlerts();
    register_builtin_module_types(world->types);
    const std::map<std::string, std::string> wanted = Wanted();
    const auto asked = [&](const std::string& name) { return wanted.empty() || wanted.count(name) > 0; };

    // One instance line per type with a layout; "_" names keep MOM's identifiers.
    std::string text;
    std::vector<std::pair<CModuleType*, std::string>> members;
    for (CModuleType* type : world->types.ModuleTypesInOrder()) {
        if (!type->GetParsedLayout() || !asked(type->GetTypeName()))
            continue;
        const auto named = wanted.find(type->GetTypeName());
        std::string name = named != wanted.end() ? named->second : std::string(type->GetTypeName());
        if (named == wanted.end() || named->second == named->first)
            name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));  // an instance is no type
        if (type->GetArgumentCount() == 0) {
            DemoLog("panel %s: no instance line", type->GetTypeName());
            continue;
        }
        if (!type->GetCreator()) {
            DemoLog("panel %s: no creator", type->GetTypeName());
            continue;
        }
        const std::string line = InstanceLine(*type, name);
        text += "    " + line + "\n";
        members.emplace_back(type, name);
    }
    const bool subPatch = wanted.count("subpatch") > 0;
    std::string mom;
    if (subPatch)
        mom += "module pair(0 in, 0 out)(float x)\n{\n    vco Osc(1)(44100, 1024);\n"
               "    adsr Env(1)(44100, 1024, 0.01, 0.2, 0.5, 0.3);\n}\n\n";
    // With --types, the first type with an outlet is heard: its first outlet
    // drives a stereo output (no panel) into the bus, so that renders sound.
    std::string speaker;
    if (!wanted.empty())
        for (const auto& [type, name] : members)
            if (type->GetOutletCount() > 0) {
                speaker = "    stereo_audio_out Speaker_Out(1)(44100, 1024);\n    wire(" + name +
                          ", 1, Speaker_Out, 1);\n    wire(" + name + ", 1, Speaker_Out, 2);\n";
                break;
            }
    mom += "module main(0 in, 0 out)(panels)\n{\n" + text;
    if (subPatch)
        mom += "    pair Lead_Pair(1)(1.0);\n";
    mom += speaker + "}\n";

    if (!world->bus.Build(&world->app, kRate, world->midi.get(), nullptr))
        return false;
    CorvSynthBuildOptions options;
    options.alert_first_error = false;
    options.log_to_file = false;
    world->synth.SetBuildOptions(options);
    if (!world->synth.Initialize(mom, world->types, &world->set.writer, &world->set.SynthQueue(), kRate,
                                 world->midi.get(), nullptr, &world->bus)) {
        for (const std::string& e : world->synth.BuildErrors())
            DemoLog("build %s", e.c_str());
        return false;
    }
    world->built = true;
    if (!speaker.empty())
        world->heard = world->synth.FindModuleByPath({speaker.substr(speaker.find("wire(") + 5,
                                                                     speaker.find(", 1, Speaker_Out, 1)") -
                                                                         speaker.find("wire(") - 5)});
    world->set.SetSynth(&world->synth);
    world->document.SetSynth(&world->synth);

    auto* player = new DemoPlayer;
    DemoKeep(player);
    if (!player->Create(&world->app, &w, &w, &world->types, &world->document, &world->ui, KytSize(kRowWidth, 2000),
                        nullptr, nullptr, -1, "CorvPlayer", nullptr))
        return false;
    Placer placer;
    // id: the module's id in the synth (a stage's is its outside id).
    const auto add = [&](KytActiveRect* parent, CModuleType* type, t_module* module, int id, const KytPoint& at,
                         int height, int depth, bool stage) -> CorvModule* {
        const t_panel_layout* layout = type ? type->GetParsedLayout() : nullptr;
        const int width = layout && layout->width > 0 ? layout->width : 32;
        auto* panel = new CorvModule;
        DemoKeep(panel);
        const char* typeName = type ? type->GetTypeName() : module->type_name;
        // The stages' instance names are the chain's identities; they show their type's.
        const char* name = stage ? typeName : module->name;
        if (!panel->Create(&world->app, player, parent, id, name ? name : "", at,
                           KytSize(width, height), layout, nullptr, depth, type, typeName, true, stage)) {
            DemoLog("panel %s: Object initialization error.", typeName ? typeName : "?");
            return nullptr;
        }
        player->panels[id] = panel;
        DemoLog("panel %s %d at %d,%d", typeName ? typeName : "?", panel->GetId(), at.x, at.y);
        return panel;
    };
    for (const auto& [type, name] : members) {
        t_module* module = world->synth.FindModuleByPath({name});
        if (!module)
            continue;
        const t_panel_layout* layout = type->GetParsedLayout();
        add(player, type, module, module->index, placer.Next(layout->width > 0 ? layout->width : 32, 160), 160, 0, false);
    }
    if (subPatch) {
        // The path finds leaves only: the sub-patch is its oscillator's parent.
        t_module* osc = world->synth.FindModuleByPath({"Lead_Pair", "Osc"});
        t_module* pair = osc ? osc->parent : nullptr;
        if (pair) {
            const KytPoint at = placer.Next(32 + 170 + 140, 160);
            CorvModule* frame = add(player, nullptr, pair, pair->index, at, 160, 0, false);
            for (const char* inner : {"Osc", "Env"}) {
                t_module* module = world->synth.FindModuleByPath({"Lead_Pair", inner});
                CModuleType* type = module ? world->types.FindModuleType(module->type_name) : nullptr;
                if (frame && type)
                    add(frame, type, module, module->index, KytPoint(frame->GetNextChildX(), 0), 160, 1, false);
            }
            if (frame)
                frame->LayoutChildren();
        }
    }
    if (wanted.empty() || wanted.count("stages")) {
        auto* row = new DemoRow;
        DemoKeep(row);
        const KytPoint rowAt(0, placer.y + placer.rowHeight);
        const KytSize rowSize(kRowWidth, 120);
        row->Create(player, &rowAt, &rowSize, nullptr, nullptr, -1, "effect row", nullptr);
        int x = 0;
        for (int stage : {CorvOutputBus::kTransport, CorvOutputBus::kDelay, CorvOutputBus::kReverb,
                          CorvOutputBus::kVolume, CorvOutputBus::kLeftLevel, CorvOutputBus::kRightLevel,
                          CorvOutputBus::kRecorder}) {
            t_module* module = world->bus.Stage(stage);
            CModuleType* type = module ? world->types.FindModuleType(module->type_name) : nullptr;
            if (!module)
                continue;
            // The stage's outside id: the bus's modules are numbered after kOutputBusIdBase.
            if (CorvModule* panel = add(row, type, module, kOutputBusIdBase + stage, KytPoint(x, 0), 120, 0, true))
                x += panel->GetSize().width;
        }
        placer.widest = std::max(placer.widest, x);
        placer.y += placer.rowHeight + 120;
        placer.rowHeight = 0;
    }
    const int width = std::max(placer.widest, 200), height = std::max(placer.y + placer.rowHeight, 160);
    player->SetSize(KytSize(width, height));
    DemoSizeWindow(w, width, height);
    world->synth.Start();
    world->ui.ProcessGuiQueue();  // the values the modules report at start

    DemoActions()["undo"] = [player] { DemoLog("undo %d", player->GetCurrentUndoHistory().Undo() ? 1 : 0); };
    DemoActions()["redo"] = [player] { DemoLog("redo %d", player->GetCurrentUndoHistory().Redo() ? 1 : 0); };
    DemoActions()["dirty"] = [] {
        DemoLog("dirty preset %d performance %d", world->document.presetDirty ? 1 : 0,
                world->app.IsPerformanceDirty() ? 1 : 0);
    };
    DemoArgumentActions()["value"] = [](const std::string& arguments) {
        std::istringstream in(arguments);
        int module = 0, parameter = 0;
        in >> module >> parameter;
        DemoLog("value %d %d %g", module, parameter, double(world->synth.GetParameterValueById(module, parameter)));
    };
    // Real time for the modules' own threads (a player's file reader).
    DemoArgumentActions()["wait"] = [](const std::string& ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms.c_str())));
    };
    // A file dragged onto a module's panel as the system's drag of one 'furl'
    // item brings it: "drop MODULE entered 2|1|0 received 1|0".
    DemoArgumentActions()["drop"] = [player](const std::string& arguments) {
        std::istringstream in(arguments);
        int module = 0;
        std::string path;
        in >> module >> std::ws;
        std::getline(in, path);
        const auto it = player->panels.find(module);
        if (it == player->panels.end()) {
            DemoLog("drop %d: no panel", module);
            return;
        }
        KytDataObjectMac* drag = KytDataObjectMac::CreateDrag();
        drag->PutString(1, kKytFormatFileUrl, path);  // the path goes in as its file URL
        const int entered = it->second->OnDragEnter(KytPoint(5, 5), drag);
        const bool received = entered == 2 && it->second->OnDragReceive(KytPoint(5, 5), drag);
        KytDataObjectMac::DisposeDrag(drag);
        world->ui.ProcessGuiQueue();
        DemoLog("drop %d entered %d received %d", module, entered, received ? 1 : 0);
    };
    // The heard module's first outlet over 4096 frames (the master chain's
    // echoes and reverberation would blur its pitch), rendered block by block.
    DemoArgumentActions()["render"] = [](const std::string& file) {
        std::vector<float> samples;
        if (!RenderHeard(4096, samples)) {
            DemoLog("render %s: nothing is heard", file.c_str());
            return;
        }
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
        DemoLog("render %s %s", file.c_str(), out ? "written" : "cannot write");
    };
    // The synth played on the window's timer as an audio port would, 2048
    // frames a tick; the first 4096 frames of sound heard are logged once:
    // "heard peak P crossings C" (rising zero crossings).
    DemoActions()["play"] = [&w] {
        static TimerCall* play = new TimerCall;  // outlives the window's timer
        play->call = [] {
            static std::vector<float> sound;
            static bool told = false;
            std::vector<float> samples;
            if (told || !RenderHeard(2048, samples))
                return;
            float peak = 0;
            for (float v : samples)
                peak = std::max(peak, std::fabs(v));
            if (peak > 0.1f || !sound.empty())
                sound.insert(sound.end(), samples.begin(), samples.end());
            if (sound.size() < 4096)
                return;
            sound.resize(4096);
            peak = 0;
            int rising = 0;
            for (size_t i = 0; i < sound.size(); ++i) {
                peak = std::max(peak, std::fabs(sound[i]));
                if (i > 0 && sound[i - 1] < 0.0f && sound[i] >= 0.0f)
                    ++rising;
            }
            DemoLog("heard peak %.4f crossings %d", double(peak), rising);
            told = true;
        };
        if (!w.IsInstalled())
            w.Install(20);
        w.AddClient(play);
        DemoLog("playing");
    };
    return true;
}

const bool registered = [] {
    DemoFixtures()["panels"] = PanelsFixture;
    return true;
}();

}  // namespace
