// momc: the MOM compiler as a command. Checks a text against the built-in
// module types (or a type list) and prints its errors as the compiler
// reports them, or prints its code listing and the module tree that running
// it builds: on the recording engine, or with --real on the real engine, as
// the instrument synth builds it.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "framework/kyt_report.h"
#include "modular/module.h"
#include "modular/module_tree.h"
#include "synth/corv_synth.h"
#include "mom/mom_compiler.h"
#include "mom/mom_limits.h"
#include "mom/mom_record_engine.h"
#include "synth/mom_repository_catalog.h"
#include "mom/mom_vm.h"
#include "synth/type_repository.h"
#include "catalogue/module_catalogue.h"

namespace {

const char kUsage[] =
    "usage: momc (--check | --dump) [--types FILE | --real] [--listing-only] [--trace] FILE\n"
    "       momc --help\n"
    "  Compiles an instrument's MOM text: its errors, or its code and the modules it builds.\n"
    "  --check         print the compiler's error lines and, with the built-in types, the build's\n"
    "                  (a wire to a pin that does not exist, a module its arguments cannot make);\n"
    "                  exit 1 when there are any\n"
    "  --dump          print the code listing, then run the code and print the engine calls and\n"
    "                  the module tree it builds; exit 1 when compiling or running fails\n"
    "  --listing-only  with --dump: print the code listing and do not run it\n"
    "  --types FILE    compile against these module types instead of the built-in ones, one a line:\n"
    "                  name inputs outputs [int|float ...] [rule=constant|no_numbers|skip_one]\n"
    "  --real          --dump builds the instrument with the real engine and prints its module\n"
    "                  tree and MIDI links (--check always builds with the built-in types)\n"
    "  --trace         write the compiler's and the machine's trace to standard error\n"
    "  --help          print this and exit\n"
    "  A parse error on an unknown module type is followed by a hint line.\n";

bool read_file(const char* path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// The tree of real modules below m, one a line, indented two blanks per
// level: "type name index=N commit=N inputs=N outputs=N".
void print_tree(std::ostream& out, t_module* top)
{
    int depth = 0;
    module_walk(
        top,
        [&](t_module* m, t_module*) {
            out << std::string(static_cast<size_t>(depth) * 2, ' ') << (m->type_name ? m->type_name : "(null)")
                << ' ' << (m->name ? m->name : "(null)") << " index=" << m->index << " commit=" << m->commit
                << " inputs=" << m->n_inputs << " outputs=" << m->n_outputs << "\n";
            ++depth;
            return true;
        },
        [&](t_module*) { --depth; });
}

// The compiler names every text "some_mom_file"; here it has the file's name.
std::string named(const std::string& line, const char* path)
{
    const std::string anonymous = "some_mom_file:";
    return line.rfind(anonymous, 0) == 0 ? path + line.substr(anonymous.size() - 1) : line;
}

// Builds the instrument as the instrument synth does and prints what it made.
// check: print only what fails.
int real_run(const std::string& text, CTypeRepository& repository, const MomLogSink& sink, const char* path,
             bool check)
{
    KytSimpleGuiQueueWriter gui;
    CorvSynth synth;
    CorvSynthBuildOptions options;
    options.log = sink;
    options.log_to_file = false;
    options.alert_first_error = false;
    synth.SetBuildOptions(options);
    // An error reported while the tree is built (a wire to a pin that does
    // not exist) fails the build as it fails a render, named by its line.
    std::string reported;
    bool built = false;
    {
        KytErrorCapture capture([&reported, path](const std::string& message) {
            const int line = mom_running_line();
            reported += (line > 0 ? std::string(path) + ":" + std::to_string(line) + ": " : std::string()) + message;
            if (reported.empty() || reported.back() != '\n')
                reported += '\n';
        });
        built = synth.Initialize(std::string_view(text), repository, &gui, nullptr, 44100, nullptr, nullptr, nullptr);
    }
    if (!built || !reported.empty()) {
        std::cout << "-- build failed\n";
        for (const std::string& line : synth.BuildErrors())
            std::cout << named(line, path);
        std::cout << reported;
        if (built)
            synth.Release();
        return 1;
    }
    if (check) {
        synth.Release();
        return 0;
    }
    std::cout << "-- module tree\n";
    print_tree(std::cout, synth.TopContainer());
    std::cout << "-- MIDI links\n";
    synth.WriteMidiLinks(std::cout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    bool check = false, dump = false, run = true, trace = false, real = false;
    const char* types_path = nullptr;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
            std::cout << kUsage;
            return 0;
        }
        if (!strcmp(argv[i], "--check"))
            check = true;
        else if (!strcmp(argv[i], "--dump"))
            dump = true;
        else if (!strcmp(argv[i], "--run"))
            run = true;  // the default; kept for older scripts
        else if (!strcmp(argv[i], "--listing-only"))
            run = false;
        else if (!strcmp(argv[i], "--trace"))
            trace = true;
        else if (!strcmp(argv[i], "--real"))
            real = true;
        else if (!strcmp(argv[i], "--types") && i + 1 < argc)
            types_path = argv[++i];
        else if (argv[i][0] != '-' && !path)
            path = argv[i];
        else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (!path || check == dump || (real && types_path)) {
        std::cerr << kUsage;
        return 2;
    }

    MomTypeList types;
    if (types_path) {
        std::string text, error;
        if (!read_file(types_path, text) || !types.Parse(text, nullptr, error)) {
            std::cerr << "momc: " << types_path << ": " << (error.empty() ? "cannot read" : error) << "\n";
            return 2;
        }
    }
    std::string text;
    if (!read_file(path, text)) {
        std::cerr << "momc: cannot read " << path << "\n";
        return 2;
    }

    MomLogSink sink;
    if (trace)
        sink = [](const std::string& line) { std::cerr << line; };
    MomCompileOptions options;
    options.trace = sink;
    options.trace_to_log = false;
    options.alert_first_error = false;

    CTypeRepository repository;
    register_builtin_module_types(repository);
    // A check with the built-in types builds the instrument too, as the
    // program would: the wires and the creators' refusals are the build's.
    if (check && !types_path)
        real = true;
    if (real) {
        // The real run compiles again inside the instrument synth, which
        // takes the build lock itself.
        bool compiled = false;
        {
            MomBuildLock lock;
            MomCompileResult result = mom_compile(lock, text, MomRepositoryCatalog(repository), options);
            for (const std::string& line :
                 mom_errors_with_hints(text, result.errors, MomRepositoryCatalog(repository)))
                std::cout << named(line, path);
            if (result.ok() && dump)
                std::cout << mom_listing(*result.program);
            compiled = result.ok();
        }
        if (!compiled)
            return 1;
        return !run ? 0 : real_run(text, repository, sink, path, check);
    }

    MomBuildLock lock;
    const MomRepositoryCatalog builtin(repository);
    MomCompileResult result =
        mom_compile(lock, text, types_path ? static_cast<const MomTypeCatalog&>(types) : builtin, options);
    if (check || !result.ok()) {
        const MomTypeCatalog& catalog = types_path ? static_cast<const MomTypeCatalog&>(types) : builtin;
        for (const std::string& line : mom_errors_with_hints(text, result.errors, catalog))
            std::cout << named(line, path);
        return result.ok() ? 0 : 1;
    }
    std::cout << mom_listing(*result.program);
    if (!run)
        return 0;

    MomRecordEngine engine;
    MomRunOptions run_options;
    run_options.log = sink;
    run_options.trace_to_log = false;
    run_options.alert_first_error = false;
    MomRunResult ran = run_automate(lock, std::move(result.program), kMomStaticCells, engine, run_options);
    std::cout << "-- engine calls\n";
    for (const std::string& call : engine.calls)
        std::cout << call << "\n";
    if (!ran.root) {
        std::cout << "-- run error at " << ran.ip << ": " << ran.message << "\n";
        return 1;
    }
    std::cout << "-- module tree\n" << MomRecordEngine::Tree(ran.root);
    engine.FreeTree(ran.root);
    return 0;
}
