// The tube, tube4, reverb and resonator modules: samples against the
// independent float32 reference (wave_guide_reference.py), resonances by
// DFT, the damping_coef law, state text, creation texts, allocation
// failures, and an audio path that neither allocates nor frees.
#include "modular/build_budget.h"
#include "modular/module_tree.h"
#include "modules/wave_guide/resonator_module.h"
#include "modules/wave_guide/reverb.h"
#include "modules/wave_guide/tube.h"
#include "modules/wave_guide/wave_guide_limits.h"
#include "tests/support/module_kit.h"
#include "tests/support/alloc_guard.h"
#include "tests/support/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/modules/wave_guide/wave_guide_reference.inc"

namespace {

// Copies exactly 600 samples, so kNoise must hold at least that many.
std::vector<float> noise() { return std::vector<float>(kNoise, kNoise + 600); }

// N is deduced from the array, so the expected length follows the reference data without being
// written twice.
template <size_t N>
std::vector<float> vec(const float (&a)[N]) { return std::vector<float>(a, a + N); }

// Used on tube, tube4, reverb and resonator alike, so each of these modules must be readable as a
// t_resonator_module.
t_resonator* network(ModuleKit& t) { return &t.as<t_resonator_module>()->network; }

// The output of a module created from text for input, in blocks of block,
// with damping_coef at position p (none when p < 0).
std::vector<float> render(t_module* (*create)(const char*), const char* text, const std::vector<float>& input,
                          int block, int p)
{
    // A new module for each call, so no wave left in the delay lines by one run can reach the
    // next.
    ModuleKit t(create(text));
    if (p >= 0)
        t.Position(1, p);
    return t.Blocks(input, block);
}

double peak_frequency(const std::vector<float>& x, double rate, double lo, double hi)
{
    return testspectrum::peak_frequency(x, rate, lo, hi, 0.1);
}

// One text per type, for the tests every type takes.
struct t_type_case {
    t_module* (*create)(const char*);
    const char* text;
};
// The texts start with the sample rate and 1024. For tube, tube4 and reverb, pairs of radius and
// length in metres follow, one per section; tube and tube4 then take 0 for a closed or 1 for an
// open end. The resonator takes its counts of inputs and outputs instead. The name comes last.
const t_type_case kEveryType[] = {
    {create_tube, "44100 1024 0.02 0.3 0 t"},
    {create_tube4, "44100 1024 0.02 0.1 0.012 0.03 0.03 0.015 0.01 0.025 1 t"},
    {create_reverb, "44100 1024 0.03 0.03 0.02 0.05 0.025 0.04 r"},
    {create_resonator, "44100 1024 2 3 r"},
};

// A burst of noise (the reference's), then silence; one second in all.
std::vector<float> burst(double rate)
{
    // One second is as many samples as the rate, which must be at least 600 for the copy below to
    // fit.
    std::vector<float> x(static_cast<size_t>(rate), 0.0f);
    for (int i = 0; i < 600; ++i)
        x[static_cast<size_t>(i)] = kNoise[i];
    return x;
}

}  // namespace

// Samples against the reference --------------------------------------------------

TEST(WaveGuideModules, SamplesMatchTheReferenceInEveryBlockSize)
{
    struct Case {
        const char* name;
        t_module* (*create)(const char*);
        const char* text;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"closed tube", create_tube, "44100 1024 0.02 0.05 0 t", vec(kTubeClosed)},
        {"open tube", create_tube, "48000 1024 0.015 0.04 1 t", vec(kTubeOpen)},
        {"tube4", create_tube4, "44100 1024 0.02 0.02 0.012 0.03 0.03 0.015 0.01 0.025 1 t", vec(kTube4)},
        {"reverb", create_reverb, "44100 1024 0.03 0.03 0.02 0.05 0.025 0.04 r", vec(kReverb)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result may not depend on how the input is cut up. 600 is the whole input at once and
        // 1 is sample by sample; 7 and 64 do not divide 600 (85 x 7 = 595, 9 x 64 = 576), so they
        // leave 5 and 24 samples over.
        for (int block : {600, 1, 7, 64}) {
            SCOPED_TRACE(block);
            // Exact float equality, so a change in the order of additions or in the precision of
            // an intermediate result can fail this even where the sound is the same. Position 120
            // switches damping on, so waves that return more than once take part.
            EXPECT_EQ(render(c.create, c.text, noise(), block, 120), c.expected);
        }
    }
}

