// Error, warning and log reporting: every subsystem tells the user and the
// developer what happened through these. Reports go to the log file (when one
// is open) and to a standard alert.
#pragma once
#include <cstdarg>

// Alert types of the standard alert service.
enum KytAlertType { kKytAlertStop = 0, kKytAlertNote = 1, kKytAlertCaution = 2 };

// An empty hook, called after every error report and where an internal
// consistency test fails: a place for a breakpoint. Any thread.
void debug_break(int flag);
void KytDebugBreak();

// Logs "Error <path line N> message" and shows a stop alert titled "Error".
// window is accepted and unused. The message is a printf format; user data
// (names, paths) must be passed as arguments, never as the format. Any thread:
// off the UI thread the alert is posted to that thread.
void KytReportError(void* window, const char* sourcePath, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// As KytReportError, with a note alert titled "Warning".
void KytReportWarning(void* window, const char* sourcePath, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// When a log file is open: "Log <file line N> " then the text unchanged (no
// line end added), flushed. Any thread.
void KytLog(const char* sourcePath, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void KytLogV(const char* sourcePath, int line, const char* format, va_list args);
