// The gate sequencer types on the step sequencer core: which panel codes each
// type takes and answers, what it posts after reading state, its step buttons
// while playing, its pattern-line step words and positional form, and its
// sample-rate slot. Gate timing against the pulse model is in
// sequencer_model_test.cpp.
#include "sequencer_rig.h"

#include "modules/sequencers/dg_sequencer.h"
#include "modules/sequencers/multi_sequencer.h"
#include "modules/sequencers/sg_sequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Builds a fresh SeqRig around a type's create function, drives it through messages, state text
// and ticks, and compares the posts, answers, outputs and saved text that come back. The helpers
// at the top give the expected refresh codes in order and the saved line of pattern 0, which
// several tests feed into a second module to check a round trip. Tests that need a playing module
// first set up its steps, then read "current_state 1 }", then tick it. Posts pile up in the rig's
// log across ticks, so tests that look only at later posts clear it first.
std::vector<int> sg_refresh_codes()
{
    std::vector<int> codes;
    for (int d = 0; d < 16; ++d)
        codes.push_back(96 + d);
    return codes;
}

// The order is step by step, not base by base: 176, 192, 208, 224, 112, then 177, 193 and so on.
// The result is compared as a whole vector, so swapping the two loops would fail the test even
// with the same set of codes.
std::vector<int> dg_refresh_codes()
{
    std::vector<int> codes;
    for (int d = 0; d < 16; ++d)
        for (int base : {176, 192, 208, 224, 112})
            codes.push_back(base + d);
    return codes;
}

// Six codes for each of the 16 steps, again grouped by step: 16, 32, 48, 80, 96, 112, then 17, 33
// and so on. There is no 64 group; the code table below expects 64 to be refused and unanswered.
std::vector<int> multi_refresh_codes()
{
    std::vector<int> codes;
    for (int d = 0; d < 16; ++d)
        for (int base : {16, 32, 48, 80, 96, 112})
            codes.push_back(base + d);
    return codes;
}

// Holds all three inputs at 0 for n samples, so the module plays from its own clock with no reset.
// The post log is left as it is, which lets callers index posts from several runs in a row.
void run(SeqRig& r, int n)
{
    for (int i = 0; i < n; ++i)
        r.tick(0.0f, 0.0f, 0.0f);
}

// The pattern line of pattern 0 in the module's state text.
std::string first_pattern_line(SeqRig& r)
{
    // Searching for the newline before "p " finds only a line that starts with it. The copy begins
    // after that newline and includes the closing one, so the result can be pasted straight into a
    // "patterns 1 " block.
    const std::string text = r.write_state();
    const size_t at = text.find("\np ");
    return text.substr(at + 1, text.find('\n', at + 1) - at);
}

struct CodeCase {
    t_module* (*create)(const char*);
    const char* name;
    std::vector<int> taken;     // the handler answers 0
    std::vector<int> refused;   // the handler answers 1
    // The reply differs from -1000, the value the rig gives when there is no answer.
    std::vector<int> answered;
    std::vector<int> silent;    // get_parameter_message answers 1
};