// A tube starts with damping 0 and answers position 0, while a module made by create_resonator
// starts at 0.8. Tests that need a ringing tube therefore have to set the coefficient first.
TEST(WaveGuideModules, FreshModulesHaveNoDamping)
{
    ModuleKit tube(create_tube("44100 1024 0.02 0.3 0 t"));
    EXPECT_EQ(network(tube)->damping, 0.0f);
    EXPECT_EQ(tube.Report(1), 0);
    ModuleKit inner(create_resonator("44100 1024 1 1 inner"));
    EXPECT_EQ(network(inner)->damping, 0.8f);
}

TEST(WaveGuideModules, UndampedTubePassesTheInputOnceReflected)
{
    // A closed tube of a = 38: the impulse comes back 0.99 times after 38 samples, then nothing.
    std::vector<float> impulse(200, 0.0f);
    impulse[0] = 1.0f;
    // Position -1 leaves the fresh damping of 0. That factor acts on the wave going back to the
    // left, so the reflection dies there and no second echo follows. The expected value is
    // multiplied in double and then narrowed, to round as the closed end does.
    const std::vector<float> out = render(create_tube, "44100 1024 0.02 0.3 0 t", impulse, 64, -1);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], i == 38 ? static_cast<float>(1.0 * 0.99) : 0.0f) << i;
}

TEST(WaveGuideModules, ReverbWithoutDampingIsItsInput)
{
    // Nothing returns to the junction, so the output is the input, bit for
    // bit, until the radiating far end's constant 1e-7 offset has crossed
    // tube 1 (a = 3 samples); from then on the reference holds.
    const std::vector<float> out = render(create_reverb, "44100 1024 0.03 0.03 0.02 0.05 0.025 0.04 r", noise(), 64, -1);
    // Two separate checks: bit equality with the reference, then the law itself against the plain
    // input, which holds without trusting the reference's numbers.
    EXPECT_EQ(out, vec(kReverbUndamped));
    for (size_t i = 0; i < out.size(); ++i) {
        if (i < 3) {
            EXPECT_EQ(out[i], kNoise[i]) << i;
        }
        EXPECT_NEAR(out[i], kNoise[i], 1e-7) << i;
    }
}

