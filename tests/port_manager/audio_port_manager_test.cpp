// The audio port manager: saved default device, fallback order with its
// warnings, the setup request, buffer-size reopening, acknowledgements.
#include "port_manager/audio_port_manager/audio_port_manager.h"

#include <gtest/gtest.h>

#include <utility>

#include "fake_ports.h"
#include "platform/standard_alert.h"
#include "port_manager/port_factory.h"

namespace {

int CountFrames(int, int frames, float**, void* userData)
{
    *static_cast<int*>(userData) += frames;
    return 0;
}

// Reports as the user sees them: alert title and text.
using Reports = std::vector<std::pair<std::string, std::string>>;
const std::pair<std::string, std::string> kOpeningWarning{"Warning", "Audio port opening error.\n"};
const std::pair<std::string, std::string> kNoPortError{"Error", "No audio port found.\n"};

class AudioPortManagerTest : public ::testing::Test {
protected:
    AudioPortManagerTest() : m_previousAlerts(SetAlertService(&alerts)) { AudioSetupRequested = false; }
    ~AudioPortManagerTest() override { SetAlertService(m_previousAlerts); }

    Reports Shown() const
    {
        Reports reports;
        for (const StandardAlertRequest& alert : alerts.Shown())
            reports.emplace_back(alert.title, alert.message);
        return reports;
    }

    // A: first device fails, second opens; a system that cannot make a port; B: one device.
    void MakeSystems(bool firstOpens = false, bool secondOpens = true, bool bOpens = true)
    {
        a = std::make_unique<FakeAudioSystem>(
            "A", 7, std::vector<FakeDevice>{{"Alpha", "drv", "a0", firstOpens}, {"Beta", "drv", "a1", secondOpens}});
        broken = std::make_unique<FakeAudioSystem>("Broken", 7, std::vector<FakeDevice>{{"X", "d", "x"}}, true);
        b = std::make_unique<FakeAudioSystem>("B", 1, std::vector<FakeDevice>{{"Gamma", "drv", "c0", bOpens}});
        factory = std::make_unique<CStandalonePortFactory>();
        ASSERT_TRUE(factory->Initialize());
        ASSERT_EQ(factory->GetOutputDeviceCount(), 3);
    }

    bool OpenManager() { return manager.Open(factory.get(), nullptr, nullptr, CountFrames, &frames); }

    OnlyTestSystems only;
    TestPreferences prefs;
    std::unique_ptr<FakeAudioSystem> a, broken, b;
    std::unique_ptr<CStandalonePortFactory> factory;
    CAudioPortManager manager;   // declared last: closes its port before the systems go
    int frames = 0;

    ScriptedAlertService alerts;

private:
    AlertService* m_previousAlerts;
};

}  // namespace

TEST_F(AudioPortManagerTest, NoSavedDefaultOpensFirstWorkingDevice)
{
    MakeSystems();
    EXPECT_TRUE(OpenManager());
    EXPECT_EQ(manager.GetOutputDeviceIndex(), 1);
    EXPECT_EQ(a->openAttempts, (std::vector<int>{0, 1}));
    EXPECT_TRUE(AudioSetupRequested);
    EXPECT_EQ(Shown(), (Reports{kOpeningWarning}));
    EXPECT_FALSE(prefs.Has("Audio_Default"));   // the default is not chosen for the user
    EXPECT_FALSE(manager.IsDefaultPort());
}

TEST_F(AudioPortManagerTest, SavedDefaultNoLongerPresent)
{
    prefs.Set("Audio_Default", "gone");
    MakeSystems();
    EXPECT_TRUE(OpenManager());
    EXPECT_EQ(manager.GetOutputDeviceIndex(), 1);
    EXPECT_TRUE(AudioSetupRequested);
    EXPECT_EQ(Shown(), (Reports{kOpeningWarning}));
    EXPECT_EQ(prefs.Get("Audio_Default"), "gone");
}

TEST_F(AudioPortManagerTest, SavedDefaultOpens)
{
    prefs.Set("Audio_Default", "c0");
    MakeSystems();
    EXPECT_TRUE(OpenManager());
    EXPECT_EQ(manager.GetOutputDeviceIndex(), 2);
    EXPECT_TRUE(a->openAttempts.empty());
    EXPECT_EQ(b->openAttempts, (std::vector<int>{0}));
    EXPECT_FALSE(AudioSetupRequested);
    EXPECT_TRUE(Shown().empty());
    EXPECT_TRUE(manager.IsDefaultPort());
    EXPECT_EQ(a->portsLive + b->portsLive, 1);   // the key probes are gone again
}

TEST_F(AudioPortManagerTest, FailingSavedDefaultIsNotTriedTwice)
{
    prefs.Set("Audio_Default", "a0");
    MakeSystems();
    EXPECT_TRUE(OpenManager());
    EXPECT_EQ(manager.GetOutputDeviceIndex(), 1);
    EXPECT_EQ(a->openAttempts, (std::vector<int>{0, 1}));
    EXPECT_TRUE(AudioSetupRequested);
    EXPECT_TRUE(Shown().empty());   // the default's own failure is answered by the setup request
}

