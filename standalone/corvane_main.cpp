// corvane: the standalone program. Opens the X display, records the bundle's
// creator code, makes the product registry and then the application object
// (so the application goes first at exit, while the registry can still write
// the preferences) and runs the application's whole life. SIGINT and SIGTERM
// ask the main window to quit, as the Quit command does, also while a dialog
// or an alert is up. Alerts and file dialogs are the toolkit's windows.
//
// Exit status: 0 after the event loop ended (or after --help); 1 when the
// display cannot be opened or the start failed (the event loop then never ran).
#include "preferences/corvane_registry.h"
#include "preferences/plx_registry.h"
#include "standalone/corvane_standalone.h"
#include "framework/kyt_file_utils.h"
#include "platform/audio_systems.h"
#include "platform/cf_bundle.h"
#include "platform/event_loop.h"
#include "platform/ui/hitheme.h"
#include "platform/ui/hiview.h"
#include "platform/ui/x11_presenter.h"
#include "app/plx_window.h"
#include "toolkit/kyt_alert_window.h"
#include "toolkit/kyt_nav_dialog_window.h"
#include "framework/kyt_command_line_help.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

namespace {

bool InitStandaloneStatics()
{
    static CorvaneStandaloneRegistry registry;
    static CorvaneStandalone application;
    return true;
}

// The signals' self-pipe: the handler writes a byte, a watcher thread turns
// it into a quit posted to the UI thread. Closing the write end ends the watcher.
int quitPipe[2] = {-1, -1};
// How soon a quit that had to wait (for dialogs to return, for the main
// window) is asked again, in seconds.
constexpr EventTimerInterval kQuitRetrySeconds = 0.05;

void OnQuitSignal(int)
{
    const int saved = errno;
    const char byte = 'q';
    [[maybe_unused]] const ssize_t n = write(quitPipe[1], &byte, 1);
    errno = saved;
}

// Signals received so far; the watcher thread counts, the UI thread reads.
std::atomic<int> quitSignals{0};

void QuitWhenPossible();

void RetryQuit(EventLoopTimerRef timer, void*)
{
    RemoveEventLoopTimer(timer);
    QuitWhenPossible();
}

// UI thread. The quit a signal asks for. A dialog or alert that is up (the
// first start's audio settings, a start-up error) would keep the program
// waiting for an answer nobody gives: every modal loop is ended (each dialog
// keeps no answer, as if cancelled) and the quit is asked again once they
// have returned, as it is while the main window does not exist yet. The
// first signal quits as the Quit command does (a modified document may ask
// to be saved: someone at the desktop can answer); a second one quits without
// asking, the documents' changes unsaved, the preferences written.
void QuitWhenPossible()
{
    KytApplication* app = KytApplication::GetApplication();
    auto* window = app ? dynamic_cast<PlxWindow*>(app->GetMainWindow()) : nullptr;
    if (HIToolboxEndModalLoops() == 0 && window) {
        PlxRegistry::SetUnattendedQuit(quitSignals.load() > 1);
        window->ProcessCommand(FourCC("quit"));
        return;
    }
    static EventLoopTimerUPP retry = NewEventLoopTimerUPP(RetryQuit);
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(GetMainEventLoop(), kQuitRetrySeconds, 0, retry, nullptr, &timer);
}

void PostQuit()
{
    quitSignals.fetch_add(1);
    MainLoopPost(QuitWhenPossible);
}

class QuitSignals {
public:
    QuitSignals()
    {
        if (pipe2(quitPipe, O_CLOEXEC) != 0)
            return;
        watcher = std::thread([] {
            char byte = 0;
            for (;;) {
                const ssize_t n = read(quitPipe[0], &byte, 1);
                if (n == 1)
                    PostQuit();
                else if (n == 0 || errno != EINTR)
                    return;
            }
        });
        struct sigaction action {};
        action.sa_handler = OnQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    ~QuitSignals()
    {
        if (quitPipe[1] < 0)
            return;
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        close(quitPipe[1]);
        quitPipe[1] = -1;
        if (watcher.joinable())
            watcher.join();
        close(quitPipe[0]);
        quitPipe[0] = -1;
    }
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    std::thread watcher;
};

}  // namespace

int main(int argc, char** argv)
{
    if (tool_help_asked(argc, argv)) {
        std::fputs("usage: corvane\n"
                   "The Corvane standalone program on the X display ($DISPLAY), playing through\n"
                   "JACK (or the first audio device that opens). It takes no arguments; quit it\n"
                   "from the Corvane menu, with Control+Q, or with SIGINT or SIGTERM.\n",
                   stdout);
        return std::fflush(stdout) != 0;
    }
    // Other arguments are not used.
    // What the start would wait for later, the JACK server's answer to our
    // first client and fontconfig's loading, begins now on threads of its own.
    AudioSystemsLookAhead();
    HIThemePrepareFonts();
    if (!X11PresenterStart(nullptr, 0)) {
        std::fputs("Cannot open the display.\n", stderr);
        return 1;
    }
    CFBundleRef bundle = CFBundleGetMainBundle();
    CFBundleSetMainBundleName("Corvane");
    UInt32 packageType = 0;
    CFBundleGetPackageInfo(bundle, &packageType, &KytCreatorCode);
    if (!InitStandaloneStatics())
        return 1;
    KytApplication* application = KytApplication::GetApplication();
    if (!application)
        return 1;
    // Alerts and file dialogs as the toolkit's own windows on the display.
    KytAlertWindow alerts;
    KytNavDialogWindow fileDialogs;
    SetAlertService(&alerts);
    SetNavDialogService(&fileDialogs);
    // Once the start has opened the ports (the first turn of a loop), one
    // plain line on what was found in place of the systems' own messages.
    MainLoopPost([] { std::fprintf(stderr, "corvane: %s\n", AudioMidiSystemsLine().c_str()); });
    int status = 1;
    {
        QuitSignals signals;
        if (application->Init("")) {
            application->Cleanup();
            status = 0;
        }
    }
    SetNavDialogService(nullptr);
    SetAlertService(nullptr);
    X11PresenterStop();
    return status;
}
