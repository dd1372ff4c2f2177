// The synth facade: initialisation, the render loop, value messages, MIDI
// links and learn, and state text.
#include "modular/type_record.h"
#include "synth/synth.h"

#include "framework/kyt_report.h"
#include "modular/denormal_guard.h"
#include "modular/engine_limits.h"
#include "modular/indirection_tables.h"
#include "modular/midi_state.h"
#include "modular/module_state.h"
#include "modular/module_tree.h"
#include "modular/state_words.h"
#include "modular/voice_allocator.h"
#include "modular/wires.h"
#include "synth/synth_controllers.h"
#include "synth/synth_gui_writer.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <sstream>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

// Flush-to-zero and denormals-are-zero for one render call; a plug-in host
// lends us its thread, so its own settings come back at the end.
class ScopedFlushToZero {
public:
#if defined(__x86_64__) || defined(__i386__)
    ScopedFlushToZero() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040); }
    ~ScopedFlushToZero() { _mm_setcsr(saved); }

private:
    unsigned saved;
#endif
};

constexpr size_t kTextReserve = 16384;

void release_channels_0_to_15(t_midi_state* midi)
{
    if (!midi)
        return;
    for (int c = 0; c < 16; ++c)
        midi_state_release_channel(midi, c);
}

void acquire_channels_0_to_15(t_midi_state* midi)
{
    if (!midi)
        return;
    for (int c = 0; c < 16; ++c)
        midi_state_acquire_channel(midi, c);
}

int wants(t_module* m, int kind)
{
    return m->slots.wants ? m->slots.wants(m, kind) : 0;
}

void attach(t_module* m, int kind, void* value, intptr_t a = 0, intptr_t b = 0)
{
    if (m->slots.attach)
        m->slots.attach(m, kind, value, a, b);
}

void append_pre_order(t_module* first, std::vector<t_module*>& list)
{
    module_walk(
        first, [&](t_module* m, t_module*) { list.push_back(m); return true; }, [](t_module*) {});
}

// The structure text Start reads: a header and an empty block per committed
// module, nested like the state text. Appended to a string (a stream's
// sentry per piece was a tenth of starting a wide instrument); the version
// in the C locale, as the reader reads it.
// Each header made only of words the reader parses back as written (no
// blank, at most a state word long, not opening with the "}" that ends a
// level) is listed in headers, so the reader need not parse it again.
std::string write_structure(t_module* first, std::vector<t_state_header>& headers)
{
    std::string out;
    int depth = 0;
    const auto indent = [&] {
        for (int k = 0; k < depth; ++k)
            out += "  ";
    };
    const auto one_word = [](std::string_view word) {
        return !word.empty() && word.size() <= static_cast<size_t>(kStateWordMax) && word.front() != '}' &&
               std::none_of(word.begin(), word.end(), [](char c) { return state_is_space(static_cast<unsigned char>(c)); });
    };
    headers.clear();
    constexpr size_t kNotListed = SIZE_MAX;
    std::vector<size_t> open;   // the listed header of each block still open, or kNotListed
    module_walk(
        first,
        [&](t_module* m, t_module*) {
            if (!m->commit)
                return false;
            indent();
            const size_t at = out.size();
            // Each name measured once, for the text and for the list.
            const std::string_view type = m->type_name ? m->type_name : "", name = m->name ? m->name : "";
            out += m->type_name ? type : "(null)";
            out += ' ';
            out += m->name ? name : "(null)";
            out += " version ";
            char digits[16];
            const auto r = std::to_chars(digits, digits + sizeof digits, m->version);
            out.append(digits, r.ptr);
            out += " {";
            open.push_back(one_word(type) && one_word(name) ? headers.size() : kNotListed);
            if (open.back() != kNotListed)
                headers.push_back({at, out.size(), 0, type, name, m->version});
            out += '\n';
            ++depth;
            return true;
        },
        [&](t_module*) {
            --depth;
            const size_t listed = open.back();
            open.pop_back();
            // Nothing was written inside the block since its "{" line.
            const bool empty = listed != kNotListed && out.size() == headers[listed].after_brace + 1;
            indent();
            out += '}';
            if (empty)
                headers[listed].after_close = out.size();
            out += '\n';
        });
    return out;
}

