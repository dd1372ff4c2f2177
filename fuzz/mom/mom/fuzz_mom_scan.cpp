// The MOM scanner alone on any text: it ends, never reads past the text, and
// every token it returns takes at least one character (so a text of N bytes
// gives at most N tokens) with the line count moving forward only. Names are
// classified against the predeclared symbols (the catalogue's types), made
// once for many inputs: declaring them was a tenth of fuzz_mom's input, and
// the scanner a third; the parser and code generator stay in fuzz_mom, which
// runs the same scanner on every input.
// Its corpus is a -merge=1 subset of fuzz/mom/mom/corpus.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "fuzz/mom/mom/fuzz_mom_types.h"
#include "mom/mom_compiler.h"
#include "mom/mom_compiler_int.h"

namespace {
const MomTypeList& types() { return fuzz_mom_types(); }

void check(bool ok)
{
    if (!ok)
        abort();
}

// A compiler past its program's start: the predeclared tables are in place.
// The scanner interns each new name, so a compiler serves a bounded number.
struct Scanner {
    MomCompiler cc;
    Scanner()
    {
        cc.options.trace_to_log = false;
        cc.options.alert_first_error = false;
        cc.catalog = &types();
        cc.program = std::make_unique<MomProgram>();
        act_begin_program(&cc);
    }
};
constexpr size_t kMaxNames = 100000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<Scanner> scanner;
    const MomBuildLock lock;
    if (!scanner || scanner->cc.names.size() > kMaxNames)
        scanner = std::make_unique<Scanner>();
    MomCompiler& cc = scanner->cc;
    const std::string text(reinterpret_cast<const char*>(data), size);
    cc.text = text;
    cc.pos = 0;
    cc.line = 1;
    cc.in_include = false;
    cc.error_flag = false;
    cc.errors.clear();
    size_t tokens = 0;
    try {
        for (;;) {
            const size_t before = cc.pos;
            const int line = cc.line;
            MomValue value;
            const int token = mom_lex(&value, &cc);
            check(cc.pos <= text.size() && cc.line >= line);
            if (token == 0)
                break;
            check(cc.pos > before && ++tokens <= size);
        }
    } catch (const MomAbort&) {
    } catch (const std::bad_alloc&) {
    }
    cc.text = {};
    return 0;
}
