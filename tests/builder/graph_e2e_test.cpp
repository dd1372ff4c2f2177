// The graph with real programs: sub-patch types from a library file that
// corv-libtool made, and corv-builder's layout and poly commands.
#include "builder/graph.h"

#include "database/plx_db.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

const std::string kBin = CORVANE_BIN_DIR;

// Runs a command; its standard output, and its exit status in status.
std::string Shell(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int rc = pclose(pipe);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The wire sections of a layout, in order.
std::vector<std::string> Connections(const std::string& layout)
{
    std::vector<std::string> out;
    for (size_t at = layout.find("[Connection]"); at != std::string::npos; at = layout.find("[Connection]", at + 1))
        out.push_back(layout.substr(at, layout.find("\n\n", at) - at));
    return out;
}

}  // namespace

TEST(GraphLibrary, SubPatchTypesLoadFromTheLibrary)
{
    testsupport::TempDir dir("builder-library");
    const std::string lib = dir.File("t.cvl");
    const std::string libtool = kBin + "/corv-libtool '" + lib + "' ";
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
    EXPECT_EQ(Shell("sqlite3 '" + lib + "' \"select count(*) from Arbre where type=10 and lower(nom)='twin'\""), "2\n");

    PlxDb library(lib);
    UserMetaTypeCache cache(&library);
    ASSERT_TRUE(cache.Load("bass mix"));
    UserMetaType* type = cache.Find("BASS MIX");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetName(), "Bass_Mix");
    EXPECT_EQ(type->GetHelp(), "Mixes two");
    EXPECT_EQ(type->GetInputCount(), 2);
    EXPECT_EQ(type->GetOutputCount(), 1);
    EXPECT_EQ(type->GetInputHelp(1), "gain in V");
    EXPECT_EQ(type->GetOutputHelp(0), "the mix");
    EXPECT_EQ(type->GetId(), 1);
    EXPECT_FALSE(cache.Load("twin"));
    EXPECT_FALSE(cache.Load("nothing"));
    EXPECT_EQ(cache.size(), 1u);

    // A layout naming the sub-patch takes its type; corv-builder does the same with --library.
    const std::string layout = "[Node]\nname=b\nid_number=0\ntype=bass_mix\n\n[Node]\nname=t\nid_number=1\ntype=twin\n\n";
    Write(dir.File("l.txt"), layout);
    const std::string written = Shell(kBin + "/corv-builder layout '" + dir.File("l.txt") + "' --library '" + lib + "'",
                                    &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(written.find("name=b\nid_number=0\npos=(0, 0)\ntype=bass_mix\ncommit=1\nargs=1\n"), std::string::npos);
}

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
    EXPECT_EQ(third, first);
    std::vector<std::string> reversed = Connections(second);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(Connections(first), reversed);
    EXPECT_EQ(Connections(first).size(), 3u);

    Shell(kBin + "/corv-builder layout '" + dir.File("missing.txt") + "' 2>/dev/null", &status);
    EXPECT_EQ(status, 1);
}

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
    noMixer.replace(noMixer.find("type=polymixer"), 14, "type=vca");
    Write(dir.File("no_mixer.layout"), noMixer);
    EXPECT_EQ(Shell(kBin + "/corv-builder poly '" + dir.File("no_mixer.layout") + "'", &status),
              "K\tpoly\t8\nO\tpoly\t8\nM\tpoly\t8\nA\terror\t0\tAn audio output can't be polyphonic; you must use a "
              "Polymixer before it.\nvoices 8\ncheck failed\n");
    EXPECT_EQ(status, 1);
}
