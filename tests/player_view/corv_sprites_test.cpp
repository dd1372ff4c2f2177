// The player's sprite sets: the generated tables against the numbers the
// player names (typed here from the list of fixed rows, not read from the
// generator), the character tables, the lookups past the ends, and loading:
// once per process, with a missing image, after a release.
#include "player_view/corv_sprites.h"
#include "toolkit/kyt_surface.h"
#include "tests/toolkit/toolkit_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Image numbers as the surface field of the sprite tables holds them. SetUp copies the four files
// in this same order.
constexpr int kControls = 0, kFrames = 1, kBackgrounds = 2, kWords = 3;

// A resource folder holding a copy of the build's four images.
class SpriteSets : public testing::Test {
protected:
    // The sets are not loaded here. A test calls GetInstance itself, so it can first remove an
    // image from its folder and see what loading does without it.
    void SetUp() override
    {
        // copy_file does not create missing directories, so the folder has to exist before the
        // first copy.
        fs::create_directories(skins.Bitmaps());
        for (const char* name : {"controls", "frames", "backgrounds", "words"})
            fs::copy_file(std::string(CORVANE_BIN_DIR) + "/resources/Bitmaps/" + name + ".png",
                          skins.Bitmaps() + "/" + name + ".png");
    }
    // The instance belongs to the process, not to the fixture. Without the release the next test
    // would get sets loaded from this test's folder.
    void TearDown() override { CorvSprites::ReleaseInstance(); }

    // Draws the sprite's current frame on a fresh canvas; the number of pixels it changed.
    static int ChangedPixels(const KytSprite& sprite)
    {
        const KytSize cell = sprite.GetCellSize();
        // The count relies on a fresh canvas being the grey that the loop compares with. A sprite
        // pixel of exactly that grey counts as unchanged, so the tests ask for more than 0 or more
        // than 1000, not for an exact number.
        Canvas c(cell.width, cell.height);
        const KytPoint at(0, 0);
        sprite.Draw(&c.surface, KytRectangle(0, 0, cell.width, cell.height), &at);
        int changed = 0;
        for (int y = 0; y < cell.height; ++y)
            for (int x = 0; x < cell.width; ++x)
                changed += c.At(x, y) != Argb(0x40, 0x40, 0x40);
        return changed;
    }

    SkinHome skins;
};

// One expected record, shared by the sprites from first to last, both included. A negative perRow
// means that the frames per row are not checked.
struct Row {
    int first, last;        // a range of sprite numbers sharing these values
    int surface, width, height, frames, perRow;
    double angle;
};

}  // namespace

