// corv-render's parts: the command line, note lists, MIDI files, and the
// offline render of a test instrument (a gate played from the MIDI channel
// state, sent to the output bus) at sample-exact note times.
#include "synth/type_repository.h"
#include "tests/synth/test_instrument_types.h"
#include "tests/support/render_kit.h"
#include "tools/corv-render/offline_render.h"
#include "tools/corv-render/render_arguments.h"
#include "tools/corv-render/render_events.h"
#include "tools/corv-render/render_inputs.h"

#include <gtest/gtest.h>

using namespace rendertest;

namespace {

// Gate (velocity / 127 while a note of channel 1 is held) to the bus:
// left = gate, right = -gate.
const char kGateInstrument[] = R"(module main(0 in, 0 out)(gate_test)
{
    test_gate gate (1)(44100, 1024);
    test_send send (0)(44100, 1024);
    wire(gate, 1, send, 1);
}
)";

// Result of one test render. The sink in render() fills the channels while the instrument plays,
// and ok and error come from the return value and the last argument of render_instrument().
struct Rendered {
    bool ok = false;
    std::string error;
    // Index k in either vector is sample k counted from the start of the render, because the
    // blocks are appended in the order they arrive. Both vectors grow by the same n, so they stay
    // equally long.
    std::vector<float> left, right;
};

// Renders an instrument text into memory. A fresh type repository is filled on each call, so no
// test sees types registered by another. The events are taken by value: a caller may pass a
// temporary or keep its own list.
Rendered render(const std::string& text, std::vector<RenderEvent> events, RenderSettings settings)
{
    CTypeRepository types;
    register_test_instrument_types(types);
    Rendered r;
    r.ok = render_instrument(
        text, types, std::move(events), settings,
        [&r](const float* l, const float* rt, int n) {
            // The render arrives in pieces of n samples a channel, so the sink appends instead of
            // assigning. That is what lets the tests compare whole renders without knowing where
            // the blocks were cut.
            r.left.insert(r.left.end(), l, l + n);
            r.right.insert(r.right.end(), rt, rt + n);
            return true;
        },
        r.error);
    return r;
}

// Parses a note list that the test expects to be good. EXPECT_TRUE is used because the ASSERT
// macros return without a value and cannot stand in a function that returns one; after a parse
// error the test therefore goes on with whatever events holds.
std::vector<RenderEvent> notes(const std::string& text)
{
    std::vector<RenderEvent> events;
    std::string error;
    EXPECT_TRUE(read_note_list(text, events, error)) << error;
    return events;
}

bool same(const RenderEvent& a, const RenderEvent& b)
{
    return a.seconds == b.seconds && a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2;
}

// A standard MIDI file, format 0, 480 ticks a quarter note: tempo 60 bpm
// (1000000 us a quarter), note 69 on at tick 480 (1.0 s), off and
// controller 7 = 100 at tick 720 (1.5 s).
std::string midi_file_bytes()
{
    // The explicit lengths are needed because the data holds zero bytes, at which a plain string
    // literal would end. Delta times carry seven bits a byte: 83 60 is 3 * 128 + 96 = 480 ticks,
    // and 81 70 is 1 * 128 + 112 = 240.
    const std::string track = std::string("\x00\xFF\x51\x03\x0F\x42\x40", 7) +   // tempo
                              std::string("\x83\x60\x90\x45\x7F", 5) +           // +480: note on 69, 127
                              std::string("\x81\x70\x80\x45\x40", 5) +           // +240: note off 69
                              std::string("\x00\xB0\x07\x64", 4) +               // controller 7 = 100
                              std::string("\x00\xFF\x2F\x00", 4);                // end of track
    // The header chunk is 14 bytes: the tag, a length of 6, then format 0, one track and the
    // division 01 E0 = 480 ticks a quarter note.
    std::string file = std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0", 14) + "MTrk";
    // The chunk length is written high byte first, as MIDI files require, whatever the byte order
    // of the machine. The track has 7 + 5 + 5 + 4 + 4 = 25 bytes, so the four length bytes are 0,
    // 0, 0, 25.
    const uint32_t n = static_cast<uint32_t>(track.size());
    file += static_cast<char>(n >> 24);
    file += static_cast<char>((n >> 16) & 0xFF);
    file += static_cast<char>((n >> 8) & 0xFF);
    file += static_cast<char>(n & 0xFF);
    return file + track;
}

}  // namespace

