// Voice clones rendered stage by stage (lowpass2 in its group pass) give the
// samples of the module list's order, bit for bit; voices that are not
// independent keep the list order; voices past the first chunk share their
// twins' buffers only where nothing else can see it.
#include "modular/audio_rand.h"
#include "modular/denormal_guard.h"
#include "modular/indirection_tables.h"
#include "modular/lane_isa.h"
#include "modular/module_tree.h"
#include "modular/wires.h"
#include "modules/analog/audio_send.h"
#include "modules/analog/constant.h"
#include "modules/analog/envelope.h"
#include "modules/analog/noise.h"
#include "modules/analog/plus.h"
#include "modules/analog/second_order_filter.h"
#include "modules/analog/vca.h"
#include "modules/analog/vco.h"
#include "synth/synth.h"
#include "tests/modular/engine_test_modules.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class Voices {
    independent,   // every voice on its own: runs stage by stage
    crossed,       // voice 2's vca reads voice 1's filter
    two_random,    // a noise module beside the vco: two stages draw random numbers
    feedback,      // the filter reads the envelope (a later stage) instead of the vco
};

//   gate constant -> voice k (pitch constant -> vco -> lowpass2 -> vca <- adsr) -> plus -> audio_out
class VoicesSynth : public Synth {
public:
    VoicesSynth(int voices, Voices kind) : voices(voices), kind(kind) {}

    bool BuildInstrument() override
    {
        KytGuiQueueWriter* gui = GetInterfaceWriter();
        t_indirection_tables* t = Tables();
        t_module* root = container_create_from_spec("48000 256 0 0 patch root");
        test_adopt(t, root, 1, nullptr, gui);
        t_module* gate = create_constant("48000 256 1.0 gate");
        test_adopt(t, gate, 0, root, gui);
        std::vector<t_module*> filters;
        for (int v = 0; v < voices; ++v) {
            const std::string n = std::to_string(v + 1);
            t_module* voice = container_create_from_spec(("48000 256 1 1 voice v" + n).c_str());
            test_adopt(t, voice, 0, root, gui);
            // Pitches 0, 1/12, 2/12 ... volts; every voice gets its own cutoff.
            t_module* pitch = create_constant(("48000 256 " + std::to_string(v / 12.0) + " pitch").c_str());
            t_module* osc = create_vco("48000 256 osc");
            t_module* flt = create_lowpass2(("48000 256 " + std::to_string(900 + 250 * v) + " 12 flt").c_str());
            t_module* env = create_adsr("48000 256 0.002 0.01 0.5 0.02 env");
            t_module* amp = create_vca("48000 256 amp");
            for (t_module* m : {pitch, osc, flt, env, amp})
                test_adopt(t, m, 1, voice, gui);
            module_connect(pitch, 1, osc, 1);
            if (kind == Voices::feedback)
                module_connect(env, 1, flt, 1);   // read a stage before the envelope writes it
            else
                module_connect(osc, 1, flt, 1);
            module_connect_inlet(voice, 1, env, 1);
            module_connect(env, 1, amp, 2);
            if (kind == Voices::crossed && v == 1)
                module_connect(filters[0], 1, amp, 1);
            else
                module_connect(flt, 1, amp, 1);
            if (kind == Voices::two_random) {
                t_module* hiss = create_noise("48000 256 hiss");
                test_adopt(t, hiss, 1, voice, gui);
                module_connect(hiss, 1, osc, 3);
            }
            module_connect_outlet(amp, 1, voice, 1);
            module_connect(gate, 1, voice, 1);
            filters.push_back(flt);
            containers.push_back(voice);
            oscillators.push_back(osc);
        }
        for (int v = 1; v < voices; ++v)
            module_link_clone(containers[0], containers[v]);
        mix = create_plus(("48000 256 " + std::to_string(voices) + " mix").c_str());
        send = create_audio_out("48000 256 out");
        test_adopt(t, mix, 0, root, gui);
        test_adopt(t, send, 0, root, gui);
        for (int v = 0; v < voices; ++v)
            module_connect(containers[v], 1, mix, v + 1);
        module_connect(mix, 1, send, 1);
        module_build_slot_tables(Wires(), root);
        SetModuleList(BuildModuleList(root));
        return true;
    }

