// The level meter: posts against module_golden.py for both render paths,
// the commit flag, the envelope's level, and the state reader's clearing posts.
#include "modules/analog/level.h"
#include "modular/lane_isa.h"
#include "tests/support/module_kit.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/modules/module_golden.inc"

namespace {

// 20000 samples of 1.5, then 12768 of 0.05: over, lights on, decay.
std::vector<float> burst()
{
    std::vector<float> x(20000, 1.5f);
    x.insert(x.end(), 12768, 0.05f);
    return x;
}

template <size_t N>
std::vector<std::pair<int, int>> posts(const int (&table)[N][2])
{
    std::vector<std::pair<int, int>> p;
    for (const auto& row : table)
        p.emplace_back(row[0], row[1]);
    return p;
}

// Every post as (index, value); each must be an integer post of the meter.
std::vector<std::pair<int, int>> int_posts(const ModuleKit& t)
{
    for (const PostLog::Post& p : t.posts.posts) {
        EXPECT_EQ(p.kind, message_int);
        EXPECT_EQ(p.module, t.m->index);
    }
    return t.posts.Ints();
}

// The meter has no output: these drive it without collecting any (and
// without allocating, for the allocation check).
void process(ModuleKit& t, const std::vector<float>& x, int block)
{
    for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(x.size() - at, static_cast<size_t>(block)));
        std::copy(x.begin() + static_cast<long>(at), x.begin() + static_cast<long>(at) + n, t.in());
        t.m->slots.process(t.m, n);
    }
}

void tick(ModuleKit& t, const std::vector<float>& x)
{
    for (float v : x) {
        *t.in() = v;
        t.m->slots.tick(t.m);
    }
}

}  // namespace

TEST(LevelGolden, BlockProcessPosts)
{
    ModuleKit t(create_level("44100 1024 meter"));
    t.m->commit = 1;
    process(t, burst(), 512);
    EXPECT_EQ(int_posts(t), posts(kLevelPostsBlock512));
}

TEST(LevelGolden, PerSampleStepPosts)
{
    ModuleKit t(create_level("44100 1024 meter"));
    t.m->commit = 1;
    tick(t, burst());
    EXPECT_EQ(int_posts(t), posts(kLevelPostsTick));
}

// Two meters run as a pair give what their two blocks give in turn: the same
// posts in the same order (both post to one log), the same states, for
// blocks that do and do not reach a light update, one meter uncommitted too,
// the second meter's updates in step with the first's or not, under every
// lane set (the pair's followers run side by side in one register).
TEST(Level, APairOfMetersPostsAsTheirTwoBlocksInTurn)
{
    const std::vector<float> x = burst();
    std::vector<float> y(x.size());
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = 0.3f * x[(i + 5000) % x.size()] - 0.01f;
    // A few blocks carry samples that are not finite (taken as 0).
    y[777] = std::numeric_limits<float>::quiet_NaN();
    y[3001] = -std::numeric_limits<float>::infinity();
    // Blocks of one sample and of odd lengths; a countdown running out on a
    // block's last sample (62 of 64) and on its first (0 and -1).
    std::vector<std::pair<t_lane_isa, int>> cases;
    for (t_lane_isa isa : kEveryLaneIsa)
        for (int block : {1, 63, 64, 1000, 1024})
            cases.emplace_back(isa, block);
    const t_lane_isa previous = lane_isa_limit(t_lane_isa::avx512);
    for (auto [isa, block] : cases) {
        lane_isa_limit(isa);
        for (auto [second_committed, second_countdown] :
             {std::pair{true, kLevelCountdownReload}, {true, 300}, {true, 62}, {true, 0}, {true, -1},
              {false, kLevelCountdownReload}}) {
            SCOPED_TRACE("kernels " + std::to_string(static_cast<int>(isa)) + ", blocks of " + std::to_string(block) +
                         (second_committed ? "" : ", second uncommitted") + ", countdown " +
                         std::to_string(second_countdown));
            ModuleKit pair_x(create_level("48000 64 left")), pair_y(create_level("48000 64 right"));
            ModuleKit turn_x(create_level("48000 64 left")), turn_y(create_level("48000 64 right"));
            for (ModuleKit* t : {&pair_x, &pair_y, &turn_x, &turn_y})
                t->m->commit = 1;
            pair_y.m->commit = turn_y.m->commit = second_committed ? 1 : 0;
            pair_y.m->index = turn_y.m->index = pair_x.m->index + 1;
            pair_y.m->gui = &pair_x.posts;
            turn_y.m->gui = &turn_x.posts;
            pair_y.as<t_level>()->countdown = turn_y.as<t_level>()->countdown = second_countdown;
            for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block)) {
                const int n = static_cast<int>(std::min(x.size() - at, static_cast<size_t>(block)));
                for (ModuleKit* t : {&pair_x, &turn_x})
                    std::copy(x.begin() + static_cast<long>(at), x.begin() + static_cast<long>(at) + n, t->in());
                for (ModuleKit* t : {&pair_y, &turn_y})
                    std::copy(y.begin() + static_cast<long>(at), y.begin() + static_cast<long>(at) + n, t->in());
                level_process_pair(pair_x.m, pair_y.m, n);
                turn_x.m->slots.process(turn_x.m, n);
                turn_y.m->slots.process(turn_y.m, n);
            }
            ASSERT_EQ(pair_x.posts.posts.size(), turn_x.posts.posts.size());
            EXPECT_GT(pair_x.posts.posts.size(), 20u);
            for (size_t k = 0; k < pair_x.posts.posts.size(); ++k) {
                const PostLog::Post &a = pair_x.posts.posts[k], &b = turn_x.posts.posts[k];
                ASSERT_TRUE(a.module == b.module && a.index == b.index && a.value.i == b.value.i) << "post " << k;
            }
            for (auto [p, t] : {std::pair{&pair_x, &turn_x}, std::pair{&pair_y, &turn_y}}) {
                const t_level *a = p->as<t_level>(), *b = t->as<t_level>();
                EXPECT_EQ(std::memcmp(&a->envelope, &b->envelope, sizeof(float)), 0);
                EXPECT_EQ(std::memcmp(&a->peak, &b->peak, sizeof(float)), 0);
                EXPECT_EQ(a->countdown, b->countdown);
                EXPECT_EQ(a->last_meter, b->last_meter);
                EXPECT_EQ(a->last_peak, b->last_peak);
                EXPECT_EQ(a->last_over, b->last_over);
                EXPECT_EQ(std::memcmp(a->lights, b->lights, sizeof a->lights), 0);
            }
        }
    }
    lane_isa_limit(previous);
}

