// The plug-in process runtime: the UI lock and the UI thread (see the header).
#include "plugins/common/plugin_runtime.h"

#include "platform/event_loop.h"
#include "platform/ui/carbon_events.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
std::mutex gRuntimeLock;  // guards the count and the thread; host threads only
int gUsers = 0;
// A host may exit with instances still open. The UI thread is then stopped
// and joined by an exit handler, which runs before the statics it uses (the
// event loop among them) are destroyed; a thread that cannot finish its turn
// in time (the exiting thread holds the UI lock) is left to end with the
// process, never aborting it from std::thread's destructor.
struct UiThread {
    std::thread thread;
    ~UiThread()
    {
        if (thread.joinable())
            thread.detach();
    }
};
UiThread gUi;
std::once_flag gOnce;
std::once_flag gExitHandler;
std::mutex gFinishLock;
std::condition_variable gFinished;
bool gUiFinished = false;

void StopAtExit()
{
    std::thread::id id;
    {
        std::lock_guard<std::mutex> g(gRuntimeLock);
        if (!gUi.thread.joinable() || gUi.thread.get_id() == std::this_thread::get_id())
            return;
        id = gUi.thread.get_id();
    }
    MainLoopQuit();
    std::unique_lock<std::mutex> f(gFinishLock);
    const bool finished = gFinished.wait_for(f, std::chrono::seconds(2), [] { return gUiFinished; });
    f.unlock();
    std::lock_guard<std::mutex> g(gRuntimeLock);
    if (gUi.thread.joinable() && gUi.thread.get_id() == id) {
        if (finished)
            gUi.thread.join();
        else
            gUi.thread.detach();
    }
}

void LockTurn(void* lock) { static_cast<KytMutex*>(lock)->Lock(-1); }
bool UnlockTurn(void* lock) { return static_cast<KytMutex*>(lock)->Unlock(); }

void RunUiThread()
{
    MainLoopSetMainThread();
    MainLoopSetTurnLock(LockTurn, UnlockTurn, &PluginUiLock());
    RunCurrentEventLoop(kEventDurationForever);
    MainLoopSetTurnLock(nullptr, nullptr, nullptr);
    std::lock_guard<std::mutex> f(gFinishLock);
    gUiFinished = true;
    gFinished.notify_all();
}
}  // namespace

namespace {
int gInputUsers = 0;                     // under the UI lock
EventLoopTimerRef gInputTimer = nullptr;

void PumpInput(EventLoopTimerRef, void*)
{
    // Every waiting input, then the posted calls and the presenter's idle work.
    while (UIQueuePumpOnce()) {
    }
}
}  // namespace

void PluginInputPumpAcquire()
{
    if (gInputUsers++ == 0)
        InstallEventLoopTimer(GetMainEventLoop(), 0.0, 0.010, PumpInput, nullptr, &gInputTimer);
}

void PluginInputPumpRelease()
{
    if (gInputUsers == 0 || --gInputUsers > 0)
        return;
    if (gInputTimer)
        RemoveEventLoopTimer(gInputTimer);
    gInputTimer = nullptr;
}

KytMutex& PluginUiLock()
{
    static KytAutoInitMutex lock;
    return lock;
}

bool PluginRuntime::Acquire(OnceCall once)
{
    if (once != nullptr)
        std::call_once(gOnce, once);
    std::lock_guard<std::mutex> g(gRuntimeLock);
    if (gUsers == 0) {
        {
            std::lock_guard<std::mutex> f(gFinishLock);
            gUiFinished = false;
        }
        try {
            gUi.thread = std::thread(RunUiThread);
        } catch (const std::system_error&) {
            return false;
        }
        std::call_once(gExitHandler, [] { std::atexit(StopAtExit); });
    }
    ++gUsers;
    return true;
}

void PluginRuntime::Release()
{
    std::lock_guard<std::mutex> g(gRuntimeLock);
    if (gUsers == 0 || --gUsers > 0)
        return;
    MainLoopQuit();
    if (gUi.thread.joinable())
        gUi.thread.join();
}

int PluginRuntime::Users()
{
    std::lock_guard<std::mutex> g(gRuntimeLock);
    return gUsers;
}

bool PluginRuntime::IsUiThread()
{
    std::lock_guard<std::mutex> g(gRuntimeLock);
    return gUi.thread.joinable() && gUi.thread.get_id() == std::this_thread::get_id();
}
