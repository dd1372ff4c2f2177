// The property table: what every module type of the build must do, checked
// for every type record (catalogue/type_list.h), so a new type is checked as
// soon as its record is listed. Each property runs the module the record's
// creator makes from the record's default arguments.
#include "modular/audio_rand.h"
#include "modular/denormal_guard.h"
#include "modular/lane_isa.h"
#include "modular/midi_state.h"
#include "catalogue/type_list.h"
#include "modules/module_types.h"
#include "port_manager/sync_input_port.h"
#include "tests/support/alloc_guard.h"
#include "tests/support/module_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// A test signal for every input: a slow gate (on above 0.1 for 400 of every
// 900 samples) over a sine that differs per input.
float signal(int i, int k)
{
    const float gate = (i % 900) < 400 ? 0.5f : 0.0f;
    return gate + static_cast<float>(0.4 * std::sin(0.013 * (i + 1) * (k + 1)));
}

// Every shared sequence to the same start before a run.
void seed_sequences()
{
    denormal_guard_init_seeded(7);
    denormal_guard_index.store(0);
    audio_srand(11);
}

// The message indices the type's rows answer.
std::vector<int> row_indices(const t_type_record& r)
{
    std::vector<int> indices;
    for (const t_param_row& row : r.rows)
        if (row.index != kStateOnly)
            indices.push_back(row.index);
    return indices;
}

// The module's own record (a registered name may share another type's
// creator: its modules carry the creator's record).
const t_type_record& own_record(const ModuleKit& kit, const t_type_record& registered)
{
    return kit.m && kit.m->type ? *kit.m->type : registered;
}

// Each row that takes messages gets position `position` (kind 1).
void set_rows(ModuleKit& kit, int position)
{
    for (int index : row_indices(*kit.m->type))
        kit.Position(index, position);
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b, size_t* first)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) {
            *first = i;
            return false;
        }
    *first = a.size() == b.size() ? a.size() : std::min(a.size(), b.size());
    return a.size() == b.size();
}

class TypeProperties : public testing::TestWithParam<const t_type_record*> {
protected:
    const t_type_record& record() const { return *GetParam(); }
};

std::string record_name(const testing::TestParamInfo<const t_type_record*>& info)
{
    return info.param->name;
}

// Every record a module can be made from (an internal record's modules are
// checked through the types that make them).
std::vector<const t_type_record*> creatable_records()
{
    std::vector<const t_type_record*> records;
    for (const t_type_record* r : module_type_records())
        if (!r->internal)
            records.push_back(r);
    return records;
}

INSTANTIATE_TEST_SUITE_P(EveryType, TypeProperties, testing::ValuesIn(creatable_records()), record_name);

TEST_P(TypeProperties, MadeWithItsRecord)
{
    ModuleKit kit(record());
    ASSERT_TRUE(kit);
    ASSERT_NE(kit.m->type, nullptr);
    EXPECT_STREQ(kit.m->type_name, type_record_module_name(*kit.m->type));
    // MOM text wires what the record offers; the module may have more.
    EXPECT_GE(kit.m->n_inputs, record().inputs);
    EXPECT_GE(kit.m->n_outputs, record().outputs);
}

// Blocks of 1, 7, 64 and 1024 frames give the same samples (unless the type
// steps its controls by the block).
TEST_P(TypeProperties, BlockSizeIndependent)
{
    if (record().block_steps)
        GTEST_SKIP() << "steps its controls at fixed samples of each block (.block_steps)";
    constexpr int kTotal = 7168;   // a multiple of each block size
    std::vector<std::vector<float>> reference;
    for (int block : {1024, 1, 7, 64}) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        ModuleKit kit(record());
        ASSERT_TRUE(kit);
        if (!kit.m->slots.process)
            GTEST_SKIP() << "no process slot";
        set_rows(kit, 90);
        seed_sequences();
        const std::vector<std::vector<float>> out = kit.Blocks(kTotal, block, signal);
        if (reference.empty()) {
            reference = out;
            continue;
        }
        for (size_t k = 0; k < out.size(); ++k) {
            size_t first = 0;
            EXPECT_TRUE(same_bits(out[k], reference[k], &first))
                << "output " << k + 1 << " differs from the blocks of 1024 at sample " << first;
        }
    }
}