TEST(GateSequencer, EachTypeTakesAndAnswersItsOwnCodes)
{
    // The types without songs, sg and dg, refuse 11, 15, 320, 1006 and 10001, which their _s
    // counterparts take. Code groups are probed at their edges: for sg_s, 96 and 111 are taken
    // while 112 is refused.
    const CodeCase cases[] = {
        {create_sequencer_sg_s, "sg_s",
         {1, 4, 5, 6, 7, 8, 10, 11, 14, 15, 96, 111, 320, 1006, 1010, 10000, 10001},
         {0, 112, 127, 144, 160, 10004, 12, 16},
         {1, 2, 4, 5, 6, 7, 10, 11, 14, 96, 111, 304, 1000, 10000, 10001},
         {0, 15, 112, 144, 160, 10004, 368}},
        {create_sequencer_sg, "sg",
         {1, 4, 5, 6, 7, 8, 10, 14, 96, 111, 10000},
         {0, 11, 15, 112, 144, 160, 320, 1006, 10001, 10004},
         {1, 2, 4, 5, 6, 7, 10, 14, 96, 111, 10000},
         {0, 11, 15, 112, 144, 160, 304, 1000, 10001, 10004}},
        {create_sequencer_dg_s, "dg_s",
         {1, 4, 5, 6, 7, 8, 10, 11, 14, 15, 112, 127, 176, 191, 192, 208, 224, 239, 320, 1006, 10000, 10001},
         {0, 12, 96, 144, 160, 240, 10004},
         {1, 2, 4, 5, 6, 7, 10, 11, 14, 112, 176, 239, 304, 1000, 10000, 10001},
         {0, 15, 96, 144, 160, 240, 10004}},
        {create_sequencer_dg, "dg",
         {1, 4, 5, 6, 7, 8, 10, 14, 112, 127, 176, 239, 10000},
         {0, 11, 15, 96, 144, 160, 240, 320, 1006, 10001, 10004},
         {1, 2, 4, 5, 6, 7, 10, 14, 112, 176, 239, 10000},
         {0, 11, 15, 96, 144, 240, 304, 1000, 10001}},
        {create_sequencer, "multi",
         {1, 4, 5, 6, 7, 8, 10, 11, 12, 14, 15, 16, 31, 32, 48, 80, 96, 111, 112, 127, 320, 1006, 10000, 10001},
         {0, 64, 144, 160, 176, 10004},
         {1, 2, 4, 5, 6, 7, 10, 11, 12, 14, 16, 31, 32, 48, 80, 96, 112, 304, 1000, 10000, 10001},
         {0, 15, 64, 144, 160, 176, 10004}},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each code goes to a new module, so the effect of one message can't change how the next
        // is received.
        for (int code : c.taken) {
            SeqRig r(c.create);
            EXPECT_EQ(r.send(code, 0.0f), 0) << code;
        }
        for (int code : c.refused) {
            SeqRig r(c.create);
            EXPECT_EQ(r.send(code, 1.0f), 1) << code;
        }
        // One module serves all the queries, answered and silent alike, since no message is sent
        // to it between them.
        SeqRig r(c.create);
        for (int code : c.answered)
            EXPECT_NE(r.answer(code), -1000) << code;
        for (int code : c.silent)
            EXPECT_EQ(r.answer(code), -1000) << code;
    }
}

TEST(GateSequencer, ReadingStatePostsTheTypesCodesThenTheRefreshes)
{
    // Order counts, since whole vectors are compared. Of the song types, sg_s posts 10001 before
    // 10000 while dg_s and multi post 10000 first, so sg_s can't share this list.
    const std::vector<int> song_posts = {1, 10, 4, 5, 6, 7, 10000, 10001, 11, 14};
    const std::vector<int> pattern_posts = {1, 10, 4, 5, 6, 7, 10000, 14};
    const struct {
        t_module* (*create)(const char*);
        std::vector<int> posts;
        std::vector<int> pattern_refresh;
        bool songs;
    } cases[] = {
        {create_sequencer_sg_s, {1, 10, 4, 5, 6, 7, 10001, 10000, 11, 14}, sg_refresh_codes(), true},
        {create_sequencer_sg, pattern_posts, sg_refresh_codes(), false},
        {create_sequencer_dg_s, song_posts, dg_refresh_codes(), true},
        {create_sequencer_dg, pattern_posts, dg_refresh_codes(), false},
        {create_sequencer, {1, 10, 4, 5, 6, 7, 12, 10000, 10001, 11, 14}, multi_refresh_codes(), true},
    };
    for (const auto& c : cases) {
        SeqRig r(c.create);
        SCOPED_TRACE(r.m->type_name);
        r.m->commit = 1;
        // The block closes at once and sets nothing, so the posts come from the reading itself and
        // not from any word in the text.
        r.read_state("}");
        std::vector<int> expected = c.posts;
        expected.insert(expected.end(), c.pattern_refresh.begin(), c.pattern_refresh.end());
        // Only the types with songs add the song refresh, and it comes after the pattern's codes.
        if (c.songs)
            for (int code : seq_song_refresh_codes())
                expected.push_back(code);
        EXPECT_EQ(r.posts.Indices(), expected);
    }
}

