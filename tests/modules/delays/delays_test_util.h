// Helpers of the delay and reverberator tests: a host sync port whose tempo
// the test sets, a denormal guard of zeros (so samples compare bit for bit
// with the Python reference), and the reference tables.
#pragma once
#include "modular/denormal_guard.h"
#include "modules/analog/module_support.h"
#include "port_manager/sync_input_port.h"
#include "tests/modules/module_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace delaytest {

#include "tests/modules/delays/delays_reference.inc"

// A sync port that follows a host transport at a tempo the test sets.
class HostPort : public CSyncInputPort {
public:
    explicit HostPort(float tempo, bool provides_tempo = true) : provides(provides_tempo) { SetTempo(tempo); }
    bool IsExternal() const override { return true; }
    bool IsHostSync() const override { return provides; }
    void SetTempo(float tempo) { m_block.tempo = m_next.tempo = tempo; }

private:
    bool provides;
};

// Zeroes the shared denormal guard table while it lives.
class ZeroGuard {
public:
    ZeroGuard()
    {
        for (int k = 0; k < kDenormalGuardSize; ++k) {
            saved[k] = denormal_guard_table[k].load();
            denormal_guard_table[k].store(0.0f);
        }
    }
    ~ZeroGuard()
    {
        for (int k = 0; k < kDenormalGuardSize; ++k)
            denormal_guard_table[k].store(saved[k]);
    }

private:
    float saved[kDenormalGuardSize];
};

// The reference's test input: no long runs of equal values.
inline float test_signal(int i)
{
    return static_cast<float>(static_cast<double>((i * 7919) % 1009) / 1009.0 - 0.5);
}

// A square clock of `period` samples, high for the first half.
inline float clock_square(int i, int period)
{
    return (i % period) < period / 2 ? 1.0f : 0.0f;
}

// Renders n frames of a module in blocks of `block`: inputs(i, k) gives input
// k (1-based) at frame i; every output is kept, outputs[k - 1][i].
inline std::vector<std::vector<float>> Render(ModuleHarness& h, int n, int block, const InputFn& inputs)
{
    t_module* m = h.get();
    std::vector<std::vector<float>> out(m->n_outputs);
    for (int first = 0; first < n; first += block) {
        const int count = std::min(block, n - first);
        for (int k = 1; k <= m->n_inputs; ++k)
            for (int j = 0; j < count; ++j)
                h.input(k)[j] = inputs ? inputs(first + j, k) : 0.0f;
        m->slots.process(m, count);
        for (int k = 1; k <= m->n_outputs; ++k)
            out[k - 1].insert(out[k - 1].end(), h.output(k), h.output(k) + count);
    }
    return out;
}

// Bits of a float, for messages that show both numbers exactly.
inline testing::AssertionResult SameFloat(float expected, float actual)
{
    if (expected == actual || (std::isnan(expected) && std::isnan(actual)))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected " << std::hexfloat << expected << " got " << actual
                                       << std::defaultfloat << " (" << actual << ")";
}

}  // namespace delaytest
