// Reporting: first form, log and alerts to standard error until the log file
// and the alert service exist.
#include "framework/kyt_report.h"

#include <cstdio>
#include <cstring>

void debug_break(int) {}
void KytDebugBreak() {}

static void report(const char* kind, const char* path, int line, const char* format, va_list args)
{
    char text[2048];
    vsnprintf(text, sizeof text, format, args);
    fprintf(stderr, "%s <%s line %d> %s\n", kind, path, line, text);
}

void KytReportError(void*, const char* sourcePath, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report("Error", sourcePath, line, format, args);
    va_end(args);
    debug_break(1);
}

void KytReportWarning(void*, const char* sourcePath, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report("Warning", sourcePath, line, format, args);
    va_end(args);
}

void KytLogV(const char*, int, const char*, va_list) {}

void KytLog(const char* sourcePath, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    KytLogV(sourcePath, line, format, args);
    va_end(args);
}