TEST(RenderArguments, AcceptsTheOptionsAndRefusesBadOnes)
{
    // One object serves all the calls below on purpose: a successful parse has to replace
    // everything the previous one stored.
    RenderArguments a;
    std::string error;
    ASSERT_TRUE(parse_render_arguments({"i.mom", "--midi", "m.mid", "--notes", "n.txt", "--rate", "48000", "--block",
                                        "64", "--seconds", "2.5", "--host-tempo", "92.5", "--out", "o.wav"},
                                       a, error))
        << error;
    EXPECT_EQ(a.instrument, "i.mom");
    EXPECT_EQ(a.midi, "m.mid");
    EXPECT_EQ(a.notes, "n.txt");
    EXPECT_EQ(a.out, "o.wav");
    EXPECT_EQ(a.rate, 48000);
    EXPECT_EQ(a.block, 64);
    EXPECT_EQ(a.seconds, 2.5);
    EXPECT_EQ(a.host_tempo, 92.5);
    // The instrument may also follow the options. Rate, block and tempo were set by the call
    // before, so getting the defaults here shows that nothing is carried over.
    ASSERT_TRUE(parse_render_arguments({"--out", "o.wav", "i.mom"}, a, error));
    EXPECT_EQ(a.host_tempo, 0);
    EXPECT_EQ(a.rate, 44100);
    EXPECT_EQ(a.block, 256);
    // A negative length means that none was given. It cannot be confused with an input, since
    // --seconds takes only numbers above 0.
    EXPECT_LT(a.seconds, 0);

    // --help wherever an option may stand, whatever else is there.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"i.mom", "--rate", "1", "-h"}}) {
        // Help wins over errors and over the other arguments: a rate of 1 would be refused
        // otherwise, and the instrument stays empty although i.mom was named.
        ASSERT_TRUE(parse_render_arguments(args, a, error)) << error;
        EXPECT_TRUE(a.help);
        EXPECT_TRUE(a.instrument.empty());
    }
    // The help flag must not survive into the next parse either.
    ASSERT_TRUE(parse_render_arguments({"--out", "o.wav", "i.mom"}, a, error));
    EXPECT_FALSE(a.help);

    const char* kTempoError = "--host-tempo must be a number of beats per minute above 0, at most 999";
    // The empty command line lacks both an instrument and an output, and the instrument is the one
    // reported. Values such as 7999, 4097 and 1000 lie just outside their ranges; 44100.5 and 1,5
    // show that a number must be readable to its last character.
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{}, "no instrument given"},
        {{"i.mom"}, "no output file given (--out)"},
        {{"i.mom", "--out"}, "--out needs a value"},
        {{"i.mom", "--out", "o.wav", "--loud"}, "unknown option --loud"},
        {{"i.mom", "j.mom", "--out", "o.wav"}, "more than one instrument: i.mom and j.mom"},
        {{"i.mom", "--out", "o.wav", "--rate", "7999"}, "--rate must be an integer from 8000 to 192000"},
        {{"i.mom", "--out", "o.wav", "--rate", "44100.5"}, "--rate must be an integer from 8000 to 192000"},
        {{"i.mom", "--out", "o.wav", "--block", "4097"}, "--block must be an integer from 1 to 4096"},
        {{"i.mom", "--out", "o.wav", "--block", "0"}, "--block must be an integer from 1 to 4096"},
        {{"i.mom", "--out", "o.wav", "--seconds", "0"}, "--seconds must be a number above 0, at most 3600"},
        {{"i.mom", "--out", "o.wav", "--seconds", "nan"}, "--seconds must be a number above 0, at most 3600"},
        {{"i.mom", "--out", "o.wav", "--seconds", "1,5"}, "--seconds must be a number above 0, at most 3600"},
        {{"i.mom", "--out", "o.wav", "--host-tempo", "0"}, kTempoError},
        {{"i.mom", "--out", "o.wav", "--host-tempo", "inf"}, kTempoError},
        {{"i.mom", "--out", "o.wav", "--host-tempo", "1000"}, kTempoError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_FALSE(parse_render_arguments(c.args, a, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(RenderArguments, StateAndPlayerFilesInTheOrderGiven)
{
    RenderArguments a;
    std::string error;
    // The first '=' ends the module path, and '/' separates names only to the left of it. So the
    // slashes in /s/a b.wav stay part of the file name, and so does the space.
    ASSERT_TRUE(parse_render_arguments({"i.mom", "--player-file", "voice1/sampler=/s/a b.wav", "--state", "s.txt",
                                        "--player-file", "drums=x=y.aiff", "--out", "o.wav"},
                                       a, error))
        << error;
    EXPECT_EQ(a.state, "s.txt");
    ASSERT_EQ(a.player_files.size(), 2u);
    EXPECT_EQ(a.player_files[0].first, (std::vector<std::string>{"voice1", "sampler"}));
    EXPECT_EQ(a.player_files[0].second, "/s/a b.wav");
    // Instance names hold no '=': the file name may.
    EXPECT_EQ(a.player_files[1].first, (std::vector<std::string>{"drums"}));
    EXPECT_EQ(a.player_files[1].second, "x=y.aiff");

    // In order: no '=' at all, no module, no file, then an empty instance name in the middle, at
    // the start and at the end of the path.
    for (const char* bad : {"sampler", "=a.wav", "sampler=", "voice1//sampler=a.wav", "/sampler=a.wav",
                            "voice1/=a.wav"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_render_arguments({"i.mom", "--player-file", bad, "--out", "o.wav"}, a, error));
        EXPECT_EQ(error, std::string("--player-file needs MODULE=FILE (instance names separated by '/', '=', a "
                                     "sound file), not \"") +
                             bad + "\"");
    }
    EXPECT_FALSE(parse_render_arguments({"i.mom", "--out", "o.wav", "--state"}, a, error));
    EXPECT_EQ(error, "--state needs a value");
}

TEST(RenderEvents, NoteListsBecomeNoteOnsAndOffs)
{
    // A comment line, an empty line, a comment after the values and a leading space are all
    // accepted. A line gives two events, the second at start + length: 0.5 + 0.25 = 0.75 and 1 + 2
    // = 3. The list has no release velocity, so the note offs carry 64.
    const std::vector<RenderEvent> events = notes("# start note velocity length\n\n0.5 69 127 0.25  # A4\n 1 60 1 2\n");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_TRUE(same(events[0], {0.5, 0x90, 69, 127}));
    EXPECT_TRUE(same(events[1], {0.75, 0x80, 69, 64}));
    EXPECT_TRUE(same(events[2], {1.0, 0x90, 60, 1}));
    EXPECT_TRUE(same(events[3], {3.0, 0x80, 60, 64}));

    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"0.5 69 127\n", "line 1: expected \"start_seconds note velocity length_seconds\""},
        {"\n# x\n0 60 100 1 2\n", "line 3: expected \"start_seconds note velocity length_seconds\""},
        {"x 60 100 1", "line 1: start must be a number of seconds from 0 to 3600"},
        {"-1 60 100 1", "line 1: start must be a number of seconds from 0 to 3600"},
        {"0,5 60 100 1", "line 1: start must be a number of seconds from 0 to 3600"},
        {"0 128 100 1", "line 1: note must be an integer from 0 to 127"},
        {"0 60.5 100 1", "line 1: note must be an integer from 0 to 127"},
        {"0 60 0 1", "line 1: velocity must be an integer from 1 to 127"},
        {"0 60 128 1", "line 1: velocity must be an integer from 1 to 127"},
        {"0 60 100 0", "line 1: length must be a number of seconds above 0, at most 3600"},
        {"0 60 100 inf", "line 1: length must be a number of seconds above 0, at most 3600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<RenderEvent> out;
        std::string error;
        EXPECT_FALSE(read_note_list(c.text, out, error));
        EXPECT_EQ(error, c.error);
    }
}

// A note that ends where the next begins is released first; other events of
// one time keep their order.
TEST(RenderEvents, SortingPutsNoteOffsFirstAtEqualTimes)
{
    // The release of note 60 at 1.0 is listed after the new note 60 of the same time. Left in that
    // order, it would end the note that has just begun. The controller message is no note off, so
    // it keeps its place behind the note on.
    std::vector<RenderEvent> events = {
        {1.0, 0x90, 60, 100}, {1.0, 0xB0, 7, 1}, {0.5, 0x90, 60, 100}, {1.0, 0x80, 60, 64}, {1.0, 0x90, 62, 0},
    };
    sort_render_events(events);
    EXPECT_TRUE(same(events[0], {0.5, 0x90, 60, 100}));
    EXPECT_TRUE(same(events[1], {1.0, 0x80, 60, 64}));
    EXPECT_TRUE(same(events[2], {1.0, 0x90, 62, 0}));   // velocity 0: a note off
    EXPECT_TRUE(same(events[3], {1.0, 0x90, 60, 100}));
    EXPECT_TRUE(same(events[4], {1.0, 0xB0, 7, 1}));
}

TEST(RenderEvents, MidiFilesGiveChannelMessagesAtTheirTempoMapsTimes)
{
    TempDir dir;
    std::vector<RenderEvent> events;
    std::string error;
    ASSERT_TRUE(read_midi_file(dir.Write("song.mid", midi_file_bytes()), events, error)) << error;
    // The track holds five events, but the tempo and the end of track are not channel messages and
    // give none. The tempo still counts: at MIDI's default of 120 bpm the note would start at 0.5
    // s, not 1.0 s.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(same(events[0], {1.0, 0x90, 69, 127}));
    EXPECT_TRUE(same(events[1], {1.5, 0x80, 69, 64}));
    EXPECT_TRUE(same(events[2], {1.5, 0xB0, 7, 100}));

    // Emptied here so that the check at the end proves that none of the failed reads added an
    // event.
    events.clear();
    EXPECT_FALSE(read_midi_file(dir.Write("text.mid", "not a MIDI file at all"), events, error));
    EXPECT_EQ(error, dir.File("text.mid") + " is not a standard MIDI file");
    // Twenty bytes hold the 14-byte header, the MTrk tag and half of the track's length field, so
    // the file starts correctly and then breaks off.
    const std::string cut = midi_file_bytes().substr(0, 20);
    EXPECT_FALSE(read_midi_file(dir.Write("cut.mid", cut), events, error));
    EXPECT_FALSE(read_midi_file(dir.File("missing.mid"), events, error));
    EXPECT_EQ(error, "cannot read " + dir.File("missing.mid"));
    EXPECT_TRUE(events.empty());
}

// The note of 0.5 s lasting 0.25 s holds the gate from sample 22050 up to
// 33075 (0.75 * 44100), whatever the block size; the render lasts until a
// second after the last event: 1.75 * 44100 = 77175 samples.
// State texts as the program writes them pass; the first line that does not
// fit the block layout is named.
TEST(RenderInputs, StateTextsAreCheckedLineByLine)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"patch root version 1\n{\n  mixer mix1 version 1\n  {\n     gain 0.5\n  }\n}\n", ""},
        {"patch root version 1 {\n  mixer mix1 version 1 {\n  }\n}\n", ""},
        {"patch root\n{\n  vco osc\n  {\n     range 1\n     wave_type 2\n  }\n}\n\n", ""},
        {"GIF89a binary junk\n", "line 1: cannot read \"GIF89a binary junk\""},
        {"patch root version x\n{\n}\n", "line 1: cannot read \"patch root version x\""},
        {"patch root version 1\n{\n  vco osc version 1\n  {\n", "line 3: the block opened here is not closed"},
        {"patch root version 1\n{\n}\n}\n", "line 4: a block closes that was never opened: \"}\""},
        {"patch root version 1\n  gain 0.5\n", "line 2: a header line is not followed by \"{\": \"  gain 0.5\""},
        {"patch root version 1\n", "line 1: a header line is not followed by \"{\""},
        {"{\n}\n", "line 1: a block opens without a header line before it: \"{\""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(check_state_text(c.text, error), *c.error == 0) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(OfflineRender, NotesPlayAtTheirSamplesWhateverTheBlockSize)
{
    // With blocks of 256 the note starts 34 samples into a block (22050 = 86 * 256 + 34), and with
    // 1024 it starts 546 samples in. An event applied only at block starts would fail here. Blocks
    // of 1 are the smallest case.
    for (int block : {1, 7, 256, 1024}) {
        SCOPED_TRACE(block);
        RenderSettings settings;
        settings.dry = true;   // the instrument alone, as the expected values are
        settings.block = block;
        const Rendered r = render(kGateInstrument, notes("0.5 69 127 0.25\n"), settings);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.left.size(), 77175u);
        for (size_t k = 0; k < r.left.size(); ++k) {
            // The end is exclusive: sample 33075 is already silent. Velocity 127 gives 127 / 127,
            // exactly 1, so the comparison needs no tolerance.
            const float expected = (k >= 22050 && k < 33075) ? 1.0f : 0.0f;
            ASSERT_EQ(r.left[k], expected) << k;
            // Outside the note this compares with -0.0f, which equals 0.0f, so silence passes on
            // the right channel as well.
            ASSERT_EQ(r.right[k], -expected) << k;
        }
    }
}

// The MIDI file's note (1.0 s .. 1.5 s) at 48000 Hz: samples 48000 .. 71999.
TEST(OfflineRender, PlaysMidiFilesAtTheChosenRate)
{
    TempDir dir;
    std::vector<RenderEvent> events;
    std::string error;
    ASSERT_TRUE(read_midi_file(dir.Write("song.mid", midi_file_bytes()), events, error));
    RenderSettings settings;
    settings.dry = true;   // the instrument alone, as the expected values are
    settings.rate = 48000;
    // A given length replaces the default of one second after the last event, which would be 2.5 s
    // here: 2 * 48000 = 96000 samples.
    settings.seconds = 2;
    const Rendered r = render(kGateInstrument, events, settings);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.left.size(), 96000u);
    for (size_t k = 0; k < r.left.size(); ++k)
        ASSERT_EQ(r.left[k], (k >= 48000 && k < 72000) ? 1.0f : 0.0f) << k;
}

