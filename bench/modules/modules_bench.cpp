// Cost per sample of the vco (each wave, block and tick forms, and its group
// pass over a chunk of voices under each lane set), the adsr,
// the wave-guide tube and tube reverb, running sequencers (control voltage
// and multi), an idle 32-voice polykey, per stereo frame of the reverberator
// and the ping-pong delay at 48 kHz, and the delay, comb, dynamics and pitch
// effects, each reported at the end as a ratio to a plain sine loop measured
// in the same run, because absolute times on shared machines drift. Targets:
// a tube voice at most 8 ns per sample, so at least 2000 tube voices per core
// at 48 kHz; a sequencer at most 3 ns; the idle polykey at most 2 us per
// 1024-frame block, no voice buffer rewritten; the reverberator at most 15 ns
// and the ping-pong delay 10 ns per frame (the ping-pong restart is timed per
// message); at 48 kHz the flanger and the comb at most 4 ns per sample, the
// stereo chorus 8 ns per frame, the phaser 8 ns, the shifter 15 ns and the
// compressor above its threshold 20 ns; at least 200 flute and 400 organ
// voices per core at 48 kHz, and an instance of either built in under 20 ms,
// an organ voicing of 260 KB read in under 100 ms;
// the exciters (plectrum, noise mallet, noise damper, pickup in both models)
// at most 3 ns and the tuning fork 6 ns per sample; a sounding tone wheel at
// most 1.5 ns per sample and a silent one 0.5 ns (an organ runs hundreds of
// wheels), beside the vcs and the sync_lfo. The voltage-controlled filters
// and envelope beside their fixed siblings: vlowpass2 within 1.2 x lowpass2,
// vlowpass4 within 2 x lowpass2, vadsr within 1.2 x adsr.
#include "modular/lane_isa.h"
#include "modular/midi_state.h"
#include "modular/module_tree.h"
#include "modules/effects/chorus.h"
#include "modules/analog/comb.h"
#include "modules/effects/compressor.h"
#include "modules/analog/envelope.h"
#include "modules/effects/phaser.h"
#include "modules/analog/polykey.h"
#include "modules/effects/reverberator.h"
#include "modules/analog/second_order_filter.h"
#include "modules/effects/shifter.h"
#include "modules/effects/sync_ping_pong_delay.h"
#include "modules/analog/sync_lfo.h"
#include "modules/analog/tone_wheel.h"
#include "modules/analog/variable_filter.h"
#include "modules/analog/vco.h"
#include "modules/analog/vcs.h"
#include "modules/analog/venvelope.h"
#include "modules/modal/fork.h"
#include "modules/modal/noise_damper.h"
#include "modules/modal/noise_mallet.h"
#include "modules/modal/pick_up.h"
#include "modules/modal/plectre.h"
#include "modules/sequencers/cv_sequencer.h"
#include "modules/sequencers/multi_sequencer.h"
#include "modules/wave_guide/flute_resonator.h"
#include "modules/wave_guide/organ.h"
#include "modules/wave_guide/reverb.h"
#include "modules/wave_guide/tube.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kBlock = 512;

// A module with its slot buffers; the record is released with the process
// (the benchmark program ends right after).
struct Bound {
    t_module* m;
    std::vector<std::vector<float>> buffers;
    std::vector<t_slot_buffer> table;

    explicit Bound(t_module* module) : m(module)
    {
        const int slots = m->n_inputs + m->n_outputs;
        buffers.assign(slots, std::vector<float>(kBlock, 0.0f));
        for (auto& b : buffers)
            table.push_back(t_slot_buffer{b.data(), 0});
        m->buffers = table.data();
    }
    void Send(int index, int position)
    {
        t_message msg{};
        msg.kind = message_int;
        msg.index = index;
        msg.value.i = position;
        m->slots.handle_message(m, &msg);
    }
    float* Out() { return buffers.back().data(); }
};

