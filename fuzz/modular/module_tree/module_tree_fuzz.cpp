// Builds and frees module trees of generated nesting on the real engine, as
// an instrument is built: a recursive sub-patch whose depth, branching,
// leaves per level and voice links come from the input, near and past the
// tree's depth and module-count limits. Whatever the shape, the build either
// succeeds within the limits or stops with one run error; nothing leaks.
// A fifth byte makes the leaves plates of 8 modes, whose building the
// modal cost budget bounds (lowered here to one plate: a second is refused).
// The plates are small because the budget, not the modal solver, is what is
// explored here: a plate of 256 modes made each such input take a second,
// and one of 16 still a tenth of an input's time.
//
// Each input builds at most kModuleBudget (32) modules (fewer leaves,
// copies or levels until the shape fits): under the sanitizers a module
// costs about a third of a millisecond, so 256 made a smoke run try some 15
// inputs a second; a tree that branches to the count limit builds 4,095
// modules, a second and more each. Such trees are the other target built
// from this file, fuzz_module_count, whose budget is none (0) and whose
// builds stop at a lowered module count limit (CORV_MODULE_TREE_COUNT_LIMIT,
// 32, the first target's budget: what that one builds whole, this one
// stops). The limit's check, its error and the freeing of the stopped tree
// are the same at any limit; the depth limit's chain of 65 modules stops at
// the count limit here, and reaches the depth limit in fuzz_module_tree
// (which leaves a tree deeper than the depth limit as it is: the build goes
// down its first branch and stops at the limit, before the others are
// made). Every module and the compile of each input's text cost some 40 and
// 400 microseconds under the sanitizers: at 127 modules a smoke run tried
// some 500 inputs a second, at 32 some 800; the real 4,095 is reached by the
// hostile input tests of the tools.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "modular/build_budget.h"
#include "modular/engine_limits.h"
#include "synth/corv_synth.h"
#include "synth/kyt_type_repository.h"
#include "synth/type_repository.h"
#include "catalogue/module_catalogue.h"

