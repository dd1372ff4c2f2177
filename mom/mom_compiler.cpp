// The MOM compiler's entry points, its single error reporter and its trace,
// and the build lock that serialises every compile + run in the process.
#include "mom/mom_compiler.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "framework/kyt_report.h"
#include "mom/mom_compiler_int.h"

namespace {
std::mutex g_build_mutex;
const char kFileName[] = "some_mom_file";
const char kLogSource[] = "duriri_header";
const int kLogLine = 102;
}  // namespace

int g_mom_allocation_countdown = -1;

bool mom_allocation_fails()
{
    if (g_mom_allocation_countdown < 0)
        return false;
    return g_mom_allocation_countdown-- == 0;
}

MomBuildLock::MomBuildLock() : lock_(g_build_mutex) {}

MomCompiler::~MomCompiler() { mom_free_tables(this); }

static void trace_line(MomCompiler* cc, const char* format, va_list args)
{
    if (cc->options.trace) {
        char text[1024];
        vsnprintf(text, sizeof text, format, args);
        cc->options.trace(text);
    } else if (cc->options.trace_to_log) {
        KytLogV(kLogSource, kLogLine, format, args);
    }
}

void mom_trace(MomCompiler* cc, const char* format, ...)
{
    if (!cc->options.trace && !cc->options.trace_to_log)
        return;
    va_list args;
    va_start(args, format);
    trace_line(cc, format, args);
    va_end(args);
}

void mom_sym_trace(MomCompiler* cc, const char* format, ...)
{
    if (!cc->options.trace && !cc->options.trace_to_log)
        return;
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    mom_trace(cc, "%s:%d:%d:%d %s \n", kFileName, cc->line, static_cast<int>(cc->static_tables.size()) - 1,
              static_cast<int>(cc->stack_tables.size()) - 1, message);
}

void report_error(MomCompiler* cc, const char* message)
{
    // The token is quoted short: a text may hold a megabyte-long word.
    const std::string token = KytQuoted(cc->token);
    std::string line;
    const int size = snprintf(nullptr, 0, "%s:%d: %s before `%s'\n", kFileName, cc->line, message, token.c_str());
    line.resize(static_cast<size_t>(size) + 1);
    snprintf(line.data(), line.size(), "%s:%d: %s before `%s'\n", kFileName, cc->line, message, token.c_str());
    line.resize(static_cast<size_t>(size));

    if (cc->options.trace)
        cc->options.trace(line);
    else
        KytLog(kLogSource, kLogLine, "%s", line.c_str());
    if (!cc->error_flag && cc->options.alert_first_error)
        KytReportWarning(nullptr, "parse error", 0, "%s", line.c_str());
    cc->error_flag = true;
    if (cc->errors.size() < static_cast<size_t>(kMomMaxKeptErrors))
        cc->errors.push_back(std::move(line));
}

MomCompileResult mom_compile(const MomBuildLock&, std::string_view text, const MomTypeCatalog& types,
                             const MomCompileOptions& options)
{
    MomCompileResult result;
    MomCompiler cc;
    cc.options = options;
    cc.catalog = &types;
    cc.program = std::make_unique<MomProgram>();
    if (text.size() > static_cast<size_t>(kMomMaxTextBytes)) {
        report_error(&cc, "MOM text too long");
        result.parse_result = 1;
    } else {
        cc.text = text;
        try {
            result.parse_result = mom_parse(&cc);
        } catch (const MomAbort&) {
            result.parse_result = 1;
        } catch (const std::bad_alloc&) {
            report_error(&cc, "out of dynamic memory");
            result.parse_result = 1;
        }
    }
    result.errors = std::move(cc.errors);
    if (!cc.error_flag && result.parse_result == 0)
        result.program = std::move(cc.program);
    return result;
}

MomCompileResult mom_compile_stream(const MomBuildLock& lock, FILE* stream, const MomTypeCatalog& types,
                                    const MomCompileOptions& options)
{
    std::string text;
    char chunk[8192];
    bool failed = !stream;
    while (!failed) {
        const size_t n = fread(chunk, 1, sizeof chunk, stream);
        text.append(chunk, n);
        if (text.size() > static_cast<size_t>(kMomMaxTextBytes))
            break;  // mom_compile refuses it
        if (n < sizeof chunk) {
            failed = !stream || ferror(stream);
            break;
        }
    }
    if (failed) {
        MomCompileResult result;
        MomCompiler cc;
        cc.options = options;
        report_error(&cc, "input in flex scanner failed");
        result.parse_result = 1;
        result.errors = std::move(cc.errors);
        return result;
    }
    return mom_compile(lock, text, types, options);
}