TEST(SingleGate, StepValuesOtherThanOneStaySilentAndAreSavedAsOn)
{
    SeqRig r(create_sequencer_sg);
    // 7f is the end marker code 127 and each f of fff a last step of 15. The next word holds one
    // bit per step, step 0 highest: steps 0 and 15 give 8000 + 1 = 8001, and step 1 alone gives
    // 4000.
    EXPECT_EQ(first_pattern_line(r), "p 7f fff 0 \n");
    r.send(96, 1.0f);
    r.send(111, 1.0f);
    EXPECT_EQ(first_pattern_line(r), "p 7f fff 8001 \n");
    r.send(96, 0.0f);
    r.send(111, 0.0f);
    r.send(97, 2.0f);   // step 1, played first by a module that never ran
    // The module keeps the 2 and answers with it, but the pattern line has a single bit for the
    // step, so saving turns any such value into on.
    EXPECT_EQ(r.answer(97), 2);
    EXPECT_EQ(first_pattern_line(r), "p 7f fff 4000 \n");
    r.read_state("current_state 1 }");
    run(r, 6000);
    for (int i = 0; i < 6000; ++i) {
        r.tick(0.0f, 0.0f, 0.0f);
        ASSERT_EQ(r.out_now(4), 0.0f) << i;
    }
    // Read back, the step is 1 and plays.
    SeqRig b(create_sequencer_sg);
    b.read_state("patterns 1 p 7f fff 4000 \n current_state 1 }");
    EXPECT_EQ(b.answer(97), 1);
    run(b, 100);
    EXPECT_EQ(b.out_now(4), 1.0f);
}

TEST(SingleGate, PlayingButtonShowsTheInverseOfTheEditedStepUntilTheStepEnds)
{
    SeqRig r(create_sequencer_sg_s);
    r.send(97, 1.0f);
    r.read_state("current_state 1 }");
    run(r, 5600);   // step 1 fires and ends; step 2 fires
    const auto ints = r.posts.Ints();
    // An ASSERT, not an EXPECT, because the lines below index the first three posts.
    ASSERT_GE(ints.size(), 3u);
    EXPECT_EQ(ints[0], (std::pair<int, int>{97, 0}));   // on: shown off while playing
    EXPECT_EQ(ints[1], (std::pair<int, int>{97, 1}));   // restored
    EXPECT_EQ(ints[2], (std::pair<int, int>{98, 1}));   // off: shown on while playing
    // A reset repaints every button.
    r.posts.Clear();
    r.tick(0.0f, 0.0f, 1.0f);
    std::vector<int> codes;
    // Keeps only the step button codes 96 to 111, so other posts made on the same tick don't
    // matter. The comparison then needs each button once, in step order.
    for (const PostLog::Post& m : r.posts.posts)
        if (m.index >= 96 && m.index < 112)
            codes.push_back(m.index);
    EXPECT_EQ(codes, sg_refresh_codes());
}

TEST(SingleGate, PositionalFormHasNoSmoothWord)
{
    // The third word is the tempo, 90, and the first the run state. Any miscount of words here or
    // in the patterns shifts all that follows, which is why the checks below look at pattern 31,
    // the last one read.
    std::string text = "1 0 90 0 0 0 2 2 0 1\n";   // ... current song, once
    for (int p = 0; p < 32; ++p) {
        text += "7 7 119 7";
        for (int d = 0; d < 16; ++d)
            text += d == 3 ? " 2" : " 0";
        text += "\n";
    }
    for (int g = 0; g < 8; ++g)
        text += "0 0 0 0 0 0 0 0\n";
    SeqRig r(create_sequencer_sg_s);
    EXPECT_EQ(r.read_state(text + "}"), "");
    EXPECT_EQ(r.s->run_state, 1);
    EXPECT_EQ(r.s->once, 1);
    EXPECT_EQ(r.s->tempo_coarse, 90.0f);
    EXPECT_EQ(r.s->patterns[31].last_step, 7);
    EXPECT_EQ(r.s->patterns[31].end_marker_code, 119);
    // The positional form stores the step value as a number, so the 2 survives here, unlike in a
    // pattern line's bit.
    EXPECT_EQ(static_cast<t_sg_sequencer*>(r.s)->steps[31][3], 2);
    EXPECT_EQ(static_cast<t_sg_sequencer*>(r.s)->steps[31][4], 0);
}

