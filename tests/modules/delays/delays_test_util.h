// Helpers of the delay and reverberator tests: a host sync port whose tempo
// the test sets and the reference tables. (The reference takes the denormal
// guard as zeros: the kit's empty GuardTable.)
#pragma once
#include "modular/denormal_guard.h"
#include "modules/module_support.h"
#include "port_manager/sync_input_port.h"
#include "tests/support/module_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace delaytest {

#include "tests/modules/delays/delays_reference.inc"

// A sync port that follows a host transport at a tempo the test sets.
class HostPort : public CHostSyncInputPort {
public:
    explicit HostPort(float tempo, bool provides_tempo = true) : CHostSyncInputPort(tempo), provides(provides_tempo) {}
    bool IsHostSync() const override { return provides; }

private:
    bool provides;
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

// Bits of a float, for messages that show both numbers exactly.
inline testing::AssertionResult SameFloat(float expected, float actual)
{
    if (expected == actual || (std::isnan(expected) && std::isnan(actual)))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "expected " << std::hexfloat << expected << " got " << actual
                                       << std::defaultfloat << " (" << actual << ")";
}

}  // namespace delaytest