TEST(SpriteTables, FixedRowsAreAsThePlayerNamesThem)
{
    // The angles are compared with EXPECT_EQ, without a tolerance, so these literals must give the
    // same doubles as those in the generated table.
    const double knob = 0.8975979008571, chicken = 1.8326;
    // The order of the rows does not matter, as they are looked up by number. Sprites 363 to 372
    // need five rows because 364 and 369 are 16 wide while their neighbours are 14.
    const Row rows[] = {
        {0, 0, kBackgrounds, 256, 256, 1, 1, 0},
        {1, 1, kBackgrounds, 100, 160, 1, 1, 0},
        {2, 2, kBackgrounds, 682, 118, 1, 1, 0},
        {3, 3, kControls, 60, 62, 64, 13, knob},
        {16, 16, kControls, 15, 99, 50, -1, 0},
        {17, 17, kControls, 15, 99, 49, -1, 0},
        {18, 18, kControls, 50, 52, 9, 9, chicken},
        {71, 71, kControls, 24, 25, 9, 9, chicken},
        {72, 88, kControls, 20, 21, 3, 3, 0},
        {89, 100, kControls, 18, 18, 2, 2, 0},
        {44, 44, kControls, 13, 13, 2, 2, 0},
        {363, 363, kControls, 14, 14, 1, 1, 0},
        {364, 364, kControls, 16, 14, 1, 1, 0},
        {365, 368, kControls, 14, 14, 1, 1, 0},
        {369, 369, kControls, 16, 14, 1, 1, 0},
        {370, 372, kControls, 14, 14, 1, 1, 0},
        {134, 134, kWords, 22, 8, 1, 1, 0},
        {391, 391, kControls, 52, 20, 2, 1, 0},
    };
    for (const Row& row : rows)
        for (int n = row.first; n <= row.last; ++n) {
            SCOPED_TRACE("sprite " + std::to_string(n));
            const CorvSpriteRecord& r = kCorvSpriteTable[n];
            EXPECT_EQ(r.surface, row.surface);
            EXPECT_EQ(r.width, row.width);
            EXPECT_EQ(r.height, row.height);
            EXPECT_EQ(r.frames, row.frames);
            // Sprites 16 and 17 carry -1 here and skip this check.
            if (row.perRow > 0) {
                EXPECT_EQ(r.framesPerRow, row.perRow);
            }
            EXPECT_EQ(r.angle, row.angle);
        }
    for (int n = 4; n <= 8; ++n) {
        SCOPED_TRACE("sprite " + std::to_string(n));
        EXPECT_EQ(kCorvSpriteTable[n].angle, knob);
        // Either count is accepted for 4 to 8. Sprite 3 has the same angle but 64 frames, so it
        // stands in the fixed rows instead.
        EXPECT_TRUE(kCorvSpriteTable[n].frames == 31 || kCorvSpriteTable[n].frames == 32);
        EXPECT_EQ(kCorvSpriteTable[n].surface, kControls);
    }
    // Surfaces by range; the angle is 0 outside 3..8, 18 and 71.
    for (int n = 0; n < kCorvSpriteCount; ++n) {
        SCOPED_TRACE("sprite " + std::to_string(n));
        const CorvSpriteRecord& r = kCorvSpriteTable[n];
        // The first matching range decides, and what no range claims falls to the controls. So 65
        // is on the frames, 100 on the controls, 134 to 361 on the words, 362 on the frames again
        // and 363 back on the controls.
        const int surface = n <= 2 ? kBackgrounds
                            : (n >= 59 && n <= 70) || (n >= 127 && n <= 133) || n == 362 ? kFrames
                            : n >= 134 && n <= 361 ? kWords
                                                   : kControls;
        EXPECT_EQ(r.surface, surface);
        if (!(n >= 3 && n <= 8) && n != 18 && n != 71) {
            EXPECT_EQ(r.angle, 0.0);
        }
        if (surface == kWords) {
            EXPECT_EQ(r.height, 8);
            EXPECT_GE(r.width, 6);
            EXPECT_LE(r.width, 32);
        }
    }
    EXPECT_EQ(kCorvStretchTable[4].width, 30);  // so that panels abut
    // Number 10 is left out of this list: it lies on the controls image, as the next loop checks.
    for (int n : {4, 5, 6, 7, 8, 9, 11, 12, 13, 14})
        EXPECT_TRUE(kCorvStretchTable[n].height == 160 || kCorvStretchTable[n].height == 120 ||
                    kCorvStretchTable[n].height == 54)
            << "stretch " << n;
    for (int n = 0; n < kCorvStretchCount; ++n)
        EXPECT_EQ(kCorvStretchTable[n].surface, n == 0 || n == 10 || n == 16 || n == 17 ? kControls : kFrames)
            << "stretch " << n;

    // A width above 0 is required of all glyphs of the alphabet, 0 asks for widths from 2 to 10,
    // and -1 leaves the widths unchecked.
    const struct {
        int glyphs, height, width;  // width 0: proportional, 2 to 10
        CorvCharTable table;
    } alphabets[8] = {{69, 10, 0, CorvCharTable::kD}, {69, 10, 0, CorvCharTable::kD}, {69, 10, 0, CorvCharTable::kD},
                      {75, 5, -1, CorvCharTable::kC}, {41, 19, 8, CorvCharTable::kB}, {47, 16, 9, CorvCharTable::kA},
                      {47, 16, 9, CorvCharTable::kA}, {51, 8, 6, CorvCharTable::kA}};
    // The expected array has eight entries and is indexed by n, so an alphabet added to the table
    // needs an entry there too.
    for (int n = 0; n < kCorvAlphabetCount; ++n) {
        SCOPED_TRACE("alphabet " + std::to_string(n));
        const CorvAlphabetRecord& r = kCorvAlphabetTable[n];
        EXPECT_EQ(r.surface, kControls);
        EXPECT_EQ(r.glyphCount, alphabets[n].glyphs);
        EXPECT_EQ(r.height, alphabets[n].height);
        EXPECT_EQ(r.table, alphabets[n].table);
        for (int g = 0; g < r.glyphCount; ++g) {
            if (alphabets[n].width > 0) {
                EXPECT_EQ(r.glyphWidths[g], alphabets[n].width);
            } else if (alphabets[n].width == 0) {
                EXPECT_GE(r.glyphWidths[g], 2);
                EXPECT_LE(r.glyphWidths[g], 10);
            }
        }
    }
    // Three strips 12 pixels apart, and two 17 apart.
    EXPECT_EQ(kCorvAlphabetTable[1].y - kCorvAlphabetTable[0].y, 12);
    // The strips are 10 high, so a step of 12 leaves two rows of pixels between them.
    EXPECT_EQ(kCorvAlphabetTable[2].y - kCorvAlphabetTable[1].y, 12);
    // These strips are 16 high, so a step of 17 leaves one row between them.
    EXPECT_EQ(kCorvAlphabetTable[6].y - kCorvAlphabetTable[5].y, 17);
    EXPECT_EQ(kCorvAlphabetTable[5].x, kCorvAlphabetTable[6].x);
}

