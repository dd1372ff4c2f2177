// The silent output port and its "None" audio system.
#include "port_manager/audio_port_manager/dummy_audio_output_port.h"

#include <algorithm>

#include "framework/kyt_thread.h"
#include "platform/mp_atomic.h"
#include "port_manager/port_system.h"
#include "port_manager/port_system_int.h"

namespace {

// Longest single sleep of the render loop, so Close waits at most this long
// (plus one render call) for the loop to notice.
constexpr int kLongestSleepMs = 10;
// A loop this many blocks late (a slow render, a suspended machine) starts
// pacing afresh from now rather than rendering the missed blocks in a burst.
constexpr UInt64 kMaxLateBlocks = 4;

class DummyAudioSystem final : public AudioPortSystem {
public:
    DummyAudioSystem() : AudioPortSystem("None", "None", 1) {}
    CAudioPort* CreatePort() override { return new CDummyAudioOutputPort; }
};

}  // namespace

AudioPortSystem& DummyAudioSystemInstance()
{
    static DummyAudioSystem system;
    return system;
}

CDummyAudioOutputPort::CDummyAudioOutputPort() : m_left(), m_right(), m_running(false) {}

CDummyAudioOutputPort::~CDummyAudioOutputPort() { StopThread(); }

bool CDummyAudioOutputPort::Open(int deviceIndex, CAudioPortEventCallback eventCallback, void* eventData,
                                 CAudioPortRenderCallback renderCallback, void* renderData,
                                 CAudioPortManager* manager)
{
    StopThread();
    CAudioPort::Open(deviceIndex, eventCallback, eventData, renderCallback, renderData, manager);
    m_running.store(true);
    m_thread = std::make_unique<KytThread>();
    if (!m_thread->Start(RenderLoop, this)) {
        // Nothing runs: a Close must not wait for a loop that never started.
        m_running.store(false);
        m_thread.reset();
        CAudioPort::Close();
        return false;
    }
    return true;
}

void CDummyAudioOutputPort::Close()
{
    StopThread();
    CAudioPort::Close();
}

void CDummyAudioOutputPort::StopThread()
{
    if (!m_thread)
        return;
    m_running.store(false);
    while (m_thread->IsRunning())
        KytSleep(1);
    m_thread->Join();   // the function has returned; this only reclaims the thread
    m_thread->Stop();
    m_thread.reset();
}

int CDummyAudioOutputPort::RenderLoop(KytThread*, void* self)
{
    static_cast<CDummyAudioOutputPort*>(self)->RunRenderLoop();
    return 0;
}

// Audio thread (the port's own). Hands out one block of kBlockFrames every kBlockFrames / rate
// seconds, timed against a monotonic deadline so the engine runs at the speed
// of a real device whatever the sleeps and the render calls cost.
void CDummyAudioOutputPort::RunRenderLoop()
{
    const UInt64 rate = UInt64(m_properties.GetSampleRate());
    const UInt64 blockMicroseconds = UInt64(kBlockFrames) * 1000000u / rate;
    UInt64 start = MicrosecondsNow();
    UInt64 blocks = 0;
    while (m_running.load()) {
        ++blocks;
        // From the block count, not by adding periods, so rounding never accumulates.
        const UInt64 deadline = start + blocks * UInt64(kBlockFrames) * 1000000u / rate;
        for (;;) {
            if (!m_running.load())
                return;
            const UInt64 now = MicrosecondsNow();
            if (now >= deadline)
                break;
            const UInt64 remainingMs = (deadline - now + 999) / 1000;
            KytSleep(int(std::min<UInt64>(remainingMs, kLongestSleepMs)));
        }
        float* channels[2] = {m_left, m_right};
        Render(kBlockFrames, channels);
        const UInt64 now = MicrosecondsNow();
        if (now > deadline + kMaxLateBlocks * blockMicroseconds) {
            start = now;
            blocks = 0;
        }
    }
}

void CDummyAudioOutputPort::EnumerateDevices() {}

int CDummyAudioOutputPort::GetDeviceCount() { return 1; }

const char* CDummyAudioOutputPort::GetDriverName(int) { return "No driver"; }

const char* CDummyAudioOutputPort::GetDisplayName(int) { return "No audio output"; }

const char* CDummyAudioOutputPort::GetDeviceKey(int) { return "None"; }

void CDummyAudioOutputPort::Refresh() {}

bool CDummyAudioOutputPort::SupportsDeviceSelection() { return false; }

bool CDummyAudioOutputPort::AckPendingEvent(const CAudioPortEvent*) { return true; }

bool CDummyAudioOutputPort::IsAvailable() { return true; }

CAudioPortProperties* CDummyAudioOutputPort::GetProperties() { return &m_properties; }
