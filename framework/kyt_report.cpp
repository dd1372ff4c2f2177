// Reporting: the log file, reports and the standard alerts.
#include "framework/kyt_report.h"

#include "framework/kyt_registry.h"
#include "platform/event_loop.h"
#include "platform/standard_alert.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

// Composes messages, writes them to one shared log file and shows them as alerts. Formatted and
// ready-made reports meet in ReportText, which logs first and then either hands an error to the
// calling thread's capture or goes on to Alert. The log's stream, path and byte count are shared
// by all threads and touched only under gLogLock. Alerts run on the UI thread; calls from other
// threads are posted there. Log writes do nothing until KytOpenLogFile has opened a file.
struct KytErrorCaptureAccess {
    static void Hand(KytErrorCapture* capture, const std::string& message)
    {
        if (capture->observer)
            capture->observer(message);
    }
};

namespace {

constexpr size_t kMessageBytes = 2048;  // room for a report or a question, terminator included

std::mutex gLogLock;       // one writer at a time, so lines of two threads never mix
FILE* gLog = nullptr;      // the log file, null when none is open
std::string gLogPath;      // its path
long gLogBytes = 0;        // written to it since it was opened or started again

// Lock held, after a write. A log that reached kKytLogMaxBytes becomes the
// one older log kept ("<log>.old", replacing the one before) and a new log
// starts, so a long session never fills the disk with its log; when the
// rename fails the log starts again in place.
void BoundLog()
{
    // Checked after a write, so a line is never split: at 4194300 bytes a 100-byte line goes in
    // whole, and only then does the log, now 4194400 bytes, roll over.
    if (!gLog || gLogBytes < long(kKytLogMaxBytes))
        return;
    fclose(gLog);
    // Cleared at once, because the early returns below must leave "no log" behind and not a closed
    // stream.
    gLog = nullptr;
    const std::string old = gLogPath + ".old";
    const bool kept = rename(gLogPath.c_str(), old.c_str()) == 0;
    // After a successful rename nothing is left at this path and O_CREAT makes the new file;
    // O_TRUNC matters when the rename failed and the old lines are still there.
    const int fd = open(gLogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    gLog = fdopen(fd, "w");
    if (!gLog) {
        // A failed fdopen does not take over the descriptor, so it is still ours to close.
        close(fd);
        return;
    }
    gLogBytes = fprintf(gLog, "Log <kyt_report line 0> the log went on past %zu bytes; %s\n", kKytLogMaxBytes,
                        kept ? "its earlier lines are in the .old file beside it" : "its earlier lines were dropped");
    fflush(gLog);
}

const char* OrEmpty(const char* s) { return s ? s : ""; }

thread_local KytErrorCapture* tCapture = nullptr;   // the calling thread's innermost capture

// Writes the preformatted text to the log and flushes; nothing without a log.
void LogText(const std::string& text)
{
    // The mutex is not recursive: code already holding it, such as BoundLog, must write to gLog
    // directly and not call this.
    std::lock_guard<std::mutex> g(gLogLock);
    if (!gLog)
        return;
    fputs(text.c_str(), gLog);
    fflush(gLog);
    gLogBytes += long(text.size());
    BoundLog();
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    va_list args, again;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    const int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0)
        vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    return out;
}

// Shows the alert on the UI thread; from elsewhere posts it there.
void Alert(int alertType, const std::string& title, const std::string& message)
{
    if (!MainLoopIsMainThread()) {
        // The strings are captured by value because the caller has usually returned by the time
        // this runs. Exceptions end inside the closure, where no caller is left to receive them.
        MainLoopPost([alertType, title, message] {
            try {
                KytShowStandardAlert(alertType, title.c_str(), message.c_str(), kKytStandardButton, nullptr, nullptr);
            } catch (...) {
                LogText("Warning <alert> the alert could not be shown\n");
            }
        });
        return;
    }
    try {
        KytShowStandardAlert(alertType, title.c_str(), message.c_str(), kKytStandardButton, nullptr, nullptr);
    } catch (OSStatus status) {
        LogText(Format("Warning <alert> the alert could not be shown (status %d)\n", int(status)));
    } catch (...) {
        LogText("Warning <alert> the alert could not be shown\n");
    }
}

// Logs and shows a composed message. It may hold user text: it is never a format.
void ReportText(int alertType, const char* kind, const char* sourcePath, int line, const std::string& message,
                bool withoutLocation)
{
    kind = OrEmpty(kind);
    sourcePath = KytReportSourcePath(sourcePath);
    const std::string where = Format("%s <%s line %d> ", kind, sourcePath, line);
    // Logged before the capture is looked at, so captured errors reach the log too.
    LogText(where + message + "\n");
    // Both the type and the kind must match: a stop report of another kind is still shown while a
    // capture is alive.
    if (tCapture && alertType == kKytAlertStop && !strcmp(kind, "Error")) {
        KytErrorCaptureAccess::Hand(tCapture, message);
        return;
    }
    // Written in addition to the alert, which is still requested below.
    if (IsHeadlessAlertService())
        fprintf(stderr, "%s%s\n", where.c_str(), message.c_str());
    std::string text = message;
    if (!withoutLocation)
        text += Format("\nFile:  %s\nLine:  %d", sourcePath, line);
    Alert(alertType, kind, text);
}

}  // namespace