namespace {

#ifndef CORV_MODULE_TREE_BUDGET
#define CORV_MODULE_TREE_BUDGET 32
#endif
constexpr long long kModuleBudget = CORV_MODULE_TREE_BUDGET;
#ifndef CORV_MODULE_TREE_COUNT_LIMIT
#define CORV_MODULE_TREE_COUNT_LIMIT kModuleCountMax
#endif
constexpr int kModuleCountLimit = CORV_MODULE_TREE_COUNT_LIMIT;

// The GUI's messages of a build are not what is explored here.
class NullWriter : public KytGuiQueueWriter {
public:
    bool Push(const t_message&) override { return true; }
};

// The two categories of the leaves' types (vco, plate), registered once.
CTypeRepository& catalogue()
{
    static CTypeRepository* r = [] {
        auto* made = new CTypeRepository;
        register_catalogue_category(*made, "Generators");
        register_catalogue_category(*made, "Resonators");
        return made;
    }();
    return *r;
}

// What the compiler sees of the catalogue: the two types a shape names. The
// compiler declares every type the repository lists at each compile, and the
// two whole categories made that a sixth of an input's time; the modules
// themselves are the catalogue's own. Declaring a whole catalogue is
// fuzz_mom's and the build tests' concern.
class LeafTypes : public KYTTypeRepositoryUse {
public:
    explicit LeafTypes(CTypeRepository& all) : all_(all)
    {
        for (const char* name : {"vco", "plate"})
            if (KYTModuleTypeUse* type = all.FindModuleType(name))
                types_.push_back(type);
    }
    int GetVersion() override { return all_.GetVersion(); }
    KYTCategoryFill* GetCategory(const char* name) override { return all_.GetCategory(name); }
    int GetModuleTypeCount() override { return static_cast<int>(types_.size()); }
    KYTModuleTypeUse* FindModuleType(const char* typeName) override
    {
        for (KYTModuleTypeUse* type : types_)
            if (typeName && std::strcmp(type->GetTypeName(), typeName) == 0)
                return type;
        return nullptr;
    }
    KYTModuleTypeUse* GetModuleType(unsigned index) override
    {
        return index < types_.size() ? types_[index] : nullptr;
    }
    int GetCategoryCount() override { return all_.GetCategoryCount(); }
    KYTCategoryUse* FindCategory(const char* name) override { return all_.FindCategory(name); }
    KYTCategoryUse* GetCategoryAt(unsigned index) override { return all_.GetCategoryAt(index); }

private:
    CTypeRepository& all_;
    std::vector<KYTModuleTypeUse*> types_;
};

KYTTypeRepositoryUse& repository()
{
    static LeafTypes* leaves = new LeafTypes(catalogue());
    return *leaves;
}

// The instrument text of one shape: r(n) holds r(n - 1) (twice when
// branching), `leaves` vcos and, with voices, a second copy enslaved to the
// first (and, with ring, the first to the second too); main starts r at
// the given depth.
std::string instrument(int depth, bool branch, int leaves, bool voices, bool ring, int copies, bool plates)
{
    std::string text = "module r(1 in, 1 out)(int n)\n{\n    if (n > 0) {\n        r a(1)(n - 1);\n";
    if (branch)
        text += "        r b(1)(n - 1);\n";
    if (voices)
        text += "        r c(1)(n - 1);\n";
    for (int k = 0; k < leaves; ++k)
        text += plates ? "        plate v" + std::to_string(k) +
                             "(1)(44100, 1024, 1.0, 1.0, 261.62, 10.0, 8, 0.2, 0.2, 0.3, 0.3);\n"
                       : "        vco v" + std::to_string(k) + "(1)(44100, 1024);\n";
    text += "        wire(in, 1, a, 1);\n        wire(a, 1, out, 1);\n";
    if (voices)
        text += "        enslave(a, c);\n";
    if (voices && ring)
        text += "        enslave(c, a);\n";   // refused: a ring of clones
    text += "    }\n}\nmodule main(0 in, 0 out)(shape)\n{\n";
    for (int k = 0; k < copies; ++k)
        text += "    r top" + std::to_string(k) + "(1)(" + std::to_string(depth) + ");\n";
    text += "}\n";
    return text;
}

// The modules a shape builds when no limit stops it: r(n) is itself, its
// leaves and its sub-patches r(n - 1); main holds the copies.
long long module_count(int depth, bool branch, int leaves, bool voices, int copies)
{
    const int children = 1 + branch + voices;
    long long r = 1;
    for (int n = 1; n <= depth && r <= kModuleBudget; ++n)
        r = 1 + leaves + children * r;
    return 1 + copies * r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // Depths around the limit, and far past it; a recursion with no end (the
    // text's own counter never reaching 0) is a depth of 1000.
    int depth = data[0] < 240 ? data[0] % (kModuleDepthMax + 8) : 1000;
    const bool branch = data[1] & 1;
    const bool voices = data[1] & 2;
    const bool ring = data[1] & 4;
    int leaves = data[2] % 8;  // the count limit is reached by branching, not by long lists
    int copies = 1 + data[3] % 4;
    const bool plates = size > 4 && (data[4] & 1);
    if (kModuleBudget > 0 && depth <= kModuleDepthMax) {
        while (module_count(depth, branch, leaves, voices, copies) > kModuleBudget) {
            if (leaves > 0)
                --leaves;
            else if (copies > 1)
                --copies;
            else
                --depth;
        }
    }
    static const bool lowered = [] {
        build_budget_set_modal_cost(8LL * 8 * 8);
        build_budget_set_module_count(kModuleCountLimit);
        return true;
    }();
    (void)lowered;
    CorvSynth synth;
    CorvSynthBuildOptions options;
    options.log_to_file = false;
    options.alert_first_error = false;
    synth.SetBuildOptions(options);
    static NullWriter gui;
    synth.Initialize(instrument(depth, branch, leaves, voices, ring, copies, plates), repository(), &gui, nullptr, 44100, nullptr,
                     nullptr, nullptr);
    return 0;
}
