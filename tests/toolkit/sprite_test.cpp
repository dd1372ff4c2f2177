// Sprites: frame selection, clipped drawing, alphabets and stretch sprites, on
// a source image whose pixels encode their coordinates.
#include "toolkit/kyt_sprite.h"
#include "toolkit_support.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kBack = Argb(0x40, 0x40, 0x40);

class Sprites : public testing::Test {
protected:
    void SetUp() override
    {
        skins.WritePng("grid", 16, 8, Coordinates);
        ASSERT_TRUE(grid.Load("grid"));
    }
    SkinHome skins;
    KytSurface grid;
};

}  // namespace

TEST_F(Sprites, FramesAreClampedAndLaidOutRowByRow)
{
    KytSprite s;
    EXPECT_EQ(s.GetCurrentFrame(), -1);
    ASSERT_TRUE(s.Init(&grid, KytPoint(1, 2), KytSize(3, 2), 10, 4, 1.0));
    EXPECT_EQ(s.GetCurrentCell(), KytRectangle(1, 2, 4, 4));
    struct Case { int asked, frame; KytRectangle cell; };
    for (const Case& c : {Case{9, 9, {4, 6, 7, 8}},      // row 2, column 1
                          Case{-5, 0, {1, 2, 4, 4}}, Case{13, 9, {4, 6, 7, 8}}, Case{6, 6, {7, 4, 10, 6}}}) {
        SCOPED_TRACE(c.asked);
        s.SetFrame(c.asked);
        EXPECT_EQ(s.GetCurrentFrame(), c.frame);
        EXPECT_EQ(s.GetCurrentCell(), c.cell);
    }
    KytSprite copy;
    EXPECT_TRUE(copy.CopyFrom(s));
    EXPECT_EQ(copy.GetCurrentFrame(), 0);  // the selected frame is not copied
    EXPECT_EQ(copy.GetSurface(), &grid);
    EXPECT_EQ(copy.GetDeadAngle(), 1.0);
}

// Regression: a frame count or frames per row of 0 made SetFrame divide by zero.
TEST_F(Sprites, ASpriteWithoutFramesRefusesInitAndIgnoresSetFrame)
{
    KytSprite s;
    EXPECT_FALSE(s.Init(&grid, KytPoint(0, 0), KytSize(2, 2), 0, 4, 1.0));
    EXPECT_FALSE(s.Init(&grid, KytPoint(0, 0), KytSize(2, 2), 4, 0, 1.0));
    EXPECT_FALSE(s.Init(&grid, KytPoint(2147483000, 0), KytSize(1000, 2), 1, 1, 1.0));  // cells past the int range
    s.SetFrame(3);
    EXPECT_EQ(s.GetCurrentFrame(), -1);
    s.Clear();
    s.SetFrame(0);
    EXPECT_EQ(s.GetCurrentFrame(), -1);
}

TEST_F(Sprites, DrawIsLimitedToTheClip)
{
    KytSprite s;
    s.Init(&grid, KytPoint(4, 0), KytSize(4, 4), 4, 2, 1.0);
    s.SetFrame(3);  // cell (8, 4)-(12, 8)
    Canvas c(12, 12);
    const KytPoint at(2, 2);
    EXPECT_TRUE(s.Draw(&c.surface, KytRectangle(20, 20, 30, 30), &at));  // wholly outside: nothing
    EXPECT_EQ(c.At(2, 2), kBack);
    EXPECT_TRUE(s.Draw(&c.surface, KytRectangle(3, 0, 12, 5), &at));
    EXPECT_EQ(c.At(2, 2), kBack);                  // left of the clip
    EXPECT_EQ(c.At(3, 2), Coordinates(9, 4));
    EXPECT_EQ(c.At(5, 4), Coordinates(11, 6));
    EXPECT_EQ(c.At(5, 5), kBack);                  // below the clip
    EXPECT_TRUE(s.Draw(&c.surface, KytRectangle(0, 0, 12, 12), nullptr));  // at (0, 0)
    EXPECT_EQ(c.At(0, 0), Coordinates(8, 4));

    KytSprite bare;  // no surface: nothing drawn, still true
    EXPECT_TRUE(bare.Draw(&c.surface, KytRectangle(0, 0, 12, 12), nullptr));
}