// After a reset, silent inputs give silent outputs where the type says so.
TEST_P(TypeProperties, SilenceStaysSilentAfterReset)
{
    ModuleKit kit(record());
    ASSERT_TRUE(kit);
    if (!own_record(kit, record()).keeps_silence)
        GTEST_SKIP() << "its record says silence need not stay silent (.keeps_silence = false)";
    seed_sequences();
    kit.Blocks(2048, 256, signal);
    kit.m->slots.reset(kit.m);
    const std::vector<std::vector<float>> out = kit.Blocks(8192, 512);
    for (size_t k = 0; k < out.size(); ++k)
        for (size_t i = 0; i < out[k].size(); ++i)
            ASSERT_LE(std::fabs(out[k][i]), 1e-10f) << "output " << k + 1 << " sample " << i;
}

// The state text read into a new module of the type is written back the same,
// at the defaults and after every row took a position.
TEST_P(TypeProperties, StateTextRoundTrips)
{
    for (int position : {-1, 0, 37, 101, 127}) {
        SCOPED_TRACE(position < 0 ? std::string("defaults") : "rows at " + std::to_string(position));
        ModuleKit kit(record(), 44100, 17, 1);
        ASSERT_TRUE(kit);
        if (position >= 0)
            set_rows(kit, position);
        const std::string text = kit.WriteState();
        ModuleKit copy(record(), 44100, 18, 1);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy.ReadState(text + "}\nafter"), "\nafter");
        EXPECT_EQ(copy.WriteState(), text);
    }
}

// An empty block, as a new instrument's start gives every module: a type
// read by type_read_state alone takes it as type_read_empty_state does with
// no text at all (the start's shortcut), with the same posts and the same
// state after, and the reader takes the block's "}" and nothing more.
TEST_P(TypeProperties, EmptyBlockReadsAsWithoutText)
{
    ModuleKit read(record(), 44100, 17, 1), direct(record(), 44100, 17, 1);
    ASSERT_TRUE(read);
    ASSERT_TRUE(direct);
    if (read.m->slots.read_state != type_read_state)
        GTEST_SKIP() << "reads its state with a reader of its own";
    read.posts.Clear();
    direct.posts.Clear();
    EXPECT_EQ(read.ReadState("\n  }\nnext version 1"), "\nnext version 1");
    type_read_empty_state(direct.m);
    EXPECT_EQ(direct.posts.Indices(), read.posts.Indices());
    EXPECT_EQ(direct.posts.Ints(), read.posts.Ints());
    EXPECT_EQ(direct.WriteState(), read.WriteState());
}

// The reports after a state read are what the module's get_parameter_message
// slot answers for each reported row that is not quiet, in row order, with
// whatever the slot posts itself (the rows fill most reports without the
// slot), at the defaults and after every row took a position.
TEST_P(TypeProperties, ReportsAfterAReadAreTheSlotsAnswers)
{
    for (int position : {-1, 0, 37, 127}) {
        SCOPED_TRACE(position < 0 ? std::string("defaults") : "rows at " + std::to_string(position));
        ModuleKit kit(record(), 44100, 17, 1);
        ASSERT_TRUE(kit);
        if (position >= 0)
            set_rows(kit, position);
        const auto posts = [&] {
            std::vector<std::tuple<int, int, int, int>> list;
            for (const PostLog::Post& post : kit.posts.posts)
                list.emplace_back(post.kind, post.index, post.module, post.value.i);
            kit.posts.Clear();
            return list;
        };
        kit.posts.Clear();
        type_report_rows(kit.m);
        const auto posted = posts();
        // Each row asked through the slot, with what the slot posts itself.
        for (const t_param_row& row : kit.m->type->rows)
            if (row.report && !(row.flags & row_quiet))
                kit.m->gui->PushParameter(kit.m, row.index);
        const auto expected = posts();
        EXPECT_EQ(posted, expected);
    }
}

