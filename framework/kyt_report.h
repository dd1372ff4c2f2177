// Error, warning and log reporting: every subsystem tells the user and the
// developer what happened through these. Reports go to the log file (when one
// is open) and to a standard alert, shown through the installed alert service
// (platform/standard_alert.h). Without an installed service (tools, tests,
// engine-only processes) reports are also written to standard error.
#pragma once
#include <cstdarg>
#include <functional>
#include <string>

// Alert types of the standard alert service.
enum KytAlertType { kKytAlertStop = 0, kKytAlertNote = 1, kKytAlertCaution = 2 };

// An empty hook, called after every error report and where an internal
// consistency test fails: a place for a breakpoint. Any thread.
void debug_break(int flag);
void KytDebugBreak();

// The source path as reports show it: relative to the project's root (the
// leading "./" and "../" of a build folder's relative paths dropped).
const char* KytReportSourcePath(const char* sourcePath);

// While alive, the error reports made on the constructing thread are logged
// and handed to the observer instead of being shown (or written to standard
// error): a tool that builds something collects them and fails with them.
// Warnings are not observed. Nested captures: the innermost observes.
class KytErrorCapture {
public:
    using Observer = std::function<void(const std::string& message)>;
    explicit KytErrorCapture(Observer observer);
    ~KytErrorCapture();
    KytErrorCapture(const KytErrorCapture&) = delete;
    KytErrorCapture& operator=(const KytErrorCapture&) = delete;

private:
    Observer observer;
    KytErrorCapture* outer;
    friend struct KytErrorCaptureAccess;
};

// Logs "Error <path line N> message" and shows a stop alert titled "Error".
// window is accepted and unused. The message is a printf format; user data
// (names, paths) must be passed as arguments, never as the format. Any thread
// but the audio thread (it formats, locks and writes): off the UI thread the
// alert is posted to that thread. Never throws: an alert that cannot be shown
// is noted in the log.
void KytReportError(void* window, const char* sourcePath, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// As KytReportWarning for a message composed already (it may hold any
// character and any length: no format, no cut).
void KytReportWarningText(const char* sourcePath, int line, const std::string& message);
// As KytAskYesNo for a question composed already (no format, no cut).
bool KytAskYesNoText(const char* headline, const std::string& message);
// As KytReportError, with a note alert titled "Warning".
void KytReportWarning(void* window, const char* sourcePath, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// When a log file is open: "Log <file line N> " (the source path's last
// component) then the text unchanged (no line end added), flushed. Any thread
// but the audio thread.
void KytLog(const char* sourcePath, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void KytLogV(const char* sourcePath, int line, const char* format, va_list args);
// The log's bound: past it the log is kept as "<log>.old" and starts anew.
constexpr size_t kKytLogMaxBytes = size_t(4) << 20;
// Any thread. Whether the user asked for traces (the compiler's) in the log:
// the environment variable CORVANE_LOG_TRACES set, not empty and not "0".
// Without it they stay out (one compile writes some 90 KB of them).
bool KytLogTracesWanted();

// The common body of the reports. Any thread but the audio thread. Formats the message (cut to
// 2047 bytes), writes "KIND <path line N> message\n" to the log, and shows
// alertType with the kind as title and the message as text (with
// "\nFile:  path\nLine:  N" appended unless withoutLocation).
void KytReportV(int alertType, const char* kind, const char* sourcePath, int line, const char* format,
                va_list args, bool withoutLocation);

// UI thread. A caution alert titled headline with the formatted text (cut to
// 2047 bytes) and the buttons "Yes" (default) and "No"; true for "Yes". Off
// the UI thread nobody can answer: the question is logged and the answer is
// "No". Throws the platform status when the alert cannot be shown.
bool KytAskYesNo(void* window, const char* headline, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Marker for the platform's standard default button ("OK").
extern const char* const kKytStandardButton;
// UI thread. Shows a standard alert and waits for it. cancelText and
// otherText may be null (no such button). With an other button: 1 default,
// 0 other, 2 cancel; without: 1 default, 0 any other. Throws the platform
// status (an OSStatus) when the alert cannot be made or run. Called off the
// UI thread, the alert is posted to that thread and the answer is 0.
int KytShowStandardAlert(int alertType, const char* title, const char* message, const char* defaultText,
                         const char* cancelText, const char* otherText);

// Any thread. Opens (emptying) the log file named by KytRegistry::GetLogFilePath,
// closing a log already open; without a path or when it cannot be opened there
// is no log and log writes are skipped.
void KytOpenLogFile();
// Any thread. Closes the log; later writes are skipped.
void KytCloseLogFile();
// Any thread. True while a log file is open.
bool KytIsLogFileOpen();
