// The MOM compiler's entry points, its single error reporter and its trace,
// and the build lock that serialises every compile + run in the process.
#include "mom/mom_compiler.h"

#include "framework/kyt_names.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "framework/kyt_report.h"
#include "mom/mom_compiler_int.h"

namespace {
std::mutex g_build_mutex;
const char kFileName[] = "some_mom_file";
const char kLogSource[] = "duriri_header";
const int kLogLine = 102;
}  // namespace

int g_mom_allocation_countdown = -1;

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
    if (!mom_tracing(cc))
        return;
    va_list args;
    va_start(args, format);
    trace_line(cc, format, args);
    va_end(args);
}

void mom_sym_trace(MomCompiler* cc, const char* format, ...)
{
    if (!mom_tracing(cc))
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

namespace {

// A text makes about one instruction per byte (an instance line of 28
// characters makes 30, a wire line of 26 makes 27): room for that many up
// front spares growing and copying the code of a wide instrument step by
// step. The pages are touched only as code is written; the cap keeps a huge
// text's reservation modest (the code grows past it as before). No room is
// no fault: the code grows as it is written.
constexpr size_t kCodeReserveCap = size_t{1} << 20;

// The code room of the last program released, for the next compile: a wide
// instrument's code is megabytes, and room fresh from the kernel costs a
// page fault and a cleared page for every 4 KiB as the code is written,
// where room kept from a program before has its pages present. One room is
// kept (the largest, at most the reservation's cap) and taken by a compile
// that wants at least half of it, so a small text's program does not hold a
// wide one's room; any thread may release a program, so it has a lock of
// its own.
struct SpareCode {
    std::mutex lock;
    std::vector<MomInstruction> code;
};

SpareCode& spare_code()
{
    // Made once and never destroyed: a program released during static destruction still finds it.
    static SpareCode* const spare = new SpareCode;
    return *spare;
}

void reserve_code(std::vector<MomInstruction>& code, size_t text_bytes)
{
    // Rounded up to a power of two, so that texts of nearly one size (an
    // edit, a blank line more) want the same room and one program's room
    // fits the next. A power of two and not a fixed step: an instrument's
    // text is a kilobyte or a few (the fuzzers' grown set: 776 bytes the
    // median), and a step of 16,384 instructions gave the smallest text
    // 256 KiB of room, a fresh mapping from the kernel at every compile
    // under AddressSanitizer, whose allocator reuses nothing of that size.
    const size_t wanted = std::min(std::bit_ceil(text_bytes + 1000), kCodeReserveCap);
    {
        SpareCode& spare = spare_code();
        std::lock_guard<std::mutex> hold(spare.lock);
        if (spare.code.capacity() >= wanted && spare.code.capacity() / 2 <= wanted) {
            code.swap(spare.code);
            return;
        }
    }
    try {
        code.reserve(wanted);
    } catch (const std::bad_alloc&) {
    }
}

// An instance line (about 28 characters) declares one name: a name per 32
// bytes of text is room for a wide instrument's names from the start; the
// cap keeps a huge text's table modest (it grows past it as before).
constexpr size_t kNameReserveCap = size_t{1} << 15;

void reserve_names(NameSet& names, size_t text_bytes)
{
    try {
        names.Reserve(std::min(text_bytes / 32, kNameReserveCap));
    } catch (const std::bad_alloc&) {
    }
}

// Programs kept from earlier compiles: a document restored again and again
// (a plug-in host's state, an undo) builds the same instrument text each
// time, and its parse and the declaring of every type were a fifth of a
// restore. Kept only for a catalogue that names the generation of its types
// (ProgramKey), only for a compile that traces nothing and reports no error;
// the machine only reads a program, so every build of the text shares it.
// Guarded by the build lock.
struct KeptProgram {
    const void* owner = nullptr;
    uint64_t generation = 0;
    std::string text;
    std::shared_ptr<const MomProgram> program;
};

struct KeptPrograms {
    // A process builds one or a few instruments over and over; four is room
    // for a plug-in host's instances taking turns.
    static constexpr size_t kPrograms = 4;
    KeptProgram kept[kPrograms];
    size_t next = 0;   // the place the next program takes
};

KeptPrograms& kept_programs()
{
    // Made once and never destroyed: a build during static destruction still finds it.
    static KeptPrograms* const programs = new KeptPrograms;
    return *programs;
}

// A failure to keep is no fault.
void keep_program(const void* owner, uint64_t generation, std::string_view text,
                  const std::shared_ptr<const MomProgram>& program) noexcept
{
    KeptPrograms& programs = kept_programs();
    // In the place of this text's older program (types since changed), or
    // else of the longest kept.
    KeptProgram* place = &programs.kept[programs.next];
    for (KeptProgram& kept : programs.kept)
        if (kept.program && kept.owner == owner && kept.text == text)
            place = &kept;
    if (place == &programs.kept[programs.next])
        programs.next = (programs.next + 1) % KeptPrograms::kPrograms;
    try {
        place->text.assign(text);
    } catch (const std::bad_alloc&) {
        *place = {};
        return;
    }
    place->owner = owner;
    place->generation = generation;
    place->program = program;
}

}  // namespace

MomProgram::~MomProgram()
{
    if (code.capacity() == 0 || code.capacity() > kCodeReserveCap)
        return;
    code.clear();
    SpareCode& spare = spare_code();
    std::lock_guard<std::mutex> hold(spare.lock);
    if (code.capacity() > spare.code.capacity())
        spare.code.swap(code);   // the smaller room goes with this program
}

namespace {

// nul_ended: a 0 byte follows text.
MomCompileResult compile_text(std::string_view text, bool nul_ended, const MomTypeCatalog& types,
                              const MomCompileOptions& options)
{
    MomCompileResult result;
    // Read before the types are: a change during the compile leaves its
    // program under an older generation, never found again.
    const void* owner = nullptr;
    uint64_t generation = 0;
    const bool keepable = !options.trace && !options.trace_to_log && g_mom_allocation_countdown < 0 &&
                          text.size() <= static_cast<size_t>(kMomMaxTextBytes) && types.ProgramKey(owner, generation);
    if (keepable)
        for (const KeptProgram& kept : kept_programs().kept)
            if (kept.program && kept.owner == owner && kept.generation == generation && kept.text == text) {
                result.program = kept.program;
                return result;
            }
    MomCompiler cc;
    cc.options = options;
    cc.catalog = &types;
    cc.program = std::make_unique<MomProgram>();
    if (text.size() > static_cast<size_t>(kMomMaxTextBytes)) {
        report_error(&cc, "MOM text too long");
        result.parse_result = 1;
    } else {
        cc.text = text;
        cc.text_nul_ended = nul_ended;
        reserve_code(cc.program->code, text.size());
        reserve_names(cc.names, text.size());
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
    if (!cc.error_flag && result.parse_result == 0) {
        result.program = std::move(cc.program);
        if (keepable)
            keep_program(owner, generation, text, result.program);
    }
    return result;
}

}  // namespace

MomCompileResult mom_compile(const MomBuildLock&, std::string_view text, const MomTypeCatalog& types,
                             const MomCompileOptions& options)
{
    return compile_text(text, false, types, options);
}

MomCompileResult mom_compile_stream(const MomBuildLock&, FILE* stream, const MomTypeCatalog& types,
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
    return compile_text(text, true, types, options);
}

namespace {

bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

std::vector<std::string> mom_errors_with_hints(std::string_view text, const std::vector<std::string>& errors,
                                               const MomTypeCatalog& types)
{
    std::vector<std::string> lines;
    for (const std::string& line : errors) {
        const std::string hint = mom_type_hint(text, line, types);
        lines.push_back(line + hint);
        if (hint.find("is not a registered module type") != std::string::npos)
            break;
    }
    return lines;
}

std::string mom_type_hint(std::string_view text, const std::string& error_line, const MomTypeCatalog& types)
{
    // "FILE:N: parse error before `NAME'"
    const std::string marker = ": parse error before `";
    const size_t at = error_line.find(marker);
    if (at == std::string::npos)
        return "";
    const size_t colon = error_line.rfind(':', at - 1);
    if (colon == std::string::npos || at == 0)
        return "";
    int line = 0;
    for (size_t k = colon + 1; k < at; ++k) {
        if (!std::isdigit(static_cast<unsigned char>(error_line[k])) || line > 1000000)
            return "";
        line = line * 10 + (error_line[k] - '0');
    }
    const size_t name_at = at + marker.size();
    const size_t quote = error_line.find('\'', name_at);
    if (quote == std::string::npos || quote == name_at)
        return "";
    const std::string name = error_line.substr(name_at, quote - name_at);
    if (!name_start(name[0]) || !std::all_of(name.begin(), name.end(), name_char) || KytIsReservedWord(name))
        return "";

    // Line N of the text: NAME, blanks, then an instance name.
    size_t from = 0;
    for (int n = 1; n < line && from != std::string_view::npos; ++n) {
        from = text.find('\n', from);
        if (from != std::string_view::npos)
            ++from;
    }
    if (line < 1 || from == std::string_view::npos)
        return "";
    const size_t end = std::min(text.find('\n', from), text.size());
    std::string_view row = text.substr(from, end - from);
    const size_t first = row.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return "";
    MomTypeInfo info;
    const auto registered = [&](std::string_view n) {
        for (int k = 0; k < types.TypeCount(); ++k)
            if (types.TypeAt(k, info) && info.name == n)
                return true;
        return false;
    };
    // "TYPE NAME(" where NAME is a type's name: the instance needs its own.
    size_t k = first;
    while (k < row.size() && name_char(row[k]))
        ++k;
    const size_t second = row.find_first_not_of(" \t", k);
    if (k > first && second != std::string_view::npos && second > k &&
        row.compare(second, name.size(), name) == 0) {
        const size_t after = row.find_first_not_of(" \t", second + name.size());
        if (after != std::string_view::npos && row[after] == '(' && registered(name))
            return "hint: `" + name + "' names a module type: give the instance a name of its own\n";
    }
    if (row.compare(first, name.size(), name) != 0)
        return "";
    row.remove_prefix(first + name.size());
    const size_t next = row.find_first_not_of(" \t");
    if (next == 0 || next == std::string_view::npos || !name_start(row[next]))
        return "";

    if (registered(name))
        return "";
    // The registered names nearest to it (fewest edits, at most 2 and fewer
    // than the name's length), up to three in the catalogue's order.
    const auto edits = [](std::string_view a, std::string_view b) {
        std::vector<size_t> row(b.size() + 1);
        for (size_t j = 0; j <= b.size(); ++j)
            row[j] = j;
        for (size_t i = 1; i <= a.size(); ++i) {
            size_t diagonal = row[0];
            row[0] = i;
            for (size_t j = 1; j <= b.size(); ++j) {
                const size_t up = row[j];
                row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
                diagonal = up;
            }
        }
        return row[b.size()];
    };
    size_t best = std::min<size_t>(3, name.size());
    std::vector<std::string> nearest;
    for (int k = 0; k < types.TypeCount(); ++k) {
        if (!types.TypeAt(k, info) || info.name.size() > name.size() + 2 || info.name.size() + 2 < name.size())
            continue;
        const size_t d = edits(name, info.name);
        if (d < best) {
            best = d;
            nearest.clear();
        }
        if (d == best && nearest.size() < 3)
            nearest.push_back(info.name);
    }
    std::string hint = "hint: `" + name + "' is not a registered module type";
    for (size_t k = 0; k < nearest.size(); ++k)
        hint += (k == 0 ? " (did you mean `" : k + 1 == nearest.size() ? "' or `" : "', `") + nearest[k];
    return hint + (nearest.empty() ? "\n" : "'?)\n");
}
