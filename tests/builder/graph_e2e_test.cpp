// The graph with real programs: sub-patch types from a library file that
// corv-libtool made, and corv-builder's layout and poly commands.
#include "builder/graph.h"

#include "catalogue/module_catalogue.h"
#include "database/plx_db.h"
#include "synth/type_repository.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>
#include <fstream>
#include <sstream>

namespace {

// The macro has to come from the build as a string literal. Tests append "/corv-builder", "/momc"
// and the like, so the tools must be built before these tests run.
const std::string kBin = CORVANE_BIN_DIR;

// Runs a command; its standard output, and its exit status in status.
std::string Shell(const std::string& command, int* status = nullptr)
{
    // Starting at -1 lets a command that left no wait status be told apart from one that exited,
    // so line by line the tests never mistake it for success.
    int rc = -1;
    std::string out = testsupport::RunCommand(command, &rc);
    // The value from RunCommand is a wait status, not an exit code: on Linux, exit code 1 arrives
    // as 256 and WEXITSTATUS turns it back into 1. A command ended by a signal reads as -1, so a
    // check for 0 or for 1 fails on a crash.
    if (status)
        *status = rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Binary mode keeps the line ends as given. The temporary stream is destroyed at the end of the
// statement, which flushes and closes the file before the next command opens it. An existing file
// is overwritten.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The wire sections of a layout, in order.
std::vector<std::string> Connections(const std::string& layout)
{
    std::vector<std::string> out;
    // A section runs from its header up to the blank line that ends it. If no blank line follows,
    // find gives npos and the count stays huge, so substr takes the rest of the text.
    for (size_t at = layout.find("[Connection]"); at != std::string::npos; at = layout.find("[Connection]", at + 1))
        out.push_back(layout.substr(at, layout.find("\n\n", at) - at));
    return out;
}

// The text with the line `#include "name"` replaced by the sub-patch's text,
// as the document expands includes before the build.
std::string Expand(std::string text, const std::string& name, const std::string& sub)
{
    // The closing quote and the newline are part of the match, so a longer name that starts the
    // same way is not replaced.
    const std::string include = "#include \"" + name + "\"\n";
    // One occurrence is replaced, the first. Without a match the text comes back unchanged, so a
    // caller that needs the include gone has to look for it afterwards.
    const size_t at = text.find(include);
    if (at != std::string::npos)
        text.replace(at, include.size(), sub);
    return text;
}

// A stored patch's source, read with the sqlite3 shell.
std::string StoredSource(const std::string& lib, int patch)
{
    // The sqlite3 shell ends the value with a newline of its own, so the result is one newline
    // longer than the stored text. An id with no row gives an empty string.
    return Shell("sqlite3 '" + lib + "' 'select source from Patch where id_patch=" + std::to_string(patch) + "'");
}

// A sub-patch layout: two inlets with help texts into a vca, its output out.
const char kGainSubPatch[] = "[Node]\ntype=inlet_2\n\n[Node]\ntype=outlet_1\n\n[UserType]\nnb_in_slot=2\n"
                             "nb_out_slot=1\nin_help_0=left signal\nin_help_1=gain in V\nout_help_0=the mix\n\n"
                             "[Node]\nname=v\nid_number=5\ntype=vca\n\n"
                             "[Connection]\nin_node=0\nout_node=5\n\n[Connection]\nin_node=0\nin_slot=1\n"
                             "out_node=5\nout_slot=1\n\n[Connection]\nin_node=5\nout_node=1\n\n";

// The layout of an instrument: a sub-patch type used by a vco feeding both its inputs,
// at voices voices under a keyboard (with the mixer), or alone when 0.
std::string UserLayout(const std::string& type, int voices)
{
    // The ids are fixed so that the wires can name them: keyboard 0, vco 1, sub-patch 2, mixer 3,
    // output 4. In a wire, in_node is the node the signal leaves and out_node the one it enters; a
    // slot that is left out means 0.
    std::string text = "[Node]\nname=O\nid_number=1\npos=(160, 60)\ntype=vco\n\n"
                       "[Node]\nname=T\nid_number=2\npos=(240, 60)\ntype=" + type + "\n\n"
                       "[Node]\nname=A\nid_number=4\npos=(400, 60)\ntype=audio_out\n\n"
                       "[Connection]\nin_node=1\nout_node=2\n\n[Connection]\nin_node=1\nout_node=2\nout_slot=1\n\n";
    // Without a keyboard nothing is polyphonic, so the sub-patch may go straight to the audio
    // output and no mixer is needed.
    if (voices == 0)
        return text + "[Connection]\nin_node=2\nout_node=4\n\n";
    // The last argument of polyvkey is its number of voices. The mixer stands between the
    // sub-patch and the output because an audio output refuses a polyphonic input.
    return text + "[Node]\nname=K\nid_number=0\npos=(40, 60)\ntype=polyvkey\nargs=44100,1,1.000000,0," +
           std::to_string(voices) + "\n\n[Node]\nname=M\nid_number=3\npos=(320, 60)\ntype=polymixer\n\n" +
           "[Connection]\nin_node=0\nin_slot=1\nout_node=1\n\n[Connection]\nin_node=2\nout_node=3\n\n"
           "[Connection]\nin_node=3\nout_node=4\n\n";
}

}  // namespace

// Fills a library through corv-libtool, then reads it twice: in this process through
// UserMetaTypeCache, and through corv-builder with --library.
TEST(GraphLibrary, SubPatchTypesLoadFromTheLibrary)
{
    testsupport::TempDir dir("builder-library");
    const std::string lib = dir.File("t.cvl");
    const std::string libtool = kBin + "/corv-libtool '" + lib + "' ";
    // The text holds just the information block and no module, which is enough here: the help
    // texts checked below stand in its [UserType] section.
    Write(dir.File("sub.txt"), "/* Corvbuilder information \n[UserType]\nnb_in_slot=2\nnb_out_slot=1\n"
                               "in_help_0=left signal\nin_help_1=gain in V\nout_help_0=the mix\nEnd of Corvbuilder */\n");
    int status = 0;
    Shell(libtool + "init", &status);
    ASSERT_EQ(status, 0);
    Shell(libtool + "patch-create 4 'Bass Mix' --subpatch --inputs=2 --outputs=1 --comment='Mixes two' --source=@" +
            dir.File("sub.txt"),
        &status);
    ASSERT_EQ(status, 0);
    Shell(libtool + "patch-create 4 'Twin' --subpatch --inputs=1 --outputs=1 --source=@" + dir.File("sub.txt"), &status);
    ASSERT_EQ(status, 0);
    // A second tree row named "twin" in another folder: two sub-patches share the name.
    Shell(libtool + "add 5 10 2 'TWIN'", &status);
    ASSERT_EQ(status, 0);
    // The count compares in lower case, as 'Twin' and 'TWIN' differ in case. It proves that the
    // name really is ambiguous before the cache is expected to refuse it.
    EXPECT_EQ(Shell("sqlite3 '" + lib + "' \"select count(*) from Arbre where type=10 and lower(nom)='twin'\""), "2\n");

    PlxDb library(lib);
    UserMetaTypeCache cache(&library);
    // Load and Find are given different capitals on purpose: both lookups ignore case. The type's
    // own name keeps the stored capitals and gets an underscore for the space, "Bass Mix" becoming
    // "Bass_Mix".
    ASSERT_TRUE(cache.Load("bass mix"));
    UserMetaType* type = cache.Find("BASS MIX");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetName(), "Bass_Mix");
    EXPECT_EQ(type->GetHelp(), "Mixes two");
    EXPECT_EQ(type->GetInputCount(), 2);
    EXPECT_EQ(type->GetOutputCount(), 1);
    EXPECT_EQ(type->GetInputHelp(1), "gain in V");
    EXPECT_EQ(type->GetOutputHelp(0), "the mix");
    // The id is that of the stored patch, and this was the first one created in a new library.
    EXPECT_EQ(type->GetId(), 1);
    // A name shared by two sub-patches fails just as an unknown one does, and neither leaves an
    // entry behind: the size stays at 1.
    EXPECT_FALSE(cache.Load("twin"));
    EXPECT_FALSE(cache.Load("nothing"));
    EXPECT_EQ(cache.size(), 1u);

