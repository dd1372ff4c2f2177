/*
 * Tests the repository of module types: unique identifiers, registration order, deletion and
 * removal, panel layouts parsed on demand, arguments, ports, messages, creators and flags. Each
 * test builds its own repository, so no type carries over to the next. Layout makers and creators
 * are plain functions without a context argument, so their texts and counters are globals, and the
 * layout tests set theirs before relying on them. ExpectLayoutOf serves both table-driven layout
 * tests, which holds a text that is set and a text that is made to the same rules.
 */
#include "synth/type_repository.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Walks the indexes until GetModuleType returns null, so a gap in the list would cut the result
// short and fail the comparison.
std::vector<std::string> TypeNamesInOrder(CTypeRepository& repository)
{
    std::vector<std::string> names;
    for (unsigned i = 0; CModuleType* type = repository.GetModuleType(i); ++i)
        names.push_back(type->GetTypeName());
    return names;
}

TEST(TypeRepository, DuplicateIdentifierIsRefusedInEveryCategory)
{
    CTypeRepository repository;
    CCategory* logic = repository.GetCategory("Logic");
    CModuleType* first = logic->CreateModuleType("not");
    ASSERT_NE(first, nullptr);
    first->SetDescription("Not", "Not", "help");

    EXPECT_EQ(logic->CreateModuleType("not"), nullptr);
    // GetCategory creates "Filters" here even though the type is then refused.
    EXPECT_EQ(repository.GetCategory("Filters")->CreateModuleType("not"), nullptr);
    EXPECT_EQ(logic->GetSubCategory("More")->CreateModuleType("not"), nullptr);

    EXPECT_EQ(repository.GetModuleTypeCount(), 1);
    // The refused attempts must leave the first type as it was, with its category and description.
    EXPECT_EQ(repository.FindModuleType("not"), first);
    EXPECT_EQ(first->GetCategory(), logic);
    EXPECT_STREQ(first->GetDisplayName(), "Not");
    EXPECT_EQ(logic->GetModuleTypeCount(), 1);
    // Relies on the GetCategory call above having created "Filters". FindCategory would return
    // null for a missing category.
    EXPECT_EQ(repository.FindCategory("Filters")->GetModuleTypeCount(), 0);
}

// The MOM compiler declares the types in this order.
TEST(TypeRepository, TypesKeepRegistrationOrderAcrossCategories)
{
    CTypeRepository repository;
    CCategory* a = repository.GetCategory("A");
    CCategory* b = repository.GetCategory("B");
    a->CreateModuleType("zeta");
    b->CreateModuleType("alpha");
    a->GetSubCategory("Sub")->CreateModuleType("mid");
    a->CreateModuleType("beta");

    // Registration alternates between categories, and "mid" sits in a sub-category of A. A walk
    // category by category would put "beta" before "alpha", so only a list in registration order
    // passes.
    const std::vector<std::string> expected = {"zeta", "alpha", "mid", "beta"};
    EXPECT_EQ(TypeNamesInOrder(repository), expected);
    ASSERT_EQ(repository.ModuleTypesInOrder().size(), 4u);
    EXPECT_STREQ(repository.ModuleTypesInOrder()[2]->GetTypeName(), "mid");
    // The count is one past the last index and must give null, which TypeNamesInOrder needs to end
    // its loop.
    EXPECT_EQ(repository.GetModuleType(static_cast<unsigned>(repository.GetModuleTypeCount())), nullptr);

    // Categories: found again, not duplicated; FindCategory creates nothing.
    EXPECT_EQ(repository.GetCategory("A"), a);
    // Both calls return the existing "Sub", so the count checked next stays at 1.
    EXPECT_EQ(a->GetSubCategory("Sub"), a->GetSubCategoryAt(0));
    EXPECT_EQ(a->GetSubCategoryCount(), 1);
    EXPECT_EQ(repository.FindCategory("C"), nullptr);
    EXPECT_EQ(repository.GetCategoryCount(), 2);
    EXPECT_EQ(repository.GetCategoryAt(1), b);
    EXPECT_EQ(repository.GetCategoryAt(2), nullptr);
    EXPECT_EQ(a->GetSubCategoryAt(0)->GetParent(), a);
}