// Returns a pointer into the argument, valid as long as that is, or "" for null. "../../src/a.cpp"
// gives "src/a.cpp"; a "../" further inside the path stays.
const char* KytReportSourcePath(const char* sourcePath)
{
    sourcePath = OrEmpty(sourcePath);
    for (;;) {
        if (!strncmp(sourcePath, "./", 2))
            sourcePath += 2;
        else if (!strncmp(sourcePath, "../", 3))
            sourcePath += 3;
        else
            return sourcePath;
    }
}

KytErrorCapture::KytErrorCapture(Observer o) : observer(std::move(o)), outer(tCapture) { tCapture = this; }

// Captures form a stack per thread, so they must be destroyed on the constructing thread, in
// reverse order of construction.
KytErrorCapture::~KytErrorCapture() { tCapture = outer; }

const char* const kKytStandardButton = kAlertDefaultOKText;

void debug_break(int) {}
void KytDebugBreak() {}

void KytReportV(int alertType, const char* kind, const char* sourcePath, int line, const char* format, va_list args,
                bool withoutLocation)
{
    char message[kMessageBytes];
    vsnprintf(message, sizeof message, OrEmpty(format), args);
    ReportText(alertType, kind, sourcePath, line, message, withoutLocation);
}

void KytReportWarningText(const char* sourcePath, int line, const std::string& message)
{
    ReportText(kKytAlertNote, "Warning", sourcePath, line, message, true);
}

bool KytAskYesNoText(const char* headline, const std::string& message)
{
    // Tested here because the alert function would post the question and return 0 at once, leaving
    // the user a question whose answer goes nowhere.
    if (!MainLoopIsMainThread()) {
        LogText("Question <" + std::string(OrEmpty(headline)) + "> " + message +
                "\n(answered No: asked off the user-interface thread)\n");
        return false;
    }
    // "No" takes the cancel button's place; with no other button the result is 1 or 0, so anything
    // but "Yes" counts as no.
    return KytShowStandardAlert(kKytAlertCaution, OrEmpty(headline), message.c_str(), "Yes", "No", nullptr) == 1;
}

void KytReportError(void*, const char* sourcePath, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    KytReportV(kKytAlertStop, "Error", sourcePath, line, format, args, true);
    va_end(args);
    debug_break(1);
}

void KytReportWarning(void*, const char* sourcePath, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    KytReportV(kKytAlertNote, "Warning", sourcePath, line, format, args, true);
    va_end(args);
}

void KytLogV(const char* sourcePath, int line, const char* format, va_list args)
{
    // Held across both prints, so that another thread's line cannot come between the prefix and
    // its text.
    std::lock_guard<std::mutex> g(gLogLock);
    if (!gLog)
        return;
    const char* path = OrEmpty(sourcePath);
    const char* slash = strrchr(path, '/');
    const int head = fprintf(gLog, "Log <%s line %d> ", slash ? slash + 1 : path, line);
    const int body = vfprintf(gLog, OrEmpty(format), args);
    fflush(gLog);
    // A failed print returns a negative number, which must not lower the count.
    gLogBytes += std::max(head, 0) + std::max(body, 0);
    BoundLog();
}

bool KytLogTracesWanted()
{
    // The environment is read once, at the first call; later changes to the variable have no
    // effect.
    static const bool wanted = [] {
        const char* asked = getenv("CORVANE_LOG_TRACES");
        return asked && *asked && strcmp(asked, "0") != 0;
    }();
    return wanted;
}

