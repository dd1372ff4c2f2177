// Fuzzes the MOM compiler on any text and runs what compiles on the recording
// engine: no crash, hang or leak, whatever the text. The corpus holds the
// seeds and what a long local run grew; such a run, with the token dictionary:
//   fuzz_mom -max_total_time=1800 -dict=fuzz/mom/mom/mom.dict NEW_DIR fuzz/mom/mom/corpus
// then keep what adds edges to the hand-written seeds (*.mom), counting
// edges only: the corpus is replayed at the start of every smoke run, and
// the 951 seeds a plain merge kept (hit counts count there too) took most
// of a five-second run; 97 reach the same edges.
//   mkdir KEPT && cp fuzz/mom/mom/corpus/*.mom KEPT
//   fuzz_mom -merge=1 -use_counters=0 KEPT fuzz/mom/mom/corpus NEW_DIR
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/mom/mom/fuzz_mom_types.h"
#include "mom/mom_compiler.h"
#include "mom/mom_record_engine.h"
#include "mom/mom_vm.h"

namespace {
const MomTypeList& types() { return fuzz_mom_types(); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    MomCompileOptions options;
    options.trace_to_log = false;
    options.alert_first_error = false;
    MomBuildLock lock;
    MomCompileResult compiled = mom_compile(lock, text, types(), options);
    if (!compiled.ok())
        return 0;
    MomRecordEngine engine;
    MomRunOptions run_options;
    run_options.trace_to_log = false;
    run_options.alert_first_error = false;
    // The machine's budget check is what a long loop reaches; a larger budget
    // only repeats the same instructions (most of the run's time went there).
    run_options.instruction_budget = 10000;
    // The static area the program's layout uses (verified before the run):
    // clearing the instruments' 10,000 cells took a tenth of an input's time.
    const int statics = compiled.program->static_cells;
    MomRunResult result = run_automate(lock, std::move(compiled.program), statics, engine, run_options);
    if (result.root)
        engine.FreeTree(result.root);
    return 0;
}