TEST(OfflineRender, AnInstrumentThatDoesNotBuildRendersNothing)
{
    bool called = false;
    CTypeRepository types;
    register_test_instrument_types(types);
    std::string error;
    EXPECT_FALSE(render_instrument("module main(0 in, 0 out)(m) { test_gate g (1)(44100, 1024) }", types, {},
                                   [] { RenderSettings s; s.dry = true; return s; }(),
                                   [&called](const float*, const float*, int) {
                                       called = true;
                                       return true;
                                   },
                                   error));
    // The sink must not be called even once, so a caller that writes a file from it gets no
    // samples from a failed build.
    EXPECT_FALSE(called);
    // The text was passed without a file of its own, so a fixed name stands where the program's
    // messages have the instrument's path.
    EXPECT_EQ(error, "the instrument cannot be built:\nsome_mom_file:1: parse error before `}'\n");
}

// Written through the sound-file writer: 16-bit stereo at the render's rate,
// every frame there, full scale where the gate is open.
TEST(OfflineRender, WritesA16BitStereoWav)
{
    TempDir dir;
    CTypeRepository types;
    register_test_instrument_types(types);
    RenderSettings settings;
    settings.dry = true;   // the instrument alone, as the expected values are
    // At this rate the note's end falls between two samples: 0.75 * 22050 = 16537.5, which rounds
    // up to 16538. The length rounds up in the same way, from 38587.5.
    settings.rate = 22050;
    std::string error;
    const std::string path = dir.File("gate.wav");
    ASSERT_TRUE(render_instrument_to_wav(kGateInstrument, types, notes("0.5 69 64 0.25\n"), settings, path, error))
        << error;
    Wav wav;
    ASSERT_TRUE(ReadWav(path, wav));
    EXPECT_EQ(wav.rate, 22050);
    EXPECT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.Frames(), 38588u);   // round(1.75 * 22050)
    // 64 / 127 * 32767, truncated as the writer converts: 16512.
    for (size_t k = 0; k < wav.Frames(); ++k) {
        // The exact value is about 16512.504, so rounding would give 16513; velocity 64 thus tells
        // truncation from rounding. Truncation goes toward zero, which keeps the right channel the
        // exact negative of the left.
        const int expected = (k >= 11025 && k < 16538) ? 16512 : 0;   // 0.5 * 22050, 0.75 * 22050 rounded
        ASSERT_EQ(wav.At(k, 0), expected) << k;
        ASSERT_EQ(wav.At(k, 1), -expected) << k;
    }
    // The instrument is good and the folder does not exist, so the failure must come from opening
    // the output. Only the start of the message is compared; what follows the path is left open.
    EXPECT_FALSE(render_instrument_to_wav(kGateInstrument, types, {}, settings, dir.File("no/such/folder.wav"), error));
    EXPECT_EQ(error.rfind("cannot write " + dir.File("no/such/folder.wav"), 0), 0u) << error;
}
