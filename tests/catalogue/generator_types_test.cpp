// The player in the "Generators" category as the repository holds it after
// registration, and a player made through MOM text from it.
#include "catalogue/module_catalogue.h"

#include "modules/analog/player.h"
#include "modular/module_tree.h"
#include "mom/mom_compiler.h"
#include "mom/mom_limits.h"
#include "mom/mom_record_engine.h"
#include "synth/mom_repository_catalog.h"
#include "synth/module_type.h"
#include "synth/panel_layout.h"
#include "synth/type_repository.h"

#include "catalogue/type_list.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

// Registers the category into an empty repository, then reads the one type back field by field.
// Counts are asserted before indexed reads so that a missing entry ends the test instead of being
// read through.
TEST(GeneratorTypes, ThePlayerIsRegisteredOnce)
{
    CTypeRepository repository;
    register_catalogue_category(repository, "Generators");
    register_catalogue_category(repository, "Generators");  // a second run adds nothing

    CCategory* generators = repository.FindCategory("Generators");
    ASSERT_NE(generators, nullptr);
    CModuleType* type = repository.FindModuleType("player");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetCategory(), generators);
    // Where the catalogue's list puts it.
    const std::vector<std::string> listed = catalogue_type_names("Generators");
    // The position in the catalogue's name list is also the expected position in the category. The
    // assertion after the search matters because the offset of end() would be an index one past
    // the last type.
    const auto at = std::find(listed.begin(), listed.end(), "player");
    ASSERT_NE(at, listed.end());
    EXPECT_EQ(generators->GetModuleType(static_cast<unsigned>(at - listed.begin())), type);
    // If the second registration had appended its types again, this count would be larger than the
    // list.
    EXPECT_EQ(generators->GetModuleTypeCount(), static_cast<int>(listed.size()));
    EXPECT_STREQ(type->GetDisplayName(), "Player");
    EXPECT_STREQ(type->GetLabel(), "Player");
    const std::string help = type->GetHelpText();
    // A search backwards from position 0 can match only at the very start, so this is a prefix
    // test: the result is 0 or npos. The check after it takes the last six characters, the length
    // of the closing "\par} " with its trailing blank.
    EXPECT_EQ(help.rfind("{{\\b Player} \\par ", 0), 0u);
    EXPECT_EQ(help.substr(help.size() - 6), "\\par} ");

    ASSERT_EQ(type->GetInletCount(), 1);
    EXPECT_STREQ(type->GetInletName(0), "Input Trig Signal");
    ASSERT_EQ(type->GetOutletCount(), 2);
    EXPECT_STREQ(type->GetOutletName(0), "Output Left Signal");
    EXPECT_STREQ(type->GetOutletName(1), "Output Right Signal");

    ASSERT_EQ(type->GetArgumentCount(), 1);
    KYTParameter* size = type->GetArgument(0);
    EXPECT_STREQ(size->GetName(), "Buffer Size");
    EXPECT_EQ(size->GetKind(), kParameterKindInt);
    EXPECT_EQ(size->GetIntDefault(), 1024);
    EXPECT_EQ(size->GetIntMin(), 256);
    EXPECT_EQ(size->GetIntMax(), 4096);
    EXPECT_FALSE(size->GetFlag());

    // Rows stand in registration order, not in order of id: 13 comes before 11. The loop below
    // therefore finds a control by its position and checks the id as a value.
    const struct {
        int id;
        const char* name;
        const char* help;
    } controls[] = {
        {1, "On/Off", "Switch the player on/off"},
        {2, "Off", "Turn the player off"},
        {3, "Loop", "Loop the sample played by the player"},
        {4, "Volume", "Change the volume of the player"},
        {13, "Preload", "Preload the sound in memory"},
        {11, "Trig source", "Change the player trigger source"},
    };
    ASSERT_EQ(type->GetMessageCount(), 6);
    for (unsigned i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(type->GetMessage(i)->GetId(), controls[i].id);
        EXPECT_STREQ(type->GetMessage(i)->GetName(), controls[i].name);
        EXPECT_STREQ(type->GetMessage(i)->GetHelpText(), controls[i].help);
    }
    // Compares function addresses, so the type must hold create_player itself, the function the
    // last test calls directly.
    EXPECT_EQ(type->GetCreator(), &create_player);
}

