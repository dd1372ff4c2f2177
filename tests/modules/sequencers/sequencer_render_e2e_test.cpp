// corv-render playing sequencer_cv_s from MOM text, with its patterns and
// songs set by a --state text: every level change of the WAV lands on the
// sample the independent pulse model predicts. Left: output 4 (the step
// voltage). Right: the clock, run and reset outputs weighted 1/8, 1/4 and 1/2
// and summed, so that each sample holds all three. A reset scenario takes
// input 3 from a second sequencer's voltage.
#include "seq_scenarios.h"
#include "tests/tools/render_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace rendertest;

namespace {

const std::string kRender = std::string(CORVANE_BIN_DIR) + "/corv-render";

std::string instrument(bool with_source)
{
    std::string mom =
        "module main(0 in, 0 out)(seqtest)\n"
        "{\n";
    if (with_source)
        mom += "    sequencer_cv_s    src(1)(44100, 1024);\n";
    mom +=
        "    sequencer_cv_s    seq(1)(44100, 1024);\n"
        "    constant          w_clock(0)(44100, 1024, 0.125);\n"
        "    constant          w_run(0)(44100, 1024, 0.25);\n"
        "    constant          w_reset(0)(44100, 1024, 0.5);\n"
        "    vca               clock(0)(44100, 1024);\n"
        "    vca               run(0)(44100, 1024);\n"
        "    vca               reset(0)(44100, 1024);\n"
        "    mix3              marks(0)(44100, 1024, 3);\n"
        "    stereo_audio_out  speaker(1)(44100, 1024);\n";
    if (with_source)
        mom += "    wire(src, 4, seq, 3);\n";
    mom +=
        "    wire(seq, 1, clock, 1);\n"
        "    wire(w_clock, 1, clock, 2);\n"
        "    wire(seq, 2, run, 1);\n"
        "    wire(w_run, 1, run, 2);\n"
        "    wire(seq, 3, reset, 1);\n"
        "    wire(w_reset, 1, reset, 2);\n"
        "    wire(clock, 1, marks, 1);\n"
        "    wire(run, 1, marks, 2);\n"
        "    wire(reset, 1, marks, 3);\n"
        "    wire(seq, 4, speaker, 1);\n"
        "    wire(marks, 1, speaker, 2);\n"
        "}\n";
    return mom;
}

std::string state_file(const SeqScenario& sc)
{
    std::string text = "main seqtest\n{\n";
    if (sc.source_state)
        text += "  sequencer_cv_s src\n  {\n" + std::string(sc.source_state);
    text += "  sequencer_cv_s seq\n  {\n" + std::string(sc.state) + "}\n";
    return text;
}

// The model's levels sample by sample, from its runs (single changes, or a
// reset's two-sample run).
std::vector<float> levels(const std::vector<SeqRun>& runs, int samples)
{
    std::vector<float> out(static_cast<size_t>(samples), 0.0f);
    size_t next = 0;
    float value = 0.0f;
    for (int i = 0; i < samples; ++i) {
        if (next < runs.size() && runs[next].first == i)
            value = runs[next].first_value;
        if (next < runs.size() && runs[next].last == i) {
            value = runs[next].last_value;
            ++next;
        }
        out[static_cast<size_t>(i)] = value;
    }
    return out;
}

std::vector<int> changes(const std::vector<float>& v)
{
    std::vector<int> at;
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i] != v[i - 1])
            at.push_back(static_cast<int>(i));
    return at;
}

TEST(SequencerRender, EveryLevelChangeOfTheFileLandsOnThePredictedSample)
{
    TempDir dir;
    for (const SeqScenario& sc : kSeqScenarios) {
        if (!sc.rendered)
            continue;
        SCOPED_TRACE(sc.name);
        const std::string mom = dir.Write("seq.mom", instrument(sc.source_state != nullptr));
        const std::string state = dir.Write("state.txt", state_file(sc));
        const std::string out = dir.File(std::string(sc.name) + ".wav");
        const double seconds = sc.samples / 44100.0;
        const ProgramRun run = RunProgram({kRender, mom, "--state", state, "--block", "100", "--seconds",
                                           std::to_string(seconds), "--out", out},
                                          dir);
        ASSERT_EQ(run.status, 0) << run.err;
        Wav wav;
        ASSERT_TRUE(ReadWav(out, wav));
        ASSERT_EQ(wav.channels, 2);
        ASSERT_GE(static_cast<int>(wav.Frames()), sc.samples);

        // Right: the three marks.
        std::vector<float> clock(static_cast<size_t>(sc.samples)), running(clock.size()), reset(clock.size());
        std::vector<float> voltage(clock.size());
        for (int i = 0; i < sc.samples; ++i) {
            const int code = static_cast<int>(std::lround(wav.At(static_cast<size_t>(i), 1) / 4096.0));
            clock[static_cast<size_t>(i)] = code & 1;
            running[static_cast<size_t>(i)] = (code >> 1) & 1;
            reset[static_cast<size_t>(i)] = (code >> 2) & 1;
            voltage[static_cast<size_t>(i)] = wav.At(static_cast<size_t>(i), 0) / 32768.0f;
        }
        const std::vector<int> clock_changes = changes(clock);
        // The model counts the clock's first level, at sample 0, as a change.
        ASSERT_EQ(static_cast<int>(clock_changes.size()), sc.clock_changes - 1);
        for (size_t k = 1; k + 1 < sc.clock.size(); ++k)
            EXPECT_EQ(clock_changes[k - 1], sc.clock[k].sample) << k;
        EXPECT_EQ(clock_changes.back(), sc.clock.back().sample);
        EXPECT_EQ(changes(running), changes(levels(sc.outputs[0], sc.samples)));
        EXPECT_EQ(changes(reset), changes(levels(sc.outputs[1], sc.samples)));

        // Left: the step voltage changes where the model's does, to its level.
        const std::vector<float> expected = levels(sc.outputs[2], sc.samples);
        EXPECT_EQ(changes(voltage), changes(expected));
        for (int i = 0; i < sc.samples; i += 97)
            ASSERT_NEAR(voltage[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], 1.0 / 4096) << i;
    }
}

}  // namespace
