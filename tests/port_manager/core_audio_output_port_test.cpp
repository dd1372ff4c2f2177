// The CoreAudio output port over the fake audio backend: enumeration, opening
// and its two warnings, rendering, the sample-rate event, closing, and the
// whole road through the factory and the audio port manager.
#include "port_manager/audio_port_manager/CoreAudio/core_audio_output_port.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "fake_ports.h"
#include "platform/core_audio_backend.h"
#include "platform/standard_alert.h"
#include "port_manager/audio_port_manager/audio_port_manager.h"
#include "port_manager/port_factory.h"
#include "port_manager/port_system_int.h"
#include "tests/support/alloc_guard.h"

namespace {

// Reports as the user sees them: alert title and text.
using Reports = std::vector<std::pair<std::string, std::string>>;

// The tests compare title and text exactly, so a change of wording in the port has to be made here
// too.
const std::pair<std::string, std::string> kDisabled{
    "Warning", "The device you chose has been disabled. Please choose another audio device."};
// The two spaces after the first sentence are part of the expected text.
const std::pair<std::string, std::string> kCantOpen{
    "Warning",
    "Can't open the selected audio device.  It may have been disabled. Please choose another audio device."};

// The reserved field starts at -1, so a 0 found later must have come from a render call.
struct RenderLog {
    int calls = 0;
    int frames = 0;
    int reserved = -1;
};

// Writes 0.25 left and -0.5 right, as a synth would write its block.
int RenderConstant(int reserved, int frames, float** channels, void* userData)
{
    RenderLog* log = static_cast<RenderLog*>(userData);
    ++log->calls;
    log->frames += frames;
    log->reserved = reserved;
    for (int i = 0; i < frames; ++i) {
        channels[0][i] = 0.25f;
        channels[1][i] = -0.5f;
    }
    return 0;
}

// Global because OpenPort passes no user data for the event callback. The fixture clears it, so a
// test sees just its own events.
std::vector<CAudioPortEvent> g_events;
int RecordEvent(CAudioPortEvent* event, void*)
{
    g_events.push_back(*event);
    return 0;
}

// Gives a test a fake backend and a scripted alert service. The device list is shared by the ports
// through static methods, so the fixture resets it both before and after a test.
class CoreAudioPortTest : public ::testing::Test {
protected:
    // Installing the new service yields the previous one, which is kept for the destructor. The
    // initialiser may take the address of alerts because that member is declared earlier and
    // already constructed.
    CoreAudioPortTest() : m_previousAlerts(SetAlertService(&alerts))
    {
        CCoreAudioOutputPort::ForgetDevices();
        g_events.clear();
    }
    ~CoreAudioPortTest() override
    {
        // The destructor body runs while the members still exist, so the global alert service
        // stops pointing at alerts before that object is destroyed.
        CCoreAudioOutputPort::ForgetDevices();
        SetAlertService(m_previousAlerts);
    }

    // Returns the alerts since the fixture was built, not since the last call. A test that
    // provokes several has to remember the earlier count and compare the tail.
    Reports Shown() const
    {
        Reports reports;
        for (const StandardAlertRequest& alert : alerts.Shown())
            reports.emplace_back(alert.title, alert.message);
        return reports;
    }

    // Speakers (48 kHz, 256 frames), a microphone (input only), Headphones.
    void AddDevices()
    {
        speakers = backend.AddDevice("Speakers", "alsa:hw:0,0", 2, 48000, 256);
        // Zero channels mark it as having no output, so enumeration leaves it out. Headphones, the
        // third device of the backend, therefore become index 1 of the port's list.
        backend.AddDevice("Microphone", "alsa:hw:1,0", 0);
        headphones = backend.AddDevice("Headphones", "jack:system", 2, 44100, 128);
    }

    // Connects the render callback to the fixture's log. The index counts the enumerated list, not
    // the devices of the backend.
    bool OpenPort(CCoreAudioOutputPort& port, int index)
    {
        return port.Open(index, RecordEvent, nullptr, RenderConstant, &log, nullptr);
    }