TEST(SpriteTables, CharacterTablesFollowTheStripOrders)
{
    // One entry for each 7-bit character code, which is then the index into the table.
    int32_t a[128], b[128], c[128], d[128];
    CorvBuildCharTable(CorvCharTable::kA, a);
    CorvBuildCharTable(CorvCharTable::kB, b);
    CorvBuildCharTable(CorvCharTable::kC, c);
    CorvBuildCharTable(CorvCharTable::kD, d);
    // Tables a and b give both cases of a letter one glyph, while c and d keep them apart: in c
    // 'A' is 1 and 'a' is 27. In b, c and d the zero follows the nine, so b has '1' at 26 and '0'
    // at 35, whereas a starts its digits with '0' at 26. A character without a glyph, such as '%',
    // gives 0.
    const struct {
        const int32_t* table;
        char character;
        int glyph;
    } cases[] = {
        {a, 'A', 0}, {a, 'z', 25}, {a, '0', 26}, {a, '9', 35}, {a, '#', 36}, {a, ' ', 46}, {a, ':', 50},
        {a, '%', 0}, {b, 'a', 0}, {b, '1', 26}, {b, '0', 35}, {b, '_', 40}, {b, ' ', 0}, {c, ' ', 0},
        {c, 'A', 1}, {c, 'a', 27}, {c, '1', 53}, {c, '0', 62}, {c, '.', 63}, {c, ')', 74}, {d, '/', 0},
        {d, 'Z', 26}, {d, 'z', 52}, {d, '0', 62}, {d, '-', 63}, {d, ' ', 68}, {d, '%', 0}, {d, 127, 0},
    };
    // The characters above are at most 127, so the index is not negative even where char is
    // signed.
    for (const auto& k : cases)
        EXPECT_EQ(k.table[int(k.character)], k.glyph) << "'" << k.character << "'";
}

TEST_F(SpriteSets, LookupsStopAtTheEndsOfTheTables)
{
    CorvSprites* sets = CorvSprites::GetInstance();
    ASSERT_NE(sets, nullptr);
    ASSERT_NE(sets->GetSprite(391), nullptr);
    EXPECT_EQ(sets->GetSprite(391)->GetFrameCount(), 2);
    EXPECT_EQ(sets->GetSprite(391)->GetCellSize(), KytSize(52, 20));
    // 391 is the last sprite, so 392 is the first number past the end.
    EXPECT_EQ(sets->GetSprite(392), nullptr);
    // This is also what -1 becomes when it is converted to unsigned.
    EXPECT_EQ(sets->GetSprite(UINT_MAX), nullptr);
    EXPECT_NE(sets->GetStretchSprite(17), nullptr);
    EXPECT_EQ(sets->GetStretchSprite(18), nullptr);
    EXPECT_NE(sets->GetAlphabet(7), nullptr);
    EXPECT_EQ(sets->GetAlphabet(8), nullptr);
    std::string outside;
    // The name is filled in when a record does not fit its image, so a failure prints which one it
    // was.
    EXPECT_FALSE(sets->FindRecordOutsideItsImage(outside)) << outside;
}

TEST_F(SpriteSets, AlphabetsMapTextToTheirGlyphs)
{
    CorvSprites* sets = CorvSprites::GetInstance();
    ASSERT_NE(sets, nullptr);
    // Alphabet 4 uses table kB, where 'a' is glyph 0 and '1' is glyph 26.
    KytSpriteAlphabet* digital = sets->GetAlphabet(4);
    EXPECT_EQ(std::vector<int>({digital->GetGlyphOf('a'), digital->GetGlyphOf('1')}), std::vector<int>({0, 26}));
    EXPECT_EQ(sets->GetAlphabet(0)->GetGlyphOf('%'), 0);  // the slash
}