    int voices;
    Voices kind;
    std::vector<t_module*> containers, oscillators;
    t_module *mix = nullptr, *send = nullptr;
};

struct Rendered {
    std::vector<float> samples;
    int groups = 0;
    int shared = 0;
};

// A synth of the voices, started, its output in `left`, every shared
// sequence seeded.
struct Playing {
    KytSimpleGuiQueueWriter gui;
    KytSimpleSynthQueue queue;
    VoicesSynth synth;
    std::vector<float> left = std::vector<float>(1024), right = std::vector<float>(1024);

    Playing(int voices, Voices kind, bool lockstep) : synth(voices, kind)
    {
        EXPECT_TRUE(synth.Init(nullptr, nullptr, &gui, &queue, 48000, nullptr, nullptr, nullptr, 0));
        EXPECT_TRUE(synth.SetCloneLockstep(lockstep));
        float* pair[2] = {left.data(), right.data()};
        synth.send->slots.attach(synth.send, attach_send_pair, pair, 0, 0);
        denormal_guard_init_seeded(3);
        denormal_guard_index.store(0);
        audio_srand(5);
    }
    ~Playing() { synth.Release(); }
    Playing(const Playing&) = delete;
    Playing& operator=(const Playing&) = delete;
};

// `length` samples (1.5 seconds unless given) in blocks of `block` samples;
// halfway every vco but the last turns to a sawtooth and the filters of the
// voice clones glide to a new cutoff.
Rendered render(int voices, Voices kind, bool lockstep, int block, int length = 72000)
{
    Playing playing(voices, kind, lockstep);
    VoicesSynth& synth = playing.synth;
    const std::vector<float>& left = playing.left;
    Rendered r;
    r.groups = synth.LockstepGroups();
    r.shared = synth.SharedBuffers();
    r.samples.reserve(static_cast<size_t>(length) + 1024);
    const int half = length / 2;
    AllocGuard guard;
    for (int done = 0; done < length; done += block) {
        if (done == half - half % block) {
            for (int v = 0; v + 1 < voices; ++v) {
                t_message wave{};
                wave.kind = message_int;
                wave.index = 4;
                wave.value.i = 2;
                synth.oscillators[static_cast<size_t>(v)]->slots.handle_message(
                    synth.oscillators[static_cast<size_t>(v)], &wave);
            }
            t_message cutoff{};
            cutoff.kind = message_int;
            cutoff.index = 1;
            cutoff.value.i = 90;
            // Through the master: the clones follow.
            module_send_message(synth.containers[0]->first_child->next_sibling->next_sibling, &cutoff);
        }
        synth.Render(nullptr, nullptr, block, nullptr);
        r.samples.insert(r.samples.end(), left.begin(), left.begin() + block);
    }
    EXPECT_EQ(guard.allocations(), 0);
    // The group passes, the lane kernels and the shared buffers past the
    // first chunk wrote only a block's frames: what the pool clears for the
    // next synth.
    EXPECT_TRUE(wires_zero_past_mark(synth.Wires()));
    return r;
}

// One-sample blocks render 0.2 seconds: the envelopes' attack and decay
// (12 ms), the change halfway and the filters' glide (100 control updates,
// 25 ms) all fall within it, and after them the blocks only repeat, while
// each of the renders of 1.5 seconds one sample at a time took seconds
// under the sanitizers.
TEST(CloneLockstep, StageByStageRendersTheListOrdersSamples)
{
    for (int voices : {2, 5, 8, 16}) {
        for (int block : {256, 100, 1}) {
            SCOPED_TRACE(std::to_string(voices) + " voices, block " + std::to_string(block));
            const int length = block == 1 ? 9600 : 72000;
            const Rendered listed = render(voices, Voices::independent, false, block, length);
            const Rendered lockstep = render(voices, Voices::independent, true, block, length);
            EXPECT_EQ(listed.groups, 0);
            EXPECT_EQ(lockstep.groups, 1);
            ASSERT_EQ(lockstep.samples.size(), listed.samples.size());
            int differing = 0;
            for (size_t i = 0; i < listed.samples.size(); ++i)
                differing += std::memcmp(&listed.samples[i], &lockstep.samples[i], sizeof(float)) != 0;
            EXPECT_EQ(differing, 0);
            float peak = 0.0f;
            for (float s : listed.samples)
                peak = std::max(peak, std::fabs(s));
            EXPECT_GT(peak, 0.05f);   // the voices sound
        }
    }
}

