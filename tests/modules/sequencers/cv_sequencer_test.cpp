// The control-voltage sequencers: panel codes and answers, the song editor,
// refreshes, state text (keyword and positional forms), the pattern and song
// copy text, the glide, the bounds every value keeps, and an audio path that
// allocates nothing.
#include "sequencer_rig.h"

#include "modular/audio_rand.h"
#include "modular/module_state.h"
#include "modular/state_notes.h"
#include "modules/sequencers/cv_sequencer.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>
#include <sstream>

namespace {

// A stream locale that writes decimal commas.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

const std::string kNewPatternLine = "p 7f fff 40404040 40404040 40404040 40404040 \n";

t_cv_sequencer* cv(SeqRig& r) { return static_cast<t_cv_sequencer*>(r.s); }

// Runs n samples with the inputs low; returns output 4 of each sample.
std::vector<float> run(SeqRig& r, int n, float run_in = 0.0f)
{
    std::vector<float> out;
    for (int i = 0; i < n; ++i) {
        r.tick(0.0f, run_in, 0.0f);
        out.push_back(r.out_now(4));
    }
    return out;
}

// Samples until output 4 changes (or limit); -1 when it never does.
int until_change(SeqRig& r, int limit)
{
    const float before = r.out_now(4);
    for (int i = 0; i < limit; ++i) {
        r.tick(0.0f, 0.0f, 0.0f);
        if (r.out_now(4) != before)
            return i;
    }
    return -1;
}

// Creation -----------------------------------------------------------------------------------

TEST(CvSequencer, CreatorsMakeTheTwoTypes)
{
    SeqRig s(create_sequencer_cv_s, "44100 512 cvs");
    ASSERT_TRUE(s.m);
    EXPECT_STREQ(s.m->type_name, "sequencer_cv_s");
    EXPECT_STREQ(s.m->name, "cvs");
    EXPECT_EQ(s.m->n_inputs, 3);
    EXPECT_EQ(s.m->n_outputs, 4);
    EXPECT_NE(s.s->songs, nullptr);
    SeqRig p(create_sequencer_cv, "48000 512 cv");
    ASSERT_TRUE(p.m);
    EXPECT_STREQ(p.m->type_name, "sequencer_cv");
    EXPECT_EQ(p.m->n_outputs, 5);
    EXPECT_EQ(p.s->songs, nullptr);
    EXPECT_EQ(p.s->half_period, 50.0f);   // 48000 / 960
    for (const char* spec : {"0 512 x", "-44100 512 x", "nan 512 x", "inf 1 x"}) {
        SCOPED_TRACE(spec);
        EXPECT_EQ(create_sequencer_cv_s(spec), nullptr);
        EXPECT_EQ(create_sequencer_cv(spec), nullptr);
    }
}

TEST(CvSequencer, ANewModuleIsStoppedOnPatternZeroAndPutsOutZeroVolts)
{
    SeqRig r(create_sequencer_cv_s);
    const t_step_sequencer& s = *r.s;
    EXPECT_EQ(s.run_state, 0);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.tempo, 120.0f);
    EXPECT_EQ(s.half_period, 45.9375f);
    EXPECT_EQ(cv(r)->step_seconds, 0.125f);
    for (int p = 0; p < kSeqPatterns; ++p)
        for (int d = 0; d < kSeqSteps; ++d)
            ASSERT_EQ(cv(r)->steps[p][d], 64);
    // Started: every step puts out 0 V.
    r.send(seq_code_play, 1);
    for (float v : run(r, 20000))
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(r.s->run_state, 1);
}

// Values and glide -------------------------------------------------------------------------

TEST(CvSequencer, StepValuesGiveXOver64MinusOne)
{
    const std::pair<int, float> cases[] = {{0, -1.0f}, {64, 0.0f}, {127, 0.984375f}, {96, 0.5f}, {1, -0.984375f}};
    for (const auto& [x, volts] : cases) {
        SCOPED_TRACE(x);
        SeqRig r(create_sequencer_cv_s);
        for (int d = 0; d < kSeqSteps; ++d)
            r.send(160 + d, static_cast<float>(x));
        r.send(seq_code_play, 1);
        run(r, 200);
        EXPECT_EQ(r.out_now(4), volts);
    }
}

TEST(CvSequencer, GlideLasts5512SamplesTowardTheNextStepInPatternOrder)
{
    SeqRig r(create_sequencer_cv_s);
    // Steps 0..15 alternate 0 and 127; last step 7, so step 7 glides toward
    // step 8, which is never played.
    for (int d = 0; d < kSeqSteps; ++d)
        r.send(160 + d, d % 2 ? 127.0f : 0.0f);
    r.send(160 + 8, 64.0f);
    r.send(seq_code_end_marker + 7, 1.0f);
    r.send(cv_code_smooth, 1.0f);
    r.send(seq_code_play, 1.0f);
    // Until the first step (position 1, value 127) fires.
    ASSERT_GE(until_change(r, 1000), 0);
    EXPECT_EQ(r.out_now(4), 0.984375f + (-1.0f - 0.984375f) / 5512.0f);   // one glide step taken
    const t_cv_sequencer* c = cv(r);
    EXPECT_EQ(c->glide_target, -1.0f);
    EXPECT_EQ(c->glide_samples, 5511);
    // The glide moves every sample for 5512 samples in all; the next step
    // fires 5512 or 5513 samples after this one.
    for (int i = 0; i < 5511; ++i) {
        const float before = r.out_now(4);
        r.tick(0.0f, 0.0f, 0.0f);
        ASSERT_NE(r.out_now(4), before) << i;
        ASSERT_EQ(c->glide_target, -1.0f);   // no new step output yet
    }
    EXPECT_EQ(c->glide_samples, 0);
    EXPECT_NEAR(r.out_now(4), -1.0f, 1e-4f);
    // Walk on to step 7's output: it glides toward step 8 (0 V).
    for (int k = 0; k < 100000 && !(r.s->position == 7 && r.s->pulse == 1); ++k)
        r.tick(0.0f, 0.0f, 0.0f);
    ASSERT_EQ(r.s->position, 7);
    EXPECT_EQ(cv(r)->glide_target, 0.0f);
}

