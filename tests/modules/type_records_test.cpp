// Every type record of the source tree is registered, and every registered
// module type is what its record says: the repository is enumerated, so a
// record left out of its family's list, or a catalogue entry that drifts
// from its record, fails here rather than silently elsewhere.
#include "catalogue/module_catalogue.h"
#include "modular/module_tree.h"
#include "catalogue/type_list.h"
#include "modules/module_types.h"
#include "synth/module_type.h"
#include "synth/type_repository.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

bool word_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The names of the records defined in the source files under the given
// folders: "const t_type_record NAME_type =" (a record variable is named
// after its registered name). A plain scan: a regular expression over the
// megabytes of the sources took the sanitizer build half a minute.
std::set<std::string> defined_records(std::initializer_list<const char*> folders)
{
    static const std::string kDefinition = "const t_type_record ";
    static const std::string kSuffix = "_type";
    std::set<std::string> names;
    for (const char* folder : folders) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(CORVANE_SOURCE_DIR) + "/" + folder)) {
            if (entry.path().extension() != ".cpp")
                continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            for (size_t at = source.find(kDefinition); at != std::string::npos;
                 at = source.find(kDefinition, at + 1)) {
                if (at > 0 && word_char(source[at - 1]))
                    continue;
                const size_t start = at + kDefinition.size();
                size_t end = start;
                while (end < source.size() && ((source[end] >= 'a' && source[end] <= 'z') ||
                                               (source[end] >= '0' && source[end] <= '9') || source[end] == '_'))
                    ++end;
                if (end - start <= kSuffix.size() || source.compare(end - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
                    continue;
                size_t after = end;
                while (after < source.size() && std::isspace(static_cast<unsigned char>(source[after])))
                    ++after;
                if (after < source.size() && source[after] == '=')
                    names.insert(source.substr(start, end - start - kSuffix.size()));
            }
        }
    }
    return names;
}

TEST(TypeRecords, EveryRecordOfTheSourcesIsRegisteredAndNoOther)
{
    const std::set<std::string> defined = defined_records({"modules", "tests"});
    ASSERT_FALSE(defined.empty());
    for (const std::string& name : defined)
        EXPECT_NE(module_type_find(name), nullptr) << name << "_type is defined but not in its family's list";
    std::set<std::string> registered;
    for (const t_type_record* r : module_type_records()) {
        ASSERT_NE(r->name, nullptr);
        EXPECT_TRUE(registered.insert(r->name).second) << "two records named " << r->name;
        EXPECT_EQ(defined.count(r->name), 1u) << r->name << " is registered but its record is not " << r->name
                                              << "_type";
        EXPECT_NE(r->create, nullptr) << r->name;
        // Its default arguments make a module, unless only other types make it.
        if (r->create && !r->internal) {
            t_module* m = r->create(type_default_text(*r, 44100, 1024, "m").c_str());
            EXPECT_NE(m, nullptr) << r->name << " refuses its default arguments";
            module_free_tree(m);
        }
    }
}

TEST(TypeRecords, EveryCatalogueTypeIsItsRecord)
{
    CTypeRepository repository;
    register_builtin_module_types(repository);
    ASSERT_GT(repository.GetModuleTypeCount(), 0);
    for (CModuleType* type : repository.ModuleTypesInOrder()) {
        SCOPED_TRACE(type->GetTypeName());
        const t_type_record* r = type->GetTypeRecord();
        // A type with no creator makes no module: it has no record either.
        if (!type->GetCreator()) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr) << "registered without a record";
        EXPECT_STREQ(r->name, type->GetTypeName());
        EXPECT_EQ(module_type_find(r->name), r);
        EXPECT_EQ(type->GetCreator(), r->create);
        EXPECT_EQ(type->GetInletCount(), r->inputs);
        EXPECT_EQ(type->GetOutletCount(), r->outputs);
        ASSERT_EQ(type->GetArgumentCount(), static_cast<int>(r->arguments.size()));
        for (int k = 0; k < type->GetArgumentCount(); ++k) {
            CParameter* a = type->GetArgument(static_cast<unsigned>(k));
            EXPECT_STREQ(a->GetName(), r->arguments[static_cast<size_t>(k)].name);
            EXPECT_EQ(a->GetKind(), r->arguments[static_cast<size_t>(k)].kind);
        }
        // A panel control addresses a row that takes messages or reports.
        for (int k = 0; k < type->GetMessageCount(); ++k) {
            const int id = type->GetMessage(static_cast<unsigned>(k))->GetId();
            const t_param_row* row = type_record_row(*r, id);
            EXPECT_TRUE(row && (row->apply || row->report)) << "message " << id << " has no row";
        }
    }
}

TEST(TypeRecords, EveryRecordHasACatalogueEntry)
{
    CTypeRepository repository;
    register_builtin_module_types(repository);
    std::set<const t_type_record*> unlisted;
    for (const t_unlisted_type& u : catalogue_unlisted_types()) {
        EXPECT_TRUE(unlisted.insert(u.record).second) << u.record->name;
        EXPECT_EQ(repository.FindModuleType(u.record->name), nullptr) << u.record->name << " is listed as not offered";
    }
    for (const t_type_record* r : module_type_records()) {
        if (unlisted.count(r))
            continue;
        CModuleType* type = repository.FindModuleType(r->name);
        EXPECT_TRUE(type && type->GetTypeRecord() == r)
            << r->name << " is registered but has no catalogue entry: give its record an entry, or add its line to "
                          "catalogue/type_list.cpp";
    }
}

TEST(TypeRecords, HiddenTypesAreTheListsHiddenLines)
{
    CTypeRepository repository;
    register_builtin_module_types(repository);
    std::set<std::string> hidden;
    for (const t_catalogue_line& line : catalogue_lines())
        if (line.flags & line_hidden)
            hidden.insert(line.name());
    for (CModuleType* type : repository.ModuleTypesInOrder())
        EXPECT_EQ(type->IsHidden(), hidden.count(type->GetTypeName()) == 1) << type->GetTypeName();
}

}  // namespace