// Every lane kernel gives the samples of the list order: 23 voices run as a
// chunk of 16 (one group of the widest lanes) and one of 7 (the narrower
// ones and the single modules).
TEST(CloneLockstep, EveryLaneKernelRendersTheListOrdersSamples)
{
    const Rendered listed = render(23, Voices::independent, false, 64);
    for (t_lane_isa isa : kEveryLaneIsa) {
        SCOPED_TRACE(static_cast<int>(isa));
        const t_lane_isa previous = lane_isa_limit(isa);
        const Rendered lockstep = render(23, Voices::independent, true, 64);
        lane_isa_limit(previous);
        ASSERT_EQ(lockstep.samples.size(), listed.samples.size());
        EXPECT_EQ(std::memcmp(lockstep.samples.data(), listed.samples.data(), listed.samples.size() * sizeof(float)), 0);
    }
}

TEST(CloneLockstep, DependentVoicesKeepTheListOrder)
{
    for (Voices kind : {Voices::crossed, Voices::two_random}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const Rendered listed = render(4, kind, false, 256);
        const Rendered asked = render(4, kind, true, 256);
        EXPECT_EQ(asked.groups, 0);
        EXPECT_EQ(asked.samples, listed.samples);
    }
}

// Past the first chunk of 16, a voice's vco, filter and envelope outputs (read
// only by later stages of the voice) take the buffers of its twin in the first
// chunk; the pitch constant's (its type does not refill it every block) and
// the vca's (read by the mixer) keep theirs, as does an output read by an
// earlier stage (the envelope's, when the filter reads it: its previous
// block, which a shared buffer would have overwritten with another voice's).
// A second chunk short and whole (the mixer takes up to 32 voices), in blocks
// that do and do not divide the buffers.
TEST(CloneLockstep, VoicesPastTheFirstChunkShareOnlyInnerBuffers)
{
    for (Voices kind : {Voices::independent, Voices::feedback}) {
        for (auto [voices, block] : {std::pair{20, 256}, std::pair{32, 100}}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + ", " + std::to_string(voices) + " voices, block " +
                         std::to_string(block));
            const Rendered listed = render(voices, kind, false, block);
            const Rendered lockstep = render(voices, kind, true, block);
            EXPECT_EQ(listed.shared, 0);
            EXPECT_EQ(lockstep.shared, (kind == Voices::feedback ? 1 : 3) * (voices - 16));
            ASSERT_EQ(lockstep.samples.size(), listed.samples.size());
            EXPECT_EQ(std::memcmp(lockstep.samples.data(), listed.samples.data(), listed.samples.size() * sizeof(float)),
                      0);
        }
    }
}

// A schedule built again sets every table back to its wires first: lockstep
// off shares nothing, and lockstep on again shares the same outputs.
TEST(CloneLockstep, RebuildingTheScheduleUndoesTheSharing)
{
    KytSimpleGuiQueueWriter gui;
    KytSimpleSynthQueue queue;
    VoicesSynth synth(20, Voices::independent);
    ASSERT_TRUE(synth.Init(nullptr, nullptr, &gui, &queue, 48000, nullptr, nullptr, nullptr, 0));
    const auto output = [&](int voice, int stage) {
        const t_module* m = synth.containers[static_cast<size_t>(voice)]->first_child;
        for (int k = 0; k < stage; ++k)
            m = m->next_sibling;
        return m->buffers[m->n_inputs].samples;
    };
    // Stages: pitch, osc, flt, env, amp.
    const auto shares = [&](int stage) { return output(17, stage) == output(1, stage); };
    ASSERT_TRUE(synth.SetCloneLockstep(true));
    EXPECT_EQ(synth.SharedBuffers(), 3 * 4);
    EXPECT_TRUE(shares(1) && shares(2) && shares(3));
    EXPECT_FALSE(shares(0) || shares(4));
    EXPECT_EQ(output(16, 1), output(0, 1));   // voice 17 takes voice 1's buffers, voice 18 voice 2's
    EXPECT_NE(output(16, 1), output(1, 1));
    ASSERT_TRUE(synth.SetCloneLockstep(false));
    EXPECT_EQ(synth.SharedBuffers(), 0);
    EXPECT_FALSE(shares(1) || shares(2) || shares(3));
    ASSERT_TRUE(synth.SetCloneLockstep(true));
    EXPECT_EQ(synth.SharedBuffers(), 3 * 4);
    EXPECT_TRUE(shares(2));
    synth.Release();
}

