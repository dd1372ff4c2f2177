// The output bus and its master chain.
#include "output_bus/corv_output_bus.h"

#include "modular/indirection_tables.h"
#include "modular/midi_state.h"
#include "modular/module_state.h"
#include "modular/module_tree.h"
#include "modular/wires.h"
#include "modules/analog/constant.h"
#include "modules/analog/level.h"
#include "modules/analog/recorder.h"
#include "modules/effects/delay_glide.h"
#include "modules/effects/reverberator.h"
#include "modules/effects/sync_ping_pong_delay.h"
#include "modules/analog/transport.h"
#include "modules/analog/vca.h"
#include "modules/analog/volume.h"
#include "modules/module_support.h"
#include "output_bus/master_modules.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>

namespace {

// A zeroed delay line of length samples; touch: written through now (see
// SetTouchLinesAhead). A line written through is asked for in huge pages
// where the system gives them on request (transparent huge pages), so the
// write-through faults once per 2 MiB instead of once per 4 KiB: the two
// 8 MB lines' 4096 faults took some 16 ms of each start, their huge pages
// about 2 ms (more when the kernel must first gather free memory). Without
// the aligned block the line is calloc's, touched page by page.
float* NewDelayLine(int length, bool touch)
{
    constexpr size_t kHugePage = size_t(2) << 20;
    const size_t bytes = static_cast<size_t>(length) * sizeof(float);
    if (touch && bytes >= kHugePage) {
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* block = nullptr;
        if (posix_memalign(&block, kHugePage, rounded) == 0) {
            madvise(block, rounded, MADV_HUGEPAGE);  // refused: small pages, each faulted by the memset
            std::memset(block, 0, bytes);
            return static_cast<float*>(block);
        }
    }
    auto* line = static_cast<float*>(calloc(static_cast<size_t>(length), sizeof(float)));
    if (touch)
        delay_line_touch(line, line ? length : 0);
    return line;
}

// The creation texts; %d is the sample rate. The instance names are a fixed
// identifier followed directly by the stage's name: stored chain state and
// link text name the stages by them.
constexpr const char* kSpecs[CorvOutputBus::kStageCount] = {
    "%d 1024 0 0 main_synth 8F7C6D09-1D5E-4575-B9D6-AAC0AD7E4676corvane_output_bus",
    "%d 1024 1193A604-617F-4b0d-8B0D-619BCB65A57CTransport",
    "%d 1024 0D656ED3-9180-48fb-9EE6-C5318B934998Delay",
    "%d 1024 126333C1-3322-49f1-B437-F1BD07095B15Reverb",
    "%d 1024 1.0 AB536AEA-ED9E-4a74-A2D2-DC17F46491D6Constant",
    "%d 1024 0.7 BB389994-8376-4a93-8E18-6C2176C2437FMaster_Volume",
    "%d 1024 AB195990-52D4-494b-B31E-3D2C21B36B89Vca_Left",
    "%d 1024 BCFF5973-ABA6-4ddc-B5FB-2825EBC2AF4BVca_Right",
    "%d 1024 5AE9F631-3020-4e72-A82B-973E1AC6D074Audio_Out",
    "%d 1024 2E94A3C3-CFB5-489e-8EFF-6CD599EC1F4CLeftLevel",
    "%d 1024 DDD4E00A-2592-44e0-982B-62A629A48C2ARightLevel",
    "%d 1024 E3D54BDC-0DF3-4f75-BF18-23AE06B2EB46Recorder",
};

// Commit values: the constant and the VCAs have no panel.
constexpr int kCommit[CorvOutputBus::kStageCount] = {1, 1, 1, 1, 0, 1, 0, 0, 1, 1, 1, 1};

constexpr CorvOutputBus::Creator kCreators[CorvOutputBus::kStageCount] = {
    container_create_from_spec, create_transport,       nullptr /* the delay: over the bus's lines */,
    create_reverberator,        create_constant,        create_volume,
    create_vca,                 create_vca,             create_master_stereo_audio_out,
    create_level,               create_level,           create_recorder2,
};

// One wire: from a stage's outlet to another's inlet (1-based).
struct t_bus_wire {
    int from, outlet, to, inlet;
};

// In the order they are made; each right after the stage it ends at.
constexpr t_bus_wire kWires[] = {
    {CorvOutputBus::kDelay, 1, CorvOutputBus::kReverb, 1},
    {CorvOutputBus::kDelay, 2, CorvOutputBus::kReverb, 2},
    {CorvOutputBus::kConstant, 1, CorvOutputBus::kVolume, 1},
    {CorvOutputBus::kReverb, 1, CorvOutputBus::kVcaLeft, 1},
    {CorvOutputBus::kVolume, 1, CorvOutputBus::kVcaLeft, 2},
    {CorvOutputBus::kReverb, 2, CorvOutputBus::kVcaRight, 1},
    {CorvOutputBus::kVolume, 1, CorvOutputBus::kVcaRight, 2},
    {CorvOutputBus::kVcaLeft, 1, CorvOutputBus::kAudioOut, 1},
    {CorvOutputBus::kVcaRight, 1, CorvOutputBus::kAudioOut, 2},
    {CorvOutputBus::kVcaLeft, 1, CorvOutputBus::kLeftLevel, 1},
    {CorvOutputBus::kVcaRight, 1, CorvOutputBus::kRightLevel, 1},
    {CorvOutputBus::kVcaLeft, 1, CorvOutputBus::kRecorder, 2},
    {CorvOutputBus::kVcaRight, 1, CorvOutputBus::kRecorder, 3},
};

// The stages after the transport, in the order a block runs them (the
// recorder before the meters) and resets them.
constexpr int kRunOrder[] = {
    CorvOutputBus::kDelay,    CorvOutputBus::kReverb,   CorvOutputBus::kConstant,  CorvOutputBus::kVolume,
    CorvOutputBus::kVcaLeft,  CorvOutputBus::kVcaRight, CorvOutputBus::kAudioOut,  CorvOutputBus::kRecorder,
    CorvOutputBus::kLeftLevel, CorvOutputBus::kRightLevel,
};

enum { kA, kB, kC, kD, kE, kF };

// Input k (1-based) and output k of a module's slot table.
float*& input_entry(t_module* m, int k) { return m->buffers[k - 1].samples; }
float*& output_entry(t_module* m, int k) { return m->buffers[m->n_inputs + k - 1].samples; }

}  // namespace