// Three equal admittances Y give each branch 2Y / 3Y = 2/3. The second module has unequal lengths
// and the damping of position 127, about 0.9999, so that its tail lasts for the whole second.
TEST(WaveGuideModules, ReverbEqualRadiiScatterTwoThirdsAndTailDecays)
{
    ModuleKit t(create_reverb("44100 1024 0.02 0.1 0.02 0.1 0.02 0.1 r"));
    const t_node* node = &network(t)->nodes[0];
    // An assertion, because the loop reads three branches.
    ASSERT_EQ(node->n_live_branches, 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(node->branches[k].scattering, kReverbEqualScattering[k]);

    ModuleKit damped(create_reverb("44100 1024 0.02 0.7 0.02 0.45 0.02 0.33 r"));
    damped.Position(1, 127);
    std::vector<float> input(44100, 0.0f);
    for (int i = 0; i < 600; ++i)
        input[static_cast<size_t>(i)] = kNoise[i];
    const std::vector<float> out = damped.Blocks(input, 1024);
    // Root mean square of out over [from, to); the range must not be empty and must end within
    // out.
    auto rms = [&](size_t from, size_t to) {
        double sum = 0;
        for (size_t i = from; i < to; ++i)
            sum += static_cast<double>(out[i]) * out[i];
        return std::sqrt(sum / static_cast<double>(to - from));
    };
    // The three windows start after the 600 samples of noise, so they measure the tail alone. It
    // has to fall from window to window and still be above zero at the end: a network that went
    // silent would fail the last check.
    const double early = rms(1000, 5000), later = rms(20000, 24000), late = rms(40000, 44100);
    EXPECT_GT(early, 1e-3);
    EXPECT_LT(later, early);
    EXPECT_LT(late, later);
    EXPECT_GT(late, 0.0);
}

// Resonances -------------------------------------------------------------------

TEST(WaveGuideModules, TubeResonancesByDft)
{
    // damping_coef 0.9999 from state text, a noise burst; partials of the
    // closed tube at odd multiples of rate / (4a), of the open tube at
    // multiples of rate / (2a) (a from the reference: 38 and 41). The open
    // end's reflection lags by about r rate / c samples, which lowers a wide
    // tube's partials (by 3 % at r = 0.02 m): the open tube here is 4 mm wide.
    struct Case {
        double rate;
        bool closed;
        double fundamental;
        std::vector<int> partials;
    };
    const Case cases[] = {
        {44100, true, kClosedFundamental44100, {1, 3, 5}},
        {48000, true, kClosedFundamental48000, {1, 3, 5}},
        {44100, false, kOpenFundamental44100, {1, 2}},
        {48000, false, kOpenFundamental48000, {1, 2}},
    };
    // These tie the reference's fundamentals to whole samples: 0.3 m is 38.5 cells at 44100 Hz and
    // 41.9 at 48000 Hz, both cut down. The closed fundamental is then 44100 / (4 x 38) = 290.1 Hz
    // and the open one 44100 / (2 x 38) = 580.3 Hz.
    EXPECT_EQ(kA03At44100, 38);
    EXPECT_EQ(kA03At48000, 41);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        SCOPED_TRACE(c.closed);
        const std::string text =
            std::to_string(static_cast<int>(c.rate)) + (c.closed ? " 1024 0.02 0.3 0 t" : " 1024 0.004 0.3 1 t");
        ModuleKit t(create_tube(text.c_str()));
        // A fresh tube has damping 0 and would not ring at all, so the coefficient has to be set
        // before the burst is played.
        t.ReadState("damping_coef 0.9999 }");
        const std::vector<float> out = t.Blocks(burst(c.rate), 1024);
        for (int k : c.partials) {
            const double expected = k * c.fundamental;
            // The search covers 5 % on either side and the peak must lie within 1 %. For k = 5 at
            // 290.1 Hz that is 1378 to 1523 Hz, well clear of partials 3 (870 Hz) and 7 (2031 Hz),
            // so a neighbour cannot be taken for the partial sought.
            EXPECT_NEAR(peak_frequency(out, c.rate, expected * 0.95, expected * 1.05), expected, expected * 0.01) << k;
        }
    }
}

// Equal areas make each junction's coefficient (S_L - S_R) / (S_L + S_R) zero, so nothing is
// reflected inside. Each section is cut to whole cells on its own: 12 + 8 + 10 + 6 = 36 samples
// one way, where a single 0.3 m tube has 38. The pitch therefore follows the cut sections and not
// the summed length.
TEST(WaveGuideModules, Tube4WithEqualRadiiRingsAsOneTube)
{
    ModuleKit t(create_tube4("44100 1024 0.02 0.1 0.02 0.07 0.02 0.08 0.02 0.05 0 t"));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(network(t)->nodes[k].coefficient, 0.0f);
    t.ReadState("damping_coef 0.9999 }");
    const std::vector<float> out = t.Blocks(burst(44100), 1024);
    for (int k : {1, 3}) {
        const double expected = k * kTube4ClosedFundamental;
        EXPECT_NEAR(peak_frequency(out, 44100, expected * 0.95, expected * 1.05), expected, expected * 0.01) << k;
    }
}

// damping_coef -----------------------------------------------------------------

TEST(WaveGuideDamping, PositionLawAndAnswers)
{
    for (int p = 0; p < 128; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(resonator_damping_from_position(static_cast<float>(p)), kDamping[p]);
        // The answer is not the exact inverse of the law: position 64 comes back as 63 and 127 as
        // 125. A host that sends a reported position back can thus move the coefficient.
        EXPECT_EQ(resonator_damping_position(kDamping[p]), kDampingAnswer[p]);
    }
    EXPECT_EQ(kDamping[0], 0.0f);
    EXPECT_EQ(kDampingAnswer[0], 0);
    EXPECT_NEAR(kDamping[64], 0.711395f, 1e-6f);
    EXPECT_EQ(kDampingAnswer[64], 63);
    EXPECT_NEAR(kDamping[127], 0.99990f, 1e-6f);
    EXPECT_EQ(kDampingAnswer[127], 125);
    // A coefficient above the law's range answers the top position, 127.
    EXPECT_EQ(resonator_damping_position(1.5f), 127);
}