// A state's lines in another order read as each line read alone: turned
// round, each twice, every second one left out, with a line no row reads
// between them, the module's state and what its reads posted are the same.
TEST_P(TypeProperties, LinesInAnyOrderReadAsEachLineAlone)
{
    ModuleKit source(record(), 44100, 17, 1);
    ASSERT_TRUE(source);
    if (source.m->type->rows.empty())
        GTEST_SKIP() << "has no rows";
    set_rows(source, 37);
    std::vector<std::string> lines;
    {
        const std::string text = source.WriteState();
        for (size_t at = 0, end; at < text.size(); at = end + 1) {
            end = std::min(text.find('\n', at), text.size());
            lines.push_back(text.substr(at, end - at) + "\n");
        }
    }
    std::vector<std::vector<std::string>> orders;
    orders.emplace_back(lines.rbegin(), lines.rend());
    orders.emplace_back();
    for (const std::string& line : lines)
        orders.back().insert(orders.back().end(), {line, line});
    orders.emplace_back();
    for (size_t i = 0; i < lines.size(); i += 2)
        orders.back().insert(orders.back().end(), {lines[i], "  no_such_row 5\n"});
    const auto posts = [](ModuleKit& kit) {
        std::vector<std::tuple<int, int, int, int, std::string>> list;
        for (const PostLog::Post& post : kit.posts.posts)
            list.emplace_back(post.kind, post.index, post.module, post.value.i, post.text);
        return list;
    };
    for (const std::vector<std::string>& order : orders) {
        ModuleKit whole(record(), 44100, 17, 1), alone(record(), 44100, 17, 1);
        ASSERT_TRUE(whole);
        ASSERT_TRUE(alone);
        whole.posts.Clear();
        alone.posts.Clear();
        std::string text;
        for (const std::string& line : order) {
            text += line;
            std::istringstream one(line + "}\n");
            type_read_rows(alone.m, one);
        }
        SCOPED_TRACE(text);
        std::istringstream in(text + "}\n");
        type_read_rows(whole.m, in);
        EXPECT_EQ(posts(whole), posts(alone));
        EXPECT_EQ(whole.WriteState(), alone.WriteState());
    }
}

// What the attach slots are handed, the resources a synth and its output bus
// give: a MIDI state with a note, a pitch bend and a controller in its block,
// a sync port, the bus's send pair and its transport buffers.
struct Attachments {
    t_midi_state* state = midi_state_new();
    CSyncInputPort port;
    std::vector<float> bus = std::vector<float>(3 * 1024);
    float* pair[2] = {bus.data(), bus.data() + 1024};
    float* transport[3] = {bus.data(), bus.data() + 1024, bus.data() + 2048};

    Attachments()
    {
        if (!state)
            return;
        midi_state_begin_block(state);
        midi_state_put_event(state, 10, 0x90, 60, 100);
        midi_state_put_event(state, 20, 0xE0, 0, 90);
        midi_state_put_event(state, 30, 0xB0, 123, 0);
    }
    ~Attachments() { midi_state_free(state); }
    Attachments(const Attachments&) = delete;
    Attachments& operator=(const Attachments&) = delete;

    void Attach(t_module* m)
    {
        m->slots.attach(m, attach_midi_state, state, 0, 0);
        m->slots.attach(m, attach_sync_input, &port, 0, 0);
        m->slots.attach(m, attach_send_pair, pair, 0, 0);
        m->slots.attach(m, attach_transport, transport, 3, 1024);
    }
    // The MIDI state goes before the module does.
    static void Detach(t_module* m) { m->slots.attach(m, attach_midi_state, nullptr, 0, 0); }
};

// Kinds 1, 2 and 7 to each index, and the report of each.
void message_every_row(ModuleKit& kit, const std::vector<int>& indices)
{
    for (int index : indices) {
        kit.Send(message_int, index, 100);
        kit.Send(message_float, index, 3.5f);
        kit.Send(message_value, index, 0.25f);
        t_message report{};
        kit.m->slots.get_parameter_message(kit.m, index, &report);
    }
}

// Every row of the module's record that takes messages, and two indices no
// row has.
std::vector<int> message_indices(const ModuleKit& kit, const t_type_record& registered)
{
    std::vector<int> indices = row_indices(own_record(kit, registered));
    indices.push_back(0);
    indices.push_back(99);
    return indices;
}

