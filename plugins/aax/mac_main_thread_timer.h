// A timer that calls its target on the main thread at a fixed interval: a
// background thread sleeps and posts each call to the main loop without
// waiting for it. The plug-in carries it; nothing in it makes one.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// What the handler calls: its first virtual operation.
class MacMainThreadTimer {
public:
    virtual ~MacMainThreadTimer() = default;
    virtual void TimerCallback() = 0;
};

class MacMainThreadTimerHandler : public std::enable_shared_from_this<MacMainThreadTimerHandler> {
public:
    // Stores the target (not owned) with an interval of 1/30 s.
    static std::shared_ptr<MacMainThreadTimerHandler> initWithTarget(MacMainThreadTimer* target);
    ~MacMainThreadTimerHandler();

    // Any thread. Starts the background thread unless it runs; either way the
    // next sleep lasts seconds.
    void start(double seconds);
    // Any thread. The background thread leaves after its current sleep.
    void stop();
    // Main thread: calls the target when there is one and the handler still
    // runs; the posted call's hold on the handler ends either way.
    void trigger();
    // Main thread. Stops, waits until the background thread has left its
    // loop, and forgets the target; posted calls then call nothing.
    void cleanUp();

    bool running() const { return m_running.load(); }
    double delay() const { return m_delay.load(); }

private:
    MacMainThreadTimerHandler() = default;
    void backgroundJob(unsigned generation);

    std::atomic<MacMainThreadTimer*> m_target{nullptr};
    std::atomic<double> m_delay{1.0 / 30.0};
    std::atomic<bool> m_running{false};
    std::atomic<unsigned> m_generation{0};   // a thread of an older run leaves its loop
    std::mutex m_inUse;        // held by the background thread while it runs
    std::thread m_thread;
};