TEST(WaveGuideDamping, MessagesAndReports)
{
    for (const t_type_case& c : kEveryType) {
        SCOPED_TRACE(c.text);
        ModuleKit t(c.create(c.text));
        t.Position(1, 64);
        EXPECT_EQ(network(t)->damping, kDamping[64]);
        EXPECT_EQ(t.Report(1), 63);
        t.Send(message_float, 1, 127.0f);
        EXPECT_EQ(network(t)->damping, kDamping[127]);
        // Three messages that must leave the coefficient alone: a NaN, a message of type
        // message_value, and a position for parameter 2, which these modules do not have. Its
        // value 0 would clear the damping if it were taken for parameter 1. The check after them
        // covers all three.
        t.Send(message_float, 1, NAN);
        t.Send(message_value, 1, 3.0f);
        t.Position(2, 0);
        EXPECT_EQ(network(t)->damping, kDamping[127]);
        EXPECT_EQ(t.Report(2), -1);
    }
}

// State text ---------------------------------------------------------------------

TEST(WaveGuideState, RoundTripAndTheRelativeRule)
{
    ModuleKit a(create_tube("44100 1024 0.02 0.3 0 t"));
    a.Position(1, 127);
    const std::string text = a.WriteState("    ");
    // The writer puts one blank of its own after the prefix, hence five blanks for a prefix of
    // four.
    EXPECT_EQ(text, "     damping_coef 0.9999\n");
    ModuleKit b(create_tube("44100 1024 0.02 0.3 0 t"));
    b.Position(1, 127);
    // 0.9999 is within 1e-5 of 0.99990 the law gave: the coefficient stays.
    EXPECT_EQ(b.ReadState(text + "}\nrest"), "\nrest");
    EXPECT_EQ(network(b)->damping, kDamping[127]);
    EXPECT_EQ(b.WriteState("    "), text);

    struct Case {
        const char* text;
        float before, after;
    };
    // The tolerance is relative: 0.800004 differs from 0.8 by 4e-6, which is 5e-6 of it, and is
    // ignored; 0.80001 differs by 1.25e-5 of it and is taken. 1e39 does not fit a float, and a key
    // without a number changes nothing. A key the module does not know is passed over together
    // with its value.
    const Case cases[] = {
        {"damping_coef 0.5 }", 0.8f, 0.5f},
        {"damping_coef 0.800004 }", 0.8f, 0.8f},     // within 1e-5: unchanged
        {"damping_coef 0.80001 }", 0.8f, 0.80001f},  // beyond: replaced
        {"damping_coef 0 }", 0.8f, 0.0f},            // 0 always replaces
        {"other 3 damping_coef 0.25 }", 0.8f, 0.25f},
        {"damping_coef nan }", 0.8f, 0.8f},          // refused
        {"damping_coef 1e39 }", 0.8f, 0.8f},
        {"damping_coef 1.5 }", 0.8f, 0.8f},          // would grow without bound
        {"damping_coef }", 0.8f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ModuleKit t(create_reverb("44100 1024 0.02 0.1 0.02 0.1 0.02 0.1 r"));
        // Set directly, since the position law need not give 0.8 exactly.
        network(t)->damping = c.before;
        t.ReadState(c.text);
        EXPECT_EQ(network(t)->damping, c.after);
    }
}

TEST(WaveGuideState, CommittedModuleReportsAfterReading)
{
    ModuleKit t(create_tube4("44100 1024 0.02 0.1 0.02 0.1 0.02 0.1 0.02 0.1 1 t"));
    t.ReadState("damping_coef 0.711395 }");
    EXPECT_TRUE(t.posts.posts.empty());
    // Before commit is set, reading posts nothing. Afterwards it posts parameter 1 with its
    // position, even though the same text leaves the coefficient as it was.
    t.as<t_module>()->commit = 1;
    t.ReadState("damping_coef 0.711395 }");
    EXPECT_EQ(t.posts.posts.size(), 1u);
    EXPECT_EQ(t.posts.Ints(), (std::vector<std::pair<int, int>>{{1, 63}}));
}

// Creation texts -------------------------------------------------------------------

TEST(WaveGuideCreation, GeometryOutsideTheLimitsIsRefused)
{
    struct Case {
        t_module* (*create)(const char*);
        const char* text;
        const char* report;
    };
    // A missing number reads as 0, so the text that stops after the radius is refused for its
    // length. Sections are counted from 1 in the reports: the -1 in tube4's third pair is "section
    // 3".
    const Case cases[] = {
        {create_tube, "44100 1024 0 0.3 1 t", "radius 0 m: must be between 1e-12 and 1e+12 m"},
        {create_tube, "44100 1024 -0.02 0.3 1 t", "radius -0.02 m: must be between"},
        {create_tube, "44100 1024 nan 0.3 1 t", "radius nan m: must be between"},
        // 2^20 - 1 cells of 343.54 / 44100 m each.
        {create_tube, "44100 1024 0.02 0 1 t", "length 0 m: must be above 0 and below 8168 m at 44100 Hz"},
        {create_tube, "44100 1024 0.02 inf 1 t", "length inf m: must be above 0"},
        {create_tube, "44100 1024 0.02 10000 1 t", "length 10000 m: must be above 0"},
        {create_tube, "44100 1024 0.02", "length 0 m: must be above 0"},
        {create_tube, "0 1024 0.02 0.3 1 t", "sample rate 0: must be a finite number above 0 Hz"},
        {create_tube4, "44100 1024 0.02 0.1 0.02 0.1 0.02 -1 0.02 0.1 1 t", "section 3: length -1 m: must be above 0"},
        {create_reverb, "44100 1024 0.02 0.1 0.02 0.1 1e-20 0.1 r", "section 3: radius 1e-20 m: must be between"},
        {create_resonator, "44100 1024 -1 1 r", "create_resonator(): sample rate 44100, -1 inputs and 1 outputs: out of range"},
        {create_resonator, "44100 1024 1 33 r", "out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Drops a reason left by an earlier refusal, which could otherwise satisfy this case.
        module_take_refusal();
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.create(c.text), nullptr);
        // Geometry is refused with the reason the build names; the resonator's
        // port counts with an error report.
        const std::string said = testing::internal::GetCapturedStderr() + module_take_refusal();
        EXPECT_NE(said.find(c.report), std::string::npos) << said;
    }
}

TEST(WaveGuideCreation, TheCataloguesLongestTubeBuildsAt192kHz)
{
    ModuleKit t(create_tube("192000 1024 0.01 1000 1 t"));
    // 1000 m is about 558886 cells one way, below the limit of 2^20 - 1, though the ring holds
    // twice that plus 2. The expression keeps the build's float arithmetic, since rounding could
    // shift the truncated count.
    EXPECT_EQ(network(t)->elements[0].delay_line->n_cells, 2 * static_cast<int>(1000.0f / (343.54f / 192000.0f)) + 2);
}

TEST(WaveGuideCreation, NamesPortsAndTypes)
{
    const std::string long_name(300, 'x');
    ModuleKit tube(create_tube(("44100 1024 0.02 0.3 1 " + long_name).c_str()));
    // Names are cut to 63 characters.
    EXPECT_EQ(std::string(tube.as<t_module>()->name), std::string(63, 'x'));
    EXPECT_STREQ(tube.as<t_module>()->type_name, "tube");
    EXPECT_EQ(tube.as<t_module>()->n_inputs, 1);
    EXPECT_EQ(tube.as<t_module>()->n_outputs, 1);

    ModuleKit reverb(create_reverb("44100 1024 0.02 0.1 0.02 0.1 0.02 0.1 r"));
    EXPECT_STREQ(reverb.as<t_module>()->type_name, "reverb");
    const t_resonator* r = network(reverb);
    EXPECT_EQ(r->endings[0].side, side_left);
    EXPECT_EQ(r->endings[1].side, side_right);
    EXPECT_EQ(r->nodes[0].step, node_flow_input_step);

    // Two inputs and three outputs: three tubes, inputs init1 and init2, outputs init1 to init3.
    ModuleKit inner(create_resonator("44100 1024 2 3 inner"));
    const t_resonator* n = network(inner);
    EXPECT_STREQ(inner.as<t_module>()->type_name, "resonator");
    EXPECT_EQ(inner.as<t_module>()->n_inputs, 2);
    EXPECT_EQ(inner.as<t_module>()->n_outputs, 3);
    ASSERT_EQ(n->n_elements, 3);
    EXPECT_EQ(n->n_endings, 3);
    EXPECT_EQ(n->n_notes, 128);
    EXPECT_EQ(n->n_run_endings, 3);
    EXPECT_STREQ(n->inputs[1].name, "init2");
    EXPECT_STREQ(n->outputs[2].name, "init3");
    EXPECT_EQ(n->elements[2].delay_line->n_cells, 78);
}

TEST(WaveGuideCreation, EveryAllocationFailureGivesNoModule)
{
    for (const t_type_case& c : kEveryType) {
        SCOPED_TRACE(c.text);
        // A first, undisturbed build counts the allocations; the loop then makes the first, second
        // and so on up to the last of them fail in turn. This relies on each build making the same
        // allocations in the same order.
        const long start = wave_guide_allocation_count();
        t_module* whole = c.create(c.text);
        ASSERT_NE(whole, nullptr);
        module_free_tree(whole);
        const long needed = wave_guide_allocation_count() - start;
        // Keeps the loop below from passing with nothing to do, should the counter stop counting.
        ASSERT_GT(needed, 5);
        for (long n = 1; n <= needed; ++n) {
            SCOPED_TRACE(n);
            wave_guide_fail_allocation(static_cast<int>(n));
            testing::internal::CaptureStderr();
            t_module* m = c.create(c.text);
            const std::string err = testing::internal::GetCapturedStderr();
            // Switched off at once, so that the failure cannot hit an allocation made later.
            wave_guide_fail_allocation(0);
            EXPECT_EQ(m, nullptr);
            EXPECT_TRUE(err.find("allocate memory") != std::string::npos) << err;
            if (m)
                module_free_tree(m);
        }
    }
}

// The audio path -----------------------------------------------------------------

TEST(WaveGuideModules, ProcessingAndMessagesDoNotAllocate)
{
    for (const t_type_case& c : kEveryType) {
        SCOPED_TRACE(c.text);
        ModuleKit t(c.create(c.text));
        const std::vector<float> input = burst(44100);
        // The module and the input exist before the guard starts, so their allocations are not
        // counted. The loop calls process itself because Blocks returns a vector, which would
        // allocate. It plays 43 whole blocks and leaves the last 68 samples out.
        AllocGuard guard;
        t.Position(1, 100);
        t_message out{};
        t.as<t_module>()->slots.get_parameter_message(t.as<t_module>(), 1, &out);
        for (size_t at = 0; at + 1024 <= input.size(); at += 1024) {
            std::copy(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at) + 1024, t.in());
            t.as<t_module>()->slots.process(t.as<t_module>(), 1024);
        }
        EXPECT_EQ(guard.allocations(), 0);
        EXPECT_EQ(guard.deallocations(), 0);
        EXPECT_EQ(guard.c_allocations(), 0);
        EXPECT_EQ(guard.c_deallocations(), 0);
    }
}

TEST(WaveGuideModules, ResonatorFollowsThePitchOncePerBlock)
{
    ModuleKit t(create_resonator("44100 1024 1 1 r"));
    t_resonator* r = network(t);
    struct Case {
        float pitch;
        int note;
    };
    // note = trunc(12 pitch + 60.5): 0 keeps the note, above 128 gives 128.
    const Case cases[] = {{0.0f, 60}, {1.0f, 72}, {-6.0f, 72}, {100.0f, 128}, {NAN, 128}, {-59.0f / 12.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        std::fill(t.in(), t.in() + 1024, 0.0f);
        // The pitch stands in the first sample alone. The zeros behind it would mean note 60, so
        // the note must come from the start of the block.
        t.in()[0] = c.pitch;
        t.as<t_module>()->slots.process(t.as<t_module>(), 16);
        EXPECT_EQ(r->current_note, c.note);
    }
}
