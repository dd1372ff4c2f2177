// The audio port base: callbacks, events and the pending-event counter.
#include "port_manager/audio_port_manager/audio_port.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Holds a copy of the events passed to LogEvent. The answer is 5 rather than 0 so a test can tell
// the callback's own result from the 0 that a port without a callback returns.
struct EventLog {
    std::vector<CAudioPortEvent> events;
    int answer = 5;
};

int LogEvent(CAudioPortEvent* event, void* userData)
{
    auto* log = static_cast<EventLog*>(userData);
    log->events.push_back(*event);
    return log->answer;
}

// Leaves a trace in both directions: the reserved argument lands in the first left sample, and the
// frame count is added up, so a second call would show as a larger sum.
int CountRender(int reserved, int frames, float** channels, void* userData)
{
    channels[0][0] = float(reserved);
    *static_cast<int*>(userData) += frames;
    return 0;
}

// Lets a test play the part of the device by asking for one block through the inherited Render.
struct RenderingPort : CAudioPort {
    void RenderOnce(int frames, float** channels) { Render(frames, channels); }
};
}  // namespace

TEST(AudioPort, NeutralAnswers)
{
    CAudioPort port;
    EXPECT_EQ(port.GetDeviceCount(), 1);
    EXPECT_STREQ(port.GetDriverName(0), "");
    EXPECT_STREQ(port.GetDisplayName(0), "");
    EXPECT_STREQ(port.GetDeviceKey(0), "");
    EXPECT_FALSE(port.SupportsDeviceSelection());
    EXPECT_EQ(port.GetPreferredSampleRate(), -1);
    EXPECT_EQ(port.GetPreferredBlockSize(), -1);
    EXPECT_TRUE(port.IsAvailable());
    EXPECT_EQ(port.GetProperties(), nullptr);
    EXPECT_FALSE(port.OpenSetupApplication(nullptr));
    EXPECT_EQ(port.GetInputSource(), nullptr);
    EXPECT_EQ(port.GetDeviceIndex(), -1);
}

// An event that reaches no callback can't be acknowledged by anyone, so it must leave the pending
// counter at 0 and return 0.
TEST(AudioPort, EventsWithoutCallbackCountNothing)
{
    CAudioPort port;
    EXPECT_EQ(port.RaiseValueEvent(3), 0);
    port.RaisePendingEvent(48000);
    EXPECT_EQ(port.RaiseRequestEvent(1), 0);
    EXPECT_EQ(port.RaiseResetEvent(), 0);
    EXPECT_EQ(port.GetPendingEvents(), 0);
}

TEST(AudioPort, ThreeEventsRaisedTwoAcknowledged)
{
    CAudioPort port;
    EventLog log;
    int frames = 0;
    ASSERT_TRUE(port.Open(2, LogEvent, &log, CountRender, &frames, nullptr));
    // 5 is log.answer, handed back through the port.
    EXPECT_EQ(port.RaiseValueEvent(11), 5);
    port.RaisePendingEvent(48000);
    EXPECT_EQ(port.RaiseRequestEvent(7), 5);
    EXPECT_EQ(port.GetPendingEvents(), 3);

    ASSERT_EQ(log.events.size(), 3u);
    // Each row is a kind and its value, in the order the events were raised.
    const int expected[3][2] = {{kAudioPortEventValue, 11}, {kAudioPortEventPending, 48000}, {kAudioPortEventRequest, 7}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(log.events[i].kind, expected[i][0]);
        EXPECT_EQ(log.events[i].value, expected[i][1]);
        EXPECT_EQ(log.events[i].reserved1, 0);
        EXPECT_EQ(log.events[i].reserved2, 0);
    }

    EXPECT_TRUE(port.AckValueEvent(&log.events[0]));
    EXPECT_TRUE(port.AckPendingEvent(&log.events[1]));
    // Three raised less two acknowledged leaves the request event outstanding.
    EXPECT_EQ(port.GetPendingEvents(), 1);

    // Changing the answer between two raises shows that the result comes from the callback at the
    // time of the call.
    log.answer = 1;
    EXPECT_EQ(port.RaiseResetEvent(), 1);
    EXPECT_EQ(log.events.back().kind, kAudioPortEventReset);
    EXPECT_EQ(log.events.back().value, 0);
}

TEST(AudioPort, OpenStoresAndCloseClears)
{
    RenderingPort port;
    EventLog log;
    int frames = 0;
    auto* manager = reinterpret_cast<CAudioPortManager*>(&log);   // only stored, never called
    ASSERT_TRUE(port.Open(3, LogEvent, &log, CountRender, &frames, manager));
    EXPECT_EQ(port.GetDeviceIndex(), 3);
    EXPECT_EQ(port.GetManager(), manager);

    // The left channel starts at 1, so finding 0 there later proves that the callback wrote it.
    float left[16] = {1}, right[16] = {};
    float* channels[2] = {left, right};
    port.RenderOnce(16, channels);
    EXPECT_EQ(frames, 16);
    EXPECT_EQ(left[0], 0.0f);   // reserved 0 reaches the callback
    // Leaves one event unacknowledged, which gives Close a counter that isn't zero to clear.
    port.RaiseValueEvent(1);

    port.Close();
    EXPECT_EQ(port.GetDeviceIndex(), -1);
    EXPECT_EQ(port.GetManager(), nullptr);
    EXPECT_FALSE(port.HasRenderCallback());
    EXPECT_EQ(port.GetPendingEvents(), 0);
    // The sum staying at 16 instead of reaching 32 shows that the closed port no longer calls the
    // old render callback.
    port.RenderOnce(16, channels);
    EXPECT_EQ(frames, 16);
    EXPECT_EQ(port.RaiseValueEvent(1), 0);
}