TEST(TypeRepository, DeletingACategoryUnregistersItsTypes)
{
    // Types of both categories are registered in turn, a1, k1, a2, s1, k2, d1, so the deletion has
    // to take entries out of the middle of the order and close the gaps.
    CTypeRepository repository;
    CCategory* gone = repository.GetCategory("Gone");
    gone->CreateModuleType("a1");
    repository.GetCategory("Kept")->CreateModuleType("k1");
    gone->CreateModuleType("a2");
    CCategory* sub = gone->GetSubCategory("Sub");
    sub->CreateModuleType("s1");
    CCategory* keptSub = repository.FindCategory("Kept")->GetSubCategory("KeptSub");
    keptSub->CreateModuleType("k2");
    keptSub->GetSubCategory("Deeper")->CreateModuleType("d1");

    // A category may be deleted directly. It has to take itself out of the repository, or the
    // repository would still hold a dangling pointer. The types of its sub-categories go too,
    // which s1 checks, and sub must not be used after this.
    delete gone;
    for (const char* name : {"a1", "a2", "s1"})
        EXPECT_EQ(repository.FindModuleType(name), nullptr) << name;
    EXPECT_EQ(TypeNamesInOrder(repository), (std::vector<std::string>{"k1", "k2", "d1"}));
    EXPECT_EQ(repository.GetModuleTypeCount(), 3);
    ASSERT_EQ(repository.GetCategoryCount(), 1);
    EXPECT_STREQ(repository.GetCategoryAt(0)->GetName(), "Kept");

    // A sub-category deleted on its own leaves its parent's list too.
    delete keptSub;
    EXPECT_EQ(repository.FindCategory("Kept")->GetSubCategoryCount(), 0);
    // "Deeper" was inside keptSub, so d1 goes together with k2 and only k1 is left.
    EXPECT_EQ(TypeNamesInOrder(repository), (std::vector<std::string>{"k1"}));

    // The name is free again.
    EXPECT_NE(repository.GetCategory("New")->CreateModuleType("a1"), nullptr);
}

TEST(TypeRepository, RemovedTypeLeavesItsCategoryButStaysRegistered)
{
    CTypeRepository repository;
    CCategory* category = repository.GetCategory("Default");
    CModuleType* volume = category->CreateModuleType("volume");
    category->CreateModuleType("level");

    // This takes the type out of the category's list only. The type itself lives on, so the volume
    // pointer stays valid and its name stays taken, which is why creating "volume" again is
    // refused below.
    category->RemoveModuleType("volume");
    EXPECT_EQ(category->GetModuleTypeCount(), 1);
    EXPECT_STREQ(category->GetModuleType(0)->GetTypeName(), "level");
    EXPECT_EQ(repository.FindModuleType("volume"), volume);
    EXPECT_EQ(category->CreateModuleType("volume"), nullptr);
    // Removing a name the category doesn't have changes nothing.
    category->RemoveModuleType("absent");
    EXPECT_EQ(category->GetModuleTypeCount(), 1);
}

// One row of a layout table: the text to set or make, and what the type should hold afterwards.
// The two results are separate because a text can be kept even when it gives no parsed layout.
struct LayoutCase {
    const char* what;
    const char* text;
    bool textKept;
    int widgetsKept;  // -1: no parsed layout
};

// The type's layout text and parsed layout are what the case keeps.
static void ExpectLayoutOf(CModuleType* type, const LayoutCase& c)
{
    if (c.textKept)
        EXPECT_STREQ(type->GetPanelLayout(), c.text);
    else
        EXPECT_EQ(type->GetPanelLayout(), nullptr);
    if (c.widgetsKept < 0) {
        EXPECT_EQ(type->GetParsedLayout(), nullptr);
    } else {
        // ASSERT leaves only this helper, not the test that called it, so a caller must check the
        // parsed layout again before reading from it.
        ASSERT_NE(type->GetParsedLayout(), nullptr);
        EXPECT_EQ(type->GetParsedLayout()->widgetCount, c.widgetsKept);
    }
}