// Writer

bool OutputBusGuiQueueWriter::Push(const t_message& message)
{
    KytGuiQueueWriter* current = owner ? owner->GetCurrentGuiQueueWriter() : nullptr;
    if (!current) {
        // A dropped text copy is ours to free, as every writer's is.
        if (message.kind == message_text_copy)
            free(message.value.text);
        return false;
    }
    t_message copy = message;
    copy.module = static_cast<int32_t>(static_cast<uint32_t>(copy.module) + static_cast<uint32_t>(kOutputBusIdBase));
    return current->Push(copy);
}

// Bus

CorvOutputBus::CorvOutputBus()
{
    for (float*& b : buffers)
        b = new float[kBufferSamples]();
    creators = std::to_array(kCreators);
}

CorvOutputBus::~CorvOutputBus()
{
    if (IsBuilt())
        Clear();
    for (float* b : buffers)
        delete[] b;
    free(lines[0]);
    free(lines[1]);
}

t_module* CorvOutputBus::Stage(int index) const
{
    return index >= 0 && index < kStageCount ? stages[static_cast<size_t>(index)] : nullptr;
}

void CorvOutputBus::SetCreatorForTest(int stage, Creator create)
{
    if (stage > kContainer && stage < kStageCount)
        creators[static_cast<size_t>(stage)] = create ? create : kCreators[stage];
}

// The delay's lines for a rate: kept while their length fits the rate.
bool CorvOutputBus::EnsureDelayLines(int rate)
{
    const int length = ping_pong_line_length(static_cast<float>(rate));
    if (length == lineLength && lines[0] && lines[1])
        return true;
    free(lines[0]);
    free(lines[1]);
    lines[0] = NewDelayLine(length, touchLines);
    lines[1] = lines[0] ? NewDelayLine(length, touchLines) : nullptr;
    if (!lines[0] || !lines[1]) {
        free(lines[0]);
        lines[0] = lines[1] = nullptr;
        lineLength = 0;
        return false;
    }
    lineLength = length;
    return true;
}

t_module* CorvOutputBus::MakeStage(int index, int rate)
{
    char text[160];
    snprintf(text, sizeof text, kSpecs[index], rate);
    if (const Creator create = creators[static_cast<size_t>(index)])
        return create == create_reverberator ? make_reverberator(text, touchLines) : create(text);
    // The delay, over lines the bus keeps across rebuilds. Without them
    // make_ping_pong_delay reports the missing line and makes nothing.
    const t_creation_fields c = creation_read(sync_ping_pong_delay_type, text);
    if (!EnsureDelayLines(rate))
        return make_ping_pong_delay(c.name, c.rate, nullptr, nullptr, 0, 0);
    return make_ping_pong_delay(c.name, c.rate, lines[0], lines[1], lineLength, 0);
}

