// corv-render playing each sequencer type from MOM text, with its patterns and
// songs set by a --state text: every level change of the WAV lands on the
// sample the independent pulse model predicts. Left: output 4 (the step
// voltage or the gate) and, for the multi sequencer, in renders of their own,
// outputs 5 to 7 scaled by 1/8. Right: a dual gate's output 5, the clock, run
// and reset outputs weighted 1/16, 1/8, 1/4 and 1/2 and summed, so that each
// sample holds all four. A reset scenario takes input 3 from a second
// sequencer's voltage.
#include "seq_scenarios.h"
#include "tests/support/render_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace rendertest;

namespace {


// left: the output on the left channel, scaled by left_scale; gate2: the
// output weighted 1/16 on the right (0: none).
std::string instrument(const std::string& type, int left, float left_scale, int gate2, bool with_source)
{
    std::string mom =
        "module main(0 in, 0 out)(seqtest)\n"
        "{\n";
    if (with_source)
        mom += "    sequencer_cv_s    src(1)(44100, 1024);\n";
    mom += "    " + type + "    seq(1)(44100, 1024);\n";
    mom +=
        "    constant          w_clock(0)(44100, 1024, 0.125);\n"
        "    constant          w_run(0)(44100, 1024, 0.25);\n"
        "    constant          w_reset(0)(44100, 1024, 0.5);\n"
        "    constant          w_gate2(0)(44100, 1024, 0.0625);\n"
        "    constant          w_left(0)(44100, 1024, " + std::to_string(left_scale) + ");\n"
        "    vca               left(0)(44100, 1024);\n"
        "    vca               gate2(0)(44100, 1024);\n"
        "    vca               clock(0)(44100, 1024);\n"
        "    vca               run(0)(44100, 1024);\n"
        "    vca               reset(0)(44100, 1024);\n"
        "    mix4              marks(0)(44100, 1024, 4);\n"
        "    stereo_audio_out  speaker(1)(44100, 1024);\n";
    if (with_source)
        mom += "    wire(src, 4, seq, 3);\n";
    if (gate2 > 0)
        mom += "    wire(seq, " + std::to_string(gate2) + ", gate2, 1);\n";
    mom += "    wire(seq, " + std::to_string(left) + ", left, 1);\n";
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
        "    wire(w_gate2, 1, gate2, 2);\n"
        "    wire(gate2, 1, marks, 4);\n"
        "    wire(w_left, 1, left, 2);\n"
        "    wire(left, 1, speaker, 1);\n"
        "    wire(marks, 1, speaker, 2);\n"
        "}\n";
    return mom;
}

std::string state_file(const SeqScenario& sc)
{
    std::string text = "main seqtest\n{\n";
    if (sc.source_state)
        text += "  sequencer_cv_s src\n  {\n" + std::string(sc.source_state);
    text += "  " + std::string(sc.type) + " seq\n  {\n" + std::string(sc.state) + "}\n";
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

// Renders the scenario with output left (scaled) on the left channel.
bool render(const SeqScenario& sc, TempDir& dir, int left, float scale, Wav& wav)
{
    const int gate2 = sc.n_outputs == 5 ? 5 : 0;
    const std::string state = dir.Write("state.txt", state_file(sc));
    const double seconds = sc.samples / 44100.0;
    return RenderMom(dir, "seq.mom", instrument(sc.type, left, scale, gate2, sc.source_state != nullptr),
                     {"--state", state, "--block", "100", "--seconds", std::to_string(seconds)},
                     std::string(sc.name) + ".wav", wav) &&
           wav.channels == 2 && static_cast<int>(wav.Frames()) >= sc.samples;
}

// The left channel changes where the model's output k does, to its level.
void check_left(const SeqScenario& sc, const Wav& wav, int k, float scale)
{
    SCOPED_TRACE("output " + std::to_string(k));
    std::vector<float> left(static_cast<size_t>(sc.samples));
    for (int i = 0; i < sc.samples; ++i)
        left[static_cast<size_t>(i)] = wav.At(static_cast<size_t>(i), 0) / 32768.0f / scale;
    const std::vector<float> expected = levels(sc.outputs[k - 2], sc.samples);
    EXPECT_EQ(changes(left), changes(expected));
    for (int i = 0; i < sc.samples; i += 97)
        ASSERT_NEAR(left[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], 1.0 / 4096 / scale) << i;
}

TEST(SequencerRender, EveryLevelChangeOfTheFileLandsOnThePredictedSample)
{
    TempDir dir;
    for (const SeqScenario& sc : kSeqScenarios) {
        if (!sc.rendered)
            continue;
        SCOPED_TRACE(sc.name);
        Wav wav;
        ASSERT_TRUE(render(sc, dir, 4, 1.0f, wav));

        // Right: the four marks.
        std::vector<float> clock(static_cast<size_t>(sc.samples)), running(clock.size()), reset(clock.size());
        std::vector<float> gate2(clock.size());
        for (int i = 0; i < sc.samples; ++i) {
            const int code = static_cast<int>(std::lround(wav.At(static_cast<size_t>(i), 1) / 2048.0));
            gate2[static_cast<size_t>(i)] = code & 1;
            clock[static_cast<size_t>(i)] = (code >> 1) & 1;
            running[static_cast<size_t>(i)] = (code >> 2) & 1;
            reset[static_cast<size_t>(i)] = (code >> 3) & 1;
        }
        const std::vector<int> clock_changes = changes(clock);
        // The model counts the clock's first level, at sample 0, as a change.
        ASSERT_EQ(static_cast<int>(clock_changes.size()), sc.clock_changes - 1);
        for (size_t k = 1; k + 1 < sc.clock.size(); ++k)
            EXPECT_EQ(clock_changes[k - 1], sc.clock[k].sample) << k;
        EXPECT_EQ(clock_changes.back(), sc.clock.back().sample);
        EXPECT_EQ(changes(running), changes(levels(sc.outputs[0], sc.samples)));
        EXPECT_EQ(changes(reset), changes(levels(sc.outputs[1], sc.samples)));
        EXPECT_EQ(changes(gate2), sc.n_outputs == 5 ? changes(levels(sc.outputs[3], sc.samples)) : std::vector<int>{});

        check_left(sc, wav, 4, 1.0f);
        // The multi sequencer's pitch, velocity and slide, one render each.
        for (int k = 5; k <= 7 && sc.n_outputs >= 7; ++k) {
            Wav more;
            ASSERT_TRUE(render(sc, dir, k, 0.125f, more));
            check_left(sc, more, k, 0.125f);
        }
    }
}

}  // namespace