// Eight words hold the delays, four bytes each: first and second gate of one step, then of the
// next. Step 0 first at 127 and step 1 second at 1 make 7f000001; step 15 first at 64 makes 4000
// in the eighth word. The ninth word holds gate pairs from the top bit down, so step 0's first
// gate is 80000000 and step 15's second gate is 1.
TEST(DualGate, PatternLinesHoldTheDelayBytesAndTheGatePairs)
{
    SeqRig r(create_sequencer_dg);
    EXPECT_EQ(first_pattern_line(r), "p 7f fff 0 0 0 0 0 0 0 0 0 \n");
    r.send(176, 1.0f);   // first gate of step 0
    EXPECT_EQ(first_pattern_line(r), "p 7f fff 0 0 0 0 0 0 0 0 80000000 \n");
    r.send(176, 0.0f);
    r.send(207, 2.0f);   // second gate of step 15, a value that never fires
    EXPECT_EQ(first_pattern_line(r), "p 7f fff 0 0 0 0 0 0 0 0 1 \n");
    r.send(208, 127.0f);   // delays: step 0 first and step 1 second gate, step 15 first
    r.send(225, 1.0f);
    r.send(223, 64.0f);
    EXPECT_EQ(first_pattern_line(r), "p 7f fff 7f000001 0 0 0 0 0 0 4000 1 \n");
    // Read back into another module: the same line, the gate as 1.
    SeqRig b(create_sequencer_dg);
    b.read_state("patterns 1 " + first_pattern_line(r) + "}");
    EXPECT_EQ(first_pattern_line(b), first_pattern_line(r));
    EXPECT_EQ(b.answer(207), 1);
    EXPECT_EQ(b.answer(208), 127);
}

TEST(DualGate, EveryDelayPositionAnswersItselfAndOutOfRangeDelaysAreKept)
{
    SeqRig r(create_sequencer_dg_s);
    // A delay is stored as a fraction of 128, so each position must come back from that fraction
    // as the same whole number.
    for (int v = 0; v < 128; ++v) {
        r.send(208, static_cast<float>(v));
        ASSERT_EQ(r.answer(208), v);
    }
    // Messages are limited to 0 to 127 at both ends.
    r.send(224, 300.0f);
    EXPECT_EQ(r.answer(224), 127);
    r.send(224, -5.0f);
    EXPECT_EQ(r.answer(224), 0);
    // Positional form: the fractions themselves, kept to 0..127/128.
    std::string text = "0 0 120 0 0 0 0 0 0 0\n";
    // Each step has four words: first gate, second gate, first delay, second delay. Step 0's 1.5
    // is cut to 127/128, and the -1 of the other steps is raised to 0.
    for (int p = 0; p < 32; ++p) {
        text += "15 15 127 15";
        for (int d = 0; d < 16; ++d)
            text += d == 0 ? " 1 2 0.5 1.5" : " 0 0 0 -1";
        text += "\n";
    }
    SeqRig b(create_sequencer_dg_s);
    EXPECT_EQ(b.read_state(text + "}"), "");
    const t_dual_gate_step& step = static_cast<t_dg_sequencer*>(b.s)->steps[31][0];
    EXPECT_EQ(step.gate_a, 1);
    EXPECT_EQ(step.gate_b, 2);
    EXPECT_EQ(step.delay_a, 0.5f);
    EXPECT_EQ(step.delay_b, 127.0f / 128.0f);
    EXPECT_EQ(static_cast<t_dg_sequencer*>(b.s)->steps[31][1].delay_b, 0.0f);
}

TEST(DualGate, OnlyThePatternTypeLightsStep15WhenTheEndMarkerIsReleased)
{
    const struct {
        t_module* (*create)(const char*);
        bool lit;
    } cases[] = {{create_sequencer_dg, true}, {create_sequencer_dg_s, false}};
    for (const auto& [create, lit] : cases) {
        SeqRig r(create);
        r.read_state("current_state 1 }");   // running: no refresh repaints the markers
        // 115 is 112 + 3, the end marker button of step 3. Pressing it and then releasing it
        // leaves no marker chosen, and both types fall back to a pending last step of 15; they
        // differ only in whether button 127 is lit.
        r.send(115, 1.0f);
        r.posts.Clear();
        r.send(115, 0.0f);
        const auto ints = r.posts.Ints();
        const bool posted = std::find(ints.begin(), ints.end(), std::pair<int, int>{127, 1}) != ints.end();
        EXPECT_EQ(posted, lit);
        EXPECT_EQ(r.s->patterns[0].pending_last_step, 15);
    }
}

