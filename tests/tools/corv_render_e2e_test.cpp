// corv-render as a program: its exit status and messages for bad arguments,
// unreadable inputs and instruments that do not build, and the WAV file it
// writes as soxi sees it.
#include "tests/support/render_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace rendertest;

namespace {

const char kSilent[] = "module main(0 in, 0 out)(silent) { }\n";

}  // namespace

TEST(CorvRenderProgram, RefusesBadArgumentsWithUsage)
{
    TempDir dir;
    const std::string mom = dir.Write("i.mom", kSilent);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "corv-render: no instrument given\n"},
        {{mom}, "corv-render: no output file given (--out)\n"},
        {{mom, "--out", dir.File("o.wav"), "--block", "8192"}, "corv-render: --block must be an integer from 1 to 4096\n"},
        {{mom, "--out", dir.File("o.wav"), "--tempo", "120"}, "corv-render: unknown option --tempo\n"},
        {{mom, "--out", dir.File("o.wav"), "--player-file", "sampler"},
         "corv-render: --player-file needs MODULE=FILE (instance names separated by '/', '=', a sound file), not "
         "\"sampler\"\n"},
        {{mom, "--out", dir.File("o.wav"), "--dry", "--bus-state", dir.File("bus.txt")},
         "corv-render: --dry leaves the master chain out: --bus-state and --write-bus-state need it\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{kRender};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(argv));
        const ProgramRun run = RunProgram(argv, dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("usage: corv-render INSTRUMENT.mom"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir.File("o.wav")));
    }
}

// Two outputs that name one new file are refused before anything is written.
TEST(CorvRenderProgram, RefusesTwoOutputsOfOneName)
{
    TempDir dir;
    const std::string mom = dir.Write("i.mom", kSilent);
    for (const char* option : {"--write-state", "--write-links", "--write-bus-state"}) {
        SCOPED_TRACE(option);
        const ProgramRun run = RunProgram({kRender, mom, "--out", dir.File("o.wav"), option, dir.File("./o.wav")}, dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, std::string("corv-render: ") + option + " " + dir.File("./o.wav") +
                               " is also the output of --out\n");
        EXPECT_FALSE(std::filesystem::exists(dir.File("o.wav")));
    }
}

TEST(CorvRenderProgram, ReportsInputsThatCannotBeUsed)
{
    TempDir dir;
    const std::string good = dir.Write("good.mom", kSilent);
    const std::string bad = dir.Write("bad.mom", "module main(0 in, 0 out)(m)\n{\n  no_such_module x (1)(1, 2);\n}\n");
    const std::string notes = dir.Write("notes.txt", "0 60 100 1\n0.5 sixty 100 1\n");
    const std::string midi = dir.Write("song.mid", "MThd but not really");
    const std::string out = dir.File("o.wav");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{dir.File("missing.mom"), "--out", out}, "corv-render: cannot read " + dir.File("missing.mom") + "\n"},
        {{bad, "--out", out}, "corv-render: " + bad + ": the instrument cannot be built:\n" + bad + ":3: "},
        {{good, "--notes", notes, "--out", out},
         "corv-render: " + notes + ": line 2: note must be an integer from 0 to 127\n"},
        {{good, "--midi", midi, "--out", out}, "corv-render: " + midi + " is not a standard MIDI file\n"},
        {{good, "--state", dir.File("missing.txt"), "--out", out},
         "corv-render: cannot read " + dir.File("missing.txt") + "\n"},
        {{good, "--out", dir.File("no/folder/o.wav")}, "corv-render: cannot write " + dir.File("no/folder/o.wav")},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{kRender};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(argv));
        const ProgramRun run = RunProgram(argv, dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    }
}

