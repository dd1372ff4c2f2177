// The instrument synth: building from MOM text, and the routing of ids,
// links and blocks between the instrument and the output bus.
#include "synth/corv_synth.h"

#include "framework/kyt_report.h"
#include "modular/indirection_tables.h"
#include "modular/midi_state.h"
#include "modular/module_tree.h"
#include "synth/kyt_output_bus.h"
#include "synth/kyt_type_repository.h"
#include "mom/mom_limits.h"
#include "synth/mom_repository_catalog.h"
#include "synth/mom_synth_engine.h"
#include "mom/mom_vm.h"
#include "synth/synth_controllers.h"

namespace {

// Builds an instrument from MOM text and joins it to an optional output bus that has modules and
// link tables of its own. Initialize parks the source in members, BuildInstrument compiles it,
// runs the program and binds the resulting module tree, and the transport buffers are attached
// afterwards. From then on an id decides whether a call goes to the bus or to the instrument, and
// the render and MIDI hooks serve both sides.
int wants(t_module* m, int kind)
{
    return m->slots.wants ? m->slots.wants(m, kind) : 0;
}

void attach(t_module* m, int kind, void* value, intptr_t a = 0, intptr_t b = 0)
{
    if (m->slots.attach)
        m->slots.attach(m, kind, value, a, b);
}

}  // namespace

bool CorvSynth::Initialize(FILE* stream, KYTTypeRepositoryUse& types, KytGuiQueueWriter* writer,
                           KytSynthQueue* synth_queue, int sample_rate, t_midi_state* midi, CSyncInputPort* sync,
                           KytOutputBus* output_bus)
{
    return InitializeFrom(stream, {}, types, writer, synth_queue, sample_rate, midi, sync, output_bus);
}

bool CorvSynth::Initialize(std::string_view text, KYTTypeRepositoryUse& types, KytGuiQueueWriter* writer,
                           KytSynthQueue* synth_queue, int sample_rate, t_midi_state* midi, CSyncInputPort* sync,
                           KytOutputBus* output_bus)
{
    return InitializeFrom(nullptr, text, types, writer, synth_queue, sample_rate, midi, sync, output_bus);
}

bool CorvSynth::InitializeFrom(FILE* stream, std::string_view text, KYTTypeRepositoryUse& types,
                               KytGuiQueueWriter* writer, KytSynthQueue* synth_queue, int sample_rate,
                               t_midi_state* midi, CSyncInputPort* sync, KytOutputBus* output_bus)
{
    // BuildInstrument takes no arguments and reads these members, so they must be set before Init.
    bus = output_bus;
    sourceStream = stream;
    sourceText = text;
    repository = &types;
    buildErrors.clear();
    const bool built = Init(stream, &types, writer, synth_queue, sample_rate, midi, sync, nullptr, 0);
    // The stream is ours to close whether or not the build got to read it.
    if (sourceStream)
        fclose(sourceStream);
    sourceStream = nullptr;
    // The text view and the repository belong to the caller and are not kept past this call. With
    // the repository null, a later BuildInstrument answers false at once.
    sourceText = {};
    repository = nullptr;
    if (!built)
        return false;

    void* buffers = nullptr;
    intptr_t a = 0, b = 0;
    bus_get_transport_buffers(bus, &buffers, &a, &b);
    // Only modules that ask for the buffers get them, and only after a successful build, when the
    // module list is complete.
    for (t_module* m : ModuleList())
        if (wants(m, attach_transport))
            attach(m, attach_transport, buffers, a, b);
    return true;
}

