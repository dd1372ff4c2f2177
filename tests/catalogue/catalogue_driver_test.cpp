// The catalogue driver into an empty repository: the categories in their
// order, the empty "In/Out" with its six sub-categories, and repeat runs of
// the driver or of any one category that leave the dump unchanged, and
// a name taken before the driver runs.
#include "catalogue/catalogue_dump.h"
#include "modules/panel_text.h"
#include "catalogue/module_catalogue.h"
#include "catalogue/type_list.h"
#include "modular/type_record.h"
#include "synth/type_repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> category_names(CTypeRepository& repository)
{
    std::vector<std::string> names;
    for (int i = 0; i < repository.GetCategoryCount(); ++i)
        names.push_back(repository.GetCategoryAt(static_cast<unsigned>(i))->GetName());
    return names;
}

}  // namespace

TEST(CatalogueDriver, CategoriesInCatalogueOrder)
{
    CTypeRepository repository;
    register_builtin_module_types(repository);
    EXPECT_EQ(category_names(repository), catalogue_categories());
    // Every category holds the list's types, in the list's order.
    for (int i = 0; i < repository.GetCategoryCount(); ++i) {
        CCategory* category = repository.GetCategoryAt(static_cast<unsigned>(i));
        std::vector<std::string> types;
        for (int k = 0; k < category->GetModuleTypeCount(); ++k)
            types.push_back(category->GetModuleType(static_cast<unsigned>(k))->GetTypeName());
        EXPECT_EQ(types, catalogue_type_names(category->GetName())) << category->GetName();
        for (int s = 0; s < category->GetSubCategoryCount(); ++s) {
            CCategory* sub = category->GetSubCategoryAt(static_cast<unsigned>(s));
            std::vector<std::string> subtypes;
            for (int k = 0; k < sub->GetModuleTypeCount(); ++k)
                subtypes.push_back(sub->GetModuleType(static_cast<unsigned>(k))->GetTypeName());
            const std::string path = std::string(category->GetName()) + "/" + sub->GetName();
            EXPECT_EQ(subtypes, catalogue_type_names(path)) << path;
        }
    }
    EXPECT_EQ(repository.GetModuleTypeCount(), static_cast<int>(catalogue_lines().size()));

    CCategory* in_out = repository.FindCategory("In/Out");
    ASSERT_NE(in_out, nullptr);
    EXPECT_EQ(in_out->GetModuleTypeCount(), 0);
    std::vector<std::string> subs;
    for (int i = 0; i < in_out->GetSubCategoryCount(); ++i)
        subs.push_back(in_out->GetSubCategoryAt(static_cast<unsigned>(i))->GetName());
    EXPECT_EQ(subs, (std::vector<std::string>{"MIDI", "Inputs", "Outputs", "Sync", "Inlets", "Outlets"}));
    for (int i = 0; i < repository.GetCategoryCount(); ++i)
        EXPECT_EQ(repository.GetCategoryAt(static_cast<unsigned>(i))->GetSubCategoryCount(),
                  repository.GetCategoryAt(static_cast<unsigned>(i)) == in_out ? 6 : 0);
}

TEST(CatalogueDriver, EveryLayoutTextFitsAndScans)
{
    const int overflows = CPanelText::Overflows();
    CTypeRepository repository;
    register_builtin_module_types(repository);
    EXPECT_EQ(CPanelText::Overflows(), overflows) << "a panel-layout text overflowed its buffer";
    for (CModuleType* type : repository.ModuleTypesInOrder()) {
        if (type->GetPanelLayout()) {
            EXPECT_NE(type->GetParsedLayout(), nullptr) << type->GetTypeName() << "\n" << type->GetPanelLayout();
        }
    }
}

TEST(CatalogueDriver, RepeatRunsLeaveTheDumpUnchanged)
{
    CTypeRepository repository;
    register_builtin_module_types(repository);
    const std::string dump = catalogue_dump(repository);
    const int types = repository.GetModuleTypeCount();

    SCOPED_TRACE("driver");
    register_builtin_module_types(repository);
    EXPECT_EQ(repository.GetModuleTypeCount(), types);
    EXPECT_EQ(catalogue_dump(repository), dump);
    for (const std::string& category : catalogue_categories()) {
        SCOPED_TRACE(category);
        register_catalogue_category(repository, category);
        EXPECT_EQ(repository.GetModuleTypeCount(), types);
        EXPECT_EQ(catalogue_dump(repository), dump);
    }
}

TEST(CatalogueDriver, EachCategoryFillsOnlyItself)
{
    // Into an empty repository each category of the list creates itself and
    // nothing before it.
    for (const std::string& category : catalogue_categories()) {
        SCOPED_TRACE(category);
        CTypeRepository repository;
        register_catalogue_category(repository, category);
        EXPECT_EQ(category_names(repository), std::vector<std::string>{category});
    }
}