// Processing, single samples, messages, reports and attachments allocate
// nothing (the interface writer's text copies are the C heap's, not counted).
TEST_P(TypeProperties, AudioThreadAllocatesNothing)
{
    ModuleKit kit(record(), 44100, 17, 1);
    ASSERT_TRUE(kit);
    Attachments resources;
    ASSERT_NE(resources.state, nullptr);
    for (int k = 1; k <= kit.m->n_inputs; ++k)
        for (int i = 0; i < 1024; ++i)
            kit.in(k)[i] = signal(i, k);
    const std::vector<int> indices = message_indices(kit, record());
    {
        AllocGuard guard;
        resources.Attach(kit.m);
        message_every_row(kit, indices);
        if (kit.m->slots.process)
            for (int block = 0; block < 6; ++block)
                kit.Process(block == 5 ? 1 : 1024);
        if (kit.m->slots.tick)
            for (int i = 0; i < 64; ++i)
                kit.Tick();
        EXPECT_EQ(guard.allocations(), 0);
        EXPECT_EQ(guard.deallocations(), 0);
    }
    Attachments::Detach(kit.m);
}

// The first sample at or past `from` of any of the kit's buffers (inputs
// first) that is not zero, as "buffer k sample i"; empty when there is none.
std::string written_past(const ModuleKit& kit, int from)
{
    for (size_t k = 0; k < kit.buffers.size(); ++k)
        for (size_t i = static_cast<size_t>(from); i < kit.buffers[k].size(); ++i)
            if (kit.buffers[k][i] != 0.0f)
                return "buffer " + std::to_string(k + 1) + " sample " + std::to_string(i);
    return {};
}

// Only a render writes a module's buffers, and only its frames: every other
// slot (the sample rate, attachments, messages, reports, state text, a
// reset) leaves them as they were, before any block and after, and a block
// of n frames, by the process slot, the idle slot or the group pass, writes
// nothing at or past n. The synth's wire pool counts on it: a freed synth's
// buffers are cleared for the next only as far as its renders reached.
TEST_P(TypeProperties, OnlyRendersWriteTheBuffersAndOnlyTheirFrames)
{
    constexpr int kGrouped = 15;   // lanes of 8, 4, 2 and 1
    const int count = record().group ? 1 + kGrouped : 1;
    std::vector<std::unique_ptr<ModuleKit>> kits;
    for (int k = 0; k < count; ++k) {
        kits.push_back(std::make_unique<ModuleKit>(record(), 44100, 17 + k, 1));
        ASSERT_TRUE(*kits.back());
    }
    Attachments resources;
    ASSERT_NE(resources.state, nullptr);
    const auto other_slots = [&](ModuleKit& kit) {
        t_module* m = kit.m;
        if (m->slots.set_sample_rate)
            m->slots.set_sample_rate(m, 48000);
        resources.Attach(m);
        message_every_row(kit, message_indices(kit, record()));
        const std::string text = kit.WriteState();
        kit.ReadState(text + "}\n");
        if (m->slots.reset)
            m->slots.reset(m);
    };
    for (auto& kit : kits) {
        other_slots(*kit);
        EXPECT_EQ(written_past(*kit, 0), "") << "written by a slot other than a render's";
    }
    const bool renders = kits[0]->m->slots.process || record().group;
    std::vector<t_module*> grouped;
    for (int k = 1; k < count; ++k)
        grouped.push_back(kits[static_cast<size_t>(k)]->m);
    const size_t bytes = (record().group_state_bytes + 63) / 64 * 64;
    void* group_state = bytes ? std::aligned_alloc(64, bytes) : nullptr;
    if (group_state)
        std::memset(group_state, 0, bytes);
    int done = 0;
    int last = 0;
    for (int n : {1, 61, 64, 1000}) {
        if (!renders)
            break;
        SCOPED_TRACE("a block of " + std::to_string(n));
        for (auto& kit : kits)
            for (int k = 1; k <= kit->m->n_inputs; ++k)
                for (int i = 0; i < n; ++i)
                    kit->in(k)[i] = signal(done + i, k);
        seed_sequences();
        t_module* alone = kits[0]->m;
        if (alone->slots.process)
            alone->slots.process(alone, n);
        if (alone->slots.process_idle)
            alone->slots.process_idle(alone, n);
        if (record().group)
            record().group(grouped.data(), kGrouped, n, group_state);
        for (auto& kit : kits)
            EXPECT_EQ(written_past(*kit, n), "");
        done += n;
        last = n;
    }
    if (record().group_release && group_state)
        record().group_release(grouped.data(), kGrouped, group_state);
    std::free(group_state);
    for (auto& kit : kits) {
        other_slots(*kit);
        EXPECT_EQ(written_past(*kit, last), "") << "written by a slot other than a render's, after blocks";
        Attachments::Detach(kit->m);
    }
}

