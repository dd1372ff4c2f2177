// Live: an instrument played from outside. jack_midiseq sends a looped phrase
// into our CoreMIDI input port; the MIDI input port manager dispatches it into
// the instrument's MIDI state; the instrument (keyboard -> portamento -> vco ->
// adsr -> vca -> audio_out) renders into our CoreAudio output port; jack_rec
// records the port, and the notes are measured in the recording. Synth, ports
// and managers are wired here as the standalone program wires them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "../fake_ports.h"
#include "jack_device.h"
#include "jack_fixture.h"
#include "framework/kyt_queue.h"
#include "modular/midi_state.h"
#include "platform/cf_bundle.h"
#include "port_manager/audio_port_manager/audio_port_manager.h"
#include "port_manager/midi/midi_input_port_manager.h"
#include "port_manager/port_factory.h"
#include "port_manager/port_system_int.h"
#include "synth/audio_block.h"
#include "synth/corv_synth.h"
#include "synth/type_repository.h"
#include "catalogue/module_catalogue.h"
#include "synth/render_output_bus.h"

namespace {

const char kInstrument[] =
    "module main(0 in, 0 out)(live)\n"
    "{\n"
    "    keyboard    kb(1)(48000, 1, 1.0, 1);\n"
    "    portamento  glide(1)(48000, 1024, 0.01);\n"
    "    vco         osc(1)(48000, 1024);\n"
    "    adsr        env(1)(48000, 1024, 0.01, 0.02, 0.8, 0.02);\n"
    "    vca         amp(1)(48000, 1024);\n"
    "    audio_out   speaker(1)(48000, 1024);\n"
    "    wire(kb, 1, glide, 1);\n"
    "    wire(kb, 2, glide, 2);\n"
    "    wire(glide, 1, osc, 1);\n"
    "    wire(kb, 1, env, 1);\n"
    "    wire(osc, 1, amp, 1);\n"
    "    wire(env, 1, amp, 2);\n"
    "    wire(amp, 1, speaker, 1);\n"
    "}\n";

// What the audio thread touches: the MIDI input manager and the synth.
struct Player {
    CMidiInputPortManager* midi = nullptr;
    CorvSynth* synth = nullptr;
    std::atomic<int> blocks{0};
    std::atomic<int> events{0};
};

// Audio thread: the program's block (synth/audio_block.h) from the port's
// render callback: the queued MIDI events into the MIDI state, the
// instrument into the port's buffers, the state's lists emptied.
int RenderInstrument(int, int frames, float** channels, void* userData)
{
    Player* p = static_cast<Player*>(userData);
    RenderTarget target{channels[0], channels[1], 0};
    const t_audio_block block = render_audio_block(*p->synth, *p->midi, &target, frames);
    p->events += block.events;
    if (!block.rendered || target.written != frames) {
        std::fill(channels[0], channels[0] + frames, 0.0f);
        std::fill(channels[1], channels[1] + frames, 0.0f);
    }
    p->blocks++;
    return 0;
}

// A stretch of sound in the recording, in samples.
struct Sound {
    size_t start, end;
    double hz;
};

// Splits the recording into sounds and rests: a sound is a run of samples
// with a level above 0.05 whose gaps are shorter than 20 ms (the pulse's low
// part and a lost cycle stay inside one sound). Each sound's pitch is the
// median period between rising crossings of the sound's own mean, so a cycle
// lost under load spoils one or two periods, not the measure. (The pulse
// starts between 0 and 1 and drifts to a zero mean over some seconds: a fixed
// level is crossed at the right places only in the first few seconds.)
std::vector<Sound> FindSounds(const std::vector<double>& x, int rate)
{
    std::vector<Sound> sounds;
    const size_t gap = size_t(rate) / 50;
    size_t last_loud = 0;
    bool in_sound = false;
    for (size_t i = 0; i <= x.size(); ++i) {
        const bool loud = i < x.size() && std::fabs(x[i]) > 0.05;
        if (loud) {
            if (!in_sound)
                sounds.push_back({i, i, 0.0});
            in_sound = true;
            last_loud = i;
        } else if (in_sound && (i == x.size() || i - last_loud > gap)) {
            sounds.back().end = last_loud + 1;
            in_sound = false;
        }
    }
    for (Sound& s : sounds) {
        double mean = 0;
        for (size_t i = s.start; i < s.end; ++i)
            mean += x[i];
        mean /= double(s.end - s.start);
        std::vector<double> crossings, periods;
        for (size_t i = s.start + 1; i < s.end; ++i)
            if (x[i - 1] < mean && x[i] >= mean)
                crossings.push_back(double(i - 1) + (mean - x[i - 1]) / (x[i] - x[i - 1]));
        for (size_t i = 1; i < crossings.size(); ++i)
            periods.push_back(crossings[i] - crossings[i - 1]);
        if (periods.size() >= 5) {
            std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
            s.hz = rate / periods[periods.size() / 2];
        }
    }
    return sounds;
}

// What is wrong with a recording of the looped phrase; empty when nothing is.
// Expected pitches: f = 440 * 2^((n - 69) / 12): 60 -> 261.626 Hz,
// 67 -> 391.995 Hz; the notes alternate. Each lasts 0.25 s (plus the
// envelope's 20 ms release) and starts 0.5 s after the one before; the MIDI
// and audio paths move a note by a block or two (5 ms each), so the windows
// are wide.
std::string CheckPhrase(const std::vector<double>& left, int rate)
{
    std::ostringstream problem;
    if (rate != 48000 || left.size() <= 48000u * 2) {
        problem << "recording of " << left.size() << " samples at " << rate << " Hz";
        return problem.str();
    }
    // Sounds cut by the recording's start or end are not whole notes. One
    // that starts within 20 ms may be cut too: the recording can begin in a
    // quiet part of a pulse's cycle, or with a block of silence.
    std::vector<Sound> sounds = FindSounds(left, rate);
    const size_t edge = size_t(rate) / 50;
    if (!sounds.empty() && sounds.front().start < edge)
        sounds.erase(sounds.begin());
    if (!sounds.empty() && sounds.back().end + edge >= left.size())
        sounds.pop_back();
    // Three seconds hold five or six whole notes; a late MIDI cycle under
    // load may cost one.
    if (sounds.size() < 4) {
        double peak = 0;
        for (double v : left)
            peak = std::max(peak, std::fabs(v));
        problem << sounds.size() << " whole notes, recording peak " << peak;
        return problem.str();
    }
    const double hz60 = 261.626, hz67 = 391.995;
    for (size_t i = 0; i < sounds.size(); ++i) {
        const Sound& s = sounds[i];
        const double at = double(s.start) / rate;
        const bool low = std::fabs(s.hz - hz60) < std::fabs(s.hz - hz67);
        const double hz = low ? hz60 : hz67;
        if (std::fabs(s.hz - hz) > hz * 0.01)
            problem << "note at " << at << " s: " << s.hz << " Hz, not " << hz << "; ";
        const double seconds = double(s.end - s.start) / rate;
        if (seconds <= 0.2 || seconds >= 0.33)
            problem << "note at " << at << " s lasts " << seconds << " s; ";
        if (i == 0)
            continue;
        const Sound& before = sounds[i - 1];
        const double apart = double(s.start - before.start) / rate;
        const bool before_low = std::fabs(before.hz - hz60) < std::fabs(before.hz - hz67);
        if (apart < 0.75) {   // the next note of the loop, none lost between
            if (low == before_low)
                problem << "note at " << at << " s has the pitch of the one before; ";
            if (std::fabs(apart - 0.5) > 0.06)
                problem << "note at " << at << " s starts " << apart << " s after the one before; ";
        }
        // A rest of about a quarter second lies between, silent once the
        // release has faded.
        if (double(s.start - before.end) / rate <= 0.15)
            problem << "rest before " << at << " s is short; ";
        double rest_peak = 0;
        for (size_t k = before.end + size_t(rate) / 20; k + size_t(rate) / 200 < s.start; ++k)
            rest_peak = std::max(rest_peak, std::fabs(left[k]));
        if (rest_peak >= 0.002)
            problem << "rest before " << at << " s peaks at " << rest_peak << "; ";
    }
    return problem.str();
}

TEST(SynthLive, JackMidiseqPlaysTheInstrumentThroughOurPortsIntoJackRec)
{
    JackServer server;
    ASSERT_TRUE(server.Ready()) << server.Log();
    // A one-second loop at 48 kHz: note 60 from 0 and note 67 from 24000
    // samples (0.5 s), each held for 12000 samples (0.25 s), so every note is
    // followed by a quarter second of rest.
    KeptProgram sequencer("/usr/bin/jack_midiseq", {"Seq", "48000", "0", "60", "12000", "24000", "67", "12000"},
                           server.Folder() + "/midiseq.log");
    ASSERT_TRUE(sequencer.Check());

    OnlyTestSystems only;
    CoreMidiSystemInstance().SetEnabled(true);
    CoreAudioSystemInstance().SetEnabled(true);
    CFBundleSetMainBundleName("Corvane");
    TestPreferences prefs;
    std::unique_ptr<CStandalonePortFactory> owner;
    std::string jackKey, keys;
    const int jack = FindJackOutput(owner, jackKey, keys);
    ASSERT_GE(jack, 0) << "no JACK output device among: " << keys;
    prefs.Set("Audio_Default", jackKey);
    CStandalonePortFactory& factory = *owner;

    std::string problems;
    Player player;
    {
        CMidiInputPortManager midi;
        ASSERT_TRUE(midi.Init(&factory, nullptr, nullptr));
        midi.RestoreConfiguration();
        player.midi = &midi;

        // The sequencer's port shows up within the stand-in's watch period.
        int sequencerId = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!sequencerId && std::chrono::steady_clock::now() < deadline && sequencer.Check()) {
            for (int i = 0; i < midi.GetInputCount() && !sequencerId; ++i) {
                int id = 0;
                std::string name;
                if (midi.GetInputId(i, id) && midi.GetInputName(id, name) && name == "Seq - out")
                    sequencerId = id;
            }
            if (!sequencerId)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(sequencerId, 0) << "jack_midiseq's port did not appear";
        if (!midi.IsPortOpen(sequencerId)) {
            ASSERT_TRUE(midi.OpenPort(sequencerId));
        }

        // The instrument, built before the audio starts, on the manager's
        // MIDI state; its send pair goes straight to the port's buffers.
        CTypeRepository types;
        register_builtin_module_types(types);
        KytSimpleGuiQueueWriter gui;
        RenderOutputBus bus;
        CorvSynth synth;
        CorvSynthBuildOptions options;
        options.alert_first_error = false;
        options.log_to_file = false;
        synth.SetBuildOptions(options);
        ASSERT_TRUE(synth.Initialize(kInstrument, types, &gui, nullptr, 48000, midi.GetMidiState(), nullptr, &bus))
            << (synth.BuildErrors().empty() ? "" : synth.BuildErrors().front());
        synth.Start();
        player.synth = &synth;

        CAudioPortManager audio;
        ASSERT_TRUE(audio.Open(&factory, nullptr, nullptr, RenderInstrument, &player));
        ASSERT_EQ(audio.GetOutputDeviceIndex(), jack);
        ASSERT_NE(audio.GetPortProperties(), nullptr);
        ASSERT_EQ(audio.GetPortProperties()->GetSampleRate(), 48000);

        // Record once the phrase has reached the instrument's MIDI state: the
        // sequencer's connection may take a moment on a loaded machine.
        const auto heard = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (player.events.load() == 0 && std::chrono::steady_clock::now() < heard)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GT(player.events.load(), 0) << "no MIDI reached the instrument in 5 s; blocks rendered: "
                                           << player.blocks.load();

        // The MIDI input's JACK client may hold the application's name
        // already, so the audio client's name is looked up.
        const std::string lsp = server.Folder() + "/jack_lsp.log";
        ASSERT_EQ(RunProgram("/usr/bin/jack_lsp", {}, 10, lsp), 0);
        std::string out0, out1;
        {
            std::ifstream ports(lsp);
            for (std::string line; std::getline(ports, line);) {
                if (line.size() > 10 && line.compare(line.size() - 10, 10, ":outport 0") == 0)
                    out0 = line;
                if (line.size() > 10 && line.compare(line.size() - 10, 10, ":outport 1") == 0)
                    out1 = line;
            }
        }
        ASSERT_FALSE(out0.empty() || out1.empty()) << "no output ports among JACK's";

        // A JACK cycle the loaded machine misses can drop a note-off or a
        // note-on (JACK MIDI lives only for its cycle), and an event list
        // can come late: a spoilt phrase is recorded again, three times at
        // the most.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            const std::string wav = server.Folder() + "/played" + std::to_string(attempt) + ".wav";
            const int status = RunProgram("/usr/bin/jack_rec", {"-f", wav, "-d", "3", "-b", "16", out0, out1}, 20,
                                          server.Folder() + "/jack_rec.log");
            std::vector<double> left;
            int rate = 0;
            std::string problem;
            if (status != 0)
                problem = "jack_rec ended with " + std::to_string(status);
            else if (!ReadWavLeft(wav, left, rate))
                problem = "jack_rec's file is not a 16-bit WAV";
            else
                problem = CheckPhrase(left, rate);
            if (problem.empty()) {
                problems.clear();
                break;
            }
            problems += "attempt " + std::to_string(attempt) + ": " + problem + "\n";
            // A lost note-off leaves a note held for good: all notes off on
            // channel 1, as a player would, before the next attempt.
            midi.QueueEvent(midi_event_make(0, 0xB0, 123, 0));
        }
        audio.CloseAll();
        synth.Release();
        midi.Shutdown();
    }
    CoreAudioSystemInstance().SetEnabled(false);
    CoreMidiSystemInstance().SetEnabled(false);
    EXPECT_EQ(problems, "") << "MIDI events " << player.events.load() << ", blocks rendered " << player.blocks.load();
}

}  // namespace
