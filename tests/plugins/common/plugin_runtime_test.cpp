// The plug-in process runtime: the UI thread comes and goes with the
// instances, and it and the host's entries take turns at the UI lock.
#include "platform/event_loop.h"
#include "plugins/common/plugin_runtime.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <malloc.h>
#include <xmmintrin.h>

namespace {
// The process's live threads. A joined thread can still be listed for a
// moment: join returns when the thread has let go of its stack, before the
// kernel takes its task away (a zombie, or still running its exit).
size_t LiveThreads()
{
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        const char state = close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
        if (state != 'Z' && state != 'X')
            ++n;
    }
    return n;
}

// The count once it reaches the expected one, or after two seconds the
// count then: a thread that did not end shows, a slow exit does not.
size_t ThreadCount(size_t expected = 0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    size_t n = LiveThreads();
    while (expected && n != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        n = LiveThreads();
    }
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
            EXPECT_EQ(ThreadCount(before + 1), before + 1);
            // Work posted by a host entry runs on the runtime's thread.
            std::promise<bool> ran;
            MainLoopPost([&ran] { ran.set_value(PluginRuntime::IsUiThread()); });
            EXPECT_TRUE(ran.get_future().get());
        }
        EXPECT_EQ(PluginRuntime::Users(), 0);
        EXPECT_EQ(ThreadCount(before), before);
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

// Three loads of a plug-in shaped object with two instances each: no thread
// is left behind, the first render on a fresh host thread takes nothing from
// the heap (a thread-local reached through __tls_get_addr would), and the
// host's floating-point control word comes back as it was.
TEST(PluginRuntime, AnObjectLoadsRendersAndUnloadsCleanly)
{
    mallopt(M_ARENA_MAX, 1);  // every thread's heap use shows in one arena's counts
    const size_t before = ThreadCount();
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        void* object = dlopen(CORVANE_RUNTIME_FIXTURE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(object, nullptr) << dlerror();
        const auto open = reinterpret_cast<void* (*)()>(dlsym(object, "corv_fixture_open"));
        const auto render = reinterpret_cast<int (*)(void*, int)>(dlsym(object, "corv_fixture_render"));
        const auto close = reinterpret_cast<void (*)(void*)>(dlsym(object, "corv_fixture_close"));
        ASSERT_TRUE(open && render && close);
        void* a = open();
        void* b = open();
        ASSERT_TRUE(a && b);
        EXPECT_EQ(ThreadCount(before + 1), before + 1);

        struct Seen {
            int rendered = 0;
            int64_t newCalls = -1;
            long heapChange = -1;
            unsigned csrBefore = 0, csrAfter = 1;
        } seen;
        std::thread host([&] {
            _mm_setcsr(_mm_getcsr() & ~0x8040u);  // the host's own mode: no flush to zero
            seen.csrBefore = _mm_getcsr();
            AllocGuard guard;
            const size_t heap = mallinfo2().uordblks;
            seen.rendered = render(a, 512) + render(b, 512);
            seen.heapChange = long(mallinfo2().uordblks) - long(heap);
            seen.newCalls = guard.allocations() + guard.c_allocations();
            seen.csrAfter = _mm_getcsr();
        });
        host.join();
        EXPECT_EQ(seen.rendered, 2);
        EXPECT_EQ(seen.newCalls, 0);
        EXPECT_EQ(seen.heapChange, 0);
        EXPECT_EQ(seen.csrAfter, seen.csrBefore);

        close(a);
        close(b);
        EXPECT_EQ(dlclose(object), 0);
        EXPECT_EQ(ThreadCount(before), before);
    }
}