    // A layout naming the sub-patch takes its type; corv-builder does the same with --library.
    const std::string layout = "[Node]\nname=b\nid_number=0\ntype=bass_mix\n\n[Node]\nname=t\nid_number=1\ntype=twin\n\n";
    Write(dir.File("l.txt"), layout);
    // The layout also names the ambiguous twin. That does not stop the command, which still writes
    // the text and exits with 0.
    const std::string written = Shell(kBin + "/corv-builder layout '" + dir.File("l.txt") + "' --library '" + lib + "'",
                                    &status);
    EXPECT_EQ(status, 0);
    // The input gave neither pos, commit nor args, so this shows the values written in their
    // place.
    EXPECT_NE(written.find("name=b\nid_number=0\npos=(0, 0)\ntype=bass_mix\ncommit=1\nargs=1\n"), std::string::npos);
}

// The fixture itself is not compared, as it need not be in the form the tool writes. The first
// output is the reference, and two further passes have to reproduce it byte for byte.
TEST(GraphTool, LayoutTwiceGivesItsTextBack)
{
    testsupport::TempDir dir("builder-layout");
    const std::string fixture = std::string(CORVANE_SOURCE_DIR) + "/tests/builder/fixtures/poly_chain.layout";
    int status = 0;
    const std::string first = Shell(kBin + "/corv-builder layout '" + fixture + "'", &status);
    ASSERT_EQ(status, 0);
    Write(dir.File("1.txt"), first);
    const std::string second = Shell(kBin + "/corv-builder layout '" + dir.File("1.txt") + "'");
    Write(dir.File("2.txt"), second);
    const std::string third = Shell(kBin + "/corv-builder layout '" + dir.File("2.txt") + "'");
    EXPECT_EQ(second, first);  // the wires keep the text's order
    EXPECT_EQ(third, first);
    // Three empty outputs would be equal too; counting the fixture's three wires rules that out.
    EXPECT_EQ(Connections(first).size(), 3u);

    Shell(kBin + "/corv-builder layout '" + dir.File("missing.txt") + "' 2>/dev/null", &status);
    EXPECT_EQ(status, 1);
}

