// Live: the CoreAudio output port, opened through the factory and the audio
// port manager on a private JACK server, plays a 440 Hz sine that jack_rec
// records; the recording is measured here.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "../fake_ports.h"
#include "jack_device.h"
#include "jack_fixture.h"
#include "port_manager/audio_port_manager/audio_port_manager.h"
#include "port_manager/port_factory.h"
#include "port_manager/port_system_int.h"

namespace {

struct Sine {
    std::atomic<int> rate{48000};
    double phase = 0;    // cycles, 0..1; the audio thread's
    std::atomic<int> blocks{0};
};

// Audio thread: a 440 Hz sine at half scale on both channels.
int RenderSine(int, int frames, float** channels, void* userData)
{
    Sine* sine = static_cast<Sine*>(userData);
    const double step = 440.0 / sine->rate.load();
    for (int i = 0; i < frames; ++i) {
        const float v = float(0.5 * std::sin(2 * std::numbers::pi * sine->phase));
        channels[0][i] = v;
        channels[1][i] = v;
        sine->phase += step;
        if (sine->phase >= 1)
            sine->phase -= 1;
    }
    sine->blocks++;
    return 0;
}

// The power of x at hz (a Hann-windowed single-frequency DFT).
double PowerAt(const std::vector<double>& x, int rate, double hz)
{
    double re = 0, im = 0;
    const double n = double(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / n);
        const double angle = 2 * std::numbers::pi * hz * double(i) / rate;
        re += w * x[i] * std::cos(angle);
        im -= w * x[i] * std::sin(angle);
    }
    return re * re + im * im;
}

// What is wrong with a recording of the 440 Hz sine at half scale; empty
// when nothing is.
std::string CheckSine(const std::vector<double>& left, int rate)
{
    if (rate != 48000)
        return "recorded at " + std::to_string(rate) + " Hz";
    if (left.size() < 24000)
        return "only " + std::to_string(left.size()) + " samples";
    std::ostringstream problems;
    // The period between rising zero crossings (placed between samples by
    // linear interpolation), as the median: a block lost to a late cycle
    // under load spoils one or two periods, not the measure.
    // Expected: 48000 / 440 = 109.09 samples.
    std::vector<double> crossings, periods;
    double energy = 0;
    for (size_t i = 1; i < left.size(); ++i) {
        energy += left[i] * left[i];
        if (left[i - 1] < 0 && left[i] >= 0)
            crossings.push_back(double(i - 1) + left[i - 1] / (left[i - 1] - left[i]));
    }
    for (size_t i = 1; i < crossings.size(); ++i)
        periods.push_back(crossings[i] - crossings[i - 1]);
    if (periods.size() < 100)
        return "only " + std::to_string(periods.size()) + " periods";
    std::nth_element(periods.begin(), periods.begin() + long(periods.size() / 2), periods.end());
    const double hz = rate / periods[periods.size() / 2];
    if (std::fabs(hz - 440.0) > 1.0)
        problems << "zero crossings give " << hz << " Hz; ";
    // The strongest frequency between 50 Hz and 2 kHz, to 0.05 Hz: whole
    // hertz first, then around the best one.
    double peak = 50, best = -1;
    for (double f = 50; f <= 2000; f += 1) {
        const double p = PowerAt(left, rate, f);
        if (p > best)
            best = p, peak = f;
    }
    for (double f = peak - 1; f <= peak + 1; f += 0.05) {
        const double p = PowerAt(left, rate, f);
        if (p > best)
            best = p, peak = f;
    }
    if (std::fabs(peak - 440.0) > 0.5)
        problems << "the spectrum peaks at " << peak << " Hz; ";
    const double rms = std::sqrt(energy / double(left.size()));
    if (std::fabs(rms - 0.354) > 0.03)   // 0.5 / sqrt(2): not silent, not clipped
        problems << "RMS " << rms << "; ";
    return problems.str();
}

TEST(AudioLive, TheOutputPortPlaysA440HzSineIntoJack)
{
    JackServer server;
    ASSERT_TRUE(server.Ready()) << server.Log();

    OnlyTestSystems only;
    CoreAudioSystemInstance().SetEnabled(true);
    TestPreferences prefs;
    std::unique_ptr<CStandalonePortFactory> owner;
    std::string jackKey, keys;
    const int jack = FindJackOutput(owner, jackKey, keys);
    ASSERT_GE(jack, 0) << "no JACK device among: " << keys;
    CStandalonePortFactory& factory = *owner;
    prefs.Set("Audio_Default", jackKey);

    Sine sine;
    std::string problems;
    {
        CAudioPortManager manager;
        ASSERT_TRUE(manager.Open(&factory, nullptr, nullptr, RenderSine, &sine));
        ASSERT_EQ(manager.GetOutputDeviceIndex(), jack);
        EXPECT_TRUE(manager.IsDefaultPort());
        ASSERT_NE(manager.GetPortProperties(), nullptr);
        EXPECT_EQ(manager.GetPortProperties()->GetSampleRate(), 48000);
        EXPECT_EQ(manager.GetPortProperties()->GetBufferFrameSize(), 256);
        sine.rate = manager.GetPortProperties()->GetSampleRate();

        // A loaded machine can make JACK drop our client for a late cycle
        // or starve the recorder: a spoilt recording is made again, on the
        // port opened afresh, three times at the most.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (attempt > 1) {
                manager.CloseAll();
                ASSERT_TRUE(manager.Open(&factory, nullptr, nullptr, RenderSine, &sine)) << problems;
            }
            const int blocksBefore = sine.blocks.load();
            const std::string wav = server.Folder() + "/sine" + std::to_string(attempt) + ".wav";
            const int status = RunProgram("/usr/bin/jack_rec",
                                          {"-f", wav, "-d", "1", "-b", "16", "Corvane:outport 0", "Corvane:outport 1"},
                                          15, server.Folder() + "/jack_rec.log");
            std::vector<double> left;
            int rate = 0;
            std::string problem;
            if (status != 0)
                problem = "jack_rec ended with " + std::to_string(status);
            else if (sine.blocks.load() - blocksBefore < 100)   // a second is 187.5 blocks of 256 frames
                problem = "only " + std::to_string(sine.blocks.load() - blocksBefore) + " blocks rendered";
            else if (!ReadWavLeft(wav, left, rate))
                problem = "jack_rec's file is not a 16-bit WAV";
            else
                problem = CheckSine(left, rate);
            if (problem.empty()) {
                problems.clear();
                break;
            }
            problems += "attempt " + std::to_string(attempt) + ": " + problem + "\n";
        }
        manager.CloseAll();
    }
    CoreAudioSystemInstance().SetEnabled(false);
    EXPECT_EQ(problems, "") << server.Log();
}

}  // namespace
