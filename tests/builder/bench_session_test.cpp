// The bench session of tests/builder/bench_session.script, run headless by
// corv-ui-demo: each command's dump, undo to the start and redo to the end
// through the same states with exact counts, the gestures' results, and the
// final patch accepted by momc.
#include "tests/support/run_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>
#include <sstream>

namespace {

const std::string kBin = CORVANE_BIN_DIR;
const std::string kSource = CORVANE_SOURCE_DIR;

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Dump {
    std::string layout;  // the layout text, prefixes masked
    std::map<std::string, std::string> lines;  // "state", "origin", "selection", "wire", "undo" → the rest
};

Dump Parse(const std::string& text)
{
    Dump d;
    const size_t tail = text.find("\nstate ");
    d.layout = text.substr(0, tail + 1);
    std::istringstream lines(text.substr(tail + 1));
    for (std::string line; std::getline(lines, line);) {
        const size_t blank = line.find(' ');
        d.lines[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
    }
    return d;
}

class BenchSession : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = std::filesystem::temp_directory_path() / ("bench-session-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const char* f : {"four_modules.layout", "inlet_outlet.layout"})
            std::filesystem::copy_file(kSource + "/tests/builder/fixtures/bench/" + f, folder / f);
        output = testsupport::RunCommand("cd '" + folder.string() + "' && XDG_CONFIG_HOME='" + folder.string() +
                                             "' CORVANE_RESOURCES='" + kBin + "/resources' '" + kBin +
                                             "/corv-ui-demo' --fixture bench --script '" + kSource +
                                             "/tests/builder/bench_session.script' --log session.log 2>&1",
                                         &status);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder); }
    static Dump At(const std::string& name) { return Parse(Read((folder / (name + ".dump")).string())); }
    static std::string Numbered(char kind, int i)
    {
        char name[8];
        std::snprintf(name, sizeof name, "%c%02d", kind, i);
        return name;
    }

    static inline std::filesystem::path folder;
    static inline std::string output;
    static inline int status = -1;
};

}  // namespace

TEST_F(BenchSession, UndoToTheStartAndRedoToTheEndPassEveryCommandsState)
{
    ASSERT_EQ(status, 0) << output;
    constexpr int kCommands = 10;
    std::vector<Dump> forward;
    for (int i = 0; i <= kCommands; ++i) {
        forward.push_back(At(Numbered('d', i)));
        EXPECT_EQ(forward.back().lines["undo"], std::to_string(i) + " redo 0") << i;
        EXPECT_EQ(forward.back().lines["state"], "0") << i;
        if (i > 0) {
            EXPECT_NE(forward[size_t(i)].layout, forward[size_t(i) - 1].layout) << i;
        }
    }
    // Back at the start the bench holds what it held, now marked changed.
    Dump start = forward[0];
    start.layout.replace(start.layout.find("changed_state=0"), 15, "changed_state=1");
    forward[0] = start;
    for (int k = 1; k <= kCommands + 1; ++k) {
        SCOPED_TRACE("undo " + std::to_string(k));
        const int at = std::max(0, kCommands - k);
        Dump u = At(Numbered('u', k));
        EXPECT_EQ(u.layout, forward[size_t(at)].layout);
        EXPECT_EQ(u.lines["undo"], std::to_string(at) + " redo " + std::to_string(kCommands - at));
    }
    for (int k = 1; k <= kCommands + 1; ++k) {
        SCOPED_TRACE("redo " + std::to_string(k));
        const int at = std::min(kCommands, k);
        Dump r = At(Numbered('r', k));
        EXPECT_EQ(r.layout, forward[size_t(at)].layout);
        EXPECT_EQ(r.lines["undo"], std::to_string(at) + " redo " + std::to_string(kCommands - at));
    }
    EXPECT_EQ(At("u01").lines["Undo"], "Paste");
    EXPECT_EQ(At("d10").lines["Undo"], "Clear");
    EXPECT_EQ(At("r01").lines["Redo"], "Move");
    EXPECT_EQ(At("u10").lines["Can't"], "Undo");
    // Closing the window logs the last state.
    EXPECT_NE(Read((folder / "session.log").string()).find("bench undo 10 redo 0\n"), std::string::npos);
}

TEST_F(BenchSession, GesturesLeaveTheBenchAsDrawn)
{
    ASSERT_EQ(status, 0) << output;
    // The paste lands 16 down and right of the clipboard's positions, all four selected.
    Dump pasted = At("d01");
    EXPECT_NE(pasted.layout.find("name=kbd\nid_number=0\npos=(26, 26)\ntype=keyboard\n"), std::string::npos);
    EXPECT_EQ(pasted.lines["selection"], "speaker amp osc kbd");
    // The wire: two bends drawn, the free end following the pointer between
    // the clicks, entering the amplifier's input 0 with 10 units; then its
    // middle segment dragged 40 down, selected by its destination.
    Dump wired = At("d06"), moved = At("d07");
    EXPECT_NE(wired.layout.find("origin=(206, 224)\nend=(301, 213)\npath=24,96,61,-107,10\n"), std::string::npos)
        << wired.layout;
    EXPECT_NE(moved.layout.find("origin=(206, 224)\nend=(301, 213)\npath=24,136,61,-147,10\n"), std::string::npos)
        << moved.layout;
    EXPECT_EQ(moved.lines["wire"], "amp 0");
    // Bands: (100, 100)-(50, 300) takes the keyboard; the shift band adds the two it sweeps.
    EXPECT_EQ(At("band1").lines["selection"], "kbd");
    EXPECT_EQ(At("band2").lines["selection"], "amp osc kbd");
    // Three arrows are one step; one undo puts the three modules back.
    Dump nudged = At("nudged");
    EXPECT_EQ(nudged.lines["undo"], "8 redo 0");
    EXPECT_NE(nudged.layout.find("name=kbd\nid_number=0\npos=(42, 201)\n"), std::string::npos);
    EXPECT_EQ(At("d07b").layout, moved.layout);
    EXPECT_EQ(At("d07b").lines["undo"], "7 redo 1");
    // Past the right edge: 10 units a tick, the module along, until the content's end.
    EXPECT_EQ(At("scroll5").lines["origin"], "50 0");
    EXPECT_EQ(At("scrolled").lines["origin"], std::to_string(2048 - 625) + " 0");
    EXPECT_NE(At("d08").layout.find("name=speaker\nid_number=3\npos=(2000, 200)\n"), std::string::npos);
    // Escape drops the wire being drawn; an inlet to an outlet is refused with its alert.
    EXPECT_EQ(At("escaped").layout, At("d09").layout);
    EXPECT_EQ(At("escaped").lines["state"], "0");
    EXPECT_EQ(At("refused").layout, At("d09").layout);
    EXPECT_EQ(At("refused").lines["state"], "0");
    EXPECT_NE(Read((folder / "session.log").string()).find(
                  "alert Warning: It is not possible to connect an inlet to an outlet.\n"),
              std::string::npos);
    // The end: an instrument the compiler takes.
    int momc = -1;
    const std::string check = testsupport::RunCommand("'" + kBin + "/momc' --check '" + (folder / "final.mom").string() + "' 2>&1", &momc);
    EXPECT_EQ(momc, 0) << check;
    EXPECT_NE(Read((folder / "final.mom").string()).find("wire("), std::string::npos);
}
