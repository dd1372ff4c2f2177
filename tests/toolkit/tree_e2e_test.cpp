// The tree view end to end: corv-ui-demo's "tree" session (1,000 items)
// against its log and picture goldens (looked at before they became goldens).
// The log's expected lines were worked out by hand from the fixture: the sort
// order, the 249 removals of "Folder 1" and its patches, the scroll top of a
// centred row 453 (453 x 18 + 9 - 218 / 2 = 8054) and the warning texts.
#include "views_support.h"

TEST(TreeDemo, TheTreeSessionEqualsItsGoldens)
{
    const std::string dir = std::string(CORVANE_BIN_DIR) + "/../test-output/demo_tree";
    std::filesystem::create_directories(dir);
    const std::string fixtures = std::string(CORVANE_FIXTURES) + "/toolkit/";
    int status = -1;
    const std::string out = TempHome::Run("cd '" + dir + "' && XDG_CONFIG_HOME='" + dir + "' '" +
                                              std::string(CORVANE_BIN_DIR) + "/corv-ui-demo' --fixture tree --script '" +
                                              fixtures + "demo_tree.script' --log demo_tree.log 2>&1",
                                          &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(TempHome::Read(dir + "/demo_tree.log"), TempHome::Read(fixtures + "demo_tree.log"));
    EXPECT_EQ(TempHome::Run("compare -metric AE -fuzz 2% '" + dir + "/demo_tree.png' '" + fixtures +
                            "demo_tree.png' null: 2>&1"),
              "0");
}
