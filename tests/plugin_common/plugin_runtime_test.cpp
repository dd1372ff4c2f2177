// The plug-in process runtime: the UI thread comes and goes with the
// instances, and it and the host's entries take turns at the UI lock.
#include "platform/event_loop.h"
#include "plugin_common/plugin_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace {
size_t ThreadCount()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

int gOnceCalls = 0;
void CountOnce() { ++gOnceCalls; }
}  // namespace

TEST(PluginRuntime, TheUiThreadLivesFromTheFirstInstanceToTheLast)
{
    const size_t before = ThreadCount();
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        {
            PluginRuntimeUse first(CountOnce);
            PluginRuntimeUse second(CountOnce);
            ASSERT_TRUE(first.IsRunning() && second.IsRunning());
            EXPECT_EQ(PluginRuntime::Users(), 2);
            EXPECT_EQ(ThreadCount(), before + 1);
            // Work posted by a host entry runs on the runtime's thread.
            std::promise<bool> ran;
            MainLoopPost([&ran] { ran.set_value(PluginRuntime::IsUiThread()); });
            EXPECT_TRUE(ran.get_future().get());
        }
        EXPECT_EQ(PluginRuntime::Users(), 0);
        EXPECT_EQ(ThreadCount(), before);
    }
    EXPECT_EQ(gOnceCalls, 1);
}

TEST(PluginRuntime, HostEntriesAndTheUiThreadTakeTurnsAtTheLock)
{
    PluginRuntimeUse runtime;
    // While the loop runs work it holds the lock: a host entry waits.
    std::promise<void> inside;
    std::promise<void> finish;
    std::shared_future<void> finished = finish.get_future().share();
    MainLoopPost([&inside, finished] {
        inside.set_value();
        finished.wait();
    });
    inside.get_future().wait();
    EXPECT_FALSE(PluginUiLock().Lock(0));
    finish.set_value();

    // While it sleeps the lock is free; a timer a host entry installs under
    // the lock wakes the sleeping loop and fires on its thread.
    std::atomic<bool> firedOnUiThread{false};
    std::promise<void> fired;
    EventLoopTimerRef timer = nullptr;
    {
        ASSERT_TRUE(PluginUiLock().Lock(5000));
        struct Context {
            std::atomic<bool>* onUi;
            std::promise<void>* fired;
        } context{&firedOnUiThread, &fired};
        const auto proc = [](EventLoopTimerRef, void* data) {
            auto* c = static_cast<Context*>(data);
            if (!c->onUi->exchange(PluginRuntime::IsUiThread()))
                c->fired->set_value();
        };
        ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0.001, 0, NewEventLoopTimerUPP(proc), &context, &timer),
                  noErr);
        PluginUiLock().Unlock();
        EXPECT_EQ(fired.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
        PluginUiLockScope lock;
        RemoveEventLoopTimer(timer);
    }
    EXPECT_TRUE(firedOnUiThread.load());
}