    FakeCoreAudioBackend backend;
    AudioDeviceID speakers = 0, headphones = 0;
    RenderLog log;
    ScriptedAlertService alerts;

private:
    AlertService* m_previousAlerts;
};

TEST_F(CoreAudioPortTest, EnumerationSkipsInputOnlyDevicesAndKeepsTheOnesAfter)
{
    AddDevices();
    CCoreAudioOutputPort port;
    port.EnumerateDevices();
    ASSERT_EQ(port.GetDeviceCount(), 2);
    EXPECT_STREQ(port.GetDisplayName(0), "Speakers");
    EXPECT_STREQ(port.GetDriverName(0), "Speakers");
    EXPECT_STREQ(port.GetDeviceKey(0), "alsa:hw:0,0");
    EXPECT_STREQ(port.GetDisplayName(1), "Headphones");
    EXPECT_STREQ(port.GetDeviceKey(1), "jack:system");
    // Index 2 is one past the end and gives an empty string, not a null pointer.
    EXPECT_STREQ(port.GetDisplayName(2), "");
    EXPECT_TRUE(port.SupportsDeviceSelection());
    EXPECT_TRUE(Shown().empty());
}

TEST_F(CoreAudioPortTest, TheListIsBuiltOnceAndKeepsLongKeysWhole)
{
    // 305 characters in all, long enough to show up a short fixed buffer anywhere on the way.
    const std::string longUid = "jack:" + std::string(300, 'u');
    backend.AddDevice("Long", longUid, 2);
    CCoreAudioOutputPort first;
    first.EnumerateDevices();
    // Comes after the list was built. The second port must reuse that list, so the count below
    // stays at 1.
    backend.AddDevice("Later", "alsa:later", 2);
    CCoreAudioOutputPort second;
    second.EnumerateDevices();
    ASSERT_EQ(second.GetDeviceCount(), 1);
    EXPECT_EQ(std::string(second.GetDeviceKey(0)), longUid);
}

TEST_F(CoreAudioPortTest, EnumerationFailuresLeaveFewerDevicesAndReportNothing)
{
    // Fail each stand-in call of the enumeration in turn: the list is a
    // subset of the full one, in order, and nothing is reported.
    AddDevices();
    for (int n = 1; n < 40; ++n) {
        SCOPED_TRACE(n);
        // Without emptying the shared list, a later round would reuse the result of the one before
        // and its failing call would not be reached.
        CCoreAudioOutputPort::ForgetDevices();
        backend.FailCall(n);
        CCoreAudioOutputPort port;
        port.EnumerateDevices();
        const auto& list = CCoreAudioOutputPort::Devices();
        // A failed call may drop a device, but it must not add one or list the microphone.
        ASSERT_LE(list.size(), 2u);
        for (const CCoreAudioDevice& device : list)
            EXPECT_TRUE(device.key == "alsa:hw:0,0" || device.key == "jack:system");
        if (list.size() == 2) {
            EXPECT_EQ(list[0].key, "alsa:hw:0,0");
        }
    }
    // Calls are counted from 1, so 0 switches the single failure off and leaves the failing device
    // list as the one cause.
    backend.FailCall(0);
    backend.listFails = true;
    CCoreAudioOutputPort::ForgetDevices();
    CCoreAudioOutputPort port;
    port.EnumerateDevices();
    EXPECT_EQ(port.GetDeviceCount(), 0);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(CoreAudioPortTest, OpenRendersFloatStereoAtTheDeviceRateWithoutAllocating)
{
    AddDevices();
    CCoreAudioOutputPort port;
    port.EnumerateDevices();
    ASSERT_TRUE(OpenPort(port, 0));
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(backend.StreamDevice(), speakers);
    EXPECT_EQ(backend.StreamRate(), 48000);
    // The port is its own properties object. The cast converts to that base class first, so the
    // same base pointers are compared.
    EXPECT_EQ(port.GetProperties(), static_cast<CAudioPortProperties*>(&port));
    EXPECT_EQ(port.GetProperties()->GetSampleRate(), 48000);
    EXPECT_EQ(port.GetProperties()->GetBufferFrameSize(), 256);
    // The frame limit is separate from the device's buffer size, which is 256 here.
    EXPECT_EQ(port.GetProperties()->GetMaxFrameLimit(), 4096);
    EXPECT_EQ(port.GetInputSource(), nullptr);

    // Sized before the guard starts, so filling them with 256 frames needs no growth while
    // allocations are counted.
    std::vector<float> left(256), right(256);
    {
        // The inner scope limits the guard to the render cycle; the comparisons after it build
        // vectors of their own and do allocate.
        AllocGuard guard;
        ASSERT_TRUE(backend.RenderCycle(256, left, right));
        EXPECT_EQ(guard.allocations(), 0);
    }
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.frames, 256);
    EXPECT_EQ(log.reserved, 0);
    EXPECT_EQ(left, std::vector<float>(256, 0.25f));
    EXPECT_EQ(right, std::vector<float>(256, -0.5f));
}

// Opening succeeds with no callbacks at all. The unit must then deliver zeros for the whole block,
// since nobody else fills the buffers.
TEST_F(CoreAudioPortTest, WithoutARenderCallbackTheUnitPlaysSilence)
{
    AddDevices();
    CCoreAudioOutputPort port;
    port.EnumerateDevices();
    ASSERT_TRUE(port.Open(1, nullptr, nullptr, nullptr, nullptr, nullptr));
    std::vector<float> left, right;
    ASSERT_TRUE(backend.RenderCycle(64, left, right));
    EXPECT_EQ(left, std::vector<float>(64, 0.0f));
    EXPECT_EQ(right, std::vector<float>(64, 0.0f));
}

TEST_F(CoreAudioPortTest, ADisabledDeviceIsRefusedWithItsWarning)
{
    AddDevices();
    CCoreAudioOutputPort port;
    port.EnumerateDevices();
    // Switches off an entry of the shared list by its index, after the port has enumerated.
    // Opening has to look at the current state of the entry.
    CCoreAudioOutputPort::SetDeviceEnabled(1, false);
    EXPECT_FALSE(OpenPort(port, 1));
    // The refusal has a text of its own, distinct from the one for a device that fails while being
    // opened.
    EXPECT_EQ(Shown(), Reports{kDisabled});
    EXPECT_EQ(port.GetDeviceIndex(), -1);
    EXPECT_FALSE(backend.IsStreaming());
}

// Makes the first call of Open fail, then the second, and so on until Open succeeds. Each failure
// must leave the port closed, the stream stopped and one new warning.
TEST_F(CoreAudioPortTest, EveryFailingStepOfOpenRecoversWithTheOneWarning)
{
    AddDevices();
    CCoreAudioOutputPort probe;
    // Fills the shared list once, so the ports in the loop can open index 0 without enumerating.
    // The failing call then falls within Open itself.
    probe.EnumerateDevices();
    int n = 1;
    size_t before = 0;
    for (;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 40) << "Open never succeeded";
        // The alerts pile up over the rounds, so this count marks where the alerts of the current
        // round begin.
        before = Shown().size();
        // A new port each round keeps anything left by a failed opening from helping the next.
        CCoreAudioOutputPort port;
        backend.FailCall(n);
        // The first success ends the search; n is then one more than the number of failures that
        // were recovered from.
        if (OpenPort(port, 0))
            break;
        const Reports shown = Shown();
        EXPECT_EQ(Reports(shown.begin() + long(before), shown.end()), Reports{kCantOpen});
        EXPECT_EQ(port.GetDeviceIndex(), -1);
        EXPECT_FALSE(port.HasRenderCallback());
        EXPECT_FALSE(backend.IsStreaming());
    }
    EXPECT_GT(n, 8);   // component, open, initialise, 2 sets, rate, format, callback, listener, start
    // The opening that succeeded must not have added a warning.
    EXPECT_EQ(Shown().size(), before);
}

