// Creators that make no module say why: the reason the build's error shows
// with the MOM line ("FILE:LINE: <instance> <type>: <reason>"). One table of
// refused creation texts, each with the value and the range the user may give.
#include "modular/build_budget.h"
#include "modular/module_tree.h"
#include "modules/analog/static_filters.h"
#include "modules/effects/sync_delay.h"
#include "modules/effects/sync_ping_pong_delay.h"
#include "modules/modal/mallet.h"
#include "modules/modal/modal_objects.h"
#include "modules/wave_guide/tube.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each row is run by passing `text` to `create`, and `reason` is searched for inside the full
// refusal. That lets a row stop before a part that depends on other values, such as the upper
// limit after "must be above 0 and below ".
struct Refusal {
    t_module* (*create)(const char*);
    const char* text;
    const char* reason;   // what the reason must hold
};

// Each text has a single bad value or ends too early, so the reason can come from one check only.
// 257 is the first mode count past the limit of 256; 2147483647 is the largest 32-bit int, so any
// arithmetic on the count ahead of its check would overflow.
const Refusal kRefusals[] = {
    {create_sbandpass2, "44100 64", "its creation text is incomplete"},
    {create_sbandpass2, "0 64 1000 0.05 f", "sample rate 0: must be a finite number above 0 Hz"},
    {create_sbandpass2, "44100 64 1000 nan f", "damping: must be a finite number"},
    {create_sbandpass2, "44100 64 inf 0.05 f", "centre frequency: must be a finite number"},
    {create_rms, "-1 64 100 r", "sample rate -1: must be a finite number above 0 Hz"},
    {create_rms, "44100 64 inf r", "corner frequency: must be a finite number"},
    {create_mallet, "0.5 64 1000 1 m", "sample rate 0.5: must be a finite number of at least 1 Hz"},
    {create_mallet, "44100 64 -1 1 m", "cutoff -1: must be a finite number of at least 0"},
    {create_mallet, "44100 64 1000 nan m", "strength: must be a finite number"},
    {create_mallet, "44100", "its creation text is incomplete"},
    {create_sync_delay, "0 64 d", "sample rate 0: must be a finite number above 0 Hz"},
    {create_sync_ping_pong_delay, "nan 64 p", "sample rate nan: must be a finite number above 0 Hz"},
    {create_beam, "44100 64 1 261 10 257 0.2 0.2 b", "257 modes: at most 256"},
    {create_beam, "44100 64 1 261 10 2147483647 0.2 0.2 b", "2147483647 modes: at most 256"},
    {create_beam, "44100 64 1 261 10 -3 0.2 0.2 b", "-3 modes: at least 1"},
    {create_membrane, "44100 64 1 1 261 10 1000000 0.2 0.2 0.2 0.2 m", "1000000 modes: at most 256"},
    {create_beam, "44100 64 1 261", "its creation text is incomplete"},
    {create_tube, "44100 64 0.01 0 1 t", "length 0 m: must be above 0 and below "},
    {create_tube, "44100 64 0.01 -2 1 t", "length -2 m: must be above 0 and below "},
    {create_tube, "44100 64 0.01 100000 1 t", "length 100000 m: must be above 0 and below "},
    {create_tube, "44100 64 0 0.5 1 t", "radius 0 m: must be between 1e-12 and 1e+12 m"},
};

}  // namespace

TEST(CreatorRefusals, EachRefusalCarriesItsReason)
{
    // The result is dropped on purpose: a reason still pending from an earlier test in the same
    // process must not be read as the first row's.
    module_take_refusal();
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.text);
        t_module* m = r.create(r.text);
        EXPECT_EQ(m, nullptr);
        // The check above does not stop the loop, so a module made by mistake is released here and
        // the remaining rows still run.
        if (m)
            module_free_tree(m);
        // Taking the reason in every round ties it to this row. A creator that returns null
        // without giving a reason fails here too, since the wanted text is not found.
        EXPECT_NE(module_take_refusal().find(r.reason), std::string::npos) << "want: " << r.reason;
    }
}

// The ping-pong's maker, as the output bus calls it with lines of its own.
TEST(CreatorRefusals, PingPongMakerNamesTheRateAndTheLineLength)
{
    module_take_refusal();
    std::vector<float> left(1024), right(1024);
    // 1000 samples fit inside the vectors of 1024 and the rate is valid, so only the power-of-two
    // rule can refuse this call.
    EXPECT_EQ(make_ping_pong_delay("p", 44100.0f, left.data(), right.data(), 1000, 0), nullptr);
    EXPECT_EQ(module_take_refusal(), "delay line of 1000 samples: must be a power of two");
    EXPECT_EQ(make_ping_pong_delay("p", 0.0f, left.data(), right.data(), 1024, 0), nullptr);
    EXPECT_EQ(module_take_refusal(), "sample rate 0: must be a finite number above 0 Hz");
    t_module* m = make_ping_pong_delay("p", 44100.0f, left.data(), right.data(), 1024, 0);
    ASSERT_NE(m, nullptr);
    // A successful call leaves no reason pending, so a later failure elsewhere cannot be blamed on
    // it.
    EXPECT_EQ(module_take_refusal(), "");
    // The module goes while both vectors are still alive; they belong to the test and are released
    // at the end of its scope.
    module_free_tree(m);
}