// An error while building (a wire to a pin that does not exist) fails the run
// with the instrument's file and line and writes nothing: an existing WAV
// stays byte for byte. A type name with a typo gets the compiler's message
// and a hint line.
TEST(CorvRenderProgram, BuildErrorsFailWithTheirLineAndWriteNothing)
{
    TempDir dir;
    const std::string wired = dir.Write("wired.mom",
                                        "module main(0 in, 0 out)(wired)\n"
                                        "{\n"
                                        "    keyboard          kb(1)(44100, 1, 1.0, 1);\n"
                                        "    stereo_audio_out  speaker(1)(44100, 1024);\n"
                                        "    wire(kb, 1, speaker, 1);\n"
                                        "    wire(kb, 1, speaker, 7);\n"
                                        "}\n");
    const std::string typo = dir.Write("typo.mom",
                                       "module main(0 in, 0 out)(typo)\n"
                                       "{\n"
                                       "    keyboard          kb(1)(44100, 1, 1.0, 1);\n"
                                       "    vcoo              osc(1)(44100, 1024);\n"
                                       "}\n");
    const std::string out = dir.Write("kept.wav", "an older render");
    struct Case {
        std::string mom;
        std::string message;
    } cases[] = {
        {wired, "corv-render: " + wired + ": the instrument cannot be built:\n" + wired +
                    ":6: can't connect kb output 1 to speaker input 7\nspeaker has only 2 input\n"},
        {typo, "corv-render: " + typo + ": the instrument cannot be built:\n" + typo +
                   ":4: parse error before `vcoo'\nhint: `vcoo' is not a registered module type (did you mean `vco'?)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mom);
        const ProgramRun run = RunProgram({kRender, c.mom, "--seconds", "0.1", "--out", out}, dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(ReadText(out), "an older render");
    }
    // No temporary file is left beside the output either.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"kept.wav", "stderr", "stdout", "typo.mom", "wired.mom"}));
}

// --help of both tools: the usage on standard output, exit 0.
TEST(CorvRenderProgram, HelpOfBothTools)
{
    TempDir dir;
    const ProgramRun render = RunProgram({kRender, "--help"}, dir);
    EXPECT_EQ(render.status, 0);
    EXPECT_EQ(render.err, "");
    EXPECT_EQ(render.out.rfind("usage: corv-render INSTRUMENT.mom", 0), 0u) << render.out;
    const ProgramRun momc = RunProgram({std::string(CORVANE_BIN_DIR) + "/momc", "--help"}, dir);
    EXPECT_EQ(momc.status, 0);
    EXPECT_EQ(momc.err, "");
    EXPECT_EQ(momc.out.rfind("usage: momc", 0), 0u) << momc.out;
    EXPECT_NE(momc.out.find("--real"), std::string::npos);
}

// The module reference: docs/MODULES.md is the program's output as it stands
// (scripts/modules-doc.sh writes it again); one type alone is its section of
// it; a name that is no type is refused.
TEST(CorvRenderProgram, ListsTheModuleTypesAsTheCommittedReference)
{
    TempDir dir;
    const ProgramRun all = RunProgram({kRender, "--list-types"}, dir);
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.err, "");
    EXPECT_TRUE(all.out == ReadText(std::string(CORVANE_SOURCE_DIR) + "/docs/MODULES.md"))
        << "docs/MODULES.md is stale: run scripts/modules-doc.sh";

    const ProgramRun vco = RunProgram({kRender, "--list-types", "vco"}, dir);
    EXPECT_EQ(vco.status, 0);
    EXPECT_EQ(vco.out.rfind("### `vco`", 0), 0u) << vco.out;
    EXPECT_NE(all.out.find(vco.out), std::string::npos);
    EXPECT_NE(vco.out.find("| 4 | wave_type | Wave Type | 0 .. 4 | 1 | 0 | 4 |"), std::string::npos) << vco.out;

    // Each type's help as plain Markdown: no title (the heading has it), no
    // rich-text codes, italics kept; the conventions head the reference.
    const ProgramRun filter = RunProgram({kRender, "--list-types", "vlowpass2"}, dir);
    EXPECT_NE(filter.out.find("\n\nCategory: Filters.\n\nVariable second order lowpass filter (-12 db/octave). This "
                              "filter\nattenuates frequency components above a *cutoff frequency*."),
              std::string::npos)
        << filter.out;
    for (const char* code : {"\\par", "\\b ", "\\i ", "{{"})
        EXPECT_EQ(all.out.find(code), std::string::npos) << code;
    EXPECT_LT(all.out.find("## Signal conventions"), all.out.find("## Default"));

    const ProgramRun typo = RunProgram({kRender, "--list-types", "vcoo"}, dir);
    EXPECT_EQ(typo.status, 2);
    EXPECT_EQ(typo.out, "");
    EXPECT_EQ(typo.err, "corv-render: no module type is named \"vcoo\"\n");
}

// An instrument without an output renders silence of the asked length.
TEST(CorvRenderProgram, WritesTheAskedRateChannelsBitsAndLength)
{
    TempDir dir;
    const std::string mom = dir.Write("silent.mom", kSilent);
    const std::string out = dir.File("silent.wav");
    const ProgramRun run = RunProgram({kRender, mom, "--rate", "32000", "--block", "100", "--seconds", "0.75", "--out", out}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Soxi("-r", out, dir), "32000");
    EXPECT_EQ(Soxi("-c", out, dir), "2");
    EXPECT_EQ(Soxi("-b", out, dir), "16");
    EXPECT_EQ(Soxi("-s", out, dir), "24000");   // 0.75 * 32000
    Wav wav;
    ASSERT_TRUE(ReadWav(out, wav));
    for (int16_t s : wav.samples)
        ASSERT_EQ(s, 0);
}

// The demo instrument scripts/run.sh renders: it builds, plays a pluck every
// second (the lfo gates it on for 0.45 s from 0.775 s on) and stays well
// inside the 16-bit range.
TEST(CorvRenderProgram, DemoInstrumentPlaysWithinRange)
{
    TempDir dir;
    const std::string out = dir.File("demo.wav");
    const ProgramRun run =
        RunProgram({kRender, std::string(CORVANE_SOURCE_DIR) + "/resources/demo/demo.mom", "--dry", "--seconds", "4", "--out", out}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    Wav wav;
    ASSERT_TRUE(ReadWav(out, wav));
    ASSERT_EQ(wav.Frames(), 4u * 44100u);
    auto peak = [&](double from, double to) {
        int p = 0;
        for (size_t i = static_cast<size_t>(from * 44100); i < static_cast<size_t>(to * 44100); ++i)
            p = std::max({p, std::abs(int(wav.At(i, 0))), std::abs(int(wav.At(i, 1)))});
        return p / 32767.0;
    };
    EXPECT_LT(peak(0, 4), 0.8);
    for (int second = 1; second < 4; ++second) {
        SCOPED_TRACE(second);
        EXPECT_GT(peak(second - 0.2, second + 0.2), 0.1);      // a pluck
        EXPECT_LT(peak(second + 0.55, second + 0.75), 0.01);   // silence before the next
    }
}

// The master chain: its state text is written before the first note and read
// back; a master volume of 0 silences a note the dry render plays; a state
// text that is not one is refused with its file and line.
TEST(CorvRenderProgram, ReadsAndWritesTheMasterChainsState)
{
    TempDir dir;
    const std::string mom = dir.Write("tone.mom",
                                      "module main(0 in, 0 out)(tone)\n{\n"
                                      "    keyboard          kb(1)(44100, 1, 1.0, 0);\n"
                                      "    vco               osc(1)(44100, 1024);\n"
                                      "    vca               amp(1)(44100, 1024);\n"
                                      "    stereo_audio_out  speaker(1)(44100, 1024);\n"
                                      "    wire(kb, 2, osc, 1);\n    wire(osc, 1, amp, 1);\n    wire(kb, 1, amp, 2);\n"
                                      "    wire(amp, 1, speaker, 1);\n    wire(amp, 1, speaker, 2);\n}\n");
    const std::string notes = dir.Write("notes.txt", "0.1 69 100 0.3\n");
    const std::string state = dir.File("bus.txt");
    ProgramRun run = RunProgram({kRender, mom, "--notes", notes, "--write-bus-state", state, "--out", dir.File("a.wav")}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = ReadText(state);
    EXPECT_EQ(text.rfind("main_synth 8F7C6D09-1D5E-4575-B9D6-AAC0AD7E4676corvane_output_bus version 1\n{\n", 0), 0u)
        << text;
    for (const char* stage : {"Transport", "Delay", "Reverb", "Master_Volume", "Audio_Out", "LeftLevel", "RightLevel",
                              "Recorder"})
        EXPECT_NE(text.find(stage), std::string::npos) << stage;
    EXPECT_EQ(text.find("Vca_Left"), std::string::npos);   // no panel, no state

    std::string muted = text;
    const size_t volume = muted.find("amplitude 0.7");
    ASSERT_NE(volume, std::string::npos);
    muted.replace(volume, 13, "amplitude 0");
    dir.Write("muted.txt", muted);
    run = RunProgram({kRender, mom, "--notes", notes, "--bus-state", dir.File("muted.txt"), "--out", dir.File("m.wav")}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    Wav wet, dry;
    ASSERT_TRUE(ReadWav(dir.File("m.wav"), wet));
    ASSERT_TRUE(RenderMom(dir, "tone2.mom", ReadText(mom), {"--notes", notes}, "d.wav", dry));
    auto peak = [](const Wav& w) {
        int p = 0;
        for (int16_t s : w.samples)
            p = std::max(p, std::abs(int(s)));
        return p;
    };
    EXPECT_EQ(peak(wet), 0);
    EXPECT_GT(peak(dry), 10000);

    dir.Write("bad.txt", "main_synth x version 1\n  tempo 120\n");
    run = RunProgram({kRender, mom, "--bus-state", dir.File("bad.txt"), "--out", dir.File("b.wav")}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("corv-render: " + dir.File("bad.txt") + ": ", 0), 0u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.wav")));
}
