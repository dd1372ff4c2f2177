// render_hash: one line per render, "label hash mean|x|". The renders drive
// the noise exciters and the tuning fork for many seconds with moving
// controls, messages at odd times, blocks of varied sizes and the tick path,
// from fixed random seeds. Rewriting an inner loop must leave every line as
// it was.
#include "modular/audio_rand.h"
#include "modular/denormal_guard.h"
#include "modular/midi_state.h"
#include "modular/module_tree.h"
#include "modules/modal/fork.h"
#include "modules/modal/noise_damper.h"
#include "modules/modal/noise_mallet.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr int kMaxBlock = 1024;

// FNV-1a over the bytes of the output samples.
struct Hash {
    uint64_t h = 1469598103934665603ull;
    void add(const float* x, int n)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(x);
        for (size_t i = 0; i < sizeof(float) * size_t(n); ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
};

using Signal = std::function<float(int input, long t)>;
// A message (index, position) sent before the block that starts at or after `at`.
struct Timed {
    long at;
    int index;
    int position;
};
// Called before each block (sample time t); may change outside state.
using BeforeBlock = std::function<void(t_module*, long t)>;

void send(t_module* m, int index, int position)
{
    t_message msg{};
    msg.kind = message_int;
    msg.index = index;
    msg.value.i = position;
    m->slots.handle_message(m, &msg);
}

// Renders `total` samples in blocks cycling through `sizes` (0 = one tick).
// `shared_output`: the output writes over the buffer of that input, as when
// a module's output is wired back into it (-1: its own buffer).
void render(const char* label, t_module* m, const Signal& signal, long total, std::vector<Timed> messages,
            std::vector<int> sizes, const BeforeBlock& before = {}, int shared_output = -1)
{
    if (!m) {
        std::printf("%-28s creation failed\n", label);
        return;
    }
    audio_srand(12345);
    const int slots = m->n_inputs + m->n_outputs;
    std::vector<std::vector<float>> buffer(size_t(slots), std::vector<float>(kMaxBlock, 0.0f));
    std::vector<t_slot_buffer> table;
    for (auto& b : buffer)
        table.push_back(t_slot_buffer{b.data(), 0});
    if (shared_output >= 0)
        table[size_t(m->n_inputs)].samples = buffer[size_t(shared_output)].data();
    m->buffers = table.data();
    Hash hash;
    double level = 0.0;
    long t = 0;
    size_t next = 0, s = 0;
    while (t < total) {
        while (next < messages.size() && messages[next].at <= t) {
            send(m, messages[next].index, messages[next].position);
            ++next;
        }
        if (before)
            before(m, t);
        const int size = sizes[s++ % sizes.size()];
        const int n = int(std::min<long>(size == 0 ? 1 : size, total - t));
        for (int k = 0; k < m->n_inputs; ++k)
            for (int i = 0; i < n; ++i)
                buffer[size_t(k)][size_t(i)] = signal(k, t + i);
        if (size == 0)
            m->slots.tick(m);
        else
            m->slots.process(m, n);
        for (int o = m->n_inputs; o < slots; ++o) {
            const float* written = table[size_t(o)].samples;
            hash.add(written, n);
            for (int i = 0; i < n; ++i)
                level += std::fabs(double(written[i]));
        }
        t += n;
    }
    std::printf("%-28s %016llx %.9g\n", label, static_cast<unsigned long long>(hash.h), level / double(total));
    m->buffers = nullptr;
    module_free_tree(m);
}

// A gate with notes of changing length and gaps, values near the 0.1 edge too.
float gate(long t, long period, long held)
{
    const long p = t % period;
    const long cycle = t / period;
    if (p < held + (cycle % 5) * period / 13)
        return cycle % 7 == 3 ? 0.1f : 1.0f;
    return cycle % 4 == 1 ? 0.05f : 0.0f;
}

const std::vector<int> kSizes = {512, 7, 1, 100, 1024, 64, 333, 13};
const std::vector<int> kSizesWithTicks = {64, 0, 0, 5, 0, 128, 1, 0};

void noise_mallets()
{
    const Signal signal = [](int k, long t) -> float {
        if (k == 0)
            return gate(t, 2400, 900);
        if (k == 1)
            return 0.8f * std::sin(float(t) * 0.00131f);
        return 0.6f * std::sin(float(t) * 0.00077f) + (t % 3000 == 7 ? NAN : 0.0f);
    };
    const std::vector<Timed> laws = {{20000, 1, 90},  {40000, 4, 100}, {41000, 3, 1},  {41001, 3, 0},
                                     {60000, 5, 127}, {80000, 2, 30},  {90000, 3, 5},  {120000, 1, 0},
                                     {150000, 4, 0},  {170000, 2, 127}, {200000, 1, 127}};
    render("noise_mallet 48k", create_noise_mallet("48000 512 500 1 nm"), signal, 300000, laws, kSizes);
    render("noise_mallet 44k1", create_noise_mallet("44100 64 3000 0.3 nm"), signal, 200000, laws,
           {64, 64, 63, 1, 65});
    render("noise_mallet ticks", create_noise_mallet("48000 1 800 1.5 nm"), signal, 60000, laws, kSizesWithTicks);
    // Struck every 30 samples: strikes in every position of a block.
    const Signal fast = [](int k, long t) -> float { return k == 0 ? (t % 30 < 9 ? 1.0f : 0.0f) : 0.3f; };
    render("noise_mallet fast", create_noise_mallet("96000 512 12000 2 nm"), fast, 100000, laws, kSizes);
}

void noise_dampers()
{
    t_midi_state* midi = midi_state_new();
    midi->omni = 1;
    midi_state_acquire_channel(midi, kMidiOmniSlot);
    // Pedal down for a while every 50000 samples.
    const BeforeBlock pedal = [midi](t_module* m, long t) {
        midi->slots[kMidiOmniSlot]->sustain = (t % 50000) > 30000 ? 127 : 0;
        m->slots.attach(m, attach_midi_state, midi, 0, 0);
    };
    const Signal signal = [](int k, long t) -> float {
        if (k == 0)
            return gate(t, 3100, 1200);
        if (k == 1)
            return (t % 17000) > 11000 ? 1.0f : 0.0f;
        if (k == 2)
            return 0.7f * std::sin(float(t) * 0.0021f);
        return 0.0f;
    };
    const std::vector<Timed> laws = {{25000, 3, 64}, {50000, 1, 100}, {75000, 2, 40}, {90000, 3, 127},
                                     {130000, 1, 3}, {160000, 2, 127}, {180000, 3, 10}};
    render("noise_damper 48k", create_noise_damper("48000 512 500 1 nd"), signal, 300000, laws, kSizes, pedal);
    render("noise_damper 44k1", create_noise_damper("44100 128 2000 0.5 nd"), signal, 200000, laws, {128, 127, 1},
           pedal);
    const Signal fast = [](int k, long t) -> float {
        if (k == 0)
            return t % 40 < 15 ? 1.0f : 0.0f;
        return k == 1 ? (t % 170 < 60 ? 1.0f : 0.0f) : 0.0f;
    };
    render("noise_damper fast", create_noise_damper("48000 512 8000 1 nd"), fast, 100000, laws, kSizes);
    midi_state_release_channel(midi, kMidiOmniSlot);
    midi_state_free(midi);
}

void forks()
{
    // Every law moved once, old_new both ways, noise_pitch to both ends.
    const std::vector<Timed> laws = {
        {30000, 1, 100},  {40000, 3, 20},   {50000, 11, 90}, {60000, 13, 70},  {70000, 14, 100},
        {80000, 17, 10},  {90000, 20, 127}, {95000, 20, 0},  {100000, 21, 110}, {110000, 23, 40},
        {120000, 24, 90}, {130000, 37, 20}, {140000, 40, 1}, {150000, 40, 0},  {160000, 37, 120},
        {170000, 20, 64}, {200000, 3, 127}, {220000, 13, 0}, {240000, 40, 1}};
    // A 20-sample push at the start of every period, its height varying.
    const auto strike = [](long t, long period) -> float {
        return t % period < 20 ? 0.1f + 0.02f * float((t / period) % 4) : 0.0f;
    };
    // Pitch moving every sample (ramps), as the fork bench drives it.
    const Signal moving = [strike](int k, long t) -> float {
        if (k == 0)
            return gate(t, 6000, 4000);
        if (k == 1)
            return strike(t, 3000);
        if (k == 2)
            return float(t % 512) / 512.0f - 0.5f + 0.25f * float((t / 20000) % 3);
        return 0.0f;
    };
    // Pitch held per note, stepping between notes (a struck fork at a pitch),
    // sometimes stepping inside a note or while the damper falls.
    const Signal held = [strike](int k, long t) -> float {
        if (k == 0)
            return gate(t, 9000, 7000);
        if (k == 1)
            return strike(t, 9000);
        if (k == 2) {
            const long note = (t + ((t / 9000) % 3 == 2 ? 2000 : 0)) / 9000;
            return float((note * 5) % 13 - 6) / 12.0f;
        }
        return 0.0f;
    };
    const Signal extreme = [strike](int k, long t) -> float {
        if (k == 0)
            return gate(t, 5000, 2500);
        if (k == 1)
            return strike(t, 2500) - 0.5f * strike(t + 7, 2500);
        if (k == 2)
            return 4.0f * std::sin(float(t) * 0.0005f);
        return 0.0f;
    };
    render("fork moving 48k", create_fork("48000 512 f"), moving, 300000, laws, kSizes);
    render("fork held 48k", create_fork("48000 512 f"), held, 300000, laws, kSizes);
    render("fork held 44k1 64", create_fork("44100 64 f"), held, 200000, laws, {64});
    render("fork extreme 22k05", create_fork("22050 256 f"), extreme, 200000, laws, kSizes);
    render("fork moving 96k", create_fork("96000 1024 f"), moving, 200000, {}, {1024, 21, 1});
    // Short notes, the pitch stepping every 7 samples for a while and then
    // held, a NaN now and then on the gate and the pitch.
    const Signal busy = [strike](int k, long t) -> float {
        if (k == 0)
            return t % 997 == 500 ? NAN : gate(t, 50, 20);
        if (k == 1)
            return strike(t, 50);
        if (k == 2) {
            if (t == 199000)
                return NAN;
            return (t / 3000) % 2 ? float((t / 7) % 5) * 0.1f : 0.3f;
        }
        return 0.0f;
    };
    render("fork busy 48k", create_fork("48000 512 f"), busy, 200000, laws, kSizes);
    // Every amplitude at its lowest; the loop still grows, so only 3000 samples.
    render("fork into its force", create_fork("48000 512 f"), held, 3000, {{0, 1, 0}, {0, 11, 0}, {0, 21, 0}},
           kSizes, {}, 1);
}

}  // namespace

int main()
{
    denormal_guard_init_seeded(99);
    noise_mallets();
    noise_dampers();
    forks();
    return 0;
}
