// The portamento's messages, state text and per-sample step.
#include "tests/support/module_kit.h"

#include "modules/analog/portamento.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

TEST(Portamento, GlidePositionRoundTripsThroughItsTime)
{
    ModuleKit p(create_portamento, "44100 1024 0.1 glide");
    for (int v = 0; v <= 127; ++v) {
        p.Position(2, v);
        // time = exp(0.08 v) ms; the report is round(12.5 ln(1000 time)) = v
        ASSERT_NEAR(static_cast<t_portamento*>(p.m)->time, std::exp(0.08 * v) * 0.001, 1e-6 * std::exp(0.08 * v));
        ASSERT_EQ(p.Report(2), v);
    }
    EXPECT_EQ(p.Report(1), 0);
    p.Position(1, 127);
    EXPECT_EQ(p.Report(1), 1);
    EXPECT_EQ(p.Report(3), 1);
    p.Position(3, 0);
    EXPECT_EQ(p.Report(3), 0);
    p.Position(4, 1);
    EXPECT_EQ(p.Report(4), 1);
    EXPECT_EQ(p.Report(5), -1);
}

TEST(Portamento, CoefficientFollowsTimeAndSampleRate)
{
    ModuleKit p(create_portamento, "1000 1024 0.01 glide");
    auto* r = static_cast<t_portamento*>(p.m);
    EXPECT_FLOAT_EQ(r->a, 6.2831855f / 10.0f);
    EXPECT_EQ(r->b, r->a - 1.0f);
    p.m->slots.set_sample_rate(p.m, 2000);
    EXPECT_FLOAT_EQ(r->a, 6.2831855f / 20.0f);
    // A time that gives no positive coefficient means no glide, not a blow-up.
    for (const char* text : {"1000 1024 0 g", "1000 1024 -1 g", "1000 1024 nan g"}) {
        ModuleKit q(create_portamento, text);
        EXPECT_EQ(static_cast<t_portamento*>(q.m)->a, 1.0f) << text;
    }
}

TEST(Portamento, GateLowWithOnOff0PassesTheSignalUnchanged)
{
    ModuleKit p(create_portamento, "44100 1024 1 glide");
    for (int i = 0; i < 64; ++i)
        p.in(2)[i] = static_cast<float>(i) * 0.37f - 3.0f;
    p.Process(64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(p.out(1)[i], p.in(2)[i]);
    p.in(1)[0] = 1.0f;
    p.in(2)[0] = 1.0f;
    p.out(1)[0] = 0.5f;   // the per-sample step takes y from the output cell
    p.Tick();
    auto* r = static_cast<t_portamento*>(p.m);
    EXPECT_EQ(p.out(1)[0], r->a * 1.0f - r->b * 0.5f);
}

TEST(Portamento, StateBlockWithTimeAndOnOffOnlySetsPropCst1Legato0)
{
    ModuleKit p(create_portamento, "44100 1024 1 glide");
    p.Position(3, 0);
    p.Position(4, 1);
    p.posts.Clear();
    p.m->commit = 1;
    std::istringstream in("   time       0.5\n   on_off     1\n}\n");
    p.m->slots.read_state(p.m, in);
    auto* r = static_cast<t_portamento*>(p.m);
    EXPECT_EQ(r->time, 0.5f);
    EXPECT_EQ(r->on_off.value, 1);
    EXPECT_EQ(r->prop_cst, 1);
    EXPECT_EQ(r->legato, 0);
    EXPECT_EQ(p.posts.Indices(), (std::vector<int>{2, 1, 3, 4}));

    p.Position(3, 0);
    p.Position(4, 1);
    std::ostringstream out;
    p.m->slots.write_state(p.m, out, "   ");
    EXPECT_EQ(out.str(), "    time       0.5\n    on_off     1\n    prop_cst   0\n    legato     1\n");
    ModuleKit q(create_portamento, "44100 1024 1 glide2");
    std::istringstream back(out.str() + "}\n");
    q.m->slots.read_state(q.m, back);
    auto* s = static_cast<t_portamento*>(q.m);
    EXPECT_EQ(s->time, 0.5f);
    EXPECT_EQ(s->prop_cst, 0);
    EXPECT_EQ(s->legato, 1);
}

TEST(Portamento, OwnedTextMessageIsReleased)
{
    ModuleKit p(create_portamento, "44100 1024 1 glide");
    t_message msg{};
    msg.kind = message_text;
    msg.index = 2;
    msg.value.p = new std::string("text");
    msg.extra.i = 1;
    p.m->slots.handle_message(p.m, &msg);   // leak-checked under the address sanitizer
    EXPECT_EQ(msg.value.p, nullptr);
}

}  // namespace

namespace {

// With legato on and the gate held, a jump is taken at once after the legato
// gate has been low long enough: 150 samples (the count taken before the
// comparison) in constant-time mode with on_off 1, 100 samples otherwise.
TEST(Portamento, LegatoGateLowLongEnoughTakesTheJumpAtOnce)
{
    struct Case {
        int prop_cst, on_off;
        int first_direct;   // first sample whose output is the input itself
    };
    // The legato gate is high for samples 0..49 (counter 0) and low after.
    // Constant, on_off 1: counted then compared, 150 reached at sample 49 + 150.
    // Otherwise compared then counted: 100 at sample 50 + 100.
    const Case cases[] = {{1, 127, 199}, {1, 0, 150}, {0, 127, 150}, {0, 0, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "prop_cst " << c.prop_cst << " on_off " << c.on_off);
        ModuleKit p(create_portamento, "44100 1024 1 glide");
        p.Position(1, c.on_off);
        p.Position(3, c.prop_cst);
        p.Position(4, 1);
        for (int i = 0; i < 256; ++i) {
            p.in(1)[i] = 1.0f;               // gate held
            p.in(2)[i] = 1.0f;               // a jump from 0 at the first sample
            p.in(3)[i] = i < 50 ? 1.0f : 0.0f;
        }
        p.Process(256);
        EXPECT_LT(p.out(1)[c.first_direct - 1], 0.1f);   // a one-second glide barely moved
        for (int i = c.first_direct; i < 256; ++i)
            ASSERT_EQ(p.out(1)[i], 1.0f) << i;
    }
}

}  // namespace