TEST_F(Sprites, AlphabetGlyphsFollowTheTable)
{
    const int widths[3] = {5, 6, 7};
    int table[128] = {};
    table[int('A')] = 0;
    table[int('B')] = 1;
    table[int('C')] = 2;
    KytSpriteAlphabet a;
    ASSERT_TRUE(a.Init(&grid, KytPoint(0, 1), 3, 18, 4, widths, table));
    EXPECT_EQ(a.GetCellSize(), KytSize(18, 4));
    EXPECT_EQ(a.GetFrameCount(), 1);
    EXPECT_EQ(a.GetCharWidth('A'), 5);
    EXPECT_EQ(a.GetCharWidth('B'), 6);
    EXPECT_EQ(a.GetCharWidth('C'), 7);
    EXPECT_EQ(a.GetCharWidth('z'), 5);  // never set: glyph 0
    EXPECT_EQ(a.GetCharWidth(200), 0);
    ASSERT_NE(a.GetGlyph(2), nullptr);
    EXPECT_EQ(*a.GetGlyph(2), KytRectangle(11, 1, 18, 5));

    Canvas c(10, 10);
    EXPECT_TRUE(a.DrawChar(&c.surface, KytRectangle(0, 0, 10, 10), KytPoint(1, 1), 'B'));
    EXPECT_EQ(c.At(1, 1), Coordinates(5, 1));
    EXPECT_EQ(c.At(6, 4), Coordinates(10, 4));
    EXPECT_EQ(c.At(7, 1), kBack);
    EXPECT_TRUE(a.DrawChar(&c.surface, KytRectangle(0, 0, 10, 10), KytPoint(0, 0), 130));  // draws nothing
    EXPECT_EQ(c.At(0, 0), kBack);

    KytSpriteAlphabet copy(a);
    EXPECT_EQ(copy.GetCharWidth('C'), 7);
    a.Clear();
    EXPECT_EQ(a.GetCharWidth('C'), 0);
    EXPECT_EQ(copy.GetCharWidth('C'), 7);  // its own glyphs
}

TEST_F(Sprites, StretchKeepsItsEndsAndScalesTheMiddleBand)
{
    KytSpriteStretch s;
    ASSERT_TRUE(s.Init(&grid, KytPoint(0, 0), KytSize(8, 2), 2, 2, false));
    // Length 13: ends 0-1 and 11-12 unscaled; the middle 2..10 shows the band from
    // column 2 at 9 / 3 = 3 pixels per column (image at 2 - 6, width 24): (X + 4.5) / 3.
    Canvas c(14, 3);
    EXPECT_TRUE(s.Draw(&c.surface, KytRectangle(0, 0, 14, 3), KytPoint(0, 0), 13));
    const int expected[13] = {0, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 6, 7};
    for (int x = 0; x < 13; ++x)
        EXPECT_EQ(c.At(x, 1), Coordinates(expected[x], 1)) << x;
    EXPECT_EQ(c.At(13, 0), kBack);
    EXPECT_EQ(c.At(0, 2), kBack);

    Canvas ends(6, 2);  // the length of both ends: no middle
    EXPECT_TRUE(s.Draw(&ends.surface, KytRectangle(0, 0, 6, 2), KytPoint(0, 0), 4));
    const int endColumns[4] = {0, 1, 6, 7};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(ends.At(x, 0), Coordinates(endColumns[x], 0)) << x;
    EXPECT_EQ(ends.At(4, 0), kBack);

    KytSpriteStretch v;  // vertical, clipped below its first end
    ASSERT_TRUE(v.Init(&grid, KytPoint(3, 0), KytSize(2, 8), 1, 1, true));
    Canvas col(2, 10);
    EXPECT_TRUE(v.Draw(&col.surface, KytRectangle(0, 1, 2, 10), KytPoint(0, 0), 8));
    EXPECT_EQ(col.At(0, 0), kBack);
    EXPECT_EQ(col.At(1, 7), Coordinates(4, 7));  // the last end's row
    EXPECT_EQ(col.At(0, 8), kBack);
}