void KytLog(const char* sourcePath, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    KytLogV(sourcePath, line, format, args);
    va_end(args);
}

bool KytAskYesNo(void*, const char* headline, const char* format, ...)
{
    char text[kMessageBytes] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, OrEmpty(format), args);
    va_end(args);
    if (!MainLoopIsMainThread()) {
        LogText(Format("Question <%s> %s\n(answered No: asked off the user-interface thread)\n", OrEmpty(headline), text));
        return false;
    }
    return KytShowStandardAlert(kKytAlertCaution, OrEmpty(headline), text, "Yes", "No", nullptr) == 1;
}

int KytShowStandardAlert(int alertType, const char* title, const char* message, const char* defaultText,
                         const char* cancelText, const char* otherText)
{
    if (!MainLoopIsMainThread()) {
        // The posted call outlives the caller's pointers, so the texts are copied. Which buttons
        // were null is kept separately, since an empty copy could not be told from a button with
        // empty text.
        const std::string t = OrEmpty(title), m = OrEmpty(message);
        // The marker is recognised by its address, not by its text.
        const std::string d = defaultText == kKytStandardButton ? std::string() : OrEmpty(defaultText);
        const bool standard = defaultText == kKytStandardButton || !defaultText;
        const bool hasCancel = cancelText, hasOther = otherText;
        const std::string c = OrEmpty(cancelText), o = OrEmpty(otherText);
        LogText(Format("Alert <%s> %s\n(posted to the user-interface thread)\n", t.c_str(), m.c_str()));
        MainLoopPost([=] {
            try {
                KytShowStandardAlert(alertType, t.c_str(), m.c_str(), standard ? kKytStandardButton : d.c_str(),
                                     hasCancel ? c.c_str() : nullptr, hasOther ? o.c_str() : nullptr);
            } catch (...) {
                LogText("Warning <alert> the alert could not be shown\n");
            }
        });
        // The same value as for a button other than the default, so a caller cannot tell "posted"
        // from "declined".
        return 0;
    }
    AlertStdCFStringAlertParamRec params;
    if (const OSStatus s = GetStandardAlertDefaultParams(&params, kStdCFStringAlertVersionOne); s != noErr)
        throw s;
    params.movable = true;
    params.defaultText = defaultText ? defaultText : kAlertDefaultOKText;
    params.cancelText = cancelText;
    params.otherText = otherText;
    DialogRef alert = nullptr;
    if (const OSStatus s = CreateStandardAlert(AlertType(alertType), OrEmpty(title), OrEmpty(message), &params, &alert);
        s != noErr)
        throw s;
    DialogItemIndex hit = 0;
    if (const OSStatus s = RunStandardAlert(alert, nullptr, &hit); s != noErr)
        throw s;
    // With three buttons, cancel must stay distinct from other (2 against 0); with two, cancel and
    // everything else but the default fold into 0.
    if (otherText) {
        switch (hit) {
        case kAlertStdAlertOKButton: return 1;
        case kAlertStdAlertOtherButton: return 0;
        case kAlertStdAlertCancelButton: return 2;
        default: return 0;
        }
    }
    return hit == kAlertStdAlertOKButton ? 1 : 0;
}

void KytOpenLogFile()
{
    std::string path;
    // Asked for before locking: a log write made during this lookup would otherwise wait forever
    // on the lock held here.
    const bool havePath = KytRegistry::GetLogFilePath(path);
    std::lock_guard<std::mutex> g(gLogLock);
    // The previous log is closed even when there is no new path, so a failed reopening ends with
    // no log.
    if (gLog) {
        fclose(gLog);
        gLog = nullptr;
    }
    if (!havePath)
        return;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    gLog = fdopen(fd, "w");
    if (!gLog)
        close(fd);
    // Kept for BoundLog, which renames and reopens the file by this path.
    gLogPath = path;
    gLogBytes = 0;
}

void KytCloseLogFile()
{
    std::lock_guard<std::mutex> g(gLogLock);
    if (gLog) {
        fclose(gLog);
        gLog = nullptr;
    }
}

bool KytIsLogFileOpen()
{
    std::lock_guard<std::mutex> g(gLogLock);
    // The answer can be outdated as soon as the lock is released; the writers therefore test gLog
    // again under their own lock.
    return gLog != nullptr;
}
