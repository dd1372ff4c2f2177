// CorvSprites::GetSpriteLibrary loads the skin "more_corv_controls" only on
// the call that creates the process-wide sprite library. The library lives
// to the end of the process, so each case is a program of its own: built
// once with CORV_LIBRARY_MADE_ELSEWHERE (someone made the library first)
// and once without.
#include "player_view/corv_sprites.h"
#include "toolkit/kyt_sprite_library.h"
#include "tests/toolkit/toolkit_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

TEST(SpriteLibrary, OnlyTheCallThatMakesTheLibraryLoadsTheSkin)
{
    SkinHome skins;
    fs::create_directories(skins.Bitmaps());
    for (const char* file : {"more_corv_controls.png", "more_corv_controls.spritedef"})
        fs::copy_file(std::string(CORVANE_BIN_DIR) + "/resources/Bitmaps/" + file, skins.Bitmaps() + "/" + file);
#ifdef CORV_LIBRARY_MADE_ELSEWHERE
    KytSpriteLibrary& made = KytSpriteLibrary::Instance();
    KytSpriteLibrary& library = CorvSprites::GetSpriteLibrary();
    EXPECT_EQ(&library, &made);
    EXPECT_EQ(library.GetSkin("more_corv_controls"), nullptr);
    EXPECT_TRUE(library.Load("more_corv_controls"));  // the files were there all along
#else
    KytSpriteLibrary& library = CorvSprites::GetSpriteLibrary();
    EXPECT_NE(library.GetSkin("more_corv_controls"), nullptr);
    EXPECT_NE(library.Find("CorvaneAlphabet"), nullptr);
    EXPECT_EQ(&CorvSprites::GetSpriteLibrary(), &library);
#endif
}