TEST(ModuleType, PanelLayoutIsParsedOnlyWhenItScansWithWidthAndWidget)
{
    // A text that is not empty is kept even if it is unusable. In "does not scan" the third line
    // fails, and the valid DOT before it is dropped as well. "good" has two widgets, DOT and
    // LABEL; WIDTH is not counted.
    const LayoutCase cases[] = {
        {"null", nullptr, false, -1},
        {"empty", "", false, -1},
        {"width only", "WIDTH 94\n", true, -1},
        {"no width", "DOT 1, 2, 3, 4, 5\n", true, -1},
        {"width 0", "WIDTH 0\nDOT 1, 2, 3, 4, 5\n", true, -1},
        {"negative width", "WIDTH -5\nDOT 1, 2, 3, 4, 5\n", true, -1},
        {"does not scan", "WIDTH 94\nDOT 1, 2, 3, 4, 5\nDOT 1, 2 # x\n", true, -1},
        {"good", "WIDTH 94\nDOT 1, 2, 3, 4, 5\nLABEL x\n", true, 2},
    };
    CTypeRepository repository;
    CModuleType* type = repository.GetCategory("Default")->CreateModuleType("t");
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        type->SetPanelLayout("WIDTH 10\nDOT 0, 0, 0, 0, 0\n");  // a kept layout the case must replace
        // Proves there was a layout to lose, so a null afterwards means the new text removed it.
        ASSERT_NE(type->GetParsedLayout(), nullptr);
        type->SetPanelLayout(c.text);
        ExpectLayoutOf(type, c);
        if (c.widgetsKept >= 0 && type->GetParsedLayout()) {
            EXPECT_EQ(type->GetParsedLayout()->width, 94);
        }
    }
    // Setting the type's own text again keeps it and its layout.
    type->SetPanelLayout(type->GetPanelLayout());
    // The last case leaves the good layout in place. The argument was the type's own pointer, so a
    // setter that freed the old text before copying the new one would read freed memory.
    EXPECT_STREQ(type->GetPanelLayout(), "WIDTH 94\nDOT 1, 2, 3, 4, 5\nLABEL x\n");
    ASSERT_NE(type->GetParsedLayout(), nullptr);
    EXPECT_EQ(type->GetParsedLayout()->widgetCount, 2);
}

// A layout maker's text and how often it was asked for.
const char* gMadeLayout = nullptr;
// Atomic because the thread test below can call MakeLayout from several threads at once.
// gMadeLayout needs no such care, as it is written only before the threads start.
std::atomic<int> gLayoutsMade{0};
const char* MakeLayout()
{
    ++gLayoutsMade;
    return gMadeLayout;
}

TEST(ModuleType, AMadeLayoutIsMadeAtTheFirstReadAndReadsAsASetOne)
{
    const LayoutCase cases[] = {
        {"null", nullptr, false, -1},
        {"empty", "", false, -1},
        {"does not scan", "WIDTH 94\nDOT 1, 2, 3, 4, 5\nDOT 1, 2 # x\n", true, -1},
        {"good", "WIDTH 94\nDOT 1, 2, 3, 4, 5\nLABEL x\n", true, 2},
    };
    CTypeRepository repository;
    CModuleType* type = repository.GetCategory("Default")->CreateModuleType("t");
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        type->SetPanelLayout("WIDTH 10\nDOT 0, 0, 0, 0, 0\n");  // a kept layout the maker must replace
        ASSERT_NE(type->GetParsedLayout(), nullptr);
        gMadeLayout = c.text;
        gLayoutsMade = 0;
        type->SetPanelLayoutMaker(MakeLayout);
        // Setting the maker must not call it; the text is made when something first reads it.
        EXPECT_EQ(gLayoutsMade, 0);
        for (int read = 0; read < 2; ++read)
            ExpectLayoutOf(type, c);
        // Two rounds of reading both the text and the parsed layout cost one call. This also holds
        // for the null and empty cases, so a result with no layout has to be remembered too.
        EXPECT_EQ(gLayoutsMade, 1);
    }
    // A text set after a maker replaces it.
    gMadeLayout = "WIDTH 94\nDOT 1, 2, 3, 4, 5\n";
    type->SetPanelLayoutMaker(MakeLayout);
    type->SetPanelLayout("WIDTH 20\nDOT 0, 0, 0, 0, 0\n");
    // The maker had not been called yet when the text was set. If it were still pending, this read
    // would give the WIDTH 94 text.
    EXPECT_STREQ(type->GetPanelLayout(), "WIDTH 20\nDOT 0, 0, 0, 0, 0\n");
}