int CorvOutputBus::Build(KytOutputBusOwner* owner, int rate, t_midi_state* midi, CSyncInputPort* sync)
{
    if (IsBuilt())
        Clear();
    sampleRate = rate;
    writer.owner = owner;
    midiState = midi;
    syncPort = sync;
    wires = wires_new(kBufferSamples);
    tables = indirection_tables_new(touchLines);
    if (!wires || !tables) {
        Undo();
        return 0;
    }
    for (int id = 0; id < kStageCount; ++id) {
        t_module* m = MakeStage(id, rate);
        if (!m) {
            // Nothing of a half-built chain may stay for the next block to walk.
            Undo();
            return 0;
        }
        stages[static_cast<size_t>(id)] = m;
        if (id != kContainer)
            m->gui = &ticketed;
        m->index = id;
        indirection_tables_register_module(tables, m, id);
        module_set_commit(m, kCommit[id]);
        if (id != kContainer)
            module_add_child(stages[kContainer], m);
        for (const t_bus_wire& w : kWires)
            if (w.to == id && module_connect(stages[static_cast<size_t>(w.from)], w.outlet, m, w.inlet) != 1) {
                Undo();
                return 0;
            }
    }
    tables->next_index = kStageCount;
    module_build_slot_tables(wires, stages[kContainer]);

    // The buffers take the place of wires: the instrument's sends, its
    // recorder trigger and its transport copies must write and read them
    // whatever attachment kind brought them.
    t_module* delay = stages[kDelay];
    t_module* recorder = stages[kRecorder];
    t_module* transport = stages[kTransport];
    saved = {input_entry(delay, 1),     input_entry(delay, 2),      input_entry(delay, 3),
             input_entry(recorder, 1),  output_entry(transport, 1), output_entry(transport, 2),
             output_entry(transport, 3)};
    input_entry(delay, 2) = buffers[kA];
    input_entry(delay, 3) = buffers[kB];
    input_entry(recorder, 1) = buffers[kC];
    output_entry(transport, 1) = buffers[kD];
    output_entry(transport, 2) = buffers[kE];
    output_entry(transport, 3) = buffers[kF];
    input_entry(delay, 1) = buffers[kD];

    gui_writer = &writer;
    module_count = kStageCount;
    send_pair[0] = buffers[kA];
    send_pair[1] = buffers[kB];
    send_third = buffers[kC];
    transportOutputs[0] = buffers[kD];
    transportOutputs[1] = buffers[kE];
    transportOutputs[2] = buffers[kF];
    transport_present = true;
    transport_buffers = transportOutputs;
    transport_a = 3;
    transport_b = kBufferSamples;

    return transport->slots.attach ? transport->slots.attach(transport, attach_sync_input, sync, 0, 0) : 1;
}

// Frees whatever Build made so far and leaves the bus as a fresh one.
void CorvOutputBus::Undo()
{
    module_free_tree(stages[kContainer]);
    ticketed.VoidDeferredCalls();
    stages.fill(nullptr);
    indirection_tables_free(tables);
    tables = nullptr;
    wires_free(wires);
    wires = nullptr;
    module_count = 0;
    gui_writer = nullptr;
    transport_present = false;
    transport_buffers = nullptr;
    transport_a = transport_b = 0;
    send_pair[0] = send_pair[1] = nullptr;
    send_third = nullptr;
    sampleRate = 44100;
    midiState = nullptr;
    syncPort = nullptr;
    writer.owner = nullptr;
}

void CorvOutputBus::Clear()
{
    if (IsBuilt()) {
        t_module* delay = stages[kDelay];
        t_module* recorder = stages[kRecorder];
        t_module* transport = stages[kTransport];
        input_entry(delay, 1) = saved[0];
        input_entry(delay, 2) = saved[1];
        input_entry(delay, 3) = saved[2];
        input_entry(recorder, 1) = saved[3];
        output_entry(transport, 1) = saved[4];
        output_entry(transport, 2) = saved[5];
        output_entry(transport, 3) = saved[6];
        saved.fill(nullptr);
    }
    Undo();
}

void CorvOutputBus::SetSampleRate(int rate)
{
    if (!IsBuilt() || rate <= 0)
        return;
    std::ostringstream state, links;
    WriteStageState(state, 0);
    WriteMidiLinks(links);
    KytOutputBusOwner* owner = writer.owner;
    t_midi_state* midi = midiState;
    CSyncInputPort* sync = syncPort;
    const int old_rate = sampleRate;
    Clear();
    // Without memory for the new rate's lines the chain comes back at the old
    // rate rather than not at all.
    if (!Build(owner, rate, midi, sync) && !Build(owner, old_rate, midi, sync))
        return;
    std::istringstream state_in(state.str()), links_in(links.str());
    ReadStageState(state_in, 0);
    ReadMidiLinks(links_in);
}

