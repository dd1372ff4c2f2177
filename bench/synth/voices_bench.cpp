// Voices: a subtractive polyphonic instrument rendered through CorvSynth at
// 48 kHz in 256-frame blocks, beside a plain sine loop measured in the same run.
// Each voice is one sub-patch (pitch constant -> vco saw or pulse -> lowpass2
// -> vca, an adsr on the vca's second input) whose gate inlet is held on, so
// every voice does its full work; voices 2..N are voice clones of voice 1, and
// polymixers of 16 voices sum them into the audio output. Reported: ns per
// voice-sample, voices one core renders in real time, and the ratio to the sine.
//
// BM_StandardVoice: the standard voice (tests/support/standard_voice.h: saw ->
// lowpass2 at 2 kHz -> linear adsr -> vca, polymixers) in 64-frame blocks,
// beside two loops of the same signal chain written plainly and measured in
// the same run: one voice after another (the plain scalar loop) and all voices
// in lockstep lanes (voice index innermost, so the compiler vectorises across
// voices). Targets: at most 0.6 x the plain loop at 256 voices; at most
// 1.4 x the lanes loop at 256 voices and 2 x at 16 and 64. The second argument
// caps the engine's lane kernels (lane_isa_limit) at AVX2 or lets it use the
// widest the processor has; the lanes loop is AVX2 in both. The third plays
// the instrument alone (the offline bus, as corv-render --dry) or through the
// program's master chain (delay, reverberator, volume, meters, recorder),
// whose fixed cost per block weighs most at 16 voices. Every figure is
// the thread's CPU time, so a busy machine's preemptions do not enter the
// ratios, and each is the quickest of its rounds (a round that shared its
// core counts for nothing). The render is checked for allocations.
#include "bench/synth/bench_support.h"
#include "tests/support/alloc_guard.h"
#include "tests/support/standard_voice.h"

#include "modular/lane_isa.h"
#include "modular/module.h"
#include "modular/module_tree.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;

// The vco's wave types the benchmark plays.
constexpr int kPulse = 1;
constexpr int kSawtooth = 2;

std::string voices_instrument(int voices)
{
    return testsupport::voice_clones_instrument(voices, kRate, kBlock, "constant gate (0)(48000, 256, 1.0);",
                                                "1800.0, 8.0", "0.005, 0.3, 0.6, 0.4");
}

// The wave type goes to voice 1's vco, and through the clone links to every voice.
int set_wave(const BenchInstrument& instrument, int wave)
{
    int masters = 0;
    for (t_module* m : instrument.synth->ModuleList()) {
        if (!m->type_name || strcmp(m->type_name, "vco") != 0 || m->master)
            continue;
        t_message message{};
        message.kind = message_int;
        message.index = 4;
        message.value.i = wave;
        module_send_message(m, &message);
        ++masters;
    }
    return masters;
}