TEST(DualGate, RunningLightsOnTheEditedPatternsButtons)
{
    SeqRig r(create_sequencer_dg_s);
    r.send(177, 1.0f);   // step 1: first gate on, second off
    r.read_state("current_state 1 }");
    run(r, 100);   // step 1 fires both output times at pulse 0
    const auto ints = r.posts.Ints();
    // Exactly two posts, one per gate button of step 1, each showing the opposite of its setting.
    ASSERT_EQ(ints.size(), 2u);
    EXPECT_EQ(ints[0], (std::pair<int, int>{177, 0}));
    EXPECT_EQ(ints[1], (std::pair<int, int>{193, 1}));
    EXPECT_EQ(r.out_now(4), 1.0f);
    EXPECT_EQ(r.out_now(5), 0.0f);
    run(r, 5500);   // the step ends: both buttons show their settings
    // The log still holds the two posts from the start of the step, so the restoring ones are at
    // indexes 2 and 3.
    const auto after = r.posts.Ints();
    ASSERT_GE(after.size(), 4u);
    EXPECT_EQ(after[2], (std::pair<int, int>{177, 1}));
    EXPECT_EQ(after[3], (std::pair<int, int>{193, 0}));
}

TEST(Multi, NewPatternLineAndPitches)
{
    SeqRig r(create_sequencer);
    // A step's word is note, fine, a zero byte and velocity: 3c is 60, 3f is 63 and 63 is 99. The
    // final word holds a gate and slide bit pair per step.
    std::string line = "p 7f fff ";
    for (int d = 0; d < 16; ++d)
        line += "3c3f0063 ";
    EXPECT_EQ(first_pattern_line(r), line + "0 \n");
    EXPECT_EQ(r.write_state().substr(0, 22), "  pitch_display     0\n");
    EXPECT_EQ(r.answer(32), 99);
    // Pitch: note 60 fine 63 is 0 V, note 72 is 1 V, fine 75 is 12 cents.
    EXPECT_NEAR(multi_pitch(60, 63), 0.0, 3e-9);   // about 2e-9: the fine term in single precision
    EXPECT_EQ(multi_pitch(72, 63), 1.0f);
    EXPECT_NEAR(multi_pitch(60, 75), 0.01, 1e-7);
    // Note 0 lies 60 semitones below note 60, five octaves or 5 V; adding the pitch of note 60
    // carries over its tiny fine-term error so that the match can be exact.
    EXPECT_EQ(multi_pitch(0, 63), -5.0f + multi_pitch(60, 63));
}

TEST(Multi, EveryVelocityPositionRoundTripsThroughMessageAnswerAndPatternLine)
{
    SeqRig r(create_sequencer);
    // Velocity is held as a fraction where 127 means 1.0, so all 128 positions are tried: a
    // conversion that cut instead of rounding could lose one on the way back.
    for (int v = 0; v < 128; ++v) {
        r.send(32, static_cast<float>(v));
        ASSERT_EQ(r.answer(32), v);
        SeqRig b(create_sequencer);
        b.read_state("patterns 1 " + first_pattern_line(r) + "}");
        ASSERT_EQ(b.answer(32), v);
        ASSERT_EQ(first_pattern_line(b), first_pattern_line(r));
    }
}

TEST(Multi, PitchWordsCarryTheDisplayFlagAndCode12RepostsThem)
{
    SeqRig r(create_sequencer);
    // The word is note + 128 x fine, plus 16384 when the pitch display is on. One step's message
    // therefore sets the flag for the whole module, as step 5's unchanged note 60, fine 63 shows.
    r.send(20, 16384 + 128 * 70 + 61);
    EXPECT_EQ(r.answer(20), 16384 + 128 * 70 + 61);
    EXPECT_EQ(r.answer(21), 16384 + 128 * 63 + 60);   // every step's word carries the flag
    EXPECT_EQ(r.answer(12), 1);
    r.posts.Clear();
    r.send(12, 0.0f);
    std::vector<int> codes = r.posts.Indices();
    std::vector<int> expected;
    for (int d = 0; d < 16; ++d)
        expected.push_back(16 + d);
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(r.answer(21), 128 * 63 + 60);
    // Notes and fine tunings above 127 from a pattern line are kept to 127.
    SeqRig b(create_sequencer);
    b.read_state("patterns 1 p 7f fff ffff0000 }");
    // Both bytes are 255 in the text and become 127, giving 16383, one below the display flag.
    // Without the limit they would spill into the flag's bit.
    EXPECT_EQ(b.answer(16), 127 + 128 * 127);
}

TEST(Multi, AnyOtherMessageKindCountsAsZero)
{
    SeqRig r(create_sequencer);
    // The start comes first so that the stop has something to change: the pending state must go
    // from 1 back to 0.
    r.send(1, 1.0f);
    EXPECT_EQ(r.s->pending_run_state, 1);
    r.send(1, 0.0f, message_text);   // kind 4 (no text object): v = 0, a stop
    EXPECT_EQ(r.s->pending_run_state, 0);
}

