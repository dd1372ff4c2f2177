// The sequencers registered around a name that is taken already, and the
// run error of a type that has no creator.
#include "catalogue/catalogue_dump.h"
#include "catalogue/module_catalogue.h"
#include "catalogue/type_list.h"
#include "mom/mom_compiler.h"
#include "mom/mom_limits.h"
#include "mom/mom_record_engine.h"
#include "synth/mom_repository_catalog.h"
#include "synth/module_type.h"
#include "synth/type_repository.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The dump block of one type: from its "type" line to the next type or
// category line.
std::string type_block(const std::string& dump, const std::string& name)
{
    const std::string head = "  type \"" + name + "\"\n";
    const size_t start = dump.find(head);
    if (start == std::string::npos)
        return "";
    size_t end = start + head.size();
    while (end < dump.size() && dump.compare(end, 7, "  type ") != 0 && dump.compare(end, 9, "category ") != 0)
        end = dump.find('\n', end) + 1;
    return dump.substr(start, end - start);
}

// Builds records as the real engine does, but a type without a creator
// yields no module, as the engine's creator call does.
struct CreatorEngine : MomRecordEngine {
    t_module* CreateModule(const MomCreator& creator, const char* spec) override
    {
        return creator.create ? MomRecordEngine::CreateModule(creator, spec) : nullptr;
    }
};

}  // namespace

TEST(SequencerTypes, ATakenNameLeavesTheOtherSixWhole)
{
    CTypeRepository fresh;
    register_catalogue_category(fresh, "Sequencers");
    const std::string whole = catalogue_dump(fresh);

    CTypeRepository taken;
    taken.GetCategory("Sequencers")->CreateModuleType("sequencer_sg");
    register_catalogue_category(taken, "Sequencers");
    const std::string dump = catalogue_dump(taken);

    CCategory* category = taken.FindCategory("Sequencers");
    ASSERT_NE(category, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < category->GetModuleTypeCount(); ++i)
        names.push_back(category->GetModuleType(static_cast<unsigned>(i))->GetTypeName());
    // The taken name first, then the others in the list's order.
    std::vector<std::string> others = catalogue_type_names("Sequencers");
    std::erase(others, "sequencer_sg");
    std::vector<std::string> expected{"sequencer_sg"};
    expected.insert(expected.end(), others.begin(), others.end());
    EXPECT_EQ(names, expected);
    for (const std::string& name : others) {
        SCOPED_TRACE(name);
        const std::string block = type_block(whole, name);
        EXPECT_NE(block.find("layout width"), std::string::npos);
        EXPECT_EQ(type_block(dump, name), block);
    }
    // Nothing went to the name that was taken.
    CModuleType* first = taken.FindModuleType("sequencer_sg");
    EXPECT_EQ(first->GetInletCount(), 0);
    EXPECT_EQ(first->GetPanelLayout(), nullptr);
}

TEST(EffectTypes, ACallOfTheDividerStopsTheRun)
{
    CTypeRepository repository;
    register_catalogue_category(repository, "Effects");
    CModuleType* divider = repository.FindModuleType("divider");
    ASSERT_NE(divider, nullptr);
    EXPECT_EQ(divider->GetArgumentCount(), 2);
    EXPECT_EQ(divider->GetPanelLayout(), nullptr);

    const MomRepositoryCatalog catalog(repository);
    MomBuildLock lock;
    MomCompileResult compiled = mom_compile(
        lock, "module main(0 in, 0 out)(demo)\n{\n    hold h (1)(1024);\n    divider d (1)(1024, 0);\n}\n", catalog);
    ASSERT_TRUE(compiled.ok()) << (compiled.errors.empty() ? "" : compiled.errors[0]);
    CreatorEngine engine;
    MomRunOptions options;
    options.trace_to_log = false;
    options.alert_first_error = false;
    const MomRunResult run = run_automate(lock, std::move(compiled.program), kMomStaticCells, engine, options);
    EXPECT_EQ(run.message, "d divider: no module is made of this type");
    EXPECT_EQ(run.line, 4);
    EXPECT_NE(run.error, 0);
    EXPECT_EQ(run.root, nullptr);
    EXPECT_EQ(engine.live, 0);   // the hold made before it is freed again
}