bool CorvSynth::BuildInstrument()
{
    if (!repository)
        return false;
    // Without a sink, with no log file open or with traces not asked for
    // (KytLogTracesWanted) the trace and listing would be formatted only to
    // be dropped: most of the cost of building a large instrument. They are
    // not made at all then.
    const bool to_file = !buildOptions.log && buildOptions.log_to_file && KytIsLogFileOpen() && KytLogTracesWanted();
    MomCompileOptions compile_options;
    compile_options.trace = buildOptions.log;
    compile_options.trace_to_log = to_file;
    compile_options.alert_first_error = buildOptions.alert_first_error;
    // A sink takes precedence over the log file; with neither, the line is dropped.
    auto log = [this, to_file](const char* line) {
        if (buildOptions.log)
            buildOptions.log(line);
        else if (to_file)
            KytLog(__FILE__, __LINE__, "%s", line);
    };

    t_module* root = nullptr;
    {
        // Compiler and machine keep process-wide state: one build at a time.
        MomBuildLock lock;
        log("begin parse \n");
        const MomRepositoryCatalog catalog(*repository);
        // A stream wins over text: the text overload of Initialize leaves the stream null, which
        // selects the second call.
        MomCompileResult compiled = sourceStream ? mom_compile_stream(lock, sourceStream, catalog, compile_options)
                                                 : mom_compile(lock, sourceText, catalog, compile_options);
        if (sourceStream)
            fclose(sourceStream);
        // Nulled after closing so that InitializeFrom does not close the same stream a second
        // time.
        sourceStream = nullptr;
        if (!compiled.ok()) {
            log("end   parse   but  parse error(s)\n");
            log("no run, correct error(s) first\n");
            buildErrors = std::move(compiled.errors);
            // A failed parse leaves at least one line in buildErrors, so a caller can show
            // something even when the compiler gave no message.
            if (buildErrors.empty())
                buildErrors.push_back("parse failed\n");
            return false;
        }
        // The listing must be made before the run, which takes the program over by move.
        if (buildOptions.log) {
            buildOptions.log(mom_listing(*compiled.program));
        } else if (to_file) {
            Dump(*compiled.program);
        }
        log("begin run \n");
        MomSynthEngine engine(*this);
        MomRunOptions run_options;
        run_options.log = buildOptions.log;
        run_options.trace_to_log = to_file;
        run_options.alert_first_error = buildOptions.alert_first_error;
        MomRunResult ran = run_automate(lock, std::move(compiled.program), kMomStaticCells, engine, run_options);
        log("end   run \n");
        if (!ran.root) {
            // A module that could not be made is named like a compile error:
            // the text's line, the module, its type and the reason.
            if (ran.error == MOM_ERR_module_null && ran.line > 0)
                buildErrors.push_back("some_mom_file:" + std::to_string(ran.line) + ": " + ran.message + "\n");
            else
                buildErrors.push_back("run error : " + ran.message + "\n");
            return false;
        }
        root = ran.root;
    }

    // The module list (BuildModuleList's pre-order) is made in the binding walk.
    std::vector<t_module*> modules;
    // Fills modules while binding the slots; the list must be handed over before the loop below,
    // which reads it through ModuleList.
    module_build_slot_tables(Wires(), root, modules);
    SetModuleList(std::move(modules));
    if (bus) {
        for (t_module* m : ModuleList()) {
            if (wants(m, attach_send_pair))
                attach(m, attach_send_pair, bus->send_pair);
            if (wants(m, attach_send_third))
                attach(m, attach_send_third, bus->send_third);
        }
    }
    return true;
}

// Routing by id

t_module* CorvSynth::FindModuleById(int id)
{
    // Bus ids are offset by kOutputBusIdBase, so the id kOutputBusIdBase + 3 is index 3 in the
    // bus's tables.
    if (bus_owns_module_id(bus, id))
        return indirection_tables_get_module(bus->tables, id - kOutputBusIdBase);
    return FindModule(id);
}

float CorvSynth::GetParameterValueById(int id, int parameter)
{
    if (bus_owns_module_id(bus, id))
        return bus_get_parameter_value(bus, id, parameter);
    return GetParameterValue(id, parameter);
}

t_indirection_tables* CorvSynth::TablesForId(int id) const
{
    // Uses the same test as FindModuleById, so a module and the tables looked up for one id come
    // from the same side. Link calls depend on that match.
    return bus_owns_module_id(bus, id) ? bus->tables : Tables();
}

void CorvSynth::SendPositionFloat(int module_index, int parameter, float position)
{
    if (bus_owns_module_id(bus, module_index))
        bus_send_position_float(bus, module_index, parameter, position);
    else
        Synth::SendPositionFloat(module_index, parameter, position);
}

void CorvSynth::SendPosition(int module_index, int parameter, int position)
{
    if (bus_owns_module_id(bus, module_index))
        bus_send_position(bus, module_index, parameter, position);
    else
        Synth::SendPosition(module_index, parameter, position);
}

