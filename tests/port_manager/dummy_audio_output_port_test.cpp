// The silent output port: its one device, its fixed properties, real-time
// pacing of its render thread, and a Close that waits for the last render.
#include "port_manager/audio_port_manager/dummy_audio_output_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "port_manager/port_factory.h"
#include "port_manager/port_system.h"

namespace {

using Clock = std::chrono::steady_clock;

struct RenderLog {
    std::atomic<long> frames{0};
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> badCall{false};   // a call with other frames, reserved or channels than promised
    int holdMs = 0;                     // time each call takes
};

int CountRender(int reserved, int frames, float** channels, void* userData)
{
    auto* log = static_cast<RenderLog*>(userData);
    log->inside = true;
    if (reserved != 0 || frames != CDummyAudioOutputPort::kBlockFrames || !channels || !channels[0] || !channels[1] ||
        channels[0] == channels[1])
        log->badCall = true;
    else
        for (int i = 0; i < frames; ++i)
            channels[0][i] = channels[1][i] = 0.5f;
    if (log->holdMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(log->holdMs));
    log->frames += frames;
    log->calls += 1;
    log->inside = false;
    return 0;
}

AudioPortSystem* FindAudioSystem(const char* name)
{
    InstallStandardPortSystems();
    for (AudioPortSystem* system : *GetAudioPortSystemList())
        if (system->GetName() == name)
            return system;
    return nullptr;
}

}  // namespace

TEST(DummyAudioOutputPort, TheOnlyDeviceWhenCoreAudioIsDisabled)
{
    AudioPortSystem* coreAudio = FindAudioSystem("CoreAudio");
    ASSERT_NE(coreAudio, nullptr);
    coreAudio->SetEnabled(false);
    CStandalonePortFactory factory;
    ASSERT_TRUE(factory.Initialize());
    coreAudio->SetEnabled(true);

    ASSERT_EQ(factory.GetOutputDeviceCount(), 1);
    EXPECT_STREQ(factory.GetOutputDeviceName(0), "No audio output");
    EXPECT_STREQ(factory.GetOutputDeviceDriverName(0), "No driver");
    std::string key;
    factory.GetOutputDeviceKey(0, key);
    EXPECT_EQ(key, "None");
    EXPECT_EQ(factory.GetOutputDeviceSystemIndex(0), 0);
    EXPECT_EQ(factory.GetOutputDeviceFlags(0), 1);
}

TEST(DummyAudioOutputPort, FixedAnswers)
{
    CDummyAudioOutputPort port;
    EXPECT_EQ(port.GetDeviceCount(), 1);
    EXPECT_STREQ(port.GetDisplayName(3), "No audio output");
    EXPECT_STREQ(port.GetDriverName(3), "No driver");
    EXPECT_STREQ(port.GetDeviceKey(3), "None");
    EXPECT_FALSE(port.SupportsDeviceSelection());
    EXPECT_TRUE(port.IsAvailable());
    EXPECT_FALSE(port.OpenSetupApplication(nullptr));
    EXPECT_EQ(port.GetInputSource(), nullptr);
    EXPECT_TRUE(port.AckPendingEvent(nullptr));
    EXPECT_EQ(port.GetPendingEvents(), 0);

    auto* p = static_cast<CDummyAudioPortProperties*>(port.GetProperties());
    ASSERT_NE(p, nullptr);
    const int answers[] = {p->GetBufferFrameSize(), p->GetMinBufferFrameSize(), p->GetMaxBufferFrameSize(),
                           p->GetBufferFrameSizeStep(), p->GetBufferOptions(), p->GetSampleRate(),
                           p->GetMinSampleRate(), p->GetMaxSampleRate(), p->GetSampleRateStep(),
                           p->GetRateOptions(), p->GetMinFrameLimit(), p->GetMaxFrameLimit(),
                           p->GetReserved23(), p->GetReserved24(), p->GetReserved25(), p->GetReserved26(),
                           p->GetReserved27()};
    const int expected[] = {64, 64, 64, 0, 0, 44100, 44100, 44100, 0, 0, 8192, 8192, 0, 1, 1, 1, 0};
    ASSERT_EQ(std::size(answers), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(answers[i], expected[i]) << i;
}

// The render loop slept a fixed 10 ms between blocks of 1536 frames, so the
// engine ran about 3.5 times faster than a real 44100 Hz device.
TEST(DummyAudioOutputPort, RendersInRealTime)
{
    CDummyAudioOutputPort port;
    RenderLog log;
    const Clock::time_point opened = Clock::now();
    ASSERT_TRUE(port.Open(0, nullptr, nullptr, CountRender, &log, nullptr));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    port.Close();
    const double seconds = std::chrono::duration<double>(Clock::now() - opened).count();

    EXPECT_FALSE(log.badCall);
    // Block k is never rendered before k x 1536 / 44100 s after opening, so the
    // count can only fall behind the clock (on a loaded machine), never run ahead.
    EXPECT_LE(double(log.frames), seconds * 44100.0 + 1536.0);
    EXPECT_GE(double(log.frames), 0.5 * 44100.0);
}

TEST(DummyAudioOutputPort, CloseReturnsAfterTheLastRender)
{
    CDummyAudioOutputPort port;
    RenderLog log;
    log.holdMs = 25;   // long calls, so Close very likely meets one in progress
    ASSERT_TRUE(port.Open(0, nullptr, nullptr, CountRender, &log, nullptr));
    while (log.calls == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (!log.inside)
        std::this_thread::yield();
    port.Close();
    EXPECT_FALSE(log.inside);
    const int calls = log.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(log.calls, calls);
    EXPECT_FALSE(port.HasRenderCallback());
    EXPECT_EQ(port.GetDeviceIndex(), -1);
}

TEST(DummyAudioOutputPort, ReopensAndStopsWhenDestroyed)
{
    RenderLog log;
    {
        CDummyAudioOutputPort port;
        ASSERT_TRUE(port.Open(0, nullptr, nullptr, nullptr, nullptr, nullptr));   // no callback: only sleeps
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        port.Close();
        ASSERT_TRUE(port.Open(0, nullptr, nullptr, CountRender, &log, nullptr));
        while (log.calls == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }   // destroyed while running
    const int calls = log.calls;
    EXPECT_FALSE(log.inside);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(log.calls, calls);
}