// Random positions on every row leave no NaN or infinity in the output.
TEST_P(TypeProperties, RandomPositionsGiveFiniteSamples)
{
    std::mt19937 random(16);
    std::uniform_real_distribution<float> position(0.0f, 127.0f);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ModuleKit kit(record());
        ASSERT_TRUE(kit);
        if (!kit.m->slots.process)
            GTEST_SKIP() << "no process slot";
        for (int index : row_indices(own_record(kit, record()))) {
            if (round % 2)
                kit.PositionFloat(index, position(random));
            else
                kit.Position(index, static_cast<int>(position(random) + 0.5f));
        }
        seed_sequences();
        for (const std::vector<float>& out : kit.Blocks(4096, 256, signal))
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i << " is " << out[i];
    }
}

// A record that says its modules keep their process slot keeps it through
// every row at the ends and the middle of its range and at random positions,
// state text read back, blocks and a reset: the render schedule runs its
// group pass without checking each module's slot.
TEST_P(TypeProperties, FixedProcessSlotStays)
{
    if (!record().fixed_process)
        GTEST_SKIP() << "its modules may change their process slot (no .fixed_process)";
    ModuleKit kit(record());
    ASSERT_TRUE(kit);
    const auto expect_own_slot = [&](const char* after) {
        EXPECT_EQ(kit.m->slots.process, record().slots.process) << "after " << after;
    };
    std::mt19937 random(5);
    std::uniform_real_distribution<float> position(0.0f, 127.0f);
    for (int index : row_indices(own_record(kit, record()))) {
        for (int p : {0, 64, 127}) {
            kit.Position(index, p);
            expect_own_slot("a position");
        }
        kit.PositionFloat(index, position(random));
        expect_own_slot("a float position");
    }
    const std::string text = kit.WriteState();
    ASSERT_EQ(kit.ReadState(text + "}\n"), "\n");
    expect_own_slot("state text");
    seed_sequences();
    kit.Blocks(512, 64, signal);
    expect_own_slot("blocks");
    if (kit.m->slots.reset)
        kit.m->slots.reset(kit.m);
    expect_own_slot("a reset");
}

// A record that says its modules fill their outputs writes every sample of
// every block whatever its buffers held and reads none of them back: with
// each row at its ends and middle, blocks whose outputs start out as a NaN
// pattern (but for a first sample that already holds what the module writes
// there, which would fool a module that checks it before refilling) give the
// samples of blocks whose outputs start out as 0. The render schedule lets
// such an output share another voice's buffer.
TEST_P(TypeProperties, FilledOutputsDoNotDependOnWhatTheBuffersHeld)
{
    if (!record().fills_outputs)
        GTEST_SKIP() << "its outputs may keep what their buffers held (no .fills_outputs)";
    float pattern;
    const uint32_t bits = 0x7fc0dead;
    std::memcpy(&pattern, &bits, sizeof pattern);
    // Every output's samples, block by block; `cleared` null: outputs held 0,
    // else the pattern and cleared's first sample.
    const auto run = [&](int index, int position, const std::vector<float>* cleared) {
        ModuleKit kit(record());
        std::vector<float> samples;
        if (!kit)
            return samples;
        if (index >= 0)
            kit.Position(index, position);
        seed_sequences();
        for (int first = 0; first < 3000; first += 96) {
            const int count = std::min(96, 3000 - first);
            for (int k = 1; k <= kit.m->n_inputs; ++k)
                for (int j = 0; j < count; ++j)
                    kit.in(k)[j] = signal(first + j, k);
            for (int k = 1; k <= kit.m->n_outputs; ++k) {
                const size_t at = samples.size() + static_cast<size_t>((k - 1) * count);
                std::fill(kit.out(k), kit.out(k) + count, cleared ? pattern : 0.0f);
                if (cleared && at < cleared->size())
                    kit.out(k)[0] = (*cleared)[at];
            }
            kit.Process(count);
            for (int k = 1; k <= kit.m->n_outputs; ++k)
                samples.insert(samples.end(), kit.out(k), kit.out(k) + count);
        }
        return samples;
    };
    std::vector<std::pair<int, int>> cases{{-1, 0}};   // first with no row set
    for (int index : row_indices(record()))
        for (int position : {0, 64, 127})
            cases.emplace_back(index, position);
    for (const auto& [index, position] : cases) {
        SCOPED_TRACE("row " + std::to_string(index) + " at " + std::to_string(position));
        const std::vector<float> cleared = run(index, position, nullptr);
        ASSERT_FALSE(cleared.empty());
        size_t first = 0;
        EXPECT_TRUE(same_bits(cleared, run(index, position, &cleared), &first)) << "sample " << first;
    }
}

