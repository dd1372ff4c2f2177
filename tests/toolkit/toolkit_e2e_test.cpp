// The generated skin and theme text, checked with outside tools: a Python
// check of every sprite rectangle, grep for 7-bit text with line feeds only,
// and ImageMagick's compare against golden PNGs (tests/fixtures/toolkit).
// A golden that is missing is written beside the build's output for a
// person to look at before it is copied into the fixtures.
#include "toolkit/kyt_draw_context.h"
#include "toolkit/kyt_sprite_library.h"
#include "toolkit_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

const std::string kBitmaps = std::string(CORVANE_BIN_DIR) + "/resources/Bitmaps";
const std::string kSkin = "more_corv_controls";

// ImageMagick's count of differing pixels (2% fuzz), as text; "missing golden" when there is none.
std::string CompareWithGolden(const std::string& candidate, const std::string& golden)
{
    if (!std::filesystem::exists(golden))
        return "missing golden " + golden + " (candidate: " + candidate + ")";
    return TempHome::Run("compare -metric AE -fuzz 2% '" + candidate + "' '" + golden + "' null: 2>&1");
}

std::string Candidate(const std::string& name)
{
    const std::string dir = std::string(CORVANE_BIN_DIR) + "/../test-output";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

}  // namespace

TEST(GeneratedSkin, EveryRectangleLiesInsideItsPngAndTheTextIs7BitWithLineFeeds)
{
    const std::string def = kBitmaps + "/" + kSkin + ".spritedef", png = kBitmaps + "/" + kSkin + ".png";
    int status = -1;
    const std::string out = TempHome::Run("/usr/bin/python3 '" + std::string(CORVANE_SOURCE_DIR) +
                                              "/tests/toolkit/check_skin.py' '" + def + "' '" + png + "'",
                                          &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_GE(std::atoi(out.c_str()), 29) << out;
    EXPECT_EQ(TempHome::Run("LC_ALL=C grep -nP '[^\\x00-\\x7F]|\\r' '" + def + "'"), "");
}

TEST(GeneratedSkin, LoadsWithoutAnyMessage)
{
    SkinHome skins;
    skins.home.Set("CORVANE_RESOURCES", std::string(CORVANE_BIN_DIR) + "/resources");
    KytSurface surface;
    ASSERT_TRUE(surface.Load(kSkin.c_str()));
    std::ifstream in(kBitmaps + "/" + kSkin + ".spritedef", std::ios::binary);
    KytSpriteLibrary lib;
    std::ostringstream errors, warnings;
    EXPECT_TRUE(lib.Parse(in, &surface, errors, warnings));
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(warnings.str(), "");
    EXPECT_EQ(lib.Find("ChickenHead")->GetFrameCount(), 9);
    EXPECT_EQ(lib.Find("DigitWheel10")->GetFrameCount(), 10);
    EXPECT_EQ(lib.Find("DigitWheel30")->GetFrameCount(), 30);
    EXPECT_NE(lib.GetAlphabet("CorvaneAlphabet"), &lib.GetDefaultAlphabet());
    EXPECT_EQ(lib.GetAlphabet("CorvaneAlphabet")->GetGlyphCount(), 95);
    EXPECT_TRUE(lib.GetStretch("FramePanel")->IsVertical());
}

TEST(GeneratedSkin, SheetEqualsItsGolden)
{
    const std::string out = Candidate("skin_sheet.png");
    int status = -1;
    TempHome::Run("'" + std::string(CORVANE_BIN_DIR) + "/kyt-skin-sheet' " + kSkin + " '" + out + "' 2>&1", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(CompareWithGolden(out, std::string(CORVANE_FIXTURES) + "/toolkit/skin_sheet.png"), "0");

    int bad = -1;
    const std::string message = TempHome::Run("'" + std::string(CORVANE_BIN_DIR) + "/kyt-skin-sheet' nosuchskin '" +
                                                  Candidate("none.png") + "' 2>&1",
                                              &bad);
    EXPECT_NE(bad, 0);
    EXPECT_NE(message.find("nosuchskin"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(Candidate("none.png")));
}

TEST(ThemeText, SamplesEqualTheirGolden)
{
    Canvas c(220, 120, Argb(250, 250, 245));
    CanvasView view(220, 120, &c.surface);
    KytDrawContext dc(&view, nullptr);
    const int h = dc.GetTextHeight();
    KytPen grey(0, &kKytMidGrey, 1);
    dc.SetPen(&grey);
    dc.MoveTo(0, 30);
    dc.LineTo(220, 30);  // the baseline y of the horizontal sample
    CGContextSetRGBFillColor(c.context, 0, 0, 0, 1);
    dc.DrawText(10, 30, "Corvane 4: Filter Cutoff", false);
    dc.DrawText(20, 110, "Vertical", true);
    c.surface.DrawText(KytRectangle(40, 40, 200, 40 + 3 * h), "Small system font, wrapped inside its box of 160 pixels");
    const std::string out = Candidate("theme_text.png");
    ASSERT_TRUE(c.Save(out));
    EXPECT_EQ(CompareWithGolden(out, std::string(CORVANE_FIXTURES) + "/toolkit/theme_text.png"), "0");
}

namespace {

// Runs corv-ui-demo in a fresh folder (where its shots land); its exit status.
int RunDemo(const std::string& folder, const std::string& arguments, std::string* output = nullptr)
{
    std::filesystem::create_directories(folder);
    int status = -1;
    const std::string out = TempHome::Run("cd '" + folder + "' && XDG_CONFIG_HOME='" + folder + "' '" +
                                              std::string(CORVANE_BIN_DIR) +
                                              "/corv-ui-demo' " + arguments + " 2>&1",
                                          &status);
    if (output)
        *output = out;
    return status;
}

}  // namespace

TEST(UiDemo, TheMainNibSessionEqualsItsGoldens)
{
    const std::string dir = Candidate("demo_main");
    const std::string fixtures = std::string(CORVANE_FIXTURES) + "/toolkit/";
    std::string out;
    ASSERT_EQ(RunDemo(dir, "--nib main --script '" + fixtures + "demo_main.script' --log demo_main.log", &out), 0)
        << out;
    EXPECT_EQ(TempHome::Read(dir + "/demo_main.log"), TempHome::Read(fixtures + "demo_main.log"));
    EXPECT_EQ(CompareWithGolden(dir + "/demo_main.png", fixtures + "demo_main.png"), "0");
}

TEST(UiDemo, WithTooltipsOffNoTagIsShown)
{
    const std::string dir = Candidate("demo_tooltips");
    const std::string fixtures = std::string(CORVANE_FIXTURES) + "/toolkit/";
    ASSERT_EQ(RunDemo(dir, "--nib main --no-tooltips --script '" + fixtures + "demo_main.script' --log t.log"), 0);
    const std::string log = TempHome::Read(dir + "/t.log");
    EXPECT_EQ(log.find("tag "), std::string::npos) << log;
    EXPECT_NE(log.find("command 'abou'"), std::string::npos);
}

TEST(UiDemo, ABadScriptLineIsReportedWithItsLine)
{
    const std::string dir = Candidate("demo_bad");
    TempHome::Write(dir + "/bad.script", "move 1 2\n\nfly 3 4\n");
    std::string out;
    EXPECT_NE(RunDemo(dir, "--nib main --script bad.script", &out), 0);
    EXPECT_NE(out.find("bad.script:3: unknown command \"fly\""), std::string::npos) << out;
    // A number that does not parse names its line too, and the run ends with 2 (no abort).
    TempHome::Write(dir + "/send.script", "move 1 2\nsend 5 zz\n");
    EXPECT_EQ(RunDemo(dir, "--nib main --script send.script", &out), 2 << 8);
    EXPECT_NE(out.find("send.script:2: a bad number"), std::string::npos) << out;
    EXPECT_NE(RunDemo(dir, "--fixture nosuch", &out), 0);
}

TEST(Nib, EveryShippedNibFollowsTheSchema)
{
    int status = -1;
    const std::string src = CORVANE_SOURCE_DIR;
    const std::string out = TempHome::Run("xmllint --noout --relaxng '" + src + "/docs/nib.rng' '" + src +
                                              "/resources/nib/'*.nib 2>&1",
                                          &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("main.nib validates"), std::string::npos) << out;
}

namespace {

// Runs corv-ui-demo's fixture with tests/fixtures/toolkit/NAME.script; its log
// and its picture NAME.png must equal the goldens beside the script.
void ExpectSessionEqualsGoldens(const std::string& name, const std::string& fixture)
{
    const std::string dir = Candidate(name);
    const std::string fixtures = std::string(CORVANE_FIXTURES) + "/toolkit/";
    std::string out;
    ASSERT_EQ(RunDemo(dir, "--fixture " + fixture + " --script '" + fixtures + name + ".script' --log " + name + ".log",
                      &out),
              0)
        << out;
    EXPECT_EQ(TempHome::Read(dir + "/" + name + ".log"), TempHome::Read(fixtures + name + ".log"));
    EXPECT_EQ(CompareWithGolden(dir + "/" + name + ".png", fixtures + name + ".png"), "0");
}

}  // namespace

// Theme text on the fixtures' backgrounds is readable: at least 4.5:1, as
// computed from the goldens' pixels (white text on the light grey of the
// toolbar was 1.35:1).
TEST(UiDemo, ThemeTextInTheGoldensHasContrast)
{
    const std::string fixtures = std::string(CORVANE_FIXTURES) + "/toolkit/";
    const std::string check = "/usr/bin/python3 '" + std::string(CORVANE_SOURCE_DIR) + "/tests/toolkit/check_contrast.py' ";
    int status = -1;
    std::string out = TempHome::Run(check + "'" + fixtures + "demo_panes.png' Panes=112,8,50,20 Help=20,10,60,16 2>&1",
                                    &status);
    EXPECT_EQ(status, 0) << out;
    out = TempHome::Run(check + "'" + fixtures +
                            "demo_sequencer_head.png' On=276,14,24,18 Swing=526,64,20,30 Head=16,198,100,18 2>&1",
                        &status);
    EXPECT_EQ(status, 0) << out;
}

TEST(UiDemo, TheSpriteControlsSessionEqualsItsGoldens)
{
    ExpectSessionEqualsGoldens("demo_sprite_controls", "sprite-controls");
}

// Text controls, displays, groups, labels and plotters; the log was checked
// line by line against the controls' rules (label spreads, drag steps, merge
// flags, group values, interpolations, label anchors).
TEST(UiDemo, TheSequencerHeadSessionEqualsItsGoldens)
{
    ExpectSessionEqualsGoldens("demo_sequencer_head", "sequencer-head");
}

// Toolbar, splitter and rich text: the log's splitter reports were worked out
// by hand from the bar's rules (5 px steps, the snap under 32, the release
// totals); the picture shows the bold title over the wrapped description.
TEST(UiDemo, ThePanesSessionEqualsItsGoldens) { ExpectSessionEqualsGoldens("demo_panes", "panes"); }