TEST(Multi, StoppedOutputsAreZeroAResetKeepsPitchAndVelocity)
{
    SeqRig r(create_sequencer);
    r.send(97, 1.0f);    // step 1 plays note 72 at velocity 1 and slides
    // Fine 63 and note 72 give 1 V, so all four outputs, gate, pitch, velocity and slide, should
    // read 1 while the step plays.
    r.send(17, 128 * 63 + 72);
    r.send(33, 127.0f);
    r.send(81, 1.0f);
    r.read_state("current_state 1 }");
    run(r, 100);
    EXPECT_EQ(r.out_now(4), 1.0f);
    EXPECT_EQ(r.out_now(5), 1.0f);
    EXPECT_EQ(r.out_now(6), 1.0f);
    EXPECT_EQ(r.out_now(7), 1.0f);
    r.tick(0.0f, 0.0f, 1.0f);   // reset through input 3
    // A reset drops only the gate and the slide; pitch and velocity hold their last levels until
    // the stop below takes all four to 0.
    EXPECT_EQ(r.out_now(4), 0.0f);
    EXPECT_EQ(r.out_now(5), 1.0f);
    EXPECT_EQ(r.out_now(6), 1.0f);
    EXPECT_EQ(r.out_now(7), 0.0f);
    r.send(2, 1.0f);   // stop
    run(r, 200);
    for (int k = 4; k <= 7; ++k)
        EXPECT_EQ(r.out_now(k), 0.0f) << k;
}

TEST(Multi, PositionalFormHasThePitchDisplayAndAnIgnoredWord)
{
    // Twelve words: the ninth is the pitch display, the tenth, 999, is read past, and the last two
    // are the current song and once. Had 999 not been skipped, it would land in the current song.
    std::string text = "0 0 120 0 0 0 3 3 1 999 2 1\n";
    for (int p = 0; p < 32; ++p) {
        text += "15 15 127 15";
        // The order is gate, note, fine, delay, slide, velocity. Steps after the first are out of
        // range on purpose: note 300 becomes 127, delay 2 becomes 127/128 and velocity 1.5 becomes
        // 1.
        for (int d = 0; d < 16; ++d)
            text += d == 0 ? " 1 72 70 0.5 1 0.25" : " 0 300 63 2 0 1.5";
        text += "\n";
    }
    for (int g = 0; g < 8; ++g)
        text += "0 0 0 0 0 0 0 0\n";
    SeqRig r(create_sequencer);
    EXPECT_EQ(r.read_state(text + "}"), "");
    const auto* m = static_cast<t_multi_sequencer*>(r.s);
    EXPECT_EQ(m->pitch_display, 1);
    EXPECT_EQ(r.s->current_song, 2);
    EXPECT_EQ(r.s->once, 1);
    const t_multi_step& e = m->steps[31][0];
    EXPECT_EQ(e.step_gate, 1);
    EXPECT_EQ(e.step_note, 72);
    EXPECT_EQ(e.step_fine, 70);
    EXPECT_EQ(e.step_delay, 0.5f);
    EXPECT_EQ(e.step_slide, 1);
    EXPECT_EQ(e.step_velocity, 0.25f);
    EXPECT_EQ(m->steps[31][1].step_note, 127);
    EXPECT_EQ(m->steps[31][1].step_delay, 127.0f / 128.0f);
    EXPECT_EQ(m->steps[31][1].step_velocity, 1.0f);
}

TEST(GateSequencer, SampleRateSlotKeepsTheClockOnTempo)
{
    for (auto create : {create_sequencer_sg_s, create_sequencer_sg, create_sequencer_dg_s, create_sequencer_dg,
                        create_sequencer}) {
        SeqRig r(create);
        r.m->slots.set_sample_rate(r.m, 48000);
        EXPECT_EQ(r.s->sample_rate, 48000.0f);
        EXPECT_EQ(r.s->half_period, 50.0f);   // 30 * 48000 / (240 * 120)
        // A rate of 0 must leave the half period at 50; worked into the formula it would give a
        // half period of 0.
        r.m->slots.set_sample_rate(r.m, 0);
        EXPECT_EQ(r.s->half_period, 50.0f);
    }
}

}  // namespace
