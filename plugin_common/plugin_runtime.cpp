// The plug-in process runtime: the UI lock and the UI thread (see the header).
#include "plugin_common/plugin_runtime.h"

#include "platform/event_loop.h"
#include "platform/ui/carbon_events.h"

#include <mutex>
#include <system_error>
#include <thread>

namespace {
std::mutex gRuntimeLock;  // guards the count and the thread; host threads only
int gUsers = 0;
// A host may exit with instances still open: the UI thread then ends with the
// process instead of aborting it from std::thread's destructor at exit.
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

void LockTurn(void* lock) { static_cast<KytMutex*>(lock)->Lock(-1); }
bool UnlockTurn(void* lock) { return static_cast<KytMutex*>(lock)->Unlock(); }

void RunUiThread()
{
    MainLoopSetMainThread();
    MainLoopSetTurnLock(LockTurn, UnlockTurn, &PluginUiLock());
    RunCurrentEventLoop(kEventDurationForever);
    MainLoopSetTurnLock(nullptr, nullptr, nullptr);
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
        try {
            gUi.thread = std::thread(RunUiThread);
        } catch (const std::system_error&) {
            return false;
        }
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
