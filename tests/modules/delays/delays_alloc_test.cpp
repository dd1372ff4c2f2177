// Rendering allocates nothing after creation: blocks, single samples,
// messages (restarts, room-size changes, sync switches), reset.
#include "tests/modules/delays/delays_test_util.h"

#include "modules/effects/delay.h"
#include "modules/effects/reverberator.h"
#include "modules/effects/sync_delay.h"
#include "modules/effects/sync_ping_pong_delay.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

using namespace delaytest;

namespace {

// Each module is created and its inputs filled first; only then does counting start, and it covers
// attaching the port, messages, answers, blocks, ticks and a reset.
TEST(DelayAllocations, RenderingMessagesAndResetAllocateNothing)
{
    struct Case {
        const char* name;
        t_module* (*creator)(const char*);
        const char* text;
    };
    const Case cases[] = {
        {"delay", create_delay, "48000 1024 0.2 0.5 d"},
        {"static_delay", create_static_delay, "48000 1024 s"},
        {"sync_delay", create_sync_delay, "48000 1024 s"},
        {"sync_ping_pong_delay", create_sync_ping_pong_delay, "48000 1024 p"},
        {"reverberator", create_reverberator, "48000 1024 r"},
    };
    HostPort port(133.0f);
    NullPosts writer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleKit h(c.creator(c.text));
        ASSERT_TRUE(h);
        // Posts go to this writer from here on, because a writer that keeps them for inspection
        // could itself allocate.
        h.m->gui = &writer;
        h.m->commit = 1;
        for (int k = 1; k <= h.m->n_inputs; ++k)
            for (int i = 0; i < 1024; ++i)
                h.in(k)[i] = k == 1 ? clock_square(i, 20) : test_signal(i * k);

        // Everything above this line may allocate. The counts are read before the kit is
        // destroyed, so freeing the module does not enter them.
        AllocGuard guard;
        h.m->slots.attach(h.m, attach_sync_input, &port, 0, 0);
        for (int round = 0; round < 2; ++round)
            for (int index : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, kParameterOnOffIndex}) {
                // One list of indexes serves all five modules. Two rounds with different positions
                // make the settings change again after audio has run.
                h.Position(index, round == 0 ? 1 : 90);
                h.PositionFloat(index, 3.5f);
                h.Report(index);
                // Two full blocks are followed by one of 17 samples, so a short, odd-sized block
                // is covered after every message.
                for (int block = 0; block < 3; ++block)
                    h.m->slots.process(h.m, block == 2 ? 17 : 1024);
            }
        for (int i = 0; i < 64; ++i)
            h.m->slots.tick(h.m);
        h.m->slots.reset(h.m);
        // A block after the reset catches memory that would be fetched only on the next use.
        h.m->slots.process(h.m, 1024);
        EXPECT_EQ(guard.allocations(), 0);
        EXPECT_EQ(guard.deallocations(), 0);
        EXPECT_EQ(guard.c_allocations(), 0);
        EXPECT_EQ(guard.c_deallocations(), 0);
    }
}

}  // namespace