void BM_PlainSine(benchmark::State& state)
{
    std::vector<float> out(kBlock);
    float phase = 0.0f;
    const float inc = 2.0f * 3.14159265f * 261.62f / 44100.0f;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            out[i] = std::sin(phase);
            phase += inc;
            if (phase > 6.2831853f)
                phase -= 6.2831853f;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// An effect at 48 kHz: every input carries a signal of its own (audio,
// modulation, the shifter's pitch estimate, the compressor's control), after
// the messages (index, position) that set it up.
void BM_Effect(benchmark::State& state, t_module* (*create)(const char*), const char* text,
               std::vector<std::pair<int, int>> setup)
{
    Bound b(create(text));
    for (const auto& [index, position] : setup)
        b.Send(index, position);
    for (int k = 0; k < b.m->n_inputs; ++k)
        for (int i = 0; i < kBlock; ++i)
            b.buffers[k][i] = 0.3f * std::sin(float(i) * 0.0123f * float(k + 1)) + 0.1f * std::sin(float(i) * 0.91f);
    for (auto _ : state) {
        b.m->slots.process(b.m, kBlock);
        benchmark::DoNotOptimize(b.Out());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// What bounds the phaser: each sample's feedback sum and four all-pass
// stages are 15 float operations in a row, each waiting for the one before
// (x + f o4 + guard, then per stage c (in - o) + previous: 5 products, 10
// sums and differences), which the law fixes in this order.
// BM_PhaserRecursion is that chain alone (phaser_stages_step); BM_DependentFloat the
// latency of one add or one multiply waiting for the last. The phaser's time
// per sample is the chain's: 5 multiply plus 10 add latencies.
void BM_PhaserRecursion(benchmark::State& state)
{
    std::vector<float> in(kBlock), out(kBlock);
    for (int i = 0; i < kBlock; ++i)
        in[static_cast<size_t>(i)] = 0.3f * std::sin(float(i) * 0.0123f) + 0.1f * std::sin(float(i) * 0.91f);
    t_phaser_stages stages{};
    const float c = 0.3f, feedback = 0.5f, guard[2] = {1e-20f, -1e-20f};
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            const float x = in[static_cast<size_t>(i)];
            const float y4 = phaser_stages_step(stages, x, feedback, guard[i & 1], c);
            out[static_cast<size_t>(i)] = (1.0f - 0.5f) * x + 0.5f * y4;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// Per item: one float add (range 0) or multiply (range 1) on the result of
// the one before.
void BM_DependentFloat(benchmark::State& state)
{
    const bool multiply = state.range(0) != 0;
    float x = 1.0f, step = multiply ? 1.0f : 0.0f;
    benchmark::DoNotOptimize(step);
    for (auto _ : state) {
        if (multiply)
            for (int i = 0; i < kBlock; ++i)
                x = x * step;
        else
            for (int i = 0; i < kBlock; ++i)
                x = x + step;
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// The table oscillators, per sample: a vcs with a slow pitch input, a
// tone_wheel sounding (key held past its contact delay and attack) and one
// silent (key up). Targets: a sounding wheel at most 1.5 ns per sample and a
// silent one 0.5 ns, since an organ runs hundreds of wheels.
void BM_Vcs(benchmark::State& state)
{
    Bound b(create_vcs("44100 512 bench"));
    for (int i = 0; i < kBlock; ++i)
        b.buffers[0][i] = 0.1f * std::sin(float(i) * 0.01f);
    for (auto _ : state) {
        b.m->slots.process(b.m, kBlock);
        benchmark::DoNotOptimize(b.Out());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_ToneWheel(benchmark::State& state)
{
    Bound b(create_tone_wheel("44100 512 bench"));
    const bool sounding = state.range(0) != 0;
    for (int i = 0; i < kBlock; ++i)
        b.buffers[0][i] = sounding ? 1.0f : 0.0f;
    for (int k = 0; k < 4; ++k)   // past the longest contact delay and the attack
        b.m->slots.process(b.m, kBlock);
    for (auto _ : state) {
        b.m->slots.process(b.m, kBlock);
        benchmark::DoNotOptimize(b.Out());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_SyncLfo(benchmark::State& state)
{
    Bound b(create_sync_lfo("44100 512 bench"));
    b.Send(5, int(state.range(0)));
    for (auto _ : state) {
        b.m->slots.process(b.m, kBlock);
        benchmark::DoNotOptimize(b.Out());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_VcoBlock(benchmark::State& state)
{
    Bound b(create_vco("44100 512 bench"));
    b.Send(4, int(state.range(0)));
    b.Send(8, 64);
    for (int i = 0; i < kBlock; ++i)
        b.buffers[2][i] = std::sin(float(i) * 0.01f);   // some pulse-width modulation
    for (auto _ : state) {
        b.m->slots.process(b.m, kBlock);
        benchmark::DoNotOptimize(b.Out());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_VcoTick(benchmark::State& state)
{
    Bound b(create_vco("44100 512 bench"));
    b.Send(4, int(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i)
            b.m->slots.tick(b.m);
        benchmark::DoNotOptimize(b.Out());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// The vco's group pass on a chunk of 16 pulses at the standard voice's
// pitches (a semitone apart from an octave below middle C), 64-frame blocks,
// under each lane set (argument `isa`, as BM_Lowpass2Group): the edge lane
// kernel and its control updates alone.
void BM_VcoGroup(benchmark::State& state)
{
    constexpr int kVoices = 16, kFrames = 64;
    std::vector<std::unique_ptr<Bound>> voices;
    std::vector<t_module*> modules;
    for (int v = 0; v < kVoices; ++v) {
        voices.push_back(std::make_unique<Bound>(create_vco("44100 64 bench")));
        for (int i = 0; i < kBlock; ++i)
            voices.back()->buffers[0][size_t(i)] = float(v - 12) / 12.0f;
        modules.push_back(voices.back()->m);
    }
    const t_lane_isa previous = lane_isa_limit(static_cast<t_lane_isa>(state.range(0)));
    for (auto _ : state) {
        vco_type.group(modules.data(), kVoices, kFrames, nullptr);
        benchmark::ClobberMemory();
    }
    lane_isa_limit(previous);
    state.SetItemsProcessed(state.iterations() * kVoices * kFrames);
}

// An envelope with a gate of 0.25 s on, 0.25 s off, so every segment runs;
// vadsr's modulation inputs stay at 0 (depth 0).
void BM_EnvelopeBlock(benchmark::State& state, t_module* (*create)(const char*))
{
    Bound b(create("44100 512 0.05 0.1 0.5 0.2 bench"));
    b.Send(5, int(state.range(0)));
    int sample = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i)
            b.buffers[0][i] = ((sample + i) / 11025) % 2 ? 0.0f : 1.0f;
        sample += kBlock;
        b.m->slots.process(b.m, kBlock);
        benchmark::DoNotOptimize(b.Out());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// A resonant filter on a two-sine signal, a cutoff change every 64 blocks;
// with the argument 1, the variable filters' first modulation input carries
// a slow sweep (a coefficient step every 12 samples that finds new values).
void BM_Filter(benchmark::State& state, t_module* (*create)(const char*))
{
    Bound b(create("44100 512 1000 4 bench"));
    for (int i = 0; i < kBlock; ++i)
        b.buffers[0][i] = 0.5f * std::sin(0.05f * float(i)) + 0.1f * std::sin(1.3f * float(i));
    if (b.m->n_inputs > 1 && state.range(0)) {
        b.Send(3, 64);
        for (int i = 0; i < kBlock; ++i)
            b.buffers[1][i] = 0.5f * std::sin(0.01f * float(i));
    }
    int64_t blocks = 0;
    for (auto _ : state) {
        if ((blocks++ & 63) == 0)
            b.Send(1, int(40 + (blocks & 64)));
        b.m->slots.process(b.m, kBlock);
        benchmark::DoNotOptimize(b.Out());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// Blocks of the module's process slot; items are samples (frames).
void RunBlocks(benchmark::State& state, Bound& b)
{
    for (auto _ : state) {
        b.m->slots.process(b.m, kBlock);
        benchmark::DoNotOptimize(b.Out());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// An exciter whose gate rises every 256 samples (high for 128).
void BM_Exciter(benchmark::State& state, t_module* (*create)(const char*), const char* text)
{
    Bound b(create(text));
    for (int i = 0; i < kBlock; ++i)
        b.buffers[0][i] = i % 256 < 128 ? 1.0f : 0.0f;
    RunBlocks(state, b);
}

// The pickup in front of a sine-moving tine, model 0 or 1.
void BM_PickUp(benchmark::State& state)
{
    Bound b(create_pick_up("48000 512 0.2 1 1 1 bench"));
    b.Send(20, int(state.range(0)));
    for (int i = 0; i < kBlock; ++i)
        b.buffers[0][i] = 0.3f * std::sin(float(i) * 0.05f);
    RunBlocks(state, b);
}

// The fork struck every 256 samples (damper gate high for 192). Moving: its
// pitch changes on every sample, so that the countdown recomputes the
// coefficients every 21 samples. Held: one pitch, as a struck fork is played;
// only the damper gate's edges recompute them.
void BM_Fork(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    Bound b(create_fork("48000 512 bench"));
    for (int i = 0; i < kBlock; ++i) {
        b.buffers[0][i] = i % 256 < 192 ? 1.0f : 0.0f;
        b.buffers[1][i] = i % 256 < 20 ? 0.1f : 0.0f;
        b.buffers[2][i] = moving ? float(i) / float(kBlock) : 0.25f;
    }
    RunBlocks(state, b);
}

// A wave-guide module fed with a steady signal, damping_coef at position 120.
void BM_WaveGuide(benchmark::State& state, t_module* (*create)(const char*), const char* text)
{
    Bound b(create(text));
    b.Send(1, 120);
    for (int i = 0; i < kBlock; ++i)
        b.buffers[0][i] = 0.3f * std::sin(float(i) * 0.37f) + 0.2f * std::sin(float(i) * 1.91f);
    RunBlocks(state, b);
}

// A stereo effect on a test signal: items are stereo frames.
void StereoEffect(benchmark::State& state, Bound& b, int first_audio_input)
{
    for (int i = 0; i < kBlock; ++i) {
        b.buffers[first_audio_input][i] = 0.5f * std::sin(float(i) * 0.05f);
        b.buffers[first_audio_input + 1][i] = 0.3f * std::sin(float(i) * 0.13f);
    }
    RunBlocks(state, b);
}

void BM_Reverberator(benchmark::State& state)
{
    Bound b(create_reverberator("48000 512 bench"));
    StereoEffect(state, b, 0);
}

void BM_PingPong(benchmark::State& state)
{
    Bound b(create_sync_ping_pong_delay("48000 512 bench"));
    b.Send(5, 40);
    StereoEffect(state, b, 1);
}

// One "delay" message with sync off: a restart of lines of 2 x 8 MiB.
void BM_PingPongRestart(benchmark::State& state)
{
    Bound b(create_sync_ping_pong_delay("48000 512 bench"));
    int position = 0;
    for (auto _ : state) {
        b.Send(5, 20 + (position++ & 63));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// A blown pipe holding one note: gate and pressure 1, the pitch of note 67.
void BM_BlownPipe(benchmark::State& state, t_module* (*create)(const char*))
{
    Bound b(create("48000 512 bench"));
    for (int i = 0; i < kBlock; ++i) {
        b.buffers[0][i] = 1.0f;
        b.buffers[1][i] = 1.0f;
        b.buffers[2][i] = 7.0f / 12.0f;
    }
    for (auto _ : state) {
        b.m->slots.process(b.m, kBlock);
        benchmark::DoNotOptimize(b.Out());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// 32 voices with nothing to play, blocks of 1024 frames as one render call
// each: the voices' buffers already hold their values and are left alone.
void BM_PolykeyIdle(benchmark::State& state)
{
    constexpr int kFrames = 1024;
    t_module* m = create_polykey("44100 1 1.0 1 32 bench");
    std::vector<std::vector<float>> buffers(64, std::vector<float>(kFrames, 0.0f));
    std::vector<t_slot_buffer> table;
    for (auto& b : buffers)
        table.push_back(t_slot_buffer{b.data(), 0});
    m->buffers = table.data();
    t_midi_state* midi = midi_state_new();
    auto render = [&] {
        midi_state_begin_block(midi);
        m->slots.attach(m, attach_midi_state, midi, 0, 0);
        m->slots.process(m, kFrames);
    };
    render();
    for (auto& b : buffers)
        b[kFrames - 1] = 42.0f;   // any rewrite shows
    for (auto _ : state) {
        render();
        benchmark::ClobberMemory();
    }
    int rewritten = 0;
    for (auto& b : buffers)
        rewritten += b[kFrames - 1] != 42.0f;
    state.counters["rewritten_buffers"] = rewritten;
    state.SetItemsProcessed(state.iterations() * kFrames);
    midi_state_free(midi);
}

// Takes every panel post and keeps a count, as a GUI queue with room would.
class CountingWriter : public KytGuiQueueWriter {
public:
    bool Push(const t_message& m) override
    {
        benchmark::DoNotOptimize(m);
        ++count;
        return true;
    }
    long count = 0;
};

// A control-voltage sequencer running with glide, songs and panel posts;
// target: at most 3 ns per sample.
void BM_SequencerCv(benchmark::State& state)
{
    Bound b(create_sequencer_cv_s("44100 512 bench"));
    CountingWriter writer;
    b.m->gui = &writer;
    for (int d = 0; d < 16; ++d)
        b.Send(160 + d, d * 8);
    b.Send(10004, 1);
    std::istringstream running("current_state 1 }");
    b.m->slots.read_state(b.m, running);
    for (auto _ : state) {
        b.m->slots.process(b.m, kBlock);
        benchmark::DoNotOptimize(b.buffers[6].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// Building an instance (its tables, jet line and bore network) and freeing it.
void BM_BlownPipeCreation(benchmark::State& state, t_module* (*create)(const char*))
{
    for (auto _ : state) {
        t_module* m = create("48000 512 bench");
        benchmark::DoNotOptimize(m);
        module_free_tree(m);
    }
}

// Reading a 260 KB organ voicing: a value that sizes the jet's tables, then
// key line after key line (each read changes the value, so the tables are
// refilled every time). Target: under 100 ms.
void BM_OrganStateRead(benchmark::State& state)
{
    t_module* m = create_organ("48000 512 bench");
    std::string lines;
    while (lines.size() < 260 * 1024)
        lines += "mouth_end_correction 0.01\n";
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        std::istringstream text((odd ? "canal_height 0.0015\n" : "canal_height 0.0016\n") + lines + "}");
        m->slots.read_state(m, text);
    }
    module_free_tree(m);
}

// The multi sequencer running every step with a note, slides on the odd
// steps, swing and panel posts; target: at most 3 ns per sample.
void BM_SequencerMulti(benchmark::State& state)
{
    Bound b(create_sequencer("44100 512 bench"));
    CountingWriter writer;
    b.m->gui = &writer;
    for (int d = 0; d < 16; ++d) {
        b.Send(96 + d, 1);
        b.Send(16 + d, 128 * 63 + 48 + d);
        b.Send(80 + d, d & 1);
    }
    b.Send(6, 64);
    std::istringstream running("current_state 1 }");
    b.m->slots.read_state(b.m, running);
    for (auto _ : state) {
        b.m->slots.process(b.m, kBlock);
        benchmark::DoNotOptimize(b.buffers[7].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// One panel refresh of a song sequencer (the pattern's and the song editor's
// codes, about 130 posts, what a song pass start queues); one item is one
// refresh. Target: under 20 us.
void BM_SequencerPanelRefresh(benchmark::State& state)
{
    Bound b(create_sequencer_cv_s("44100 512 bench"));
    CountingWriter writer;
    b.m->gui = &writer;
    auto* s = static_cast<t_step_sequencer*>(b.m);
    for (auto _ : state) {
        seq_pattern_refresh(s);
        seq_song_refresh(s);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["posts"] = double(writer.count) / double(state.iterations());
}

BENCHMARK(BM_SequencerCv);
BENCHMARK(BM_SequencerMulti);
BENCHMARK(BM_SequencerPanelRefresh);
BENCHMARK(BM_PlainSine);
BENCHMARK_CAPTURE(BM_Effect, Flanger, create_flanger, "48000 512 0.005 0.5 0.5 0.5 bench", {});
BENCHMARK_CAPTURE(BM_Effect, StereoChorus, create_stereo_chorus, "48000 512 0.01 0.3 0.5 0.5 bench", {});
BENCHMARK_CAPTURE(BM_Effect, Comb, create_comb, "48000 512 bench", {{7, 120}, {5, 32}});
BENCHMARK_CAPTURE(BM_Effect, Phaser, create_phaser, "48000 512 500 0.5 1 0.5 bench", {});
BENCHMARK(BM_PhaserRecursion);
BENCHMARK(BM_DependentFloat)->Arg(0)->Arg(1)->ArgName("multiply");
BENCHMARK_CAPTURE(BM_Effect, Shifter, create_shifter, "48000 512 bench", {{1, 64}});
// In and out gain 0 dB, threshold -60 dB, 2:1, switched in: above threshold.
BENCHMARK_CAPTURE(BM_Effect, CompressorAbove, create_compressor, "48000 512 bench",
                  {{1, 92}, {2, 92}, {3, 0}, {4, 55}, {5, 0}});
BENCHMARK(BM_PolykeyIdle);
BENCHMARK_CAPTURE(BM_Exciter, Plectre, create_plectre, "48000 512 500 1 bench");
BENCHMARK_CAPTURE(BM_Exciter, NoiseMallet, create_noise_mallet, "48000 512 500 1 bench");
BENCHMARK_CAPTURE(BM_Exciter, NoiseDamper, create_noise_damper, "48000 512 500 1 bench");
BENCHMARK(BM_PickUp)->Arg(0)->Arg(1)->ArgName("model");
BENCHMARK(BM_Fork)->Arg(1)->Arg(0)->ArgName("moving");
BENCHMARK_CAPTURE(BM_BlownPipe, Flute, create_flute_resonator);
BENCHMARK_CAPTURE(BM_BlownPipe, Organ, create_organ);
BENCHMARK_CAPTURE(BM_BlownPipeCreation, Flute, create_flute_resonator)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlownPipeCreation, Organ, create_organ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrganStateRead)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WaveGuide, TubeClosed, create_tube, "48000 512 0.02 0.3 0 bench");
BENCHMARK_CAPTURE(BM_WaveGuide, TubeOpen, create_tube, "48000 512 0.02 0.3 1 bench");
BENCHMARK_CAPTURE(BM_WaveGuide, Tube4, create_tube4, "48000 512 0.02 0.1 0.015 0.1 0.02 0.1 0.01 0.1 1 bench");
BENCHMARK_CAPTURE(BM_WaveGuide, Reverb, create_reverb, "48000 512 0.02 0.7 0.02 0.45 0.02 0.33 bench");
BENCHMARK(BM_Reverberator);
BENCHMARK(BM_PingPong);
BENCHMARK(BM_PingPongRestart);
BENCHMARK(BM_VcoBlock)->DenseRange(0, 4)->ArgName("wave");
BENCHMARK(BM_VcoTick)->DenseRange(0, 4)->ArgName("wave");
BENCHMARK(BM_VcoGroup)->ArgName("isa")->DenseRange(1, 3);
BENCHMARK(BM_Vcs);
BENCHMARK(BM_ToneWheel)->Arg(1)->Arg(0)->ArgName("sounding");
BENCHMARK(BM_SyncLfo)->DenseRange(0, 3)->ArgName("wave");
BENCHMARK_CAPTURE(BM_EnvelopeBlock, Adsr, create_adsr)->Arg(0)->Arg(1)->ArgName("linear");
BENCHMARK_CAPTURE(BM_EnvelopeBlock, Vadsr, create_vadsr)->Arg(0)->Arg(1)->ArgName("linear");
BENCHMARK_CAPTURE(BM_Filter, Lowpass2, create_lowpass2)->Arg(0)->ArgName("swept");
BENCHMARK_CAPTURE(BM_Filter, Vlowpass2, create_vlowpass2)->Arg(0)->Arg(1)->ArgName("swept");
BENCHMARK_CAPTURE(BM_Filter, Vlowpass4, create_vlowpass4)->Arg(0)->Arg(1)->ArgName("swept");

// Keeps each benchmark's time per sample for the final ratio report.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end() && it->second.value > 0)
                nsPerSample[run.benchmark_name()] = 1e9 / it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const
    {
        const auto base = nsPerSample.find("BM_PlainSine");
        if (base == nsPerSample.end())
            return;
        std::printf("\n%-28s %12s %10s\n", "cost per sample (frame, message)", "ns", "x sine");
        for (const auto& [name, ns] : nsPerSample)
            std::printf("%-28s %12.3f %10.2f\n", name.c_str(), ns, ns / base->second);
        for (const char* name : {"BM_WaveGuide/TubeClosed", "BM_WaveGuide/TubeOpen", "BM_WaveGuide/Reverb",
                                 "BM_BlownPipe/Flute", "BM_BlownPipe/Organ"}) {
            const auto it = nsPerSample.find(name);
            if (it != nsPerSample.end())
                std::printf("%-28s %12.0f voices per core at 48 kHz\n", name, 1e9 / (it->second * 48000.0));
        }
    }

private:
    std::map<std::string, double> nsPerSample;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