TEST(GeneratorTypes, ThePlayerPanelParses)
{
    CTypeRepository repository;
    register_catalogue_category(repository, "Generators");
    const t_panel_layout* layout = repository.FindModuleType("player")->GetParsedLayout();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->width, 98);
    EXPECT_TRUE(layout->acceptsFileDrop);
    // The same value as the parameter index of the eject widget, third in the list below.
    EXPECT_EQ(layout->fileDropValue, 12);
    // The control lines in order: display, knob, eject, play, stop, loop, four LEDs, selector, preload.
    const int indices[] = {5, 4, 12, 1, 2, 3, 8, 9, 6, 7, 11, 13};
    // At least, not exactly, twelve: the loop checks the leading widgets, and the word labels are
    // gathered separately further down.
    ASSERT_GE(layout->widgets.size(), std::size(indices));
    for (size_t i = 0; i < std::size(indices); ++i)
        EXPECT_EQ(layout->widgets[i].parameterIndex, indices[i]) << i;
    ASSERT_FALSE(layout->widgets[0].items.empty());
    EXPECT_EQ(layout->widgets[0].items[0], "empty______________");
    EXPECT_EQ(layout->widgets[0].items[0].size(), 19u);
    // Collects the label texts in layout order. A label without an item is entered as an empty
    // string, so it shows up as a difference in the comparison instead of a read of items[0] from
    // an empty vector.
    std::vector<std::string> words;
    for (const t_panel_widget& w : layout->widgets)
        if (w.code == 96)  // WORD
            words.push_back(w.items.empty() ? "" : w.items[0]);
    EXPECT_EQ(words, (std::vector<std::string>{"volume", "gate", "trig", "none", "mono", "stereo", "8", "1", "6",
                                               "preload"}));
}

TEST(GeneratorTypes, MomTextMakesAPlayer)
{
    CTypeRepository repository;
    register_catalogue_category(repository, "Generators");
    const MomRepositoryCatalog catalog(repository);
    // The one lock is handed to both the compile and the run, so it has to live across the two
    // calls.
    MomBuildLock lock;
    MomCompileResult compiled =
        mom_compile(lock, "module main(0 in, 0 out)(demo)\n{\n    player sampler (1)(1024);\n}\n", catalog);
    ASSERT_TRUE(compiled.ok()) << (compiled.errors.empty() ? "" : compiled.errors[0]);

    MomRecordEngine engine;
    // The block size differs from the 1024 in the text on purpose of the check: a spec that shows
    // 512 cannot have taken it from there.
    engine.rate = 48000;
    engine.block = 512;
    MomRunOptions options;
    options.trace_to_log = false;
    options.alert_first_error = false;
    const MomRunResult run = run_automate(lock, std::move(compiled.program), kMomStaticCells, engine, options);
    ASSERT_EQ(run.error, 0) << run.message;
    // The description is copied into a string before the tree is freed, because the search below
    // runs when run.root is no longer valid.
    const std::string tree = MomRecordEngine::Tree(run.root);
    engine.FreeTree(run.root);

    // The engine's rate and block size replace what the text wrote; the
    // machine writes the name straight after the block size.
    const std::string spec = "48000 512sampler ";
    EXPECT_NE(tree.find("spec=[" + spec + "]"), std::string::npos) << tree;

    // Feeds the creator the same text the machine wrote. From "48000 512sampler " it must read
    // 48000 as the rate, end the second number at the "s", and take "sampler" as the name without
    // the trailing blank.
    t_module* m = create_player(spec.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(static_cast<t_player*>(m)->sample_rate, 48000.0f);
    EXPECT_STREQ(m->name, "sampler");
    module_free_tree(m);
}