void CorvSynth::SetLinkMinimumFromControl()
{
    const int id = GetSelectedModuleIndex(), parameter = GetSelectedParameter();
    // Scales the control's value to the link's range: 127 becomes 1.0 and 64 about 0.504.
    const float x = GetParameterValueById(id, parameter) * (1.0f / 127.0f);
    midi_link_set_minimum(TablesForId(id), FindModuleById(id), parameter, x);
}

void CorvSynth::SetLinkMaximumFromControl()
{
    const int id = GetSelectedModuleIndex(), parameter = GetSelectedParameter();
    const float x = GetParameterValueById(id, parameter) * (1.0f / 127.0f);
    midi_link_set_maximum(TablesForId(id), FindModuleById(id), parameter, x);
}

bool CorvSynth::SelectionHasLink()
{
    const int id = GetSelectedModuleIndex();
    t_module* m = FindModuleById(id);
    t_indirection_tables* tables = TablesForId(id);
    // Both lookups can come back null, for instance when the selected id names no module, and that
    // counts as no link.
    return m && tables && midi_link_exists(tables, m, GetSelectedParameter());
}

// Blocks

void CorvSynth::BeforeRender(t_midi_state* midi, void* data, int)
{
    if (bus)
        bus->BeginRender(midi, data);
}

void CorvSynth::BeforeSubBlock(t_midi_state*, void*, int count)
{
    // Called for each sub-block with its own frame count, inside the span that BeginRender opened
    // for the whole block.
    if (bus)
        bus->BeginBlock(count);
}

void CorvSynth::AfterSubBlock(t_midi_state*, void*, int count)
{
    if (bus)
        bus->EndBlock(count);
}

void CorvSynth::Start()
{
    // The instrument starts first, then the bus's module states are cleared; ResetModules keeps
    // the same order.
    Synth::Start();
    if (bus)
        bus->ClearModuleStates();
}

void CorvSynth::ResetModules()
{
    Synth::ResetModules();
    if (bus)
        bus->Reset();
}

// MIDI

// Audio thread. The base's pass, extended to the bus: controllers drive the
// links of both tables, and unlearn and learn work on the tables of the
// selected id.
void CorvSynth::DispatchMidi(t_midi_state* midi)
{
    if (!midi)
        return;
    const int selected = GetSelectedModuleIndex();
    // The selection is tested first, so an unlearn request is not taken while nothing is selected
    // (id 0).
    if (selected != 0 && TakeMidiUnlearn()) {
        t_midi_link* removed = nullptr;
        // If the module is gone, removed stays null, yet the request has been taken and the learn
        // channels are still released below.
        if (t_module* m = FindModuleById(selected))
            midi_links_detach_parameter(midi, TablesForId(selected), m, GetSelectedParameter(), &removed);
        // Detached links are handed on to be retired; this thread does not delete them here.
        RetireLinks(removed);
        ReleaseLearnChannels(midi);
    }
    // Runs after the unlearn, so a controller that changed in this block no longer moves a link
    // just removed.
    RouteChangedControllers(
        midi, [this](int row, int column, int value) { DispatchRows(row, column, value); },
        [this, midi, selected](int channel, int controller) {
            // With nothing selected, Learn is not entered and the learn request stays pending.
            if (selected != 0)
                Learn(midi, channel, controller);
        });
}

void CorvSynth::DispatchRows(int row, int column, int value)
{
    // Both tables get the same change, since one controller may have links on the instrument and
    // on the bus. Each side reports through its own interface writer.
    midi_links_dispatch_controller(Tables(), row, column, value, GetInterfaceWriter());
    if (bus && bus->tables)
        midi_links_dispatch_controller(bus->tables, row, column, value, bus->gui_writer);
}

void CorvSynth::Learn(t_midi_state* midi, int channel, int controller)
{
    // Without a pending request a controller change ends here. Taking the request first means one
    // request learns from a single controller, even if several changed in the block.
    if (!TakeMidiLearn())
        return;
    const int selected = GetSelectedModuleIndex();
    t_module* m = FindModuleById(selected);
    t_indirection_tables* tables = TablesForId(selected);
    // The link holds a reference on its channel only when it exists.
    if (m && tables && AddLearnedLink(tables, m, GetSelectedParameter(), channel + 1, controller) == 1)
        midi_state_acquire_channel(midi, channel);
    // Released even when no link was added, because the request has been used up by then. It
    // follows the acquire, so the new link's reference is already held.
    ReleaseLearnChannels(midi);
}