void CorvOutputBus::BeginRender(t_midi_state* state, void* audio_target)
{
    midiState = state;
    if (t_module* out = stages[kAudioOut]; out && out->slots.attach)
        out->slots.attach(out, attach_host_data, audio_target, 0, 0);
}

void CorvOutputBus::BeginBlock(int frames)
{
    if (!IsBuilt())
        return;
    // The whole buffers are zero after this: a sub-block shorter than the
    // last must not leave its tail behind for a module that reads a full
    // block. Beyond what was written since the last clear they are zero
    // already (at 64 frames that is 768 bytes to clear instead of 12 KB).
    const size_t dirty = static_cast<size_t>(sendsDirty);
    memset(buffers[kA], 0, dirty * sizeof(float));
    memset(buffers[kB], 0, dirty * sizeof(float));
    memset(buffers[kC], 0, dirty * sizeof(float));
    sendsDirty = frames < 0 ? 0 : frames > kBufferSamples ? kBufferSamples : frames;
    t_module* transport = stages[kTransport];
    if (transport->slots.process && frames > 0)
        transport->slots.process(transport, frames > kBufferSamples ? kBufferSamples : frames);
}

void CorvOutputBus::EndBlock(int frames)
{
    if (!IsBuilt() || frames <= 0)
        return;
    const int n = frames > kBufferSamples ? kBufferSamples : frames;
    for (size_t k = 0; k < std::size(kRunOrder); ++k) {
        t_module* m = stages[static_cast<size_t>(kRunOrder[k])];
        if (!m->slots.process)
            continue;
        // The two VCAs follow each other: the vca's group pass takes both, the
        // guard offsets in the same order as two blocks, with the widest
        // product kernel the lane cap allows (a block alone takes the plain one).
        static_assert(kVcaRight == kVcaLeft + 1);
        if (kRunOrder[k] == kVcaLeft && k + 1 < std::size(kRunOrder) && kRunOrder[k + 1] == kVcaRight &&
            vca_type.group) {
            if (m->slots.process == vca_type.slots.process && stages[kVcaRight]->slots.process == vca_type.slots.process) {
                vca_type.group(&stages[kVcaLeft], 2, n, nullptr);
                ++k;
                continue;
            }
        }
        // The two meters close the order; run side by side they cost
        // about one.
        if (kRunOrder[k] == kLeftLevel && k + 1 < std::size(kRunOrder) && kRunOrder[k + 1] == kRightLevel) {
            t_module* right = stages[kRightLevel];
            if (m->slots.process == level_type.slots.process && right->slots.process == level_type.slots.process) {
                level_process_pair(m, right, n);
                ++k;
                continue;
            }
        }
        m->slots.process(m, n);
    }
}

// Ids at or above the base name the stage below it.
static int stage_of(int id)
{
    return id >= kOutputBusIdBase ? id - kOutputBusIdBase : id;
}

void CorvOutputBus::WriteStageState(std::ostream& out, int id)
{
    if (t_module* m = Stage(stage_of(id)))
        module_write_state_tree(m, out);
}

void CorvOutputBus::ReadStageState(std::istream& in, int id)
{
    if (t_module* m = Stage(stage_of(id)))
        module_read_state_tree(m, in);
}

void CorvOutputBus::WriteMidiLinks(std::ostream& out)
{
    if (IsBuilt())
        midi_links_write(tables, out);
}

void CorvOutputBus::ReadMidiLinks(std::istream& in)
{
    if (!IsBuilt())
        return;
    int mask = 0;
    try {
        midi_links_read(tables, stages[kContainer], midiState, in, &mask);
    } catch (...) {
        // The links read so far stay.
    }
    if (!midiState)
        return;
    for (int channel = 0; channel < 16; ++channel)
        if (mask & (1 << channel))
            midi_state_acquire_channel(midiState, channel);
    if (mask & (1 << 16))
        midi_state_acquire_channel(midiState, midi_state_current_channel(midiState));
}

void CorvOutputBus::ClearModuleStates()
{
    for (int id = kTransport; id < kStageCount; ++id) {
        t_module* m = stages[static_cast<size_t>(id)];
        if (!m || !m->slots.read_state)
            continue;
        std::istringstream empty("}\n");
        m->slots.read_state(m, empty);
    }
}

void CorvOutputBus::Reset()
{
    if (!IsBuilt())
        return;
    wires_clear(wires);
    for (int id : kRunOrder) {
        t_module* m = stages[static_cast<size_t>(id)];
        if (m->slots.reset)
            m->slots.reset(m);
    }
}
