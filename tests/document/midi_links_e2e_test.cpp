// The MIDI-link dialogs end to end: corv-ui-demo's "midilinks" session on a
// running instrument against its log (the links and channel references the
// synth holds after each dialog, checked by hand before it became the golden)
// and the pictures of both dialogs (looked at before they became goldens).
#include "tests/framework/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(MidiLinksDemo, TheSessionEqualsItsGoldens)
{
    const std::string dir = std::string(CORVANE_BIN_DIR) + "/../test-output/demo_midilinks";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string fixtures = std::string(CORVANE_FIXTURES) + "/document/";
    int status = -1;
    const std::string out = TempHome::Run("cd '" + dir + "' && XDG_CONFIG_HOME='" + dir + "' CORVANE_RESOURCES='" +
                                              std::string(CORVANE_BIN_DIR) + "/resources' '" +
                                              std::string(CORVANE_BIN_DIR) +
                                              "/corv-ui-demo' --fixture midilinks --script '" + fixtures +
                                              "demo_midilinks.script' --log demo_midilinks.log 2>&1",
                                          &status);
    ASSERT_EQ(status, 0) << out;
    // The main window's menu bar is the main NIB's, not this session's.
    EXPECT_EQ(TempHome::Run("grep -v '^menubar ' '" + dir + "/demo_midilinks.log'"),
              TempHome::Read(fixtures + "demo_midilinks.log"));
    for (const char* shot : {"demo_midilinks.png", "demo_midilinks_edit.png"})
        EXPECT_EQ(TempHome::Run("compare -metric AE -fuzz 2% '" + dir + "/" + shot + "' '" + fixtures + shot +
                                "' null: 2>&1"),
                  "0")
            << shot;
}