TEST_F(AudioPortManagerTest, EveryDeviceFails)
{
    MakeSystems(false, false, false);
    EXPECT_FALSE(OpenManager());
    EXPECT_EQ(manager.GetOutputPort(), nullptr);
    EXPECT_EQ(manager.GetOutputDeviceIndex(), -1);
    EXPECT_TRUE(AudioSetupRequested);
    EXPECT_EQ(Shown(), (Reports{kOpeningWarning, kOpeningWarning, kOpeningWarning, kNoPortError}));
    EXPECT_EQ(a->portsLive + b->portsLive, 0);
}

TEST_F(AudioPortManagerTest, NoDevicesRunsSilent)
{
    factory = std::make_unique<CStandalonePortFactory>();
    ASSERT_TRUE(factory->Initialize());
    EXPECT_TRUE(OpenManager());
    EXPECT_EQ(manager.GetOutputPort(), nullptr);
    EXPECT_FALSE(AudioSetupRequested);
    EXPECT_TRUE(Shown().empty());
}

// The saved key comes from the device table, which cuts keys to 255 bytes,
// while the lookup compared it with the port's whole key: a device with a
// longer key was never recognised as the default.
TEST_F(AudioPortManagerTest, LongDefaultKeyIsFound)
{
    const std::string longKey(300, 'u');
    a = std::make_unique<FakeAudioSystem>("A", 7, std::vector<FakeDevice>{{"Alpha", "drv", "a0"}, {"Long", "drv", longKey}});
    factory = std::make_unique<CStandalonePortFactory>();
    ASSERT_TRUE(factory->Initialize());
    ASSERT_TRUE(manager.Open(factory.get(), nullptr, nullptr, CountFrames, &frames));
    ASSERT_TRUE(manager.OpenPort(1, /*storeAsDefault=*/true));
    EXPECT_EQ(prefs.Get("Audio_Default"), std::string(255, 'u'));
    EXPECT_TRUE(manager.IsDefaultPort());

    AudioSetupRequested = false;
    CAudioPortManager next;
    EXPECT_TRUE(next.Open(factory.get(), nullptr, nullptr, CountFrames, &frames));
    EXPECT_EQ(next.GetOutputDeviceIndex(), 1);
    EXPECT_FALSE(AudioSetupRequested);
}

// Cutting a UTF-8 key at byte 255 inside a character left text the
// preferences refuse: the default was never saved and set-up was asked for
// at every start.
TEST_F(AudioPortManagerTest, LongUtf8DefaultKeyIsSavedAndFound)
{
    // "é" is C3 A9 at bytes 254 and 255: the key is kept up to byte 253.
    const std::string longKey = std::string(254, 'a') + "\xC3\xA9" + std::string(40, 'b');
    a = std::make_unique<FakeAudioSystem>("A", 7, std::vector<FakeDevice>{{"Alpha", "drv", "a0"}, {"Long", "drv", longKey}});
    factory = std::make_unique<CStandalonePortFactory>();
    ASSERT_TRUE(factory->Initialize());
    std::string key;
    factory->GetOutputDeviceKey(1, key);
    EXPECT_EQ(key, std::string(254, 'a'));
    ASSERT_TRUE(manager.Open(factory.get(), nullptr, nullptr, CountFrames, &frames));
    ASSERT_TRUE(manager.OpenPort(1, /*storeAsDefault=*/true));
    EXPECT_EQ(prefs.Get("Audio_Default"), std::string(254, 'a'));

    AudioSetupRequested = false;
    CAudioPortManager next;
    EXPECT_TRUE(next.Open(factory.get(), nullptr, nullptr, CountFrames, &frames));
    EXPECT_EQ(next.GetOutputDeviceIndex(), 1);
    EXPECT_FALSE(AudioSetupRequested);

    // A key that ends on byte 255 with a whole character is cut there as before.
    EXPECT_EQ(PortDeviceKeyCut((std::string(253, 'a') + "\xC3\xA9" + "z").c_str()), std::string(253, 'a') + "\xC3\xA9");
}

TEST_F(AudioPortManagerTest, IsDefaultPort)
{
    MakeSystems(true);
    EXPECT_FALSE(manager.IsDefaultPort());   // no port
    ASSERT_TRUE(OpenManager());
    ASSERT_EQ(manager.GetOutputDeviceIndex(), 0);
    EXPECT_FALSE(manager.IsDefaultPort());   // nothing stored
    prefs.Set("Audio_Default", "a");     // a prefix of "a0"
    EXPECT_FALSE(manager.IsDefaultPort());
    prefs.Set("Audio_Default", "a0");
    EXPECT_TRUE(manager.IsDefaultPort());
}

TEST_F(AudioPortManagerTest, WithoutPortNeutralAnswers)
{
    CAudioPortEvent event = {1, 0, 0, 0};
    EXPECT_TRUE(manager.AckValueEvent(&event));
    EXPECT_TRUE(manager.AckPendingEvent(&event));
    EXPECT_TRUE(manager.AckRequestEvent(&event));
    EXPECT_FALSE(manager.SupportsDeviceSelection());
    EXPECT_TRUE(manager.IsPortAvailable());
    EXPECT_EQ(manager.GetPortProperties(), nullptr);
    EXPECT_FALSE(manager.OpenSetupApplication(nullptr));
    EXPECT_EQ(manager.GetDeviceCount(), 0);
}