TEST(ModuleType, ThreadsReadingAFreshLayoutAtOnceShareOneScan)
{
    // Plug-in instances on several threads share the built-in types.
    gMadeLayout = "WIDTH 94\nDOT 1, 2, 3, 4, 5\n";
    CTypeRepository repository;
    CCategory* category = repository.GetCategory("Default");
    std::vector<CModuleType*> types;
    for (int k = 0; k < 50; ++k) {
        types.push_back(category->CreateModuleType(("t" + std::to_string(k)).c_str()));
        // Odd types get a set text and even ones a maker, so the threads meet both ways to a first
        // parse.
        if (k % 2)
            types.back()->SetPanelLayout(gMadeLayout);
        else
            types.back()->SetPanelLayoutMaker(MakeLayout);
    }
    // Reset after the setup, so that only calls caused by the threads are counted.
    gLayoutsMade = 0;
    constexpr int kThreads = 4;
    // Sized before the threads start, with one inner vector for each, so no two threads push into
    // the same vector.
    std::vector<std::vector<const t_panel_layout*>> seen(kThreads);
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while the threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (CModuleType* type : types)
                seen[size_t(t)].push_back(type->GetParsedLayout());
        });
    for (std::thread& thread : threads)
        thread.join();
    // The makers sit on k = 0, 2, ..., 48, which is 25 types. A higher count would mean two
    // threads had both made the same layout.
    EXPECT_EQ(gLayoutsMade, 25);
    for (size_t k = 0; k < types.size(); ++k) {
        // Checked first, so that the equal pointers below can't all be null. Equality then shows
        // that every thread got the same parsed object and not a copy of its own.
        ASSERT_NE(seen[0][k], nullptr);
        EXPECT_EQ(seen[0][k]->width, 94);
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[size_t(t)][k], seen[0][k]) << k;
    }
}

TEST(ModuleType, ArgumentsKeepOnlyTheFieldsOfTheirKind)
{
    CTypeRepository repository;
    CModuleType* type = repository.GetCategory("Filters")->CreateModuleType("vlowpass2");
    type->AddIntArgument("Sampling Rate", 44100, 4000, 44100, false);
    type->AddIntArgument("Buffer Size", 1024, 256, 4096, false);
    type->AddFloatArgument("Resonance", 1.0f, 0.001f, 50.0f, true);
    ASSERT_EQ(type->GetArgumentCount(), 3);

    CParameter* rate = type->GetArgument(0);
    EXPECT_STREQ(rate->GetName(), "Sampling Rate");
    EXPECT_EQ(rate->GetKind(), kParameterKindInt);
    EXPECT_EQ(rate->GetIntDefault(), 44100);
    EXPECT_EQ(rate->GetIntMin(), 4000);
    EXPECT_EQ(rate->GetIntMax(), 44100);
    EXPECT_FALSE(rate->GetFlag());
    // The fields of the other kind read as zero: the int default of 44100 does not show up as a
    // float, and the float maximum of 50 further down does not show up as an int.
    EXPECT_EQ(rate->GetFloatDefault(), 0.0f);

    CParameter* resonance = type->GetArgument(2);
    EXPECT_EQ(resonance->GetKind(), kParameterKindFloat);
    EXPECT_EQ(resonance->GetFloatDefault(), 1.0f);
    EXPECT_EQ(resonance->GetFloatMin(), 0.001f);
    EXPECT_EQ(resonance->GetFloatMax(), 50.0f);
    EXPECT_TRUE(resonance->GetFlag());
    EXPECT_EQ(resonance->GetIntMax(), 0);
    EXPECT_EQ(type->GetArgument(3), nullptr);

    // The later arguments move down one index, so "Buffer Size" is now at 0.
    type->RemoveArgument(0);
    EXPECT_STREQ(type->GetArgument(0)->GetName(), "Buffer Size");
    // An index past the end is ignored.
    type->RemoveArgument(7);
    EXPECT_EQ(type->GetArgumentCount(), 2);
    // Removing index 0 twice empties the list, since the second argument moves to 0 after the
    // first call.
    type->RemoveArgument(0);
    type->RemoveArgument(0);
    EXPECT_EQ(type->GetArgumentCount(), 0);

    // An argument made outside a type belongs to the caller, hence the unique_ptr.
    std::unique_ptr<CParameter> loose(CParameter::Create("Voices", 2, 1, 32, true));
    EXPECT_EQ(loose->GetKind(), kParameterKindInt);
    EXPECT_EQ(loose->GetIntMax(), 32);
}