// Each row holds the node's name, its state and its voices, split by tabs. With --voices 3 the
// polyphonic rows change from 8 to 3 while the monophonic ones stay at 1.
TEST(GraphTool, PolyReportsEveryNode)
{
    testsupport::TempDir dir("builder-poly");
    const std::string fixture = std::string(CORVANE_SOURCE_DIR) + "/tests/builder/fixtures/poly_chain.layout";
    int status = 0;
    EXPECT_EQ(Shell(kBin + "/corv-builder poly '" + fixture + "'", &status),
              "K\tpoly\t8\nO\tpoly\t8\nM\tmono\t1\nA\tmono\t1\nvoices 8\ncheck passed\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Shell(kBin + "/corv-builder poly '" + fixture + "' --voices 3", &status),
              "K\tpoly\t3\nO\tpoly\t3\nM\tmono\t1\nA\tmono\t1\nvoices 3\ncheck passed\n");
    // Without the mixer the output is polyphonic: the check fails.
    std::ifstream in(fixture);
    std::stringstream text;
    text << in.rdbuf();
    std::string noMixer = text.str();
    // 14 is the length of "type=polymixer". If the fixture lost its mixer, find would give npos
    // and replace would throw, so the test cannot pass without its subject.
    noMixer.replace(noMixer.find("type=polymixer"), 14, "type=vca");
    Write(dir.File("no_mixer.layout"), noMixer);
    // M, now a vca, passes the 8 voices on, and the output behind it is the node in error. An
    // error row shows 0 voices and carries the message as a fourth column; the voices line still
    // reports the keyboard's 8.
    EXPECT_EQ(Shell(kBin + "/corv-builder poly '" + dir.File("no_mixer.layout") + "'", &status),
              "K\tpoly\t8\nO\tpoly\t8\nM\tpoly\t8\nA\terror\t0\tAn audio output can't be polyphonic; you must use a "
              "Polymixer before it.\nvoices 8\ncheck failed\n");
    EXPECT_EQ(status, 1);
}