TEST(CatalogueDriver, ModuleTreeListsWhatTheLibraryOffers)
{
    CTypeRepository repository;
    register_builtin_module_types(repository);
    const std::string tree = catalogue_tree(repository);
    EXPECT_EQ(tree.find("Default"), std::string::npos);           // never listed
    EXPECT_EQ(tree.find("  plus\t"), std::string::npos);           // hidden
    EXPECT_NE(tree.find("Mixers\n  mix2\tMix2\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find("In/Out\n  MIDI\n"), std::string::npos) << tree;   // sub-categories one level in

    // A type without a creator is left out, unless it is an inlet or outlet type.
    CCategory* test = repository.GetCategory("Test");
    test->CreateModuleType("no_creator");
    test->CreateModuleType("inlet_x")->SetInlet();
    const std::string more = catalogue_tree(repository);
    EXPECT_EQ(more.find("no_creator"), std::string::npos);
    EXPECT_NE(more.find("Test\n  inlet_x\t\n"), std::string::npos) << more;
}

TEST(CatalogueDriver, CreationTextRulesOfTheRegisteredTypes)
{
    // How the interpreter rewrites the head of a creation text: the sample
    // rate and block size in place of the first two values, but for these.
    const std::map<std::string, t_creation_rule> apart = {
        {"constant", t_creation_rule::constant}, {"player", t_creation_rule::no_numbers},
        {"recorder", t_creation_rule::no_numbers}, {"recorder2", t_creation_rule::no_numbers}, {"hold", t_creation_rule::skip_one},
        {"inverter", t_creation_rule::skip_one},
    };
    CTypeRepository repository;
    register_builtin_module_types(repository);
    for (CModuleType* type : repository.ModuleTypesInOrder()) {
        const t_type_record* record = type->GetTypeRecord();
        if (!record)
            continue;
        const auto it = apart.find(type->GetTypeName());
        const t_creation_rule expected = it == apart.end() ? t_creation_rule::standard : it->second;
        EXPECT_EQ(static_cast<int>(record->rule), static_cast<int>(expected)) << type->GetTypeName();
    }
}

namespace {

// The dump cut into its type blocks ("  type" line to the next type or
// category line), by type name; other lines are left out.
std::map<std::string, std::string> type_blocks(const std::string& dump)
{
    std::map<std::string, std::string> blocks;
    std::string name, block;
    std::istringstream lines(dump);
    std::string line;
    const auto close = [&] {
        if (!name.empty())
            blocks[name] = block;
        name.clear();
        block.clear();
    };
    while (std::getline(lines, line)) {
        if (line.rfind("  type ", 0) == 0) {
            close();
            name = line.substr(8, line.size() - 9);   // the quoted type name
        } else if (line.rfind("category ", 0) == 0 || line.rfind("types ", 0) == 0) {
            close();
            continue;
        }
        if (!name.empty())
            block += line + "\n";
    }
    close();
    return blocks;
}

}  // namespace

TEST(CatalogueDriver, ATakenNameSkipsOnlyThatType)
{
    CTypeRepository clean;
    register_builtin_module_types(clean);
    std::map<std::string, std::string> expected = type_blocks(catalogue_dump(clean));

    // "vadsr" registered first, in a category of its own, as something else.
    CTypeRepository repository;
    KYTModuleTypeFill* mine = repository.GetCategory("Elsewhere")->CreateModuleType("vadsr");
    ASSERT_NE(mine, nullptr);
    mine->SetDescription("Mine", "Mine", "not an envelope");
    mine->AddOutlet("only outlet");
    const std::string before = type_blocks(catalogue_dump(repository)).at("vadsr");
    register_builtin_module_types(repository);

    std::map<std::string, std::string> built = type_blocks(catalogue_dump(repository));
    EXPECT_EQ(built.at("vadsr"), before);
    EXPECT_EQ(repository.FindModuleType("vadsr"), mine);
    expected.erase("vadsr");
    built.erase("vadsr");
    EXPECT_EQ(built, expected);
    EXPECT_EQ(repository.GetModuleTypeCount(), clean.GetModuleTypeCount());
    std::vector<std::string> envelopes;
    CCategory* category = repository.FindCategory("Envelopes");
    for (int i = 0; i < category->GetModuleTypeCount(); ++i)
        envelopes.push_back(category->GetModuleType(static_cast<unsigned>(i))->GetTypeName());
    EXPECT_EQ(std::count(envelopes.begin(), envelopes.end(), "vadsr"), 0);
    std::vector<std::string> listed = catalogue_type_names("Envelopes");
    std::erase(listed, "vadsr");
    EXPECT_EQ(envelopes, listed);   // the others, in the list's order
}
