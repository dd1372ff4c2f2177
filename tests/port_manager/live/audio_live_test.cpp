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

// The left channel of a 16-bit PCM WAV file, as numbers in -1..1, and its rate.
bool ReadWavLeft(const std::string& path, std::vector<double>& samples, int& rate)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t at) { return unsigned(uint8_t(bytes[at])) | unsigned(uint8_t(bytes[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    int channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const size_t size = u32(at + 4);
        const size_t body = at + 8;
        if (memcmp(bytes.data() + at, "fmt ", 4) == 0 && body + 16 <= bytes.size()) {
            channels = int(u16(body + 2));
            rate = int(u32(body + 4));
            bits = int(u16(body + 14));
        } else if (memcmp(bytes.data() + at, "data", 4) == 0 && channels > 0 && bits == 16) {
            const size_t end = std::min(bytes.size(), body + size);
            for (size_t frame = body; frame + 2 * size_t(channels) <= end; frame += 2 * size_t(channels))
                samples.push_back(int16_t(u16(frame)) / 32768.0);
            return true;
        }
        at = body + size + (size & 1);
    }
    return false;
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
    {
        CAudioPortManager manager;
        ASSERT_TRUE(manager.Open(&factory, nullptr, nullptr, RenderSine, &sine));
        ASSERT_EQ(manager.GetOutputDeviceIndex(), jack);
        EXPECT_TRUE(manager.IsDefaultPort());
        ASSERT_NE(manager.GetPortProperties(), nullptr);
        EXPECT_EQ(manager.GetPortProperties()->GetSampleRate(), 48000);
        EXPECT_EQ(manager.GetPortProperties()->GetBufferFrameSize(), 256);
        sine.rate = manager.GetPortProperties()->GetSampleRate();

        const std::string wav = server.Folder() + "/sine.wav";
        const int status = RunProgram("/usr/bin/jack_rec",
                                      {"-f", wav, "-d", "1", "-b", "16", "Corvane:outport 0", "Corvane:outport 1"},
                                      15, server.Folder() + "/jack_rec.log");
        EXPECT_GT(sine.blocks.load(), 100);   // a second and more at 256 frames per block
        manager.CloseAll();
        ASSERT_EQ(status, 0) << server.Log();

        std::vector<double> left;
        int rate = 0;
        ASSERT_TRUE(ReadWavLeft(wav, left, rate));
        ASSERT_EQ(rate, 48000);
        ASSERT_GT(left.size(), 24000u);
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
        ASSERT_GT(periods.size(), 100u);
        std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
        const double hz = rate / periods[periods.size() / 2];
        EXPECT_NEAR(hz, 440.0, 1.0);
        EXPECT_NEAR(std::sqrt(energy / double(left.size())), 0.354, 0.03);   // 0.5 / sqrt(2): not silent
    }
    CoreAudioSystemInstance().SetEnabled(false);
}

}  // namespace