// The vco's group pass keeps its lanes between renders where a run is whole
// sets of lanes (a chunk of 16: one set of sixteen, two of eight or four of
// four); whatever reaches an oscillator between renders must find its
// whole state in the record and leave the lanes to load it again: every
// row's message to one clone and, through the master, to all; a position
// report; state text read into a clone; a new sample rate; the schedule
// built again; a change of wave. A first chunk of 16 and a second of as many
// voices as the lanes are wide (kept under each lane kernel), blocks of 64:
// the samples are the list order's, bit for bit.
std::vector<float> render_with_events(int voices, bool lockstep)
{
    Playing playing(voices, Voices::independent, lockstep);
    VoicesSynth& synth = playing.synth;
    const std::vector<float>& left = playing.left;
    const auto osc = [&](int voice) { return synth.oscillators[static_cast<size_t>(voice)]; };
    const auto send = [](t_module* m, int index, int position) {
        t_message message{};
        message.kind = message_int;
        message.index = index;
        message.value.i = position;
        m->slots.handle_message(m, &message);
    };
    std::vector<float> samples;
    for (int block = 0; block < 400; ++block) {
        switch (block) {
        case 40:   // every row of one clone in the second chunk, then of one in the first
            for (int index = 1; index <= 8; ++index)
                send(osc(17), index, 20 + 11 * index);
            send(osc(3), 7, 100);
            break;
        case 80:   // through the master to every clone
            for (int index : {1, 5, 6}) {
                t_message message{};
                message.kind = message_int;
                message.index = index;
                message.value.i = 70;
                module_send_message(osc(0), &message);
            }
            break;
        case 120: {   // a report, and one clone's state text into another
            t_message report{};
            osc(9)->slots.get_parameter_message(osc(9), 1, &report);
            std::stringstream text;
            osc(5)->slots.write_state(osc(5), text, "");
            text << "}\n";
            osc(18)->slots.read_state(osc(18), text);
            break;
        }
        case 160:
            osc(12)->slots.set_sample_rate(osc(12), 44100);
            osc(19)->slots.set_sample_rate(osc(19), 44100);
            break;
        case 200:
            EXPECT_TRUE(synth.SetCloneLockstep(lockstep));
            break;
        case 240:   // a sawtooth, then a pulse again, in one chunk
            send(osc(17), 4, 2);
            send(osc(18), 4, 1);
            break;
        default:
            break;
        }
        synth.Render(nullptr, nullptr, 64, nullptr);
        samples.insert(samples.end(), left.begin(), left.begin() + 64);
    }
    return samples;
}

TEST(CloneLockstep, KeptLanesFollowEveryMessageStateTextAndRebuild)
{
    for (t_lane_isa isa : kEveryLaneIsa) {
        const t_lane_isa previous = lane_isa_limit(isa);
        const int width = lane_isa() == t_lane_isa::avx512 ? 16 : lane_isa() == t_lane_isa::avx2 ? 8 : 4;
        SCOPED_TRACE(std::to_string(static_cast<int>(lane_isa())) + ", " + std::to_string(16 + width) + " voices");
        const std::vector<float> listed = render_with_events(16 + width, false);
        const std::vector<float> lockstep = render_with_events(16 + width, true);
        lane_isa_limit(previous);
        ASSERT_EQ(lockstep.size(), listed.size());
        size_t first = 0;
        while (first < listed.size() && std::memcmp(&listed[first], &lockstep[first], sizeof(float)) == 0)
            ++first;
        EXPECT_EQ(first, listed.size()) << "first differing sample " << first << " (block " << first / 64 << ")";
        float peak = 0.0f;
        for (float v : listed)
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.05f);
    }
}

}  // namespace
