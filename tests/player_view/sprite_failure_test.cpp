// The sprite sets built on tables whose sprite 200 has no frames (the
// generator's --break): the load stops there, reports "Object
// initialization error." and answers null, and the object stays for the
// next call, which answers it without loading again.
#include "framework/kyt_report.h"
#include "player_view/corv_sprites.h"
#include "tests/toolkit/toolkit_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(BrokenSpriteSets, AFailedLoadReportsAnswersNullAndKeepsTheObject)
{
    SkinHome skins;
    fs::create_directories(skins.Bitmaps());
    for (const char* name : {"controls", "frames", "backgrounds", "words"})
        fs::copy_file(std::string(CORVANE_BIN_DIR) + "/resources/Bitmaps/" + name + ".png",
                      skins.Bitmaps() + "/" + name + ".png");
    std::vector<std::string> errors;
    KytErrorCapture capture([&errors](const std::string& message) { errors.push_back(message); });
    ASSERT_EQ(kCorvSpriteTable[200].frames, 0);

    EXPECT_EQ(CorvSprites::GetInstance(), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Object initialization error."), std::string::npos) << errors[0];

    CorvSprites* kept = CorvSprites::GetInstance();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(kept->GetSprite(199)->GetFrameCount(), kCorvSpriteTable[199].frames);  // the steps ran up to 200
    EXPECT_EQ(kept->GetSprite(200)->GetFrameCount(), 0);
    EXPECT_EQ(kept->GetStretchSprite(0)->GetCellSize(), KytSize(0, 0));  // step 3 never ran
    CorvSprites::ReleaseInstance();
}