TEST_F(SpriteSets, PunctuationPastTheLcdStripsDrawsBlankCells)
{
    CorvSprites* sets = CorvSprites::GetInstance();
    ASSERT_NE(sets, nullptr);
    for (unsigned n : {5u, 6u}) {
        SCOPED_TRACE("alphabet " + std::to_string(n));
        KytSpriteAlphabet* lcd = sets->GetAlphabet(n);
        // Glyphs run from 0 to 46 here. Table kA gives the space 46, the last one, but ':' 50,
        // which lies past the strip.
        ASSERT_EQ(lcd->GetGlyphCount(), 47);
        // Draws text cell by cell as the text controls do.
        auto Draw = [&](const char* text) {
            // The unusual background tells a cell that was drawn from one that was left alone.
            Canvas c(40, 16, Argb(1, 2, 3));
            int x = 0;
            for (const char* p = text; *p; ++p) {
                lcd->DrawChar(&c.surface, KytRectangle(0, 0, 40, 16), KytPoint(x, 0), static_cast<unsigned char>(*p));
                x += lcd->GetCharWidth(static_cast<unsigned char>(*p));
            }
            std::vector<uint32_t> pixels;
            for (int y = 0; y < 16; ++y)
                for (int i = 0; i < 40; ++i)
                    pixels.push_back(c.At(i, y));
            return std::make_pair(x, pixels);
        };
        const auto punctuation = Draw(".,;:");
        const auto spaces = Draw("    ");
        // Four cells of 9 pixels: a character past the strip still advances the position by a full
        // cell.
        EXPECT_EQ(punctuation.first, 36);
        EXPECT_EQ(punctuation.second, spaces.second);
        EXPECT_NE(Draw("AB").second, spaces.second);  // the cells are drawn, not skipped
    }
}

TEST_F(SpriteSets, ImagesLoadOnceAndTheSetsAreShared)
{
    CorvSprites* first = CorvSprites::GetInstance();
    ASSERT_NE(first, nullptr);
    // The file goes after the first load, so a second load would show up as an empty sprite 3
    // below.
    fs::remove(skins.Bitmaps() + "/controls.png");
    EXPECT_EQ(CorvSprites::GetInstance(), first);
    EXPECT_GT(ChangedPixels(*first->GetSprite(3)), 1000);  // the big knob still draws from the image loaded once
    EXPECT_GT(ChangedPixels(*first->GetSprite(0)), 0);

    // After a release the next call loads afresh: controls.png is gone now.
    CorvSprites::ReleaseInstance();
    CorvSprites::ReleaseInstance();  // none left: nothing happens
    CorvSprites* second = CorvSprites::GetInstance();
    // A missing image does not make GetInstance fail. The sprites on that image draw nothing,
    // while sprite 0, on the backgrounds, still draws.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ChangedPixels(*second->GetSprite(3)), 0);
    EXPECT_GT(ChangedPixels(*second->GetSprite(0)), 0);
}

TEST_F(SpriteSets, WithoutTheWordsImageOnlyTheWordsDrawNothing)
{
    // This must come before GetInstance, which reads the images.
    fs::remove(skins.Bitmaps() + "/words.png");
    CorvSprites* sets = CorvSprites::GetInstance();
    ASSERT_NE(sets, nullptr);
    // 134 and 361 are the two ends of the words range.
    EXPECT_EQ(ChangedPixels(*sets->GetSprite(134)), 0);
    EXPECT_EQ(ChangedPixels(*sets->GetSprite(361)), 0);
    EXPECT_GT(ChangedPixels(*sets->GetSprite(3)), 1000);
    EXPECT_GT(ChangedPixels(*sets->GetSprite(1)), 0);
    EXPECT_GT(ChangedPixels(*sets->GetSprite(61)), 0);
    std::string outside;
    EXPECT_TRUE(sets->FindRecordOutsideItsImage(outside));
    // With the image gone its records no longer fit, and the one reported is the lowest sprite
    // number on the words image.
    EXPECT_EQ(outside, "sprite 134");
}

TEST_F(SpriteSets, UnloadEmptiesEverySprite)
{
    CorvSprites* sets = CorvSprites::GetInstance();
    ASSERT_NE(sets, nullptr);
    // Unload empties the sprites but keeps the objects, so the lookups below still return pointers
    // that can be followed.
    sets->Unload();
    EXPECT_EQ(sets->GetSprite(3)->GetFrameCount(), 0);
    EXPECT_EQ(sets->GetStretchSprite(4)->GetCellSize(), KytSize(0, 0));
    EXPECT_EQ(sets->GetAlphabet(7)->GetGlyphCount(), 0);
    EXPECT_EQ(sets->GetSurface(0)->GetImage(), nullptr);
}