TEST_F(AudioPortManagerTest, OpenPortForwardsCallbacksAndAcknowledgements)
{
    MakeSystems(true);
    ASSERT_TRUE(OpenManager());
    auto* port = static_cast<FakeAudioPort*>(manager.GetOutputPort());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->GetManager(), &manager);
    EXPECT_TRUE(manager.SupportsDeviceSelection());

    float left[32], right[32];
    float* channels[2] = {left, right};
    port->RenderOnce(32, channels);
    EXPECT_EQ(frames, 32);

    ASSERT_TRUE(manager.OpenPort(2, false));
    EXPECT_EQ(manager.GetOutputDeviceIndex(), 2);
    EXPECT_EQ(a->portsLive, 0);   // the old port was closed and deleted
    EXPECT_EQ(b->openAttempts, (std::vector<int>{0}));   // B's own index for table entry 2
    EXPECT_FALSE(prefs.Has("Audio_Default"));
    ASSERT_TRUE(manager.OpenPort(1, true));
    EXPECT_EQ(prefs.Get("Audio_Default"), "a1");
}

TEST_F(AudioPortManagerTest, AcknowledgementsReachThePort)
{
    MakeSystems(true);
    static int pending = 0;
    auto countEvent = [](CAudioPortEvent*, void*) { return ++pending; };
    ASSERT_TRUE(manager.Open(factory.get(), countEvent, nullptr, CountFrames, &frames));
    CAudioPort* port = manager.GetOutputPort();
    port->RaiseValueEvent(1);
    port->RaiseRequestEvent(2);
    EXPECT_EQ(port->GetPendingEvents(), 2);
    CAudioPortEvent event = {1, 1, 0, 0};
    EXPECT_TRUE(manager.AckValueEvent(&event));
    EXPECT_TRUE(manager.AckRequestEvent(&event));
    EXPECT_EQ(port->GetPendingEvents(), 0);
}

TEST_F(AudioPortManagerTest, FailingBufferSizeQueryKeepsPortOpen)
{
    a = std::make_unique<FakeAudioSystem>("A", 7, std::vector<FakeDevice>{{"Alpha", "drv", "a0", true, -1}});
    factory = std::make_unique<CStandalonePortFactory>();
    ASSERT_TRUE(factory->Initialize());
    manager.Open(factory.get(), nullptr, nullptr, CountFrames, &frames);
    EXPECT_FALSE(manager.OpenPort(0, true));
    EXPECT_NE(manager.GetOutputPort(), nullptr);
    EXPECT_EQ(manager.GetOutputDeviceIndex(), -1);
    EXPECT_FALSE(prefs.Has("Audio_Default"));
    manager.ClosePort();
    EXPECT_EQ(manager.GetOutputPort(), nullptr);
    EXPECT_EQ(a->portsLive, 0);
}

TEST_F(AudioPortManagerTest, ReopenWithBufferSize)
{
    MakeSystems(true);
    EXPECT_TRUE(manager.ReopenWithBufferSize(0, 256, false));   // nothing open: nothing to do
    ASSERT_TRUE(OpenManager());
    const int created = a->portsCreated;
    EXPECT_TRUE(manager.ReopenWithBufferSize(0, 64, false));    // already that size
    EXPECT_EQ(a->portsCreated, created);

    EXPECT_TRUE(manager.ReopenWithBufferSize(0, 256, false));
    EXPECT_EQ(a->portsCreated, created + 1);
    EXPECT_EQ(a->bufferRequests, (std::vector<int>{256}));   // set before the Open
    EXPECT_EQ(manager.GetPortProperties()->GetBufferFrameSize(), 256);
    EXPECT_EQ(manager.GetOutputDeviceIndex(), 0);
    EXPECT_EQ(a->portsLive, 1);
    EXPECT_TRUE(manager.ReopenWithBufferSize(0, 128, true));    // no input port in this build
}

TEST_F(AudioPortManagerTest, DeviceNames)
{
    MakeSystems();
    manager.Open(factory.get(), nullptr, nullptr, CountFrames, &frames);
    EXPECT_EQ(manager.GetDeviceCount(), 3);
    EXPECT_EQ(manager.GetDeviceFlags(2), 1);
    std::string key;
    manager.GetDeviceKey(1, key);
    EXPECT_EQ(key, "a1");
    char name[4] = {'?', '?', '?', '?'};
    manager.GetDeviceName(0, name, sizeof name);
    EXPECT_STREQ(name, "Alp");
    manager.GetDeviceName(2, name, 1);
    EXPECT_STREQ(name, "");
    manager.CloseAll();
    EXPECT_EQ(manager.GetOutputPort(), nullptr);
    EXPECT_EQ(manager.GetOutputDeviceIndex(), 1);   // CloseAll keeps the indices
}