// Processing touches no shared sequence the record does not declare, so the
// render schedule can trust the declaration.
TEST_P(TypeProperties, SharedSequencesAreDeclared)
{
    ModuleKit kit(record(), 44100, 17, 1);
    ASSERT_TRUE(kit);
    const unsigned shared = own_record(kit, record()).shared;
    if (shared == shared_undeclared)
        GTEST_SKIP() << "its record leaves the shared sequences undeclared (.shared = shared_undeclared)";
    if (!kit.m->slots.process)
        GTEST_SKIP() << "no process slot";
    set_rows(kit, 90);
    kit.posts.Clear();
    const int64_t posts = kit.posts.count;
    seed_sequences();
    kit.Blocks(8192, 512, signal);
    const int32_t guard = denormal_guard_index.load();
    const int32_t next = audio_rand();
    audio_srand(11);
    const bool rand_used = audio_rand() != next;
    if ((shared & shared_guard) != shared_guard) {
        EXPECT_EQ(guard, 0) << "the denormal guard was used";
    }
    if ((shared & shared_rand) != shared_rand) {
        EXPECT_FALSE(rand_used) << "random numbers were drawn";
    }
    if ((shared & shared_gui) != shared_gui) {
        EXPECT_EQ(kit.posts.count, posts) << "the interface queue was posted to while processing";
    }
}

// The group pass's input: the test signal with a value that is not an
// ordinary number now and then (NaN, infinities, -0, a denormal).
float group_signal(int i, int k)
{
    static const float kOdd[] = {std::nanf(""), INFINITY, -INFINITY, -0.0f, 1e-40f};
    if (i % 97 == 13 * k % 97)
        return kOdd[(i / 97 + k) % 5];
    return signal(i, k);
}

// Two kits for each of n modules, rows set alike in both: one run by its
// process slot, one by the group pass (over `modules`, in order).
struct TwinKits {
    std::vector<std::unique_ptr<ModuleKit>> alone, grouped;
    std::vector<t_module*> modules;

    TwinKits(const t_type_record& record, int n, int (*rows)(int))
    {
        for (int k = 0; k < n; ++k) {
            alone.push_back(std::make_unique<ModuleKit>(record));
            grouped.push_back(std::make_unique<ModuleKit>(record));
            for (ModuleKit* kit : {alone.back().get(), grouped.back().get()})
                set_rows(*kit, rows(k));
            modules.push_back(grouped.back()->m);
        }
    }
};

// A group pass computes for each module exactly what its process slot does,
// with every lane kernel the processor has, in long and short blocks.
TEST_P(TypeProperties, GroupPassMatchesProcess)
{
    if (!record().group)
        GTEST_SKIP() << "no group pass";
    constexpr int kModules = 31;   // lanes of 16, 8, 4, 2 and 1
    for (t_lane_isa isa : kEveryLaneIsa) {
        const t_lane_isa previous = lane_isa_limit(isa);
        SCOPED_TRACE("lane kernels up to " + std::to_string(static_cast<int>(isa)));
        TwinKits twins(record(), kModules, [](int k) { return 30 + 12 * (k % 7); });
        auto& [alone, grouped, modules] = twins;
        int done = 0;
        for (int block = 0; block < 24; ++block) {
            const int n = block % 3 == 0 ? 512 : block % 3 == 1 ? 61 : 1;
            for (int k = 0; k < kModules; ++k)
                for (int i = 0; i < n; ++i) {
                    alone[static_cast<size_t>(k)]->in(1)[i] = group_signal(done + i, k + 1);
                    grouped[static_cast<size_t>(k)]->in(1)[i] = group_signal(done + i, k + 1);
                }
            // Both passes draw the same shared numbers (noise waves).
            seed_sequences();
            for (auto& kit : alone)
                kit->Process(n);
            seed_sequences();
            record().group(modules.data(), kModules, n, nullptr);
            for (int k = 0; k < kModules; ++k) {
                size_t first = 0;
                ASSERT_TRUE(same_bits(std::vector<float>(alone[static_cast<size_t>(k)]->out(1),
                                                         alone[static_cast<size_t>(k)]->out(1) + n),
                                      std::vector<float>(grouped[static_cast<size_t>(k)]->out(1),
                                                         grouped[static_cast<size_t>(k)]->out(1) + n),
                                      &first))
                    << "module " << k << " block " << block << " sample " << first;
            }
            done += n;
        }
        lane_isa_limit(previous);
    }
}