TEST(ModuleType, PortsMessagesAndDescription)
{
    CTypeRepository repository;
    CModuleType* type = repository.GetCategory("Filters")->CreateModuleType("comb");
    type->AddInlet("Input Signal");
    type->AddInlet("Frequency Modulation Input #1");
    type->AddOutlet("Output Signal");
    EXPECT_EQ(type->GetInletName(2), nullptr);
    EXPECT_EQ(type->GetOutletName(1), nullptr);
    type->RemoveInlet(0);
    // There is no outlet 3, so the single outlet stays.
    type->RemoveOutlet(3);
    EXPECT_STREQ(type->GetInletName(0), "Frequency Modulation Input #1");
    EXPECT_EQ(type->GetInletCount(), 1);
    EXPECT_EQ(type->GetOutletCount(), 1);

    // Messages are found by id but removed and read by index. Two of them share id 2, and
    // FindMessage returns the one added first.
    type->AddMessage(2, "Frequency", "Set the frequency");
    type->AddMessage(1, "Feedback", "Set the feedback");
    type->AddMessage(2, "Second", "A later message with the same id");
    ASSERT_NE(type->FindMessage(2), nullptr);
    EXPECT_STREQ(type->FindMessage(2)->GetName(), "Frequency");
    EXPECT_EQ(type->FindMessage(9), nullptr);
    // Index 0 is "Frequency", so id 2 now finds the later message. Two messages remain, which
    // makes index 2 the first one past the end.
    type->RemoveMessage(0);
    EXPECT_STREQ(type->FindMessage(2)->GetHelpText(), "A later message with the same id");
    EXPECT_EQ(type->GetMessage(2), nullptr);

    // Passing the stored texts back keeps them; each is replaced on its own.
    type->SetDescription("Comb", "Comb", "{{\\b Comb Filter} \\par ... \\par} ");
    // The display name and help text passed in are the type's own pointers, so the setter must not
    // free them before it has finished with them.
    type->SetDescription(type->GetDisplayName(), "Comb filter", type->GetHelpText());
    EXPECT_STREQ(type->GetDisplayName(), "Comb");
    EXPECT_STREQ(type->GetLabel(), "Comb filter");
    EXPECT_STREQ(type->GetHelpText(), "{{\\b Comb Filter} \\par ... \\par} ");
    // An empty text stays empty and a null one reads as null, unlike a panel layout, where both
    // read as null.
    type->SetDescription("", nullptr, "");
    EXPECT_STREQ(type->GetDisplayName(), "");
    EXPECT_EQ(type->GetLabel(), nullptr);
}

// The catalogue's texts are kept, not copied; a text set over one afterwards
// is the type's own copy, so the caller's buffer may change or go.
TEST(ModuleType, TextsSetOverKeptOnesAreCopies)
{
    CTypeRepository repository;
    CModuleType* type = repository.GetCategory("Filters")->CreateModuleType("comb");
    // The kept variants hold on to the caller's pointers, so they need texts that outlive the
    // type, such as these literals.
    type->SetKeptDescription("Comb", "Comb", "{{\\b Comb Filter} \\par} ");
    type->SetKeptPanelLayout("WIDTH 40\n");
    type->AddKeptMessage(1, "Feedback", "Set the feedback");
    {
        std::string name = "Comb filter", layout = "WIDTH 50\n", help = "Set the loop gain";
        // Replaces two of the kept texts with copies while the help text goes back in as the
        // type's own pointer, so kept and copied texts exist side by side.
        type->SetDescription(name.c_str(), name.c_str(), type->GetHelpText());
        type->SetPanelLayout(layout.c_str());
        type->GetMessage(0)->SetHelpText(help.c_str());
        // Overwrites the buffers with the same number of characters, so a type that had stored the
        // pointers would show a row of x. The strings are then destroyed at the end of the block.
        for (std::string* text : {&name, &layout, &help})
            text->assign(text->size(), 'x');
    }
    EXPECT_STREQ(type->GetDisplayName(), "Comb filter");
    EXPECT_STREQ(type->GetLabel(), "Comb filter");
    EXPECT_STREQ(type->GetHelpText(), "{{\\b Comb Filter} \\par} ");
    EXPECT_STREQ(type->GetPanelLayout(), "WIDTH 50\n");
    // Replacing the help text must leave the message's kept name alone.
    EXPECT_STREQ(type->GetMessage(0)->GetName(), "Feedback");
    EXPECT_STREQ(type->GetMessage(0)->GetHelpText(), "Set the loop gain");
}

