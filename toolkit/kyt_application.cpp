// The application base and the handle table.
#include "toolkit/kyt_application.h"

#include "framework/kyt_report.h"
#include "framework/kyt_thread.h"
#include "toolkit/kyt_window.h"
#include "platform/ui/carbon_events.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>

namespace {

// Keeps the process's application pointer and drives the application's life: Init stores the
// command line and calls OnInit, Run and OnExit in turn, and Quit ends the event loop that Run is
// in. Separately, handled objects enter a table on construction and leave it on destruction, so
// FromHandle never returns a destroyed one.
KytApplication* theApplication = nullptr;

struct HandleTable {
    std::unordered_map<uint32_t, KytHandledClass*> live;
    uint32_t next = 1;
};

HandleTable& Handles()
{
    // Built on first use, so even a handled object constructed during static initialization finds
    // it ready.
    static HandleTable table;
    return table;
}

}  // namespace

KytApplication::KytApplication()
{
    theApplication = this;
    KytOpenLogFile();
    std::srand(unsigned(std::time(nullptr)));
    KytThread::InitializeThreadKey();
}

KytApplication::~KytApplication()
{
    KytCloseLogFile();
    KytThread::TerminateThreadKey();
    std::free(commandLine);
    // A later application may have taken over the pointer; it must not be cleared then.
    if (theApplication == this)
        theApplication = nullptr;
}

KytApplication* KytApplication::GetApplication() { return theApplication; }

bool KytApplication::Init(const char* line)
{
    std::free(commandLine);
    commandLine = strdup(line ? line : "");
    if (!OnInit())
        return false;
    Run();
    OnExit();
    return true;
}

void KytApplication::Cleanup()
{
    std::free(commandLine);
    // Makes the destructor's own free harmless.
    commandLine = nullptr;
}

void KytApplication::Run()
{
    if (GetMainWindow())
        RunApplicationEventLoop();
}

bool KytApplication::Quit(bool force)
{
    KytWindow* main = GetMainWindow();
    if (!main)
        return false;
    // QueryQuit answers true to refuse; a forced quit does not ask it.
    if (!force && main->QueryQuit())
        return false;
    QuitApplicationEventLoop();
    return true;
}

KytHandledClass::KytHandledClass()
{
    HandleTable& t = Handles();
    while (t.next == 0 || t.live.count(t.next))
        ++t.next;  // 0 is never a handle; a wrapped id still in use is skipped
    handle = t.next++;
    t.live[handle] = this;
}

KytHandledClass::~KytHandledClass() { Handles().live.erase(handle); }

KytHandledClass* KytHandledClass::FromHandle(uint32_t h)
{
    auto& live = Handles().live;
    auto it = live.find(h);
    return it == live.end() ? nullptr : it->second;
}