// A plain sine oscillator loop: ns per sample.
double sine_ns_per_sample()
{
    std::vector<float> out(kBlock);
    double phase = 0;
    const double step = 2 * M_PI * 440.0 / kRate;
    constexpr int kBlocks = 20000;
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < kBlocks; ++b) {
        for (int i = 0; i < kBlock; ++i) {
            out[static_cast<size_t>(i)] = static_cast<float>(std::sin(phase));
            phase += step;
            if (phase > 2 * M_PI)
                phase -= 2 * M_PI;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds * 1e9 / (static_cast<double>(kBlocks) * kBlock);
}

// Arguments: voices, vco wave type (1 pulse, 2 sawtooth).
void BM_Voices(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const int wave = static_cast<int>(state.range(1));
    state.SetLabel(wave == kSawtooth ? "saw" : "pulse");
    const double sine = sine_ns_per_sample();
    BenchInstrument instrument;
    if (!instrument.Build(voices_instrument(voices), kRate)) {
        state.SkipWithError("the instrument does not build");
        return;
    }
    if (set_wave(instrument, wave) != 1) {
        state.SkipWithError("the voices do not share one master vco");
        return;
    }
    std::vector<float> left(kBlock), right(kBlock);
    // Half a second, so every envelope has reached its sustain.
    for (int b = 0; b < kRate / 2 / kBlock; ++b) {
        instrument.RenderBlock(left.data(), right.data(), kBlock);
        instrument.Drain();
    }
    int64_t blocks = 0;
    float peak = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        instrument.RenderBlock(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
        peak = std::max(peak, std::fabs(left[kBlock / 2]));
        if ((++blocks & 63) == 0)
            instrument.Drain();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!(peak > 0.0f)) {
        state.SkipWithError("the instrument is silent");
        return;
    }
    const double ns_per_voice_sample = seconds * 1e9 / (static_cast<double>(blocks) * kBlock * voices);
    state.counters["ns_per_voice_sample"] = ns_per_voice_sample;
    state.counters["realtime_voices_per_core"] = 1e9 / kRate / ns_per_voice_sample;
    state.counters["sine_ns_per_sample"] = sine;
    state.counters["ratio_to_sine"] = ns_per_voice_sample / sine;
}
BENCHMARK(BM_Voices)
    ->ArgNames({"voices", "wave"})
    ->ArgsProduct({{16, 64, 256}, {kPulse, kSawtooth}})
    ->MinTime(0.5);

constexpr int kStandardBlock = 64;

// The plain signal chain of one voice: a naive sawtooth with a one-sample
// correction at the wrap, the two-pole low-pass recursion, an envelope that
// ramps to its sustain level and holds, the amplifier with its denormal
// offset, summed into the mix.
struct PlainVoice {
    float phase, increment, inverse, x1, y1, y2, level, step, sustain;
    int remaining;
};

constexpr float kC0 = 0.0527f, kB1 = -1.62f, kB2 = 0.6727f;
constexpr float kTiny = 1e-25f;

std::vector<PlainVoice> plain_voices(int voices)
{
    std::vector<PlainVoice> v(static_cast<size_t>(voices));
    for (int k = 0; k < voices; ++k) {
        const float hz = 261.6f * std::exp2(static_cast<float>(k % 25 - 12) / 12.0f);
        v[static_cast<size_t>(k)] = {0.0f, hz / kRate, kRate / hz, 0.0f, 0.0f, 0.0f, 0.0f, 0.6f / 240.0f, 0.6f, 240};
    }
    return v;
}

__attribute__((noinline)) void plain_block(std::vector<PlainVoice>& voices, float* mix, int n)
{
    std::fill(mix, mix + n, 0.0f);
    for (PlainVoice& v : voices) {
        float phase = v.phase, x1 = v.x1, y1 = v.y1, y2 = v.y2, level = v.level;
        int remaining = v.remaining;
        for (int i = 0; i < n; ++i) {
            phase += v.increment;
            float saw = 2.0f * phase - 1.0f;
            if (phase >= 1.0f) {
                phase -= 1.0f;
                saw -= phase * v.inverse;
            }
            const float y = kC0 * x1 - kB1 * y1 - kB2 * y2;
            x1 = std::isfinite(saw) ? saw : 0.0f;
            y2 = y1;
            y1 = y;
            if (remaining > 0) {
                level += v.step;
                --remaining;
            }
            mix[i] += y * level + kTiny;
        }
        v.phase = phase, v.x1 = x1, v.y1 = y1, v.y2 = y2, v.level = level, v.remaining = remaining;
    }
}

// The same chain with eight voices per lane group; the lanes' state lives in
// arrays indexed by the voice innermost.
struct LaneVoices {
    static constexpr int kLanes = 8;
    int groups = 0;
    std::vector<float> phase, increment, x1, y1, y2, level, step;
    std::vector<int> remaining;
};

LaneVoices lane_voices(int voices)
{
    LaneVoices l;
    l.groups = (voices + LaneVoices::kLanes - 1) / LaneVoices::kLanes;
    const size_t n = static_cast<size_t>(l.groups * LaneVoices::kLanes);
    for (auto* a : {&l.phase, &l.increment, &l.x1, &l.y1, &l.y2, &l.level, &l.step})
        a->assign(n, 0.0f);
    l.remaining.assign(n, 0);
    const std::vector<PlainVoice> plain = plain_voices(voices);
    for (size_t k = 0; k < plain.size(); ++k) {
        l.increment[k] = plain[k].increment;
        l.step[k] = plain[k].step;
        l.remaining[k] = plain[k].remaining;
    }
    return l;
}

// Eight voices per call in GCC vector types, each lane one voice.
typedef float v8f __attribute__((vector_size(32)));

__attribute__((always_inline)) inline void lanes_group(LaneVoices& l, size_t o, float* mix, int n)
{
    constexpr int L = LaneVoices::kLanes;
    v8f phase, inc, inv, x1, y1, y2, level, step, left;
    for (int k = 0; k < L; ++k) {
        phase[k] = l.phase[o + k], inc[k] = l.increment[o + k], x1[k] = l.x1[o + k], y1[k] = l.y1[o + k];
        y2[k] = l.y2[o + k], level[k] = l.level[o + k], step[k] = l.step[o + k];
        left[k] = static_cast<float>(l.remaining[o + k]);
        inv[k] = inc[k] > 0.0f ? 1.0f / inc[k] : 0.0f;
    }
    const v8f zero = {}, one = zero + 1.0f;
    for (int i = 0; i < n; ++i) {
        const v8f p = phase + inc;
        const auto wraps = p >= one;
        const v8f wrapped = wraps ? p - one : p;
        const v8f saw = 2.0f * p - one - (wraps ? wrapped * inv : zero);
        phase = wrapped;
        const v8f y = kC0 * x1 - kB1 * y1 - kB2 * y2;
        x1 = saw - saw == zero ? saw : zero;
        y2 = y1;
        y1 = y;
        const v8f moving = left > zero ? one : zero;
        level += moving * step;
        left -= moving;
        const v8f sum = y * level + kTiny;
        mix[i] += ((sum[0] + sum[1]) + (sum[2] + sum[3])) + ((sum[4] + sum[5]) + (sum[6] + sum[7]));
    }
    for (int k = 0; k < L; ++k) {
        l.phase[o + k] = phase[k], l.x1[o + k] = x1[k], l.y1[o + k] = y1[k], l.y2[o + k] = y2[k];
        l.level[o + k] = level[k], l.remaining[o + k] = static_cast<int>(left[k]);
    }
}

__attribute__((noinline, target_clones("avx2", "default"))) void lanes_block(LaneVoices& l, float* mix, int n)
{
    std::fill(mix, mix + n, 0.0f);
    for (int g = 0; g < l.groups; ++g)
        lanes_group(l, static_cast<size_t>(g * LaneVoices::kLanes), mix, n);
}

// The calling thread's CPU time in seconds.
double thread_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Blocks per timed round, for the loops and the engine alike.
constexpr int kRound = 64;

// ns per voice-sample of a loop over blocks of kStandardBlock frames: the
// quickest of its rounds.
template <class F>
double loop_ns_per_voice_sample(int voices, F&& block)
{
    std::vector<float> mix(kStandardBlock);
    const int rounds = std::max(50, 20000000 / (voices * kStandardBlock * kRound));
    for (int b = 0; b < rounds * kRound / 20; ++b)
        block(mix.data());
    double best = 0.0;
    for (int round = 0; round < rounds; ++round) {
        const double start = thread_seconds();
        for (int b = 0; b < kRound; ++b) {
            block(mix.data());
            benchmark::DoNotOptimize(mix.data());
            benchmark::ClobberMemory();
        }
        const double seconds = thread_seconds() - start;
        if (round == 0 || seconds < best)
            best = seconds;
    }
    return best * 1e9 / (static_cast<double>(kRound) * kStandardBlock * voices);
}

// The lane kernels' cap for the second argument of BM_StandardVoice.
constexpr int kWidest = 0;
constexpr int kAvx2 = 1;
// The output of BM_StandardVoice's third argument: the offline bus (the
// instrument alone, as corv-render --dry) or the program's master chain.
constexpr int kDry = 0;
constexpr int kMaster = 1;

// The target ratio to the lanes loop at a voice count.
double lanes_target(int voices) { return voices >= 256 ? 1.4 : 2.0; }

// Arguments: voices, lane kernels (kWidest, kAvx2), output (kDry, kMaster).
void BM_StandardVoice(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const bool avx2 = state.range(1) == kAvx2;
    const bool master_chain = state.range(2) == kMaster;
    struct Cap {
        t_lane_isa previous;
        explicit Cap(bool avx2) : previous(lane_isa_limit(avx2 ? t_lane_isa::avx2 : t_lane_isa::avx512)) {}
        ~Cap() { lane_isa_limit(previous); }
    } cap(avx2);
    state.SetLabel(std::string(lane_isa() == t_lane_isa::avx512 ? "avx512" : lane_isa() == t_lane_isa::avx2 ? "avx2" : "sse2") +
                   (master_chain ? " master" : " dry"));
    std::vector<PlainVoice> plain = plain_voices(voices);
    const double plain_ns = loop_ns_per_voice_sample(voices, [&](float* mix) { plain_block(plain, mix, kStandardBlock); });
    LaneVoices lanes = lane_voices(voices);
    const double lanes_ns = loop_ns_per_voice_sample(voices, [&](float* mix) { lanes_block(lanes, mix, kStandardBlock); });

    BenchInstrument instrument;
    if (!instrument.Build(testsupport::standard_voice_instrument(voices, kRate, kStandardBlock,
                                                                 "constant gate (0)(48000, 64, 1.0);"),
                          kRate, master_chain)) {
        state.SkipWithError("the instrument does not build");
        return;
    }
    if (set_wave(instrument, kSawtooth) != 1) {
        state.SkipWithError("the voices do not share one master vco");
        return;
    }
    // Straight envelope segments (the adsr's "linear" row), through the master to every clone.
    t_module* env = instrument.synth->FindModuleByPath({"voices", "v1", "env"});
    if (!env) {
        state.SkipWithError("no envelope");
        return;
    }
    t_message linear{};
    linear.kind = message_int;
    linear.index = 5;
    linear.value.i = 1;
    module_send_message(env, &linear);
    std::vector<float> left(kStandardBlock), right(kStandardBlock);
    for (int b = 0; b < kRate / 2 / kStandardBlock; ++b) {
        instrument.RenderBlock(left.data(), right.data(), kStandardBlock);
        instrument.Drain();
    }
    // Rounds of 64 blocks, each timed apart; the queue is drained between
    // them. The figure is the quickest round's, as for the loops; the mean
    // is printed beside it.
    int64_t blocks = 0;
    float peak = 0.0f;
    int64_t allocations = 0;
    double total = 0.0, best = 0.0;
    int in_round = 0;
    double round_start = 0.0;
    std::optional<AllocGuard> guard;
    for (auto _ : state) {
        if (in_round == 0) {
            guard.emplace();
            round_start = thread_seconds();
        }
        instrument.RenderBlock(left.data(), right.data(), kStandardBlock);
        benchmark::DoNotOptimize(left.data());
        peak = std::max(peak, std::fabs(left[kStandardBlock / 2]));
        ++blocks;
        if (++in_round == kRound) {
            const double seconds = thread_seconds() - round_start;
            allocations += guard->allocations() + guard->c_allocations();
            total += seconds;
            if (best == 0.0 || seconds < best)
                best = seconds;
            in_round = 0;
            instrument.Drain();
        }
    }
    if (in_round != 0) {
        allocations += guard->allocations() + guard->c_allocations();
        blocks -= in_round;
    }
    if (!(peak > 0.0f)) {
        state.SkipWithError("the instrument is silent");
        return;
    }
    if (allocations != 0) {
        state.SkipWithError("the render allocates");
        return;
    }
    if (blocks == 0)
        return;   // the library's first, short run: it only sizes the next
    const double voice_samples = static_cast<double>(kStandardBlock) * voices;
    const double ns = best * 1e9 / (kRound * voice_samples);
    state.counters["mean_ns_per_voice_sample"] = total * 1e9 / (static_cast<double>(blocks) * voice_samples);
    state.counters["ns_per_voice_sample"] = ns;
    state.counters["plain_ns"] = plain_ns;
    state.counters["lanes_ns"] = lanes_ns;
    state.counters["ratio_to_plain"] = ns / plain_ns;
    state.counters["ratio_to_lanes"] = ns / lanes_ns;
    state.counters["lanes_to_plain"] = lanes_ns / plain_ns;
    state.counters["lanes_target"] = lanes_target(voices);
}
BENCHMARK(BM_StandardVoice)
    ->ArgNames({"voices", "isa", "chain"})
    ->ArgsProduct({{16, 64, 256}, {kWidest, kAvx2}, {kDry, kMaster}})
    ->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