TEST(Level, UncommittedMeterDoesNothing)
{
    ModuleKit t(create_level("44100 1024 meter"));
    EXPECT_EQ(t.m->n_outputs, 0);
    process(t, burst(), 1024);
    tick(t, burst());
    EXPECT_TRUE(t.posts.posts.empty());
    EXPECT_EQ(t.as<t_level>()->envelope, 0.0f);
    EXPECT_EQ(t.as<t_level>()->peak, 0.0f);
    EXPECT_EQ(t.as<t_level>()->countdown, kLevelCountdownReload);
}

// The block process doubles its input: 0.5 reads as full scale there and
// about 6 dB lower in the per-sample step.
TEST(Level, ConstantHalfInput)
{
    const std::vector<float> half(200000, 0.5f);
    ModuleKit block(create_level("44100 1024 meter"));
    block.m->commit = 1;
    process(block, half, 1024);
    EXPECT_NEAR(block.as<t_level>()->envelope, 1.0f, 1e-3f);
    EXPECT_EQ(block.as<t_level>()->last_meter, 126);   // 80 log10(e) is just below 0

    ModuleKit step(create_level("44100 1024 meter"));
    step.m->commit = 1;
    tick(step, half);
    EXPECT_NEAR(step.as<t_level>()->envelope, 0.5f, 1e-3f);
    EXPECT_NEAR(step.as<t_level>()->last_meter, 127 - 24, 1);   // -6 dB, four positions per dB
}

TEST(Level, ReadingStateClearsThePanel)
{
    ModuleKit t(create_level("44100 1024 meter"));
    t.m->commit = 1;
    process(t, burst(), 1024);
    const int last_meter = t.as<t_level>()->last_meter;
    t.posts.Clear();
    t.m->commit = 0;   // posted whatever the commit flag
    EXPECT_EQ(t.ReadState("  anything 3\n}\nafter"), "\nafter");
    const std::vector<std::pair<int, int>> zeros = {{21, 0}, {20, 0}, {22, 0}};
    EXPECT_EQ(int_posts(t), zeros);
    EXPECT_EQ(t.as<t_level>()->last_meter, last_meter);
    EXPECT_EQ(t.WriteState(), "");
    EXPECT_EQ(t.Report(20), -1);
}

TEST(Level, NonFiniteInputLeavesTheMeterUsable)
{
    ModuleKit t(create_level("44100 1024 meter"));
    t.m->commit = 1;
    std::vector<float> x(2048, 0.25f);
    x[100] = NAN;
    x[200] = INFINITY;
    process(t, x, 1024);
    EXPECT_TRUE(std::isfinite(t.as<t_level>()->envelope));
    EXPECT_TRUE(std::isfinite(t.as<t_level>()->peak));
}

TEST(LevelAudio, ProcessAndTickAllocateNothing)
{
    ModuleKit t(create_level("44100 1024 meter"));
    t.m->commit = 1;
    const auto x = burst();
    const std::vector<float> head(x.begin(), x.begin() + 3000);
    AllocGuard guard;
    process(t, x, 1024);
    tick(t, head);
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_EQ(guard.deallocations(), 0);
    EXPECT_FALSE(t.posts.posts.empty());
}