TEST_F(CoreAudioPortTest, ADeviceRemovedAfterEnumerationFailsToOpen)
{
    AddDevices();
    CCoreAudioOutputPort port;
    port.EnumerateDevices();
    // The entry stays in the list at index 1, so the port tries to open a device that is gone and
    // gives the general warning, not the one for a disabled device.
    backend.RemoveDevice(headphones);
    EXPECT_FALSE(OpenPort(port, 1));
    EXPECT_EQ(Shown(), Reports{kCantOpen});
    // The failed attempt must not block the same port from opening another device.
    EXPECT_TRUE(OpenPort(port, 0));
}

TEST_F(CoreAudioPortTest, ARateChangeRaisesEventKind2WithTheNewRate)
{
    AddDevices();
    CCoreAudioOutputPort port;
    port.EnumerateDevices();
    ASSERT_TRUE(OpenPort(port, 0));
    backend.ChangeRate(speakers, 96000);
    backend.ChangeRate(speakers, 96000);   // unchanged: still an event
    backend.ChangeRate(headphones, 22050); // another device: none
    // Three changes were made, but the one on the headphones belongs to a device this port hasn't
    // opened.
    ASSERT_EQ(g_events.size(), 2u);
    for (const CAudioPortEvent& event : g_events) {
        EXPECT_EQ(event.kind, 2);
        EXPECT_EQ(event.value, 96000);
        EXPECT_EQ(event.reserved1, 0);
        EXPECT_EQ(event.reserved2, 0);
    }
    EXPECT_EQ(port.GetSampleRate(), 96000);
    // Rate changes use the same pending counter as events raised by hand: two delivered, none
    // acknowledged yet.
    EXPECT_EQ(port.GetPendingEvents(), 2);
    EXPECT_TRUE(port.AckPendingEvent(&g_events[0]));
    EXPECT_EQ(port.GetPendingEvents(), 1);
}

