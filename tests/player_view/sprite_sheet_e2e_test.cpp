// kyt-skin-sheet --corv-sprites draws every record of the player's sprite
// sets from the build's resources; a tool built on tables with one record
// moved out of its image refuses, names the record and writes nothing.
#include "tests/support/run_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Scratch {
    Scratch() : dir(fs::temp_directory_path() / ("corv_sheet_" + std::to_string(getpid()))) { fs::create_directories(dir); }
    ~Scratch() { fs::remove_all(dir); }
    fs::path dir;
};

std::string Tool(const char* name) { return "'" + std::string(CORVANE_BIN_DIR) + "/" + name + "'"; }

}  // namespace

TEST(SpriteSheet, EveryRecordIsDrawn)
{
    Scratch scratch;
    const fs::path sheet = scratch.dir / "sheet.png";
    int status = -1;
    const std::string out =
        testsupport::RunCommand(Tool("kyt-skin-sheet") + " --corv-sprites '" + sheet.string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    ASSERT_TRUE(fs::exists(sheet));
    // python reads the PNG: 1024 wide, and tall enough for 392 + 18 + 8 labelled items.
    const std::string size = testsupport::RunCommand(
        "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + sheet.string() +
        "'); print(im.width, im.height > 418 * 15)\"");
    EXPECT_EQ(size, "1024 True\n");
}

TEST(SpriteSheet, ARecordOutsideItsImageIsNamed)
{
    Scratch scratch;
    const fs::path sheet = scratch.dir / "sheet.png";
    int status = -1;
    const std::string out = testsupport::RunCommand(
        Tool("kyt-skin-sheet-moved-record") + " --corv-sprites '" + sheet.string() + "' 2>&1", &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(out.find("stretch 4 lies outside its image"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(sheet));
}