TEST(GraphTool, TheWrittenMomTextBuildsWithTheRealCompiler)
{
    testsupport::TempDir dir("builder-mom");
    const std::string fixture = std::string(CORVANE_SOURCE_DIR) + "/tests/builder/fixtures/poly_chain.layout";
    int status = 0;
    const std::string text = Shell(kBin + "/corv-builder mom '" + fixture + "' --voices 3 --date 'Dec 18 2026'", &status);
    ASSERT_EQ(status, 0);
    Write(dir.File("chain.mom"), text);
    // 26 is the length of the searched text, so head is the 37 characters after the opening
    // bracket. They are read from the text rather than written out here, and have to reappear on
    // the compiled_main row.
    const std::string head = text.substr(text.find("module main(0 in, 0 out) (") + 26, 37);
    const std::string dump = Shell(kBin + "/momc --dump --real '" + dir.File("chain.mom") + "'", &status);
    ASSERT_EQ(status, 0) << dump;
    const std::string tree = dump.substr(dump.find("-- module tree"));
    EXPECT_NE(tree.find("compiled_main " + head + " index=1 "), std::string::npos) << tree;
    // Three voices give three copies of O, so the indexes run: main 1, K 2, O_0 to O_2 3 to 5, M
    // 6, A 7. Only the first copy has commit=1, and M has three inputs, one for each voice.
    EXPECT_NE(tree.find("  polyvkey K index=2 commit=1 inputs=0 outputs=9\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find("  vco O_0 index=3 commit=1 inputs=3 outputs=1\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find("  vco O_1 index=4 commit=0 inputs=3 outputs=1\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find("  vco O_2 index=5 commit=0 inputs=3 outputs=1\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find(" M index=6 commit=0 inputs=3 outputs=1\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find(" A index=7 commit=1 inputs=1 outputs=0\n"), std::string::npos) << tree;

    // A sub-patch with help texts that would end the comment compiles as well.
    Write(dir.File("sub.layout"), "[Node]\ntype=inlet_2\n\n[Node]\ntype=outlet_1\n\n[UserType]\nnb_in_slot=2\n"
                                  "nb_out_slot=1\nin_help_0=gain in V */ scaled\n\n"
                                  "[Node]\nname=v\nid_number=5\ntype=vca\n\n"
                                  "[Connection]\nin_node=0\nout_node=5\n\n[Connection]\nin_node=0\nin_slot=1\n"
                                  "out_node=5\nout_slot=1\n\n[Connection]\nin_node=5\nout_node=1\n\n");
    // The help text contains the mark that closes a C comment. Copied as it stands into the
    // information block, it would end the block early and leave " scaled" to be read as code.
    const std::string sub = Shell(kBin + "/corv-builder mom '" + dir.File("sub.layout") + "' --name 'Two Gain'", &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(sub.find("module two_gain(2 in, 1 out) (int dummy) {\n"), std::string::npos);
    // An instrument that uses it, its include expanded as the document does.
    Write(dir.File("user.layout"), "[Node]\nname=t\nid_number=0\ntype=two_gain\n\n");
    // No library is given, so two_gain cannot be looked up. The writer still puts an include line
    // for it and exits with 0.
    std::string user = Shell(kBin + "/corv-builder mom '" + dir.File("user.layout") + "'", &status);
    ASSERT_EQ(status, 0);
    const size_t include = user.find("#include \"two_gain\"\n");
    ASSERT_NE(include, std::string::npos);
    // 20 is the length of the include line with its newline. The sub-patch's module takes its
    // place, ahead of the code that uses it.
    user.replace(include, 20, sub);
    Write(dir.File("user.mom"), user);
    const std::string subDump = Shell(kBin + "/momc --check '" + dir.File("user.mom") + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << subDump;

    // A 70-character sub-patch name: the text is written, the error reported.
    Write(dir.File("long.layout"), "[Node]\nname=x\ntype=" + std::string(70, 'q') + "\n\n");
    // The two streams go to different places because both are checked: the text on standard output
    // has to be complete to its closing line although the command exits with 1.
    const std::string longText =
        Shell(kBin + "/corv-builder mom '" + dir.File("long.layout") + "' 2>'" + dir.File("err.txt") + "'", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(longText.find("End of Corvbuilder */"), std::string::npos);
    std::ifstream err(dir.File("err.txt"));
    std::string line;
    std::getline(err, line);
    EXPECT_EQ(line, "corv-builder: " + dir.File("long.layout") + ": The name " + std::string(70, 'q') +
                        " is longer than 63 characters; the sound engine cannot tell it apart.");
}

TEST(GraphTool, EveryListedTypeIsWrittenAndBuilt)
{
    // Every type the library lists with a creator, placed once.
    CTypeRepository repository;
    register_builtin_module_types(repository);
    MetaTypeTable metaTypes(&repository);
    // With a null library there are no stored sub-patches, so the graph draws on the built-in
    // types alone.
    UserMetaTypeCache userTypes(nullptr);
    MissingTypeList missing;
    Graph graph("every_type", metaTypes, userTypes, missing);
    int placed = 0;
    for (CModuleType* type : repository.ModuleTypesInOrder()) {
        // A type without a creator could be written but not built by momc, so it is left out of
        // the count as well.
        if (!module_type_is_listed(*type) || !type->GetCreator())
            continue;
        std::string name;
        MetaType* meta = metaTypes.Find(type->GetTypeName());
        graph.MakeUniqueName(*meta, name);
        // The nodes stand on a grid of 20 columns: number 25 goes to column 5 of row 1, at (300,
        // 70). A refused node ends the test, since the counts below would no longer match.
        ASSERT_TRUE(graph.AddNode(Node(KytPoint((placed % 20) * 60, (placed / 20) * 70), meta, name,
                                       graph.NextIdCounter())));
        ++placed;
    }
    // Guards against an empty or shrunken catalogue, with which the later comparisons would pass
    // without testing much.
    ASSERT_GT(placed, 100);
    std::ostringstream text;
    EXPECT_EQ(graph.WriteMom(text, "4.0"), nullptr);
    testsupport::TempDir dir("builder-every-type");
    Write(dir.File("every.mom"), text.str());
    int status = 0;
    const std::string dump = Shell(kBin + "/momc --dump --real '" + dir.File("every.mom") + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << dump.substr(0, 2000);
    const std::string tree = dump.substr(dump.find("-- module tree"));
    int modules = 0;
    // Each module row of the tree has one " index=", so the matches count the modules.
    for (size_t at = tree.find(" index="); at != std::string::npos; at = tree.find(" index=", at + 1))
        ++modules;
    EXPECT_EQ(modules, placed + 1);  // and the instrument's own container
    // The total alone could hide one module missing and another doubled, so each node is also
    // looked for by its full name.
    for (const Node& node : graph.Nodes())
        EXPECT_NE(tree.find(" " + node.name + " index="), std::string::npos) << node.type->GetName();
}

// A written sub-patch stored in the library: its help texts come back, an
// instrument uses it alone and on two voices, builds, plays, and still builds
// after the sub-patch is renamed.
TEST(GraphTool, AWrittenSubPatchServesInstrumentsFromTheLibrary)
{
    testsupport::TempDir dir("builder-subpatch");
    const std::string lib = dir.File("t.cvl");
    const std::string libtool = kBin + "/corv-libtool '" + lib + "' ";
    int status = 0;
    Shell(libtool + "init", &status);
    ASSERT_EQ(status, 0);
    Write(dir.File("sub.layout"), kGainSubPatch);
    // Shell runs while the arguments are being built, so status already holds corv-builder's
    // result when it is checked below.
    Write(dir.File("sub.mom"),
          Shell(kBin + "/corv-builder mom '" + dir.File("sub.layout") + "' --name 'Two Gain'", &status));
    ASSERT_EQ(status, 0);
    const std::string created = Shell(libtool + "patch-create 4 'Two Gain' --subpatch --inputs=2 --outputs=1 --source=@" +
                                          dir.File("sub.mom"),
                                      &status);
    ASSERT_EQ(status, 0);
    // 11 is the length of "id_patch\t1\n". The rest of the test reads the sub-patch as patch 1, so
    // it stops here if the id is another.
    ASSERT_EQ(created.substr(0, 11), "id_patch\t1\n");
    EXPECT_EQ(Shell(libtool + "help 1", &status), "in\t0\tleft signal\nin\t1\tgain in V\nout\t0\tthe mix\n");
    EXPECT_EQ(status, 0);

    // Alone and on two voices; each stored as an instrument, then expanded.
    struct Use {
        int voices;
        const char* name;
        std::string containers;  // the sub-patch's instances in the compiled tree
    };
    // The tree is numbered depth first. Alone: main 1, O 2, T 3 and the vca inside it 4. On two
    // voices: K 2, O_0 and O_1 3 and 4, then each copy of T followed by its own vca, 5 to 8.
    const Use uses[] = {
        {0, "Alone", "  two_gain T index=3 commit=1 inputs=2 outputs=1\n    vca v index=4 commit=0 inputs=2 outputs=1\n"},
        {2, "Twice",
         "  two_gain T_0 index=5 commit=1 inputs=2 outputs=1\n    vca v index=6 commit=0 inputs=2 outputs=1\n"
         "  two_gain T_1 index=7 commit=0 inputs=2 outputs=1\n    vca v index=8 commit=0 inputs=2 outputs=1\n"},
    };
    // The sub-patch took id 1, so the instruments get 2 and 3 in the order of uses. The rename
    // check at the end counts on the same ids.
    int patch = 2;
    for (const Use& use : uses) {
        SCOPED_TRACE(use.name);
        const std::string layout = dir.File(std::string(use.name) + ".layout");
        const std::string mom = dir.File(std::string(use.name) + ".mom");
        Write(layout, UserLayout("two_gain", use.voices));
        Write(mom, Shell(kBin + "/corv-builder mom '" + layout + "' --library '" + lib + "'", &status));
        ASSERT_EQ(status, 0);
        Shell(libtool + "patch-create 4 '" + use.name + "' --links --source=@" + mom, &status);
        ASSERT_EQ(status, 0);
        const std::string expanded = Expand(StoredSource(lib, patch++), "two_gain", StoredSource(lib, 1));
        // Expand says nothing when it finds no include, so this is the proof that the sub-patch
        // went in.
        EXPECT_EQ(expanded.find("#include"), std::string::npos);
        Write(mom, expanded);
        const std::string dump = Shell(kBin + "/momc --dump --real '" + mom + "' 2>&1", &status);
        ASSERT_EQ(status, 0) << dump;
        EXPECT_NE(dump.find(use.containers), std::string::npos) << dump.substr(dump.find("-- module tree"));
        // The copies of T are tied together by an enslave statement when there is more than one
        // voice; a single T has nothing to tie.
        EXPECT_EQ(expanded.find("enslave(T_0, T_1);") != std::string::npos, use.voices == 2);

        // It plays: two notes held for 0.3 s give a signal well above the 16-bit floor.
        Write(dir.File("notes.txt"), "0 60 100 0.3\n0 64 100 0.3\n");
        Shell(kBin + "/corv-render '" + mom + "' --notes '" + dir.File("notes.txt") + "' --seconds 0.4 --out '" +
                  dir.File("out.wav") + "'",
              &status);
        ASSERT_EQ(status, 0);
        // sox writes its statistics to standard error, hence the redirection.
        const std::string stat = Shell("sox '" + dir.File("out.wav") + "' -n stat 2>&1");
        const size_t rms = stat.find("RMS     amplitude:");
        ASSERT_NE(rms, std::string::npos) << stat;
        // 18 is the length of the label, and stod skips the blanks after it. Full scale is 1.0, so
        // 0.01 is more than 300 times a 16-bit step of about 0.00003.
        EXPECT_GT(std::stod(stat.substr(rms + 18)), 0.01) << stat;
    }

    // Renamed, the sub-patch's text and the instruments' follow, and they still build.
    const std::string children = Shell(libtool + "children 4");
    // Finds the start of the row that holds the name. For the first row rfind gives npos, and
    // adding 1 wraps it to 0, the start of the text.
    const size_t row = children.rfind('\n', children.find("\tTwo Gain\n")) + 1;
    // The first column is the id of the tree row, which rename takes; the patch id used elsewhere
    // in this test is a different number.
    const std::string node = children.substr(row, children.find('\t', row) - row);
    Shell(libtool + "rename " + node + " 'Gain Pair'", &status);
    ASSERT_EQ(status, 0);
    const std::string sub = StoredSource(lib, 1);
    EXPECT_NE(sub.find("\nmodule gain_pair(2 in, 1 out) (int dummy) {\n"), std::string::npos);
    for (int instrument : {2, 3}) {
        SCOPED_TRACE(instrument);
        const std::string text = StoredSource(lib, instrument);
        // The old name must be gone from the whole text, not just from the include line: one use
        // left behind would name a module that no longer exists.
        EXPECT_EQ(text.find("two_gain"), std::string::npos);
        Write(dir.File("renamed.mom"), Expand(text, "gain_pair", sub));
        const std::string check = Shell(kBin + "/momc --check '" + dir.File("renamed.mom") + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
    }
}

// A sub-patch named as an inlet or a statement of the language would be a
// module the compiler cannot read: the library refuses those names, and
// only those.
TEST(GraphTool, SubPatchNamesTheCompilerCannotReadAreRefused)
{
    testsupport::TempDir dir("builder-names");
    const std::string lib = dir.File("t.cvl");
    const std::string libtool = kBin + "/corv-libtool '" + lib + "' ";
    int status = 0;
    Shell(libtool + "init", &status);
    ASSERT_EQ(status, 0);
    Write(dir.File("sub.layout"), kGainSubPatch);
    Write(dir.File("user.layout"), UserLayout("placeholder", 0));
    struct Case {
        const char* name;
        const char* module;  // the module name the writer makes of it
        bool refused;
    };
    // "In" shows that the check looks at the module name, which is in lower case, and "Wire Pair"
    // that a reserved word inside a longer name is allowed.
    for (const Case& c : {Case{"In", "in", true}, Case{"wire", "wire", true}, Case{"Wire Pair", "wire_pair", false}}) {
        SCOPED_TRACE(c.name);
        // A refusal is not a failure of the command: the exit status is 0 either way and the
        // verdict is the last line of the answer.
        const std::string answer = Shell(libtool + "check-name 4 '" + c.name + "' 10 --no", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(answer, c.refused ? "alert\tWarning\t" + std::string(c.name) +
                                          " is a reserved name. Please choose another name for your sub-patch.\nrefused\n"
                                    : std::string("ok\n"));
        // Why: an instrument using a sub-patch of that name does not compile.
        const std::string sub =
            Shell(kBin + "/corv-builder mom '" + dir.File("sub.layout") + "' --name '" + c.name + "'", &status);
        ASSERT_EQ(status, 0);
        ASSERT_NE(sub.find(std::string("\nmodule ") + c.module + "(2 in, 1 out)"), std::string::npos);
        std::string user = Shell(kBin + "/corv-builder mom '" + dir.File("user.layout") + "'");
        // The name is exchanged in the finished text, so the reserved word reaches the compiler
        // without the builder having seen it. The search resumes at the same place, which ends
        // because none of the new names contains "placeholder".
        for (size_t at = user.find("placeholder"); at != std::string::npos; at = user.find("placeholder", at))
            user.replace(at, 11, c.module);
        Write(dir.File("user.mom"), Expand(user, c.module, sub));
        const std::string check = Shell(kBin + "/momc --check '" + dir.File("user.mom") + "' 2>&1", &status);
        // Ties the two rules together: a name has to be refused exactly when the compiler fails on
        // it, so a change to one side alone shows up here.
        EXPECT_EQ(status != 0, c.refused) << check;
    }
}