int gCreatorCalls = 0;
std::string gCreatorText;
int gModuleToken;

// Records the call and returns the address of gModuleToken as a recognisable non-null result. It
// is not a real module, so it may be compared but must not be dereferenced.
t_module* FakeCreator(const char* argumentText)
{
    ++gCreatorCalls;
    gCreatorText = argumentText;
    return reinterpret_cast<t_module*>(&gModuleToken);
}

TEST(ModuleType, CreateModuleCallsTheCreator)
{
    CTypeRepository repository;
    CModuleType* type = repository.GetCategory("Logic")->CreateModuleType("divider");
    // Without a creator the result is null, and the call is not counted below.
    EXPECT_EQ(type->CreateModule("1024 d"), nullptr);
    type->SetCreator(FakeCreator);
    EXPECT_EQ(type->GetCreator(), &FakeCreator);
    EXPECT_EQ(type->CreateModule("44100 1024 osc1"), reinterpret_cast<t_module*>(&gModuleToken));
    // Nothing resets this counter, so the check depends on no other test creating a module through
    // FakeCreator.
    EXPECT_EQ(gCreatorCalls, 1);
    EXPECT_EQ(gCreatorText, "44100 1024 osc1");
}

TEST(ModuleType, LibraryListingAndBuilderNaming)
{
    CTypeRepository repository;
    CCategory* category = repository.GetCategory("In/Out");
    CModuleType* inlet = category->CreateModuleType("inlet_2");
    inlet->SetInlet();
    inlet->AddOutlet("inlet #1");
    inlet->AddOutlet("inlet #2");
    CModuleType* outlet = category->CreateModuleType("outlet_1");
    outlet->SetOutlet();
    outlet->AddInlet("outlet #1");
    CModuleType* plain = category->CreateModuleType("VLowPass2");
    plain->SetCreator(FakeCreator);
    CModuleType* noCreator = category->CreateModuleType("mover");
    CModuleType* hidden = category->CreateModuleType("plus");
    hidden->SetCreator(FakeCreator);
    hidden->SetHidden();

    // Inlet and outlet types are listed without a creator. Other types need one, which "mover"
    // lacks, and a hidden type stays off the list even with one.
    EXPECT_TRUE(module_type_is_listed(*inlet));
    EXPECT_TRUE(module_type_is_listed(*outlet));
    EXPECT_TRUE(module_type_is_listed(*plain));
    EXPECT_FALSE(module_type_is_listed(*noCreator));
    EXPECT_FALSE(module_type_is_listed(*hidden));

    // The digit matches both the number of ports and the suffix of the identifier, so this check
    // does not tell which of them the name is built from. A plain type gives its identifier in
    // lower case.
    EXPECT_EQ(module_type_builder_name(*inlet), "2in");
    EXPECT_EQ(module_type_builder_name(*outlet), "1out");
    EXPECT_EQ(module_type_builder_name(*plain), "vlowpass2");
}

TEST(ModuleType, AttributeFlagsAreIndependent)
{
    CTypeRepository repository;
    CModuleType* type = repository.GetCategory("In/Out")->CreateModuleType("polykey");
    type->SetAttribute3();
    type->SetAttribute6();
    KYTModuleTypeUse& use = *type;
    // With inlet and outlet at 0 and 1, attributes 2 to 8 sit at the index equal to their number,
    // so only entries 3 and 6 should be true.
    const bool flags[] = {use.IsInlet(), use.IsOutlet(), use.GetAttribute2(), use.GetAttribute3(),
                          use.GetAttribute4(), use.GetAttribute5(), use.GetAttribute6(),
                          use.GetAttribute7(), use.GetAttribute8(), use.IsHidden()};
    const bool expected[] = {false, false, false, true, false, false, true, false, false, false};
    for (size_t i = 0; i < std::size(flags); ++i)
        EXPECT_EQ(flags[i], expected[i]) << i;
}

}  // namespace