TEST_F(CoreAudioPortTest, CloseStopsRenderingAndAClosedPortIgnoresRateChanges)
{
    AddDevices();
    CCoreAudioOutputPort port;
    port.EnumerateDevices();
    ASSERT_TRUE(OpenPort(port, 0));
    port.Close();
    EXPECT_FALSE(backend.IsStreaming());
    EXPECT_EQ(port.GetDeviceIndex(), -1);
    EXPECT_FALSE(port.HasRenderCallback());
    // The speakers change rate after the port was closed. An event here would mean that the rate
    // listener still reached the callback.
    backend.ChangeRate(speakers, 96000);
    EXPECT_TRUE(g_events.empty());
    port.Close();   // closed already: nothing happens

    // A port that was never opened must also accept Close and keep -1 as its index.
    CCoreAudioOutputPort never;
    never.Close();
    EXPECT_EQ(never.GetDeviceIndex(), -1);
}

TEST_F(CoreAudioPortTest, TheManagerOpensTheDefaultDeviceThroughTheFactory)
{
    AddDevices();
    OnlyTestSystems only;
    // Enabled before the factory is initialised, so that the factory finds this system and its two
    // outputs.
    CoreAudioSystemInstance().SetEnabled(true);
    TestPreferences prefs;
    // The preference holds the device key, not an index. The key belongs to the headphones, so the
    // manager has to arrive at index 1.
    prefs.Set("Audio_Default", "jack:system");
    {
        // The inner scope ends the manager and then the factory before the system is disabled
        // below.
        CStandalonePortFactory factory;
        ASSERT_TRUE(factory.Initialize());
        ASSERT_EQ(factory.GetOutputDeviceCount(), 2);
        EXPECT_EQ(factory.GetOutputDeviceFlags(0), 7);
        CAudioPortManager manager;
        ASSERT_TRUE(manager.Open(&factory, RecordEvent, nullptr, RenderConstant, &log));
        EXPECT_EQ(manager.GetOutputDeviceIndex(), 1);
        EXPECT_TRUE(manager.IsDefaultPort());
        EXPECT_EQ(backend.StreamDevice(), headphones);
        std::vector<float> left, right;
        ASSERT_TRUE(backend.RenderCycle(128, left, right));
        EXPECT_EQ(log.frames, 128);
        EXPECT_EQ(manager.GetPortProperties()->GetSampleRate(), 44100);
        manager.CloseAll();
        EXPECT_FALSE(backend.IsStreaming());
    }
    // The system instance outlives the test, so its enabled state is put back for the tests that
    // follow.
    CoreAudioSystemInstance().SetEnabled(false);
}

}  // namespace