// Audio thread. A group pass applies while every module of its run still has
// the process slot it was chosen for (a message can change a slot).
bool same_process(t_module* const* modules, int count, t_process_slot process)
{
    if (!process)
        return true;   // a group pass that takes any slot
    for (int k = 0; k < count; ++k)
        if (modules[k]->slots.process != process)
            return false;
    return true;
}

}  // namespace

Synth::Synth()
{
    textMessage.kind = message_text;
}

Synth::~Synth()
{
    ReleaseEngine();
}

bool Synth::Init(void*, void*, KytGuiQueueWriter* writer, KytSynthQueue* synth_queue, int sample_rate,
                 t_midi_state* midi, CSyncInputPort* sync, void*, int)
{
    denormal_guard_init();
    tables = indirection_tables_new(touchTables);
    if (!tables)
        return false;
    guiWriter.reset(new (std::nothrow) SynthGuiQueueWriter(writer));
    queue = synth_queue;
    sampleRate = sample_rate;

    textMessage = t_message{};
    textMessage.kind = message_text;
    textMessage.value.p = new (std::nothrow) std::string();
    textMessage.extra.i = 0;
    blockSize = kEngineBlockSize;
    wires = wires_new(blockSize);
    // Only renders write the wires (a module's other slots never touch its
    // buffers: TypeProperties.OnlyRendersWriteTheBuffersAndOnlyTheirFrames),
    // so the next synth's wires need clearing only as far as they went.
    wires_track_writes(wires);
    if (!guiWriter || !textMessage.value.p || !wires || !BuildInstrument()) {
        indirection_tables_free(tables);
        tables = nullptr;
        wires_free(wires);
        wires = nullptr;
        return false;
    }
    try {
        static_cast<std::string*>(textMessage.value.p)->reserve(kTextReserve);
        for (t_module* m : moduleList) {
            if (wants(m, attach_host_data))
                dataModules.push_back(m);
            if (wants(m, attach_audio_input))
                valueModules.push_back(m);
            // Channels are 0..16: wants answers the channel + 1.
            const int c = wants(m, attach_midi_state);
            if (c > 0 && c <= kMidiSlots) {
                midiModules.push_back(m);
                if (midi) {
                    midi_state_acquire_channel(midi, c - 1);
                    attach(m, attach_midi_state, midi);
                }
            }
            if (sync && wants(m, attach_sync_input))
                attach(m, attach_sync_input, sync);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!SetCloneLockstep(cloneLockstep))
        return false;
    // The lists keep the order of lists built by pushing at the front.
    std::reverse(dataModules.begin(), dataModules.end());
    std::reverse(valueModules.begin(), valueModules.end());
    std::reverse(midiModules.begin(), midiModules.end());
    return true;
}

void Synth::ReleaseEngine()
{
    // Deferred calls still queued name modules that are about to go.
    if (guiWriter)
        guiWriter->VoidDeferredCalls();
    midiModules.clear();
    dataModules.clear();
    valueModules.clear();
    render_schedule_release(schedule);
    schedule = t_render_schedule{};
    if (!moduleList.empty())
        module_free_tree_of(moduleList.front(), moduleList.size());
    moduleList.clear();
    indirection_tables_free(tables);
    tables = nullptr;
    wires_free(wires);
    wires = nullptr;
    delete static_cast<std::string*>(textMessage.value.p);
    textMessage.value.p = nullptr;
    CollectRetiredLinks();
    midi_links_free_chain(learnLink.exchange(nullptr));
}

void Synth::Release()
{
    ReleaseEngine();
}

bool Synth::Render(t_midi_state* midi, void* data, int n, void* value)
{
    ScopedFlushToZero ftz;
    DenormalGuardBlock guard_copy(guardCopy, &guardGeneration);
    BeforeRender(midi, data, n);

    if (queue) {
        // A queue holds at most its pool; more pops would only chase a
        // producer that never stops.
        t_message message;
        for (int k = 0; k < KytSimpleSynthQueue::kNodeCount && queue->Pop(message); ++k)
            if (message.kind != 0)
                indirection_tables_send_message(tables, &message);
    }

    for (t_module* m : dataModules)
        attach(m, attach_host_data, data);
    if (value)
        for (t_module* m : valueModules)
            attach(m, attach_audio_input, value);
    for (t_module* m : midiModules)
        attach(m, attach_midi_state, midi);

    wires_note_written(wires, std::min(n, blockSize));
    for (int done = 0; done < n;) {
        const int count = std::min(n - done, blockSize);
        BeforeSubBlock(midi, data, count);
        if (!SkipProcessing(count)) {
            const bool skip_idle = idleSkip.load(std::memory_order_relaxed);
            t_module* const* order = schedule.order.data();
            for (const t_render_run& run : schedule.runs) {
                t_module* const* modules = order + run.first;
                if (run.group && !skip_idle && same_process(modules, run.count, run.process)) {
                    run.group(modules, run.count, count, run.state);
                    continue;
                }
                for (int k = 0; k < run.count; ++k) {
                    t_module* m = modules[k];
                    if (!skip_idle) {
                        if (m->slots.process)
                            m->slots.process(m, count);
                    } else if (m->slots.process && (!m->voice || m->voice->active)) {
                        m->slots.process(m, count);
                    } else if (m->slots.process_idle && m->voice) {
                        m->slots.process_idle(m, count);
                    }
                }
            }
        }
        AfterSubBlock(midi, data, count);
        wires_advance_events(wires, count);
        done += count;
        if (done < n && midi)
            event_list_drop_before(&midi->block_events, static_cast<uint32_t>(count));
    }

    DispatchMidi(midi);
    AfterRender(midi, data, n);
    return true;
}

bool Synth::SetCloneLockstep(bool lockstep)
{
    // The modules' whole state back in their records before the tables and
    // the runs change (the old schedule stays if the new one fails).
    render_schedule_release(schedule);
    try {
        schedule = render_schedule_build(moduleList, wires, lockstep);
    } catch (const std::bad_alloc&) {
        return false;
    }
    cloneLockstep = lockstep;
    return true;
}

void Synth::BeforeRender(t_midi_state*, void*, int) {}
void Synth::AfterRender(t_midi_state*, void*, int) {}
void Synth::BeforeSubBlock(t_midi_state*, void*, int) {}
void Synth::AfterSubBlock(t_midi_state*, void*, int) {}
void Synth::Reserved16() {}
void Synth::Reserved28() {}
bool Synth::SkipProcessing(int) { return false; }

void Synth::Start()
{
    if (moduleList.empty())
        return;
    std::vector<t_state_header> headers;
    headers.reserve(moduleList.size());  // at most one a module
    std::stringstream text(write_structure(moduleList.front(), headers));
    const bool lifted = refresh;
    if (lifted) {
        for (t_module* m : moduleList)
            if (m->commit)
                module_clear_state_guard(m);
        refresh = false;
    }
    ReadStateFrom(1, text, false, headers);
    if (lifted) {
        for (t_module* m : moduleList)
            if (m->commit)
                module_set_state_guard(m);
        refresh = true;
    }
}

t_module* Synth::FindModule(int index)
{
    return indirection_tables_get_module(tables, index);
}

int Synth::ReadState(int index, std::istream& in, bool reset)
{
    return ReadStateFrom(index, in, reset, {});
}

int Synth::ReadStateFrom(int index, std::istream& in, bool reset, std::span<const t_state_header> headers)
{
    t_module* m = FindModule(index);
    if (!m)
        return -1;
    // A text far beyond any instrument's is refused before it is read, when
    // the stream can tell its size.
    if (const std::streampos at = in.tellg(); at != std::streampos(-1)) {
        const long long size = in.seekg(0, std::ios::end) ? static_cast<long long>(in.tellg() - at) : 0;
        in.clear();
        in.seekg(at);
        if (size > kStateTextMaxBytes) {
            KytReportError(nullptr, __FILE__, __LINE__, "a state text of %lld bytes: at most %lld bytes are read\n", size,
                           kStateTextMaxBytes);
            return -1;
        }
    }
    const int result = headers.empty() ? module_read_state_tree(m, in) : module_read_state_tree_with_headers(m, in, headers);
    if (index == 1 && reset)
        ResetModules();
    return result;
}

int Synth::WriteState(int index, std::ostream& out)
{
    t_module* m = FindModule(index);
    return m ? module_write_state_tree(m, out) : -1;
}

void Synth::RefreshState()
{
    std::stringstream state;
    if (WriteState(1, state) != -1)
        ReadState(1, state, false);
}

int Synth::ReadExtraState(int index, std::istream& in, int flag)
{
    t_module* m = FindModule(index);
    return m ? module_read_extra(m, in, flag) : -1;
}

int Synth::WriteExtraState(int index, std::ostream& out, int flag)
{
    t_module* m = FindModule(index);
    return m ? module_write_extra_tree(m, out, flag) : -1;
}

void Synth::ResetModules()
{
    wires_clear(wires);
    for (t_module* m : moduleList)
        if (m->slots.reset)
            m->slots.reset(m);
}

// Value messages

void Synth::Deliver(int kind, int module_index, int parameter, t_message_word value)
{
    const bool echoed = module_index < 0;
    if (echoed) {
        echo.store(true, std::memory_order_relaxed);
        module_index &= 0x7FFFFFFF;
    }
    t_message message{};
    message.kind = kind;
    message.index = parameter;
    message.module = module_index;
    message.value = value;
    indirection_tables_send_message(tables, &message);
    if (echoed)
        echo.store(false, std::memory_order_relaxed);
}

void Synth::SendPositionFloat(int module_index, int parameter, float position)
{
    t_message_word value{};
    value.f = position;
    Deliver(message_float, module_index, parameter, value);
}

void Synth::SendPosition(int module_index, int parameter, int position)
{
    t_message_word value{};
    value.i = position;
    Deliver(message_int, module_index, parameter, value);
}

void Synth::SendValue(int module_index, int parameter, float v)
{
    t_message_word value{};
    value.f = v;
    Deliver(message_value, module_index, parameter, value);
}

void Synth::SendText(int module_index, int parameter, const char* text)
{
    auto* object = static_cast<std::string*>(textMessage.value.p);
    if (!object) {
        object = new std::string();
        object->reserve(kTextReserve);
        textMessage.value.p = object;
    }
    object->assign(text ? text : "");
    const bool echoed = module_index < 0;
    if (echoed) {
        echo.store(true, std::memory_order_relaxed);
        module_index &= 0x7FFFFFFF;
    }
    textMessage.kind = message_text;
    textMessage.index = parameter;
    textMessage.module = module_index;
    textMessage.extra.i = 0;   // the module copies what it needs
    indirection_tables_send_message(tables, &textMessage);
    textMessage.value.p = object;   // a receiver never frees an unowned text
    if (echoed)
        echo.store(false, std::memory_order_relaxed);
}

float Synth::GetParameterValue(int module_index, int parameter)
{
    return module_parameter_value(FindModule(module_index), parameter);
}

// Selection and link ranges

void Synth::SetSelection(int module_index, int parameter)
{
    selectedModule.store(module_index, std::memory_order_relaxed);
    selectedParameter.store(parameter, std::memory_order_relaxed);
}

t_module* Synth::GetSelectedModule()
{
    return FindModule(selectedModule.load(std::memory_order_relaxed));
}

int Synth::GetSelectedParameter()
{
    return selectedParameter.load(std::memory_order_relaxed);
}

void Synth::SetLinkMinimumFromControl()
{
    const int parameter = GetSelectedParameter();
    const float x = GetParameterValue(selectedModule.load(std::memory_order_relaxed), parameter) * (1.0f / 127.0f);
    midi_link_set_minimum(tables, GetSelectedModule(), parameter, x);
}

void Synth::SetLinkMaximumFromControl()
{
    const int parameter = GetSelectedParameter();
    const float x = GetParameterValue(selectedModule.load(std::memory_order_relaxed), parameter) * (1.0f / 127.0f);
    midi_link_set_maximum(tables, GetSelectedModule(), parameter, x);
}

bool Synth::SelectionHasLink()
{
    return midi_link_exists(tables, GetSelectedModule(), GetSelectedParameter());
}

// MIDI

// Audio thread. Unlearn first; then every changed controller of the block
// drives its rows' links (omni: rows 1..17; otherwise the channel's row and,
// for the current channel, row 17 too); learn takes the first controller of
// a real channel (not the shared slot 16) for the selected parameter.
void Synth::DispatchMidi(t_midi_state* midi)
{
    if (!midi)
        return;
    if (TakeMidiUnlearn()) {
        t_midi_link* removed = nullptr;
        midi_links_detach_parameter(midi, tables, GetSelectedModule(), GetSelectedParameter(), &removed);
        RetireLinks(removed);
        ReleaseLearnChannels(midi);
    }
    RouteChangedControllers(
        midi, [this](int row, int column, int value) { DispatchRow(row, column, value); },
        [this, midi](int channel, int controller) {
            if (selectedModule.load(std::memory_order_relaxed) != 0)
                Learn(midi, channel, controller);
        });
}

void Synth::DispatchRow(int row, int column, int value)
{
    for (t_midi_link* link = midi_link_list_head(tables, row, column); link; link = midi_link_next(link)) {
        t_module* m = midi_link_module(link);
        if (!m)
            continue;
        const float position = midi_link_position(link, value);
        const int parameter = midi_link_parameter(link);
        SendPositionFloat(m->index, parameter, position);
        if (m->commit && guiWriter)
            guiWriter->PushInt(m, parameter, static_cast<int>(position));
    }
}

void Synth::Learn(t_midi_state* midi, int channel, int controller)
{
    if (!TakeMidiLearn())
        return;
    // The link holds a reference on its channel only when it exists.
    t_module* m = GetSelectedModule();
    if (m && AddLearnedLink(tables, m, GetSelectedParameter(), channel + 1, controller) == 1)
        midi_state_acquire_channel(midi, channel);
    ReleaseLearnChannels(midi);
}

int Synth::AddLearnedLink(t_indirection_tables* into, t_module* module, int parameter, int row, int column)
{
    t_midi_link* link = learnLink.exchange(nullptr, std::memory_order_acq_rel);
    if (!link)
        return midi_link_add(into, module, parameter, row, column, 0.0f, 1.0f);
    const int added = midi_link_insert(into, link, module, parameter, row, column, 0.0f, 1.0f);
    if (added != 1)
        learnLink.store(link, std::memory_order_release);
    return added;
}

void Synth::RetireLinks(t_midi_link* chain)
{
    while (chain) {
        t_midi_link* next = chain->next;
        chain->next = retiredLinks.load(std::memory_order_relaxed);
        while (!retiredLinks.compare_exchange_weak(chain->next, chain, std::memory_order_release,
                                                   std::memory_order_relaxed)) {
        }
        chain = next;
    }
}

void Synth::ReleaseLearnChannels(t_midi_state* midi)
{
    release_channels_0_to_15(midi);
}

void Synth::CollectRetiredLinks()
{
    midi_links_free_chain(retiredLinks.exchange(nullptr, std::memory_order_acquire));
}

void Synth::ArmMidiLearn(t_midi_state* midi)
{
    CollectRetiredLinks();
    if (!learnLink.load(std::memory_order_acquire))
        learnLink.store(midi_link_new(), std::memory_order_release);
    if (unlearn.exchange(false, std::memory_order_acq_rel))
        release_channels_0_to_15(midi);
    if (learn.exchange(false, std::memory_order_acq_rel))
        release_channels_0_to_15(midi);
    acquire_channels_0_to_15(midi);
    learn.store(true, std::memory_order_release);
}

void Synth::ArmMidiUnlearn(t_midi_state* midi)
{
    CollectRetiredLinks();
    if (learn.exchange(false, std::memory_order_acq_rel))
        release_channels_0_to_15(midi);
    if (unlearn.exchange(false, std::memory_order_acq_rel))
        release_channels_0_to_15(midi);
    acquire_channels_0_to_15(midi);
    unlearn.store(true, std::memory_order_release);
}

void Synth::CancelMidiLearn(t_midi_state* midi)
{
    CollectRetiredLinks();
    if (learn.exchange(false, std::memory_order_acq_rel))
        release_channels_0_to_15(midi);
}

void Synth::CancelMidiUnlearn(t_midi_state* midi)
{
    CollectRetiredLinks();
    if (unlearn.exchange(false, std::memory_order_acq_rel))
        release_channels_0_to_15(midi);
}

// Lookups and link editing

std::vector<t_module*> Synth::BuildModuleList(t_module* top)
{
    std::vector<t_module*> list;
    append_pre_order(top, list);
    return list;
}

t_module* Synth::FindModuleByPath(const std::vector<std::string>& path)
{
    return module_find_by_path(path, TopContainer());
}

std::vector<std::string> Synth::GetModulePath(t_module* module)
{
    std::vector<std::string> path;
    module_get_path(module, TopContainer(), path);
    return path;
}

std::unique_ptr<Parameter> Synth::FindParameter(int module_index, int parameter)
{
    return std::unique_ptr<Parameter>(module_display_parameter(FindModule(module_index), parameter));
}

void Synth::ForEachModule(t_module_callback callback, void* user_data)
{
    module_for_each_committed(nullptr, TopContainer(), callback, user_data);
}

void Synth::WriteMidiLinks(std::ostream& out)
{
    midi_links_write(tables, out);
}

void Synth::ListMidiLinks(std::vector<std::string>& type_names, std::vector<std::vector<std::string>>& paths,
                          std::vector<int>& parameters, std::vector<int>& columns, std::vector<int>& rows,
                          std::vector<float>& minima, std::vector<float>& maxima)
{
    midi_links_list(tables, type_names, paths, parameters, columns, rows, minima, maxima);
}

bool Synth::ReadMidiLinks(t_midi_state* midi, std::istream& in)
{
    int mask = 0;
    bool result = false;
    try {
        result = midi_links_read(tables, TopContainer(), midi, in, &mask);
    } catch (...) {
        result = false;
    }
    // Row r holds a reference on channel r - 1, row 17 on the shared slot
    // 16: removing a link (by path, unlearn) gives back that very channel.
    // (Taking the current channel for row 17 instead would leave the shared
    // slot one reference short, so removing such a link could free it while
    // omni keyboards read it.) The current channel is held anyway while it is
    // current.
    if (midi) {
        for (int c = 0; c < kMidiSlots; ++c)
            if (mask & (1 << c))
                midi_state_acquire_channel(midi, c);
    }
    return result;
}

void Synth::AddMidiLink(t_midi_state* midi, const std::vector<std::string>& path, int parameter, int column, int row,
                        float minimum, float maximum)
{
    t_module* m = FindModuleByPath(path);
    if (m && midi_link_add(tables, m, parameter, row, column, minimum, maximum) == 1 && midi)
        midi_state_acquire_channel(midi, row - 1);
}

void Synth::RemoveMidiLink(t_midi_state* midi, const std::vector<std::string>& path, int parameter, int row,
                           int column)
{
    t_module* m = FindModuleByPath(path);
    if (m && midi_link_remove(tables, m, parameter, row, column) == 1 && midi)
        midi_state_release_channel(midi, row - 1);
}

void Synth::ReplaceMidiLink(const std::vector<std::string>& path, int old_row, int old_column, int old_parameter,
                            int new_parameter, int new_column, int new_row, float minimum, float maximum)
{
    if (t_module* m = FindModuleByPath(path))
        midi_link_replace(tables, m, old_row, old_column, old_parameter, new_parameter, new_column, new_row,
                          minimum, maximum);
}

KytGuiQueueWriter* Synth::GetInterfaceWriter() const
{
    return guiWriter.get();
}