TEST(CvSequencer, GlideHeldAfterAStopAndClearedByAReset)
{
    SeqRig r(create_sequencer_cv_s);
    for (int d = 0; d < kSeqSteps; ++d)
        r.send(160 + d, 0.0f);
    r.send(160 + 2, 127.0f);
    r.send(cv_code_smooth, 1.0f);
    r.send(seq_code_play, 1.0f);
    // Step 1 glides from -1 toward step 2's 0.984375; stop halfway.
    until_change(r, 1000);
    run(r, 2000);
    r.send(seq_code_play, 0.0f);
    run(r, 200);
    ASSERT_EQ(r.s->run_state, 0);
    EXPECT_EQ(r.s->step_out, 0.0f);
    EXPECT_GT(r.out_now(4), -1.0f);   // the glide goes on and is put out
    const float held = run(r, 5000).back();
    EXPECT_NEAR(held, 0.984375f, 1e-4f);
    // A reset (input 3) sets it to 0 in the same sample.
    r.tick(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(r.out_now(3), 1.0f);
    EXPECT_EQ(r.out_now(4), 0.0f);
    r.tick(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(r.out_now(3), 0.0f);   // one sample only
}

TEST(CvSequencer, AGlideShorterThanOneSampleJumps)
{
    // At 1 Hz a step lasts 0.125 s: (int)(0.125 * 1) = 0 samples.
    SeqRig r(create_sequencer_cv_s, "1 1 slow");
    r.send(160 + 1, 0.0f);
    r.send(160 + 2, 127.0f);
    r.send(cv_code_smooth, 1.0f);
    r.read_state("current_state 1 }");
    r.tick(0.0f, 0.0f, 0.0f);   // the clock toggles at once: step 1 fires
    EXPECT_EQ(cv(r)->glide_samples, 0);
    EXPECT_EQ(r.out_now(4), 0.984375f);
}

TEST(CvSequencer, StepSecondsFollowTempoAndRate)
{
    SeqRig r(create_sequencer_cv_s);
    r.send(seq_code_tempo_coarse, 59.0f);   // 60 BPM
    EXPECT_EQ(cv(r)->step_seconds, 0.25f);
    EXPECT_EQ(r.s->half_period, 91.875f);
    r.send(seq_code_tempo_fine, 5.0f);   // 60.5 BPM
    EXPECT_EQ(r.s->tempo, 60.0f + 0.1f * 5.0f);
    EXPECT_EQ(cv(r)->step_seconds, 15.0f / (60.0f + 0.1f * 5.0f));
    r.send(seq_code_sample_rate, 22050.0f);
    EXPECT_EQ(r.s->sample_rate, 22050.0f);
    EXPECT_EQ(r.s->half_period, 30.0f * 22050.0f / (240.0f * r.s->tempo));
}

TEST(CvSequencer, BlocksMatchTheTickSlotWhenTheClockCountIsNotExact)
{
    // A phase whose sums with whole numbers are rounded: blocks must still
    // count sample by sample as the tick slot does.
    std::vector<float> ticks, blocks;
    for (bool by_block : {false, true}) {
        SeqRig r(create_sequencer_cv_s, "44100 1024 seq");
        r.read_state("current_state 1 tempo_coarse 97 tempo_fine 3 }");
        r.s->clock_phase = 0.1f;
        std::vector<float>& out = by_block ? blocks : ticks;
        for (int b = 0; b < 20; ++b) {
            if (by_block) {
                r.m->slots.process(r.m, 1000);
                out.insert(out.end(), r.out(1), r.out(1) + 1000);
            } else {
                for (int i = 0; i < 1000; ++i) {
                    r.tick(0.0f, 0.0f, 0.0f);
                    out.push_back(r.out_now(1));
                }
            }
        }
    }
    EXPECT_EQ(blocks, ticks);
}

// Transport ----------------------------------------------------------------------------------

TEST(CvSequencer, StartAndStopWaitForARisingClockEdgeAResetDoesNot)
{
    SeqRig r(create_sequencer_cv_s);
    r.send(seq_code_clock_source, 1.0f);   // external, and input 1 stays silent
    for (int i = 0; i < 500; ++i)
        r.tick(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(r.s->run_state, 0);
    EXPECT_EQ(r.posts.Ints(), (std::vector<std::pair<int, int>>{{1, 1}}));   // the run input's change
    r.tick(0.0f, 1.0f, 1.0f);
    EXPECT_EQ(r.out_now(3), 1.0f);
    // The edge starts it, and the first step's pulse 0 counts in that sample.
    r.tick(1.0f, 1.0f, 0.0f);
    EXPECT_EQ(r.s->run_state, 1);
    EXPECT_EQ(r.out_now(2), 1.0f);
    EXPECT_EQ(r.s->pulse, 1);
    EXPECT_EQ(r.s->position, 1);
}

TEST(CvSequencer, StopCodeResetsAtOnceAndStopsAtTheNextEdge)
{
    SeqRig r(create_sequencer_cv_s);
    r.read_state("current_state 1 }");
    run(r, 20000);
    r.posts.Clear();
    EXPECT_EQ(r.send(seq_code_stop, 1.0f), 0);
    EXPECT_EQ(r.posts.Ints().front(), (std::pair<int, int>{1, 0}));
    r.tick(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(r.out_now(3), 1.0f);
    EXPECT_EQ(r.s->position, 0);
    run(r, 100);
    EXPECT_EQ(r.s->run_state, 0);
    EXPECT_EQ(r.out_now(2), 0.0f);
    EXPECT_EQ(r.send(seq_code_stop, 0.5f), 0);   // other values do nothing
    EXPECT_FALSE(r.s->reset_request);
}

TEST(CvSequencer, PatternSelectWhileRunningWaitsForThePassStart)
{
    SeqRig r(create_sequencer_cv_s);
    r.send(seq_code_end_marker + 1, 1.0f);   // two steps a pass
    r.read_state("current_state 1 }");
    run(r, 3000);
    r.send(seq_code_pattern_select, 5.0f);
    EXPECT_EQ(r.s->requested_pattern, 5);
    EXPECT_EQ(r.s->playing_pattern, 0);
    for (int i = 0; i < 12000 && r.s->playing_pattern == 0; ++i)
        r.tick(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(r.s->playing_pattern, 5);
    EXPECT_EQ(r.s->edited_pattern, 5);
    // Stopped, it takes effect at once.
    SeqRig q(create_sequencer_cv_s);
    q.send(seq_code_pattern_select, 3.0f);
    EXPECT_EQ(q.s->playing_pattern, 3);
    EXPECT_EQ(q.s->edited_pattern, 3);
}

TEST(CvSequencer, SongSelectWhileRunningIsStoredAndNeverApplied)
{
    SeqRig r(create_sequencer_cv_s);
    r.read_state("current_state 1 mode 1 }");
    r.send(seq_code_song_select, 4.0f);
    run(r, 30000);
    EXPECT_EQ(r.s->requested_song, 4);
    EXPECT_EQ(r.s->current_song, 0);
    r.send(seq_code_play, 0.0f);
    run(r, 100);
    EXPECT_EQ(r.s->current_song, 0);
    r.send(seq_code_song_select, 2.0f);
    EXPECT_EQ(r.s->current_song, 2);
}

TEST(CvSequencer, RandomOrderIsDrawnOnlyWhenAskedOrWhenTheLengthChanges)
{
    audio_srand(7);
    SeqRig r(create_sequencer_cv_s);
    r.send(seq_code_play_mode, 3.0f);
    r.send(seq_code_end_marker + 9, 1.0f);
    r.read_state("current_state 1 }");
    run(r, 200);
    int first[kSeqSteps];
    std::copy(r.s->random_order, r.s->random_order + kSeqSteps, first);
    for (int k : first)
        EXPECT_LE(k, 9);
    run(r, 5 * 60 * 92);   // passes go by
    EXPECT_TRUE(std::equal(first, first + kSeqSteps, r.s->random_order));
    r.send(seq_code_new_random_order, 1.0f);
    run(r, 12 * 5513);
    EXPECT_FALSE(std::equal(first, first + kSeqSteps, r.s->random_order));
    EXPECT_EQ(r.s->random_regenerate, 0);
}

// Messages and answers --------------------------------------------------------------------

TEST(CvSequencer, CoreCodesSetTheirFieldsAndAnswer)
{
    SeqRig r(create_sequencer_cv_s);
    struct Case {
        int code;
        float v;
        int answer;
    };
    const Case cases[] = {
        {seq_code_tempo_coarse, 139.0f, 139},  // 140 BPM
        {seq_code_tempo_fine, 3.0f, 3},
        {seq_code_swing, 127.0f, 127},
        {seq_code_swing, 64.0f, 64},
        {seq_code_play_mode, 2.0f, 2},
        {seq_code_clock_source, 1.0f, 1},
        {seq_code_once, 3.0f, 1},
        {seq_code_once, -1.0f, 0},
        {seq_code_pattern_select, 32.0f, 32},
        {seq_code_mode, 1.0f, 1},
        {seq_code_song_select, 7.0f, 7},
        {cv_code_smooth, 0.5f, 1},
        {cv_code_step_value + 3, 100.0f, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(r.send(c.code, c.v), 0);
        EXPECT_EQ(r.answer(c.code), c.answer);
    }
    EXPECT_EQ(r.s->tempo, 140.0f + 0.1f * 3.0f);
    EXPECT_EQ(r.answer(seq_code_play), 0);
    EXPECT_EQ(r.answer(seq_code_stop), 0);
    EXPECT_EQ(r.answer(cv_code_step_light + 5), 0);
    // Kind 1 carries the integer.
    EXPECT_EQ(r.send(cv_code_step_value + 4, 17.0f, message_int), 0);
    EXPECT_EQ(r.answer(cv_code_step_value + 4), 17);
    // Codes without a value, and codes the type does not have.
    for (int code : {0, 3, 9, 12, 13, 15, 16, 96, 368, 400, 403, 1011, 9999, 10002, 10003, 10005, -1})
        EXPECT_EQ(r.answer(code), -1000) << code;
    for (int code : {3, 9, 12, 13, 96, 176, 1011, 10002, 10005, -7})
        EXPECT_EQ(r.send(code, 1.0f), 1) << code;
    // Other kinds are ignored; an owned text is released.
    t_message text{};
    text.kind = message_text;
    text.index = seq_code_once;
    text.value.p = new std::string("1");
    text.extra.i = 1;
    EXPECT_EQ(r.m->slots.handle_message(r.m, &text), 0);
    EXPECT_EQ(text.value.p, nullptr);
    EXPECT_EQ(r.s->once, 0);
}

TEST(CvSequencer, PatternOnlyTypeHasItsOwnCodeList)
{
    SeqRig r(create_sequencer_cv);
    for (int code : {0, 1, 2, 4, 5, 6, 7, 8, 10, 14, 10000, 10004, 112, 127, 160, 175})
        EXPECT_EQ(r.send(code, 1.0f), 0) << code;
    for (int code : {11, 15, 1006, 1007, 1008, 1009, 1010, 10001, 320, 336, 352, 384, 416})
        EXPECT_EQ(r.send(code, 1.0f), 1) << code;
    for (int code : {1, 2, 4, 5, 6, 7, 10, 14, 10000, 10004, 112, 144, 160})
        EXPECT_NE(r.answer(code), -1000) << code;
    for (int code : {0, 11, 1000, 1005, 10001, 304, 320, 416})
        EXPECT_EQ(r.answer(code), -1000) << code;
    // Any clock source but 0 is the external clock.
    r.send(seq_code_clock_source, 2.0f);
    r.tick(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(r.out_now(1), 1.0f);
    r.tick(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(r.out_now(1), 0.0f);
    // The fifth output is never written.
    r.out(5)[0] = 0.25f;
    r.read_state("current_state 1 }");
    run(r, 10000);
    EXPECT_EQ(r.out(5)[0], 0.25f);
}

TEST(CvSequencer, OtherClockSourcesHoldTheClockInTheSongType)
{
    SeqRig r(create_sequencer_cv_s);
    run(r, 50);   // the internal clock has risen
    ASSERT_EQ(r.out_now(1), 1.0f);
    r.send(seq_code_clock_source, 2.0f);
    for (int i = 0; i < 300; ++i)
        r.tick(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(r.out_now(1), 1.0f);
}

TEST(CvSequencer, EndMarkerSetsThePendingLastStepAndWhenStoppedTheLastStep)
{
    SeqRig r(create_sequencer_cv_s);
    r.send(seq_code_end_marker + 5, 1.0f);
    EXPECT_EQ(r.s->patterns[0].pending_last_step, 5);
    EXPECT_EQ(r.s->patterns[0].last_step, 5);
    EXPECT_EQ(r.s->patterns[0].end_marker_code, 117);
    EXPECT_EQ(r.posts.Ints().front(), (std::pair<int, int>{127, 0}));   // the old marker goes off
    EXPECT_EQ(r.answer(117), 1);
    EXPECT_EQ(r.answer(118), 0);
    r.posts.Clear();
    r.send(seq_code_end_marker + 3, 1.0f);
    EXPECT_EQ(r.posts.Ints().front(), (std::pair<int, int>{117, 0}));
    // While running only the pending step changes; the pass end takes it.
    r.read_state("current_state 1 }");
    run(r, 100);
    r.send(seq_code_end_marker + 9, 0.0f);   // released
    EXPECT_EQ(r.s->patterns[0].end_marker_code, 127);
    EXPECT_EQ(r.s->patterns[0].pending_last_step, 15);
    EXPECT_EQ(r.s->patterns[0].last_step, 3);
    for (int i = 0; i < 30000 && r.s->patterns[0].last_step == 3; ++i)
        r.tick(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(r.s->patterns[0].last_step, 15);
}

// Song editor ------------------------------------------------------------------------------

TEST(CvSequencer, SongEditorRowsExtendTheSongAndRefuseWhatDoesNotFit)
{
    SeqRig r(create_sequencer_cv_s);
    t_seq_song& g = r.s->songs[0];
    r.send(seq_code_scroll_to, 20.0f);
    r.send(seq_code_row_pattern + 2, 5.0f);
    EXPECT_EQ(g.entries[22].pattern, 5);
    EXPECT_EQ(g.last_entry, 22);
    r.send(seq_code_row_repeats + 4, 2.0f);
    EXPECT_EQ(g.entries[24].repeats, 3);
    EXPECT_EQ(r.answer(seq_code_row_repeats + 4), 2);
    EXPECT_EQ(g.last_entry, 24);
    r.send(seq_code_row_mode_change + 1, 4.0f);
    EXPECT_EQ(g.last_entry, 24);   // row 1 lies below the last entry
    EXPECT_EQ(r.answer(seq_code_row_entry + 8), 28);

    // Loop mark 1 sets loop times 1 and posts it; another mark clears it.
    r.posts.Clear();
    r.send(seq_code_row_loop_mark + 6, 1.0f);
    EXPECT_EQ(g.entries[26].loop_times, 1);
    EXPECT_EQ(g.last_entry, 26);
    r.send(seq_code_row_loop_times + 6, 4.0f);
    EXPECT_EQ(g.entries[26].loop_times, 4);
    r.send(seq_code_row_loop_times + 6, 0.0f);
    EXPECT_EQ(g.entries[26].loop_times, 1);
    r.send(seq_code_row_loop_mark + 6, 2.0f);
    EXPECT_EQ(g.entries[26].loop_times, 0);
    r.send(seq_code_row_loop_times + 6, 5.0f);   // not a loop start: refused
    EXPECT_EQ(g.entries[26].loop_times, 0);
    EXPECT_EQ(r.posts.Ints(), (std::vector<std::pair<int, int>>{{358, 1}, {358, 1}, {358, 0}, {358, 0}}));

    // Rows past the ninth are not rows.
    EXPECT_EQ(r.send(seq_code_row_pattern + 9, 1.0f), 1);
    EXPECT_EQ(r.answer(seq_code_row_pattern + 9), -1000);
}

TEST(CvSequencer, InsertDropsEntry999AndDeleteKeepsTheLastEntry)
{
    SeqRig r(create_sequencer_cv_s);
    t_seq_song& g = r.s->songs[0];
    for (int i = 0; i < kSeqSongEntries; ++i)
        g.entries[i].pattern = i % 33;
    g.last_entry = 998;
    g.view_first = 990;
    r.send(seq_code_insert_entry, 1.0f);
    EXPECT_EQ(g.entries[990].pattern, 0);
    EXPECT_EQ(g.entries[991].pattern, 990 % 33);
    EXPECT_EQ(g.entries[999].pattern, 998 % 33);   // the old 999 is gone
    EXPECT_EQ(g.last_entry, 999);
    r.send(seq_code_insert_entry, 1.0f);
    EXPECT_EQ(g.last_entry, 999);   // at most 999
    g.view_first = 10;
    r.send(seq_code_delete_entry, 1.0f);
    EXPECT_EQ(g.entries[10].pattern, 11 % 33);
    EXPECT_EQ(g.entries[998].pattern, 997 % 33);   // moved there by the second insert
    EXPECT_EQ(g.entries[999].pattern, 0);
    EXPECT_EQ(g.last_entry, 999);
    // Scrolling stays in 0..990 and posts the first row.
    r.send(seq_code_scroll_to, 990.0f);
    r.posts.Clear();
    r.send(seq_code_scroll_down, 1.0f);
    EXPECT_EQ(g.view_first, 990);
    EXPECT_EQ(r.posts.Ints().front(), (std::pair<int, int>{1010, 990}));
    r.send(seq_code_scroll_to, 0.0f);
    r.send(seq_code_scroll_up, 1.0f);
    EXPECT_EQ(g.view_first, 0);
    r.send(seq_code_scroll_to, 991.0f);
    EXPECT_EQ(g.view_first, 0);
}

TEST(CvSequencer, PlayFromPositionStartsTheSongAtTheFirstRow)
{
    SeqRig r(create_sequencer_cv_s);
    r.send(seq_code_scroll_to, 7.0f);
    r.send(seq_code_play_from_position, 1.0f);
    EXPECT_EQ(r.s->songs[0].start_entry, 7);
    EXPECT_EQ(r.s->songs[0].entry, 7);
    EXPECT_EQ(r.answer(seq_code_song_entry), 7);
}

// Refreshes -------------------------------------------------------------------------------

std::vector<int> pattern_refresh_codes()
{
    std::vector<int> codes;
    for (int d = 0; d < 16; ++d)
        for (int base : {160, 112, 144})
            codes.push_back(base + d);
    codes.push_back(10004);
    return codes;
}

TEST(CvSequencer, ReadingStatePostsTheTypesCodesThenTheRefreshes)
{
    SeqRig s(create_sequencer_cv_s);
    s.m->commit = 1;
    s.read_state("}");
    std::vector<int> expected = {1, 10, 4, 5, 6, 7, 10000, 10001, 11, 14};
    for (int c : pattern_refresh_codes())
        expected.push_back(c);
    for (int c : seq_song_refresh_codes())
        expected.push_back(c);
    EXPECT_EQ(s.posts.Indices(), expected);

    SeqRig p(create_sequencer_cv);
    p.m->commit = 1;
    p.read_state("}");
    expected = {1, 10, 4, 5, 6, 7, 10000, 14};
    for (int c : pattern_refresh_codes())
        expected.push_back(c);
    EXPECT_EQ(p.posts.Indices(), expected);

    SeqRig quiet(create_sequencer_cv_s);   // no panel: nothing posted
    quiet.read_state("}");
    EXPECT_TRUE(quiet.posts.posts.empty());
}

TEST(CvSequencer, StepLightsFollowThePlayingStepOnlyOnTheEditedPattern)
{
    SeqRig r(create_sequencer_cv_s);
    r.read_state("current_state 1 }");
    run(r, 5600);
    auto ints = r.posts.Ints();
    ASSERT_GE(ints.size(), 2u);
    EXPECT_EQ(ints[0], (std::pair<int, int>{145, 1}));
    EXPECT_EQ(ints[1], (std::pair<int, int>{145, 0}));
    // Editing another pattern: the light goes off at the step end, not on.
    r.send(seq_code_mode, 1.0f);
    r.send(seq_code_pattern_select, 4.0f);   // song mode: only the edited pattern
    r.send(seq_code_mode, 0.0f);
    r.posts.Clear();
    run(r, 5600);
    for (const auto& [code, value] : r.posts.Ints())
        EXPECT_EQ(value, 0) << code;
}

// State text ------------------------------------------------------------------------------

TEST(CvSequencerState, ANewModuleWritesTheseLines)
{
    SeqRig r(create_sequencer_cv);
    std::string expected =
        "  current_state     0\n"
        "  clock_source      0\n"
        "  tempo_coarse      120\n"
        "  tempo_fine        0\n"
        "  swing             0\n"
        "  play_mode         0\n"
        "  current_pattern   0\n"
        "  get_pattern       0\n"
        "  once              0\n"
        "  patterns          32\n";
    for (int p = 0; p < 32; ++p)
        expected += kNewPatternLine;
    EXPECT_EQ(r.write_state(), expected);

    SeqRig s(create_sequencer_cv_s);
    expected +=
        "  current_song      0\n"
        "  mode              0\n"
        "  songs             8\n";
    for (int k = 0; k < 8; ++k)
        expected += "0 0 0 0 0 0 0 0 \n";
    EXPECT_EQ(s.write_state(), expected);
}

// A module with most of its fields away from their initial values.
void change_everything(SeqRig& r)
{
    r.send(seq_code_tempo_coarse, 86.0f);
    r.send(seq_code_tempo_fine, 7.0f);
    r.send(seq_code_swing, 33.0f);
    r.send(seq_code_play_mode, 4.0f);
    r.send(seq_code_clock_source, 1.0f);
    r.send(seq_code_once, 1.0f);
    for (int p : {0, 5, 31, 32}) {
        r.send(seq_code_pattern_select, static_cast<float>(p));
        for (int d = 0; d < 16; ++d)
            r.send(cv_code_step_value + d, static_cast<float>((p * 16 + d * 9) % 128));
        r.send(seq_code_end_marker + p % 16, 1.0f);
        r.send(cv_code_smooth, p % 2 ? 1.0f : 0.0f);
    }
    r.send(seq_code_pattern_select, 5.0f);
    if (!r.s->songs)
        return;
    for (int song : {0, 3, 7}) {
        r.send(seq_code_song_select, static_cast<float>(song));
        r.send(seq_code_scroll_to, static_cast<float>(song * 100));
        for (int row = 0; row < 9; row += 2) {
            r.send(seq_code_row_pattern + row, static_cast<float>(row + song + 1));
            r.send(seq_code_row_repeats + row, static_cast<float>(row));
            r.send(seq_code_row_mode_change + row, static_cast<float>(row % 6));
        }
        r.send(seq_code_row_loop_mark + 1, 1.0f);
        r.send(seq_code_row_loop_times + 1, 3.0f);
        r.send(seq_code_row_loop_mark + 5, 2.0f);
        r.send(seq_code_play_from_position, 1.0f);
    }
    r.send(seq_code_song_select, 3.0f);
    r.send(seq_code_mode, 1.0f);
}

TEST(CvSequencerState, TextWrittenReadAndWrittenAgainIsTheSame)
{
    for (auto create : {create_sequencer_cv_s, create_sequencer_cv}) {
        SeqRig a(create);
        change_everything(a);
        a.s->run_state = 1;
        const std::string text = a.write_state();
        SeqRig b(create);
        EXPECT_EQ(b.read_state(text + "}\nnext"), "\nnext");
        EXPECT_EQ(b.write_state(), text);
        EXPECT_EQ(b.s->run_state, 1);   // running at once
        EXPECT_EQ(b.s->playing_pattern, 5);
        EXPECT_EQ(b.s->tempo, a.s->tempo);
        EXPECT_EQ(b.s->half_period, a.s->half_period);
        EXPECT_EQ(cv(b)->step_seconds, cv(a)->step_seconds);
        // Pattern 32 is not saved.
        EXPECT_EQ(cv(b)->steps[32][1], 64);
        if (a.s->songs) {
            EXPECT_EQ(b.s->current_song, 3);
            EXPECT_EQ(b.s->mode, 1);
            EXPECT_EQ(b.s->songs[7].entries[701].loop_times, 3);
        }
    }
}

TEST(CvSequencerState, PatternLinePacksSmoothAndTheStepFields)
{
    SeqRig r(create_sequencer_cv_s);
    for (int d = 0; d < 16; ++d)
        r.send(cv_code_step_value + d, static_cast<float>(d * 8 + 1));
    r.send(seq_code_end_marker + 10, 1.0f);
    r.send(cv_code_smooth, 1.0f);
    std::ostringstream out;
    EXPECT_EQ(r.m->slots.write_extra(r.m, out, "  ", kSeqExtraPattern), 0);
    EXPECT_EQ(out.str(), "p 7a 1aaf 1091119 21293139 41495159 61697179 \n");
    // And back.
    SeqRig b(create_sequencer_cv_s);
    std::istringstream in(out.str());
    b.m->slots.read_extra(b.m, in, kSeqExtraPattern);
    EXPECT_EQ(b.s->patterns[0].smooth, 1);
    EXPECT_EQ(b.s->patterns[0].last_step, 10);
    EXPECT_EQ(b.s->patterns[0].pending_last_step, 10);
    EXPECT_EQ(b.s->patterns[0].random_length, 15);
    EXPECT_EQ(b.s->patterns[0].end_marker_code, 122);
    EXPECT_EQ(cv(b)->steps[0][15], 121);
}

TEST(CvSequencerState, PositionalFormIsRead)
{
    std::string text = "1 1 100 5 0.25 2 3 4 1 1\n";
    // Pattern 0: pending 3, last 5, marker 115, random length 3, smooth, steps 0..15.
    text += "3 5 115 3 1";
    for (int d = 0; d < 16; ++d)
        text += " " + std::to_string(d * 3);
    text += "\n";
    for (int p = 1; p < 32; ++p) {
        text += "15 15 127 15 0";
        for (int d = 0; d < 16; ++d)
            text += p == 31 ? " 100" : " 64";
        text += "\n";
    }
    text += "0 0 0 0 0 0 0 0\n";
    text += "2 2 1  1 0 0 2 0  2 1 3 0 1  3 2 0 0 5\n";
    for (int k = 2; k < 8; ++k)
        text += "0 -1 0\n";   // no entries
    text += "}";
    SeqRig r(create_sequencer_cv_s);
    EXPECT_EQ(r.read_state(text), "");
    const t_step_sequencer& s = *r.s;
    EXPECT_EQ(s.run_state, 1);
    EXPECT_EQ(s.clock_source, 1);
    EXPECT_EQ(s.tempo, 100.0f + 0.1f * 5.0f);
    EXPECT_EQ(s.swing, 0.25f);
    EXPECT_EQ(s.play_mode, 2);
    EXPECT_EQ(s.requested_play_mode, 2);
    EXPECT_EQ(s.playing_pattern, 3);
    EXPECT_EQ(s.requested_pattern, 3);
    EXPECT_EQ(s.edited_pattern, 4);
    EXPECT_EQ(s.current_song, 1);
    EXPECT_EQ(s.once, 1);
    EXPECT_EQ(s.patterns[0].pending_last_step, 3);
    EXPECT_EQ(s.patterns[0].last_step, 5);
    EXPECT_EQ(s.patterns[0].end_marker_code, 115);
    EXPECT_EQ(s.patterns[0].smooth, 1);
    EXPECT_EQ(cv(r)->steps[0][15], 45);
    EXPECT_EQ(cv(r)->steps[31][0], 100);
    const t_seq_song& g = s.songs[1];
    EXPECT_EQ(g.view_first, 2);
    EXPECT_EQ(g.last_entry, 2);
    EXPECT_EQ(g.start_entry, 1);
    EXPECT_EQ(g.entries[0].repeats, 2);
    EXPECT_EQ(g.entries[1].pattern, 2);
    EXPECT_EQ(g.entries[1].loop_mark, 1);
    EXPECT_EQ(g.entries[1].loop_times, 3);
    EXPECT_EQ(g.entries[1].mode_change, 1);
    EXPECT_EQ(g.entries[2].pattern, 3);
    EXPECT_EQ(g.entries[2].loop_mark, 2);
    EXPECT_EQ(g.entries[2].mode_change, 5);
    EXPECT_EQ(s.songs[2].last_entry, 0);
}

TEST(CvSequencerState, PositionalFlagsOutsideTheirValuesKeepTheirFields)
{
    SeqRig r(create_sequencer_cv_s);
    r.s->once = 1;
    EXPECT_EQ(r.read_state("7 128 100 5 0.25 2 3 4 1 -2147483648\n}"), "");
    EXPECT_EQ(r.s->run_state, 0);
    EXPECT_EQ(r.s->clock_source, 0);
    EXPECT_EQ(r.s->once, 1);
    EXPECT_EQ(r.s->tempo, 100.0f + 0.1f * 5.0f);   // the words between are taken
}

TEST(CvSequencerState, PatternOnlyPositionalFormHasNoSongWords)
{
    std::string text = "0 0 90 0 0 1 2 2 1\n";
    for (int p = 0; p < 32; ++p) {
        text += "7 7 119 7 0";
        for (int d = 0; d < 16; ++d)
            text += " 10";
        text += "\n";
    }
    SeqRig r(create_sequencer_cv);
    EXPECT_EQ(r.read_state(text + "}"), "");
    EXPECT_EQ(r.s->once, 1);
    EXPECT_EQ(r.s->tempo_coarse, 90.0f);
    EXPECT_EQ(r.s->patterns[31].last_step, 7);
    EXPECT_EQ(cv(r)->steps[31][15], 10);
}

TEST(CvSequencerState, KeywordFormReadsKnownKeysAndSkipsTheRest)
{
    SeqRig r(create_sequencer_cv_s);
    const std::string text =
        "  unknown_key 5\n"
        "  tempo_coarse 133\n"
        "  tempo_fine 7\n"
        "  play_mode 3\n"
        "  patterns 2\n"
        "p 70 345 1020304 5060708 90a0b0c 0d0e0f10 \n"
        "not a pattern line\n"
        "  current_pattern 1\n"
        "  songs 1\n"
        "0 1 0 1 0 0 0 0 2 0 0 0 0\n"
        "}";
    r.s->songs[4].last_entry = 9;   // "songs" clears every song first
    EXPECT_EQ(r.read_state(text), "");
    EXPECT_EQ(r.s->tempo, 133.0f + 0.1f * 7.0f);
    EXPECT_EQ(r.s->half_period, 30.0f * 44100.0f / (240.0f * (133.0f + 0.1f * 7.0f)));
    EXPECT_EQ(r.s->play_mode, 3);
    EXPECT_EQ(r.s->patterns[0].last_step, 3);
    EXPECT_EQ(r.s->patterns[0].pending_last_step, 4);
    EXPECT_EQ(r.s->patterns[0].random_length, 5);
    EXPECT_EQ(r.s->patterns[0].end_marker_code, 112);
    EXPECT_EQ(cv(r)->steps[0][0], 1);
    EXPECT_EQ(cv(r)->steps[0][15], 16);
    EXPECT_EQ(cv(r)->steps[1][0], 64);   // the skipped line left pattern 1
    EXPECT_EQ(r.s->playing_pattern, 1);
    EXPECT_EQ(r.s->songs[0].last_entry, 1);
    EXPECT_EQ(r.s->songs[0].entries[1].pattern, 2);
    EXPECT_EQ(r.s->songs[4].last_entry, 0);
}

TEST(CvSequencerState, ValuesOutsideTheTablesLeaveTheirFields)
{
    SeqRig r(create_sequencer_cv_s);
    const std::string text =
        "  tempo_coarse 0\n"
        "  tempo_coarse 1000\n"
        "  tempo_fine 10\n"
        "  tempo_fine nan\n"
        "  swing 0.75\n"
        "  swing -inf\n"
        "  play_mode 5\n"
        "  current_pattern 33\n"
        "  get_pattern -1\n"
        "  current_song 8\n"
        "  current_state -1\n"
        "  clock_source -5\n"
        "  mode -2147483648\n"
        "  once -2147483648\n"
        "  once x\n"
        "  patterns 40\n"
        "p 7f fff 80808080 7f7f7f7f 1ffffffff zz \n"
        "p 200 1fff 40404040 40404040 40404040 40404040 \n"
        "p 6f 0 \n" +
        [] {
            std::string lines;
            for (int p = 3; p < 40; ++p)
                lines += "p 7f fff 1010101 1010101 1010101 1010101 \n";
            return lines;
        }() +
        "  songs 12\n"
        "995 1200 1500 " +
        [] {
            std::string e;
            for (int i = 0; i < 1201; ++i)
                e += i == 1000 ? "9 9 9 9 9 " : "33 3 100 100 6 ";
            return e;
        }() +
        "\n"
        "0 0 0 1 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n"
        "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n"
        "0 0 0 7 7 7 7 7\n0 0 0 7 7 7 7 7\n0 0 0 7 7 7 7 7\n0 0 0 7 7 7 7 7\n"
        "  once 1\n"
        "}";
    const StateNotes notes;
    EXPECT_EQ(r.read_state(text), "");
    // What lay beyond the tables is told once per kind, for the tools.
    const std::string name = r.s->name;
    EXPECT_EQ(notes.Lines(), (std::vector<std::string>{
                                 name + " sequencer_cv_s: 7 pattern lines beyond the 33 this type holds were ignored",
                                 name + " sequencer_cv_s: 4 songs beyond the 8 this type holds were ignored",
                                 name + " sequencer_cv_s: 201 song entries beyond the 1000 this type holds were ignored",
                             }));
    const t_step_sequencer& s = *r.s;
    EXPECT_EQ(s.run_state, 0);       // only 0 and 1 are taken
    EXPECT_EQ(s.clock_source, 0);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.tempo_coarse, 120.0f);
    EXPECT_EQ(s.tempo_fine, 0.0f);
    EXPECT_EQ(s.half_period, 45.9375f);
    EXPECT_EQ(s.swing, 0.0f);
    EXPECT_EQ(s.play_mode, 0);
    EXPECT_EQ(s.playing_pattern, 0);
    EXPECT_EQ(s.edited_pattern, 0);
    EXPECT_EQ(s.current_song, 0);
    // Pattern 0: bytes above 127 and bad words leave their steps.
    EXPECT_EQ(cv(r)->steps[0][0], 64);
    EXPECT_EQ(cv(r)->steps[0][4], 127);
    EXPECT_EQ(cv(r)->steps[0][8], 64);
    // Pattern 1: a marker code outside 112..127 is left; the packed word's
    // bits above 12 are not fields.
    EXPECT_EQ(s.patterns[1].end_marker_code, 127);
    EXPECT_EQ(s.patterns[1].smooth, 1);
    EXPECT_EQ(s.patterns[2].end_marker_code, 127);
    EXPECT_EQ(s.patterns[2].last_step, 0);
    // Song 0: fields out of range keep 0, entries past 999 are read and
    // dropped, last_entry stops at 999, start_entry is refused.
    const t_seq_song& g = s.songs[0];
    EXPECT_EQ(g.view_first, 0);
    EXPECT_EQ(g.last_entry, 999);
    EXPECT_EQ(g.start_entry, 0);
    EXPECT_EQ(g.entries[0].pattern, 0);
    EXPECT_EQ(g.entries[0].repeats, 0);
    EXPECT_EQ(s.songs[1].view_first, 0);
    EXPECT_EQ(s.songs[7].view_first, 0);
    EXPECT_EQ(s.songs[7].last_entry, 0);
    // Surplus songs were read and dropped, and the text went on.
    EXPECT_EQ(s.once, 1);
}

TEST(CvSequencerState, NumbersUseTheCLocaleAndTheStreamKeepsItsFlags)
{
    SeqRig r(create_sequencer_cv_s);
    r.send(seq_code_swing, 127.0f);
    r.send(seq_code_tempo_fine, 5.0f);
    const std::string plain = r.write_state();
    const std::string saved = setlocale(LC_ALL, nullptr);
    const bool german = setlocale(LC_ALL, "de_DE.UTF-8") || setlocale(LC_ALL, "de_DE.utf8");
    const std::locale comma(std::locale::classic(), new CommaPunct);
    std::ostringstream out;
    out.imbue(comma);
    out << std::hex << std::showbase << std::uppercase;
    r.m->slots.write_state(r.m, out, "  ");
    EXPECT_EQ(out.str(), plain);
    EXPECT_TRUE(out.flags() & std::ios::hex);
    SeqRig b(create_sequencer_cv_s);
    std::istringstream in(plain + "}");
    in.imbue(comma);
    in >> std::oct;
    b.m->slots.read_state(b.m, in);
    EXPECT_TRUE(in.flags() & std::ios::oct);
    setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(b.s->swing, 0.5f);
    EXPECT_EQ(b.s->tempo_fine, 5.0f);
    EXPECT_EQ(b.write_state(), plain);
    if (!german)
        std::printf("note: no German locale installed; checked under a comma-decimal stream locale only\n");
}

// Extra text --------------------------------------------------------------------------------

TEST(CvSequencerExtra, PatternAndSongCopyAndPasteThroughTheEngineFrame)
{
    SeqRig a(create_sequencer_cv_s);
    change_everything(a);
    a.m->commit = 1;
    SeqRig b(create_sequencer_cv_s);
    b.m->commit = 1;
    b.send(seq_code_pattern_select, 9.0f);

    std::ostringstream pattern;
    module_write_extra_tree(a.m, pattern, kSeqExtraPattern);
    EXPECT_EQ(pattern.str(), "sequencer_cv_s seq\n{\n" + seq_pattern_line(a.s, 5) + "}\n");
    std::istringstream pin(pattern.str());
    b.posts.Clear();
    module_read_extra(b.m, pin, kSeqExtraPattern);
    EXPECT_EQ(seq_pattern_line(b.s, 9), seq_pattern_line(a.s, 5));
    EXPECT_EQ(b.posts.Indices(), pattern_refresh_codes());

    std::ostringstream song;
    module_write_extra_tree(a.m, song, kSeqExtraSong);
    const std::string text = song.str();
    EXPECT_EQ(text.substr(0, 36), "sequencer_cv_s seq\n{\n  300\n  308\n  3");
    EXPECT_NE(text.find("\n  12  0  0  9  2\n"), std::string::npos);   // the entry of row 8
    b.s->songs[0].entries[500].pattern = 4;
    b.s->songs[0].last_entry = 500;
    std::istringstream sin(text);
    b.posts.Clear();
    module_read_extra(b.m, sin, kSeqExtraSong);
    const t_seq_song& from = a.s->songs[3];
    const t_seq_song& to = b.s->songs[0];
    EXPECT_EQ(to.view_first, from.view_first);
    EXPECT_EQ(to.last_entry, from.last_entry);
    EXPECT_EQ(to.start_entry, from.start_entry);
    EXPECT_EQ(memcmp(to.entries, from.entries, sizeof to.entries), 0);
    EXPECT_EQ(b.posts.Indices(), seq_song_refresh_codes());
    // Other selectors answer 1 and write nothing.
    std::ostringstream none;
    EXPECT_EQ(a.m->slots.write_extra(a.m, none, "  ", 3), 1);
    EXPECT_EQ(none.str(), "");
    SeqRig p(create_sequencer_cv);
    EXPECT_EQ(p.m->slots.write_extra(p.m, none, "  ", kSeqExtraSong), 1);
    std::istringstream empty("");
    EXPECT_EQ(p.m->slots.read_extra(p.m, empty, kSeqExtraSong), 1);
}

// Audio thread ----------------------------------------------------------------------------

TEST(CvSequencer, ProcessTickMessagesAndAnswersAllocateNothing)
{
    constexpr int kBlock = 4096;
    for (auto create : {create_sequencer_cv_s, create_sequencer_cv}) {
        SeqRig r(create);
        NullPosts writer;
        r.m->gui = &writer;
        r.m->commit = 1;
        change_everything(r);
        r.send(seq_code_play_mode, 3.0f);
        for (int i = 0; i < kBlock; ++i) {
            r.in(1)[i] = (i / 40) % 2 ? 1.0f : 0.0f;
            r.in(2)[i] = i > 100 ? 1.0f : 0.0f;
            r.in(3)[i] = i % 3000 == 2999 ? 1.0f : 0.0f;
        }
        AllocGuard guard;
        for (int b = 0; b < 40; ++b)
            r.m->slots.process(r.m, kBlock);
        for (int i = 0; i < 1000; ++i)
            r.m->slots.tick(r.m);
        for (int code = 0; code < 1100; ++code) {
            r.send(code, 1.0f);
            r.answer(code);
        }
        for (int code : {10000, 10001, 10004})
            r.send(code, 2.0f);
        EXPECT_EQ(guard.allocations(), 0);
        EXPECT_EQ(guard.c_allocations(), 0);
    }
}

}  // namespace
