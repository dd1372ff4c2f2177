// Helpers of the MOM tests: compile texts quietly, run them on the recording
// engine, and read back what `print` printed.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mom/mom_compiler.h"
#include "mom/mom_limits.h"
#include "mom/mom_record_engine.h"
#include "mom/mom_vm.h"

inline std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string fixture(const std::string& name) { return std::string(CORVANE_FIXTURES) + "/mom/" + name; }

// The module types of the fixtures (tests/fixtures/mom/types.txt).
inline MomTypeList fixture_types()
{
    MomTypeList types;
    std::string error;
    types.Parse(read_text(fixture("types.txt")), nullptr, error);
    return types;
}

inline MomCompileOptions quiet_compile(std::vector<std::string>* trace = nullptr)
{
    MomCompileOptions o;
    o.trace_to_log = false;
    o.alert_first_error = false;
    if (trace)
        o.trace = [trace](const std::string& line) { trace->push_back(line); };
    return o;
}

inline MomCompileResult compile(const std::string& text, const MomTypeCatalog& types,
                                std::vector<std::string>* trace = nullptr)
{
    MomBuildLock lock;
    return mom_compile(lock, text, types, quiet_compile(trace));
}

inline std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += l;
    return s;
}

// A cell as text: "int 3", "float 3.5", "complex -1 0".
inline std::string cell_text(const MomCell& c)
{
    std::ostringstream s;
    switch (c.tag) {
    case T_INT: s << "int " << c.v.i; break;
    case T_FLOAT: s << "float " << c.v.f; break;
    case T_COMPLEX: s << "complex " << c.v.c[0] << " " << c.v.c[1]; break;
    default: s << "tag " << c.tag; break;
    }
    return s.str();
}

struct RunOutcome {
    std::vector<std::string> errors;  // compile errors
    MomRunResult result;
    std::vector<std::string> printed;
    std::vector<std::string> calls;
    std::string tree;
    int live_after = 0;  // records left once the tree is freed
};

// Compiles and runs a text on a recording engine (or the one given).
inline RunOutcome run_text(const std::string& text, const MomTypeCatalog& types, MomRecordEngine* engine = nullptr,
                           long long budget = kMomInstructionBudget, int static_size = kMomStaticCells)
{
    RunOutcome out;
    MomRecordEngine own;
    MomRecordEngine& e = engine ? *engine : own;
    MomBuildLock lock;
    MomCompileResult compiled = mom_compile(lock, text, types, quiet_compile());
    out.errors = compiled.errors;
    if (!compiled.ok())
        return out;
    MomRunOptions options;
    options.trace_to_log = false;
    options.alert_first_error = false;
    options.instruction_budget = budget;
    options.on_print = [&out](const MomCell& c) { out.printed.push_back(cell_text(c)); };
    out.result = run_automate(lock, std::move(compiled.program), static_size, e, options);
    out.tree = MomRecordEngine::Tree(out.result.root);
    if (out.result.root)
        e.FreeTree(out.result.root);
    out.calls = e.calls;
    out.live_after = e.live;
    return out;
}

// A main module around a body.
inline std::string in_main(const std::string& body, const std::string& before = "")
{
    return before + "module main(0 in, 0 out)(m)\n{\n" + body + "\n}\n";
}