// A group pass that keeps what it works on in the render schedule's block
// (group_state_bytes) computes what each module's process slot does, and
// after its release follows the modules' tables wherever they point now: a
// chunk of 16 in 64-sample blocks (and a shorter one), every row at its
// lowest position and every input held above the gate threshold, so that
// ramps and envelope segments are over and the passes take their fastest
// forms when, at the 32nd block, every buffer moves (inputs copied, outputs
// holding a pattern), as a rebuilt schedule moves shared ones.
TEST_P(TypeProperties, KeptGroupStateFollowsTheTablesAfterItsRelease)
{
    if (!record().group || record().group_state_bytes == 0)
        GTEST_SKIP() << "its group pass keeps nothing between calls";
    ASSERT_NE(record().group_release, nullptr);
    constexpr int kModules = 16;
    constexpr int kMove = 32;
    const size_t bytes = (record().group_state_bytes + 63) / 64 * 64;
    const auto input = [](int i, int k) { return 0.5f + 0.3f * static_cast<float>(std::sin(0.013 * (i + 1) * k)); };
    for (t_lane_isa isa : kEveryLaneIsa) {
        const t_lane_isa previous = lane_isa_limit(isa);
        SCOPED_TRACE("lane kernels up to " + std::to_string(static_cast<int>(isa)));
        TwinKits twins(record(), kModules, [](int) { return 0; });
        auto& [alone, grouped, modules] = twins;
        void* state = std::aligned_alloc(64, bytes);
        ASSERT_NE(state, nullptr);
        std::memset(state, 0, bytes);
        std::vector<std::vector<float>> moved;
        int done = 0;
        for (int block = 0; block < kMove + 8; ++block) {
            const int n = block == kMove + 3 ? 61 : 64;
            if (block == kMove) {
                for (auto& kit : grouped)
                    for (int slot = 0; slot < static_cast<int>(kit->table.size()); ++slot) {
                        float* old = kit->table[static_cast<size_t>(slot)].samples;
                        if (slot < kit->m->n_inputs)
                            moved.emplace_back(old, old + ModuleKit::kCapacity);
                        else
                            moved.emplace_back(ModuleKit::kCapacity, -7.5f);
                        kit->table[static_cast<size_t>(slot)].samples = moved.back().data();
                    }
                record().group_release(modules.data(), kModules, state);
            }
            for (int k = 0; k < kModules; ++k)
                for (int in = 0; in < alone[static_cast<size_t>(k)]->m->n_inputs; ++in)
                    for (int i = 0; i < n; ++i) {
                        const float x = input(done + i, 3 * k + in + 1);
                        alone[static_cast<size_t>(k)]->m->buffers[in].samples[i] = x;
                        grouped[static_cast<size_t>(k)]->m->buffers[in].samples[i] = x;
                    }
            seed_sequences();
            for (auto& kit : alone)
                kit->Process(n);
            seed_sequences();
            record().group(modules.data(), kModules, n, state);
            for (int k = 0; k < kModules; ++k) {
                const t_module* a = alone[static_cast<size_t>(k)]->m;
                const t_module* g = grouped[static_cast<size_t>(k)]->m;
                for (int out = 0; out < a->n_outputs; ++out) {
                    const float* x = a->buffers[a->n_inputs + out].samples;
                    const float* y = g->buffers[g->n_inputs + out].samples;
                    size_t first = 0;
                    ASSERT_TRUE(same_bits(std::vector<float>(x, x + n), std::vector<float>(y, y + n), &first))
                        << "module " << k << " output " << out + 1 << " block " << block << " sample " << first;
                }
            }
            done += n;
        }
        record().group_release(modules.data(), kModules, state);
        std::free(state);
        lane_isa_limit(previous);
    }
}

}  // namespace
