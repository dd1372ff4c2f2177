// The portamento's messages, state text and per-sample step.
#include "module_rig.h"

#include "modules/analog/portamento.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

TEST(Portamento, GlidePositionRoundTripsThroughItsTime)
{
    ModuleRig p(create_portamento, "44100 1024 0.1 glide");
    for (int v = 0; v <= 127; ++v) {
        p.send(2, v);
        // time = exp(0.08 v) ms; the report is round(12.5 ln(1000 time)) = v
        ASSERT_NEAR(static_cast<t_portamento*>(p.m)->time, std::exp(0.08 * v) * 0.001, 1e-6 * std::exp(0.08 * v));
        ASSERT_EQ(p.report(2), v);
    }
    EXPECT_EQ(p.report(1), 0);
    p.send(1, 127);
    EXPECT_EQ(p.report(1), 1);
    EXPECT_EQ(p.report(3), 1);
    p.send(3, 0);
    EXPECT_EQ(p.report(3), 0);
    p.send(4, 1);
    EXPECT_EQ(p.report(4), 1);
    EXPECT_EQ(p.report(5), -1);
}

TEST(Portamento, CoefficientFollowsTimeAndSampleRate)
{
    ModuleRig p(create_portamento, "1000 1024 0.01 glide");
    auto* r = static_cast<t_portamento*>(p.m);
    EXPECT_FLOAT_EQ(r->a, 6.2831855f / 10.0f);
    EXPECT_EQ(r->b, r->a - 1.0f);
    p.m->slots.set_sample_rate(p.m, 2000);
    EXPECT_FLOAT_EQ(r->a, 6.2831855f / 20.0f);
    // A time that gives no positive coefficient means no glide, not a blow-up.
    for (const char* text : {"1000 1024 0 g", "1000 1024 -1 g", "1000 1024 nan g"}) {
        ModuleRig q(create_portamento, text);
        EXPECT_EQ(static_cast<t_portamento*>(q.m)->a, 1.0f) << text;
    }
}

TEST(Portamento, GateLowWithOnOff0PassesTheSignalUnchanged)
{
    ModuleRig p(create_portamento, "44100 1024 1 glide");
    for (int i = 0; i < 64; ++i)
        p.in(2)[i] = static_cast<float>(i) * 0.37f - 3.0f;
    p.process(64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(p.out(1)[i], p.in(2)[i]);
    p.in(1)[0] = 1.0f;
    p.in(2)[0] = 1.0f;
    p.out(1)[0] = 0.5f;   // the per-sample step takes y from the output cell
    p.tick();
    auto* r = static_cast<t_portamento*>(p.m);
    EXPECT_EQ(p.out(1)[0], r->a * 1.0f - r->b * 0.5f);
}

TEST(Portamento, StateBlockWithTimeAndOnOffOnlySetsPropCst1Legato0)
{
    ModuleRig p(create_portamento, "44100 1024 1 glide");
    p.send(3, 0);
    p.send(4, 1);
    ReportLog gui;
    p.m->gui = &gui;
    p.m->commit = 1;
    std::istringstream in("   time       0.5\n   on_off     1\n}\n");
    p.m->slots.read_state(p.m, in);
    auto* r = static_cast<t_portamento*>(p.m);
    EXPECT_EQ(r->time, 0.5f);
    EXPECT_EQ(r->on_off.value, 1);
    EXPECT_EQ(r->prop_cst, 1);
    EXPECT_EQ(r->legato, 0);
    EXPECT_EQ(gui.indices(), (std::vector<int>{2, 1, 3, 4}));

    p.send(3, 0);
    p.send(4, 1);
    std::ostringstream out;
    p.m->slots.write_state(p.m, out, "   ");
    EXPECT_EQ(out.str(), "    time       0.5\n    on_off     1\n    prop_cst   0\n    legato     1\n");
    ModuleRig q(create_portamento, "44100 1024 1 glide2");
    std::istringstream back(out.str() + "}\n");
    q.m->slots.read_state(q.m, back);
    auto* s = static_cast<t_portamento*>(q.m);
    EXPECT_EQ(s->time, 0.5f);
    EXPECT_EQ(s->prop_cst, 0);
    EXPECT_EQ(s->legato, 1);
}

TEST(Portamento, OwnedTextMessageIsReleased)
{
    ModuleRig p(create_portamento, "44100 1024 1 glide");
    t_message msg{};
    msg.kind = message_text;
    msg.index = 2;
    msg.value.p = new std::string("text");
    msg.extra.i = 1;
    p.m->slots.handle_message(p.m, &msg);   // leak-checked under the address sanitizer
    EXPECT_EQ(msg.value.p, nullptr);
}

}  // namespace
