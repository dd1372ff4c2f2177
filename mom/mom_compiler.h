// The MOM compiler: one pass from MOM text to code for the MOM virtual
// machine (mom_vm.h). Compiler and machine keep process-wide state, so a
// compilation and the run that follows it hold the build lock.
#pragma once
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "mom/mom_catalog.h"
#include "mom/mom_code.h"

// The process-wide lock that serialises compile + run: plug-in hosts build
// instruments on several threads. Hold one for the whole build; the compile
// and run entry points take it as proof. Any thread (never the audio thread).
class MomBuildLock {
public:
    MomBuildLock();
    MomBuildLock(const MomBuildLock&) = delete;
    MomBuildLock& operator=(const MomBuildLock&) = delete;

private:
    std::unique_lock<std::mutex> lock_;
};

// Receives trace and log lines of the compiler and the machine instead of the
// log file (tools and tests). The line is the text that would be logged.
using MomLogSink = std::function<void(const std::string& line)>;

struct MomCompileOptions {
    // Trace lines (tokens, symbol tables, comments): to this sink when set,
    // else to the log (KytLog) when `trace_to_log`.
    MomLogSink trace;
    bool trace_to_log = true;
    // Show the first error to the user with KytReportWarning.
    bool alert_first_error = true;
};

struct MomCompileResult {
    int parse_result = 0;             // 0 accepted, 1 aborted by a syntax error, 2 parser stack overflow
    std::vector<std::string> errors;  // the report_error lines, in order (the first 10000)
    // Set only when no error was reported; a text compiled again against
    // the same types may share its first compile's program.
    std::shared_ptr<const MomProgram> program;

    bool ok() const { return program != nullptr; }
};

// Compiles MOM text (includes already expanded) against the module types of
// the catalogue. The error lines have the form
// "some_mom_file:LINE: MESSAGE before `TOKEN'\n"; only the first is shown to
// the user, all are logged. UI thread (or any thread holding the lock).
MomCompileResult mom_compile(const MomBuildLock& lock, std::string_view text, const MomTypeCatalog& types,
                             const MomCompileOptions& options = {});
// The same, reading the text from a stream positioned at its start. A read
// failure or a text beyond the size limit is a compile error.
MomCompileResult mom_compile_stream(const MomBuildLock& lock, FILE* stream, const MomTypeCatalog& types,
                                    const MomCompileOptions& options = {});

// For a compiler error line "FILE:N: parse error before `NAME'" where NAME
// begins line N of text as a type begins a module line ("NAME instance(...)")
// and is neither a reserved word nor one of the catalogue's types: the tools' hint line
// "hint: `NAME' is not a registered module type\n", with "(did you mean `A' or `B'?)"
// before the newline when registered names lie one or two edits from it. Where NAME
// is a type's name standing as an instance's ("TYPE NAME(...)"): "hint: `NAME' names
// a module type: give the instance a name of its own\n". Otherwise "".
std::string mom_type_hint(std::string_view text, const std::string& error_line, const MomTypeCatalog& types);

// The compiler's error lines as the tools print them: each followed by its
// hint (mom_type_hint), and none after the first line with an unknown-type
// hint (the later errors are its consequences: the instance it would have
// made is missing from every wire). Each line keeps its own newline.
std::vector<std::string> mom_errors_with_hints(std::string_view text, const std::vector<std::string>& errors,
                                               const MomTypeCatalog& types);
