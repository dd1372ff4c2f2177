// Drawing surfaces and draw contexts on ARGB bitmaps: image parts, both
// stretches, theme fills, pens, and theme text placement. Expected pixels are
// worked out by hand from the drawing rules (nearest-pixel sampling at pixel
// centres); the source image's pixels encode their own coordinates.
#include "toolkit/kyt_draw_context.h"
#include "toolkit/kyt_surface.h"
#include "toolkit_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBack = Argb(0x40, 0x40, 0x40);

class Surfaces : public testing::Test {
protected:
    void SetUp() override
    {
        skins.WritePng("src", 4, 4, Coordinates);
        skins.WritePng("row", 8, 2, Coordinates);
        skins.WritePng("column", 2, 8, Coordinates);
        ASSERT_TRUE(src.Load("src"));
        ASSERT_TRUE(row.Load("row"));
        ASSERT_TRUE(column.Load("column"));
    }
    SkinHome skins;
    KytSurface src, row, column;
};

}  // namespace

TEST_F(Surfaces, LoadKeepsTheOldImageWhenTheNewOneFails)
{
    EXPECT_EQ(src.GetImageSize(), KytSize(4, 4));
    CGImageRef before = src.GetImage();
    EXPECT_FALSE(src.Load("missing"));
    skins.WriteText("broken.png", "not a png");
    EXPECT_FALSE(src.Load("broken"));
    EXPECT_EQ(src.GetImage(), before);
    EXPECT_EQ(src.GetImageSize(), KytSize(4, 4));

    EXPECT_EQ(load_png_image((skins.Bitmaps() + "/missing.png").c_str()), nullptr);
    // A half-transparent red pixel comes back premultiplied: alpha 0x80, red 0x80.
    skins.WritePng("half", 1, 1, [](int, int) { return 0x80800000u; });
    CGImageRef half = load_png_image((skins.Bitmaps() + "/half.png").c_str());
    ASSERT_NE(half, nullptr);
    Canvas c(1, 1, 0);
    CGContextDrawImage(c.context, CGRectMake(0, 0, 1, 1), half);
    EXPECT_EQ(c.At(0, 0), 0x80800000u);
    CGImageRelease(half);
}

// A large image is decoded once: later loads take its pixels from the user's
// cache folder (a pixel changed there shows), and a cache file that does not
// hold them all (cut short) is decoded again and written anew.
TEST_F(Surfaces, LargeImagesComeBackFromThePixelCache)
{
    const int side = 300;  // 90000 pixels: cached
    const auto pixel = [](int x, int y) { return Argb(unsigned(x) & 0xFF, unsigned(y) & 0xFF, unsigned(x + y) & 0xFF); };
    skins.WritePng("big", side, side, pixel);
    const std::string png = skins.Bitmaps() + "/big.png";
    const auto cacheFiles = [this] {
        std::vector<std::filesystem::path> found;
        const std::filesystem::path folder = skins.home.root + "/cache/Kytmark Systems/Pixels";
        if (std::filesystem::is_directory(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                found.push_back(entry.path());
        return found;
    };
    const auto loaded = [&](int x, int y) {
        CGImageRef image = load_png_image(png.c_str());
        EXPECT_NE(image, nullptr);
        Canvas c(side, side, 0);
        CGContextDrawImage(c.context, CGRectMake(0, 0, side, side), image);
        CGImageRelease(image);
        return c.At(x, y);
    };
    EXPECT_EQ(loaded(299, 7), pixel(299, 7));
    const auto files = cacheFiles();
    ASSERT_EQ(files.size(), 1u);
    const auto full = std::filesystem::file_size(files[0]);
    EXPECT_GE(full, uintmax_t(side) * side * 4);

    // The file ends with pixel (299, 299), its bytes B, G, R, A: written over.
    {
        std::fstream f(files[0], std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(full - 4));
        const char other[4] = {0x11, 0x22, 0x33, char(0xFF)};
        f.write(other, 4);
    }
    EXPECT_EQ(loaded(299, 299), Argb(0x33, 0x22, 0x11));
    EXPECT_EQ(loaded(10, 20), pixel(10, 20));

    std::filesystem::resize_file(files[0], full / 2);
    EXPECT_EQ(loaded(299, 299), pixel(299, 299));
    EXPECT_EQ(std::filesystem::file_size(files[0]), full);
    EXPECT_EQ(cacheFiles().size(), 1u);
}

// The cache folder keeps to 64 MiB: a new file drops the files used longest
// ago, and a file read from the cache counts as used now.
TEST_F(Surfaces, ThePixelCacheDropsTheFilesUsedLongestAgo)
{
    namespace fs = std::filesystem;
    const fs::path folder = skins.home.root + "/cache/Kytmark Systems/Pixels";
    fs::create_directories(folder);
    const auto now = fs::file_time_type::clock::now();
    const auto old = [&](const char* name, int days, uintmax_t mib) {
        const fs::path file = folder / name;
        std::ofstream(file).put('x');
        fs::resize_file(file, mib << 20);
        fs::last_write_time(file, now - std::chrono::hours(24 * days));
        return file;
    };
    const fs::path oldest = old("a.argb", 5, 30), older = old("b.argb", 4, 30), recent = old("c.argb", 1, 30);

    const int side = 300;
    const auto pixel = [](int x, int y) { return Argb(unsigned(x) & 0xFF, unsigned(y) & 0xFF, 0x40); };
    skins.WritePng("big", side, side, pixel);
    const std::string png = skins.Bitmaps() + "/big.png";
    CGImageRelease(load_png_image(png.c_str()));
    // 90 MiB and the new file: the one used longest ago goes, which is enough.
    EXPECT_FALSE(fs::exists(oldest));
    EXPECT_TRUE(fs::exists(older));
    EXPECT_TRUE(fs::exists(recent));
    fs::path written;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path() != older && entry.path() != recent)
            written = entry.path();
    ASSERT_FALSE(written.empty());

    fs::last_write_time(written, now - std::chrono::hours(24 * 9));
    CGImageRef image = load_png_image(png.c_str());
    ASSERT_NE(image, nullptr);
    CGImageRelease(image);
    EXPECT_GT(fs::last_write_time(written), now - std::chrono::hours(1));
}

TEST_F(Surfaces, ImagePartNeverReachesOutsideItsRectangle)
{
    Canvas c(20, 20);
    EXPECT_TRUE(c.surface.DrawImagePart(&src, 10, 10, 2, 2, 4, 4));  // the source runs out after 2 columns and rows
    EXPECT_EQ(c.At(10, 10), Coordinates(2, 2));
    EXPECT_EQ(c.At(11, 11), Coordinates(3, 3));
    EXPECT_EQ(c.At(12, 10), kBack);
    EXPECT_EQ(c.At(10, 12), kBack);
    EXPECT_EQ(c.At(9, 10), kBack);

    EXPECT_TRUE(c.surface.DrawImagePart(&src, 0, 0, -1, -1, 3, 3));  // starts before the image
    EXPECT_EQ(c.At(0, 0), kBack);
    EXPECT_EQ(c.At(1, 1), Coordinates(0, 0));
    EXPECT_EQ(c.At(2, 2), Coordinates(1, 1));
    EXPECT_EQ(c.At(3, 3), kBack);  // source (2, 2) lies outside the destination

    KytSurface empty;
    EXPECT_TRUE(c.surface.DrawImagePart(&empty, 0, 0, 0, 0, 5, 5));
    EXPECT_TRUE(empty.DrawImagePart(&src, 0, 0, 0, 0, 5, 5));  // no context: nothing to do, still true
}

TEST_F(Surfaces, HorizontalStretchWithTheRoundingCorrection)
{
    struct Case {
        int destX, sourceX, destWidth, sourceWidth;
        std::vector<int> columns;  // source column shown at destX, destX + 1, ...
    };
    const Case cases[] = {
        // source width 1: offset 3 × 4 = 12, scaled width 4 × 8 = 32: column 3 four times
        {2, 3, 4, 1, {3, 3, 3, 3}},
        // 1 × 5 = 5 is not a multiple of 2: offset 2 + 1 = 3, scaled 20 - 1 = 19: (j + 3.5) × 8 / 19
        {0, 1, 5, 3, {1, 1, 2, 2, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sourceWidth);
        Canvas c(12, 3);
        EXPECT_TRUE(c.surface.DrawStretchedHorizontal(&row, k.destX, 0, k.sourceX, 0, k.destWidth, k.sourceWidth, 2));
        for (int j = 0; j < int(k.columns.size()); ++j) {
            EXPECT_EQ(c.At(k.destX + j, 0), Coordinates(k.columns[j], 0)) << j;
            EXPECT_EQ(c.At(k.destX + j, 1), Coordinates(k.columns[j], 1)) << j;
        }
        EXPECT_EQ(c.At(k.destX + k.destWidth, 0), kBack);
        EXPECT_EQ(c.At(k.destX, 2), kBack);
        if (k.destX > 0) {
            EXPECT_EQ(c.At(k.destX - 1, 0), kBack);
        }
    }
}

TEST_F(Surfaces, VerticalStretchHasNoRoundingCorrection)
{
    struct Case {
        int destY, sourceY, destHeight, sourceHeight;
        std::vector<int> rows;
    };
    const Case cases[] = {
        // source height 1 (d = 1): top 2 - 3 × 5 = -13, height 24: row 5 three times
        {2, 5, 3, 1, {5, 5, 5}},
        // d = 3: top 0 - 5 / 3 = -1, height 40 / 3 = 13: (i + 1.5) × 8 / 13; the band's first row is not reached
        {0, 1, 5, 4, {0, 1, 2, 2, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sourceHeight);
        Canvas c(3, 12);
        EXPECT_TRUE(c.surface.DrawStretchedVertical(&column, 0, k.destY, 0, k.sourceY, k.destHeight, k.sourceHeight, 2));
        for (int i = 0; i < int(k.rows.size()); ++i) {
            EXPECT_EQ(c.At(0, k.destY + i), Coordinates(0, k.rows[i])) << i;
            EXPECT_EQ(c.At(1, k.destY + i), Coordinates(1, k.rows[i])) << i;
        }
        EXPECT_EQ(c.At(0, k.destY + k.destHeight), kBack);
        EXPECT_EQ(c.At(2, k.destY), kBack);
    }
}

TEST_F(Surfaces, ThemeFillCoversItsRectangleOnly)
{
    Canvas c(10, 10);
    c.surface.FillBackground(kThemeBrushToolbarBackground, KytRectangle(2, 3, 6, 5));
    EXPECT_EQ(c.At(2, 3), Argb(222, 222, 222));
    EXPECT_EQ(c.At(5, 4), Argb(222, 222, 222));
    EXPECT_EQ(c.At(6, 4), kBack);
    EXPECT_EQ(c.At(2, 5), kBack);
    c.surface.FillBackground(kThemeBrushDocumentWindowBackground, KytRectangle(0, 0, 1, 1));
    EXPECT_EQ(c.At(0, 0), Argb(236, 236, 236));
}

TEST_F(Surfaces, PensAndFillsOfADrawContext)
{
    KytDrawContext outside(nullptr, nullptr);
    KytPen grey(0, &kKytMidGrey, 1);
    EXPECT_EQ(outside.SetPen(&grey), nullptr);  // no draw event: the pen is still recorded
    EXPECT_EQ(outside.SetPen(nullptr), &grey);
    EXPECT_FALSE(outside.MoveTo(1, 1));
    EXPECT_FALSE(outside.LineTo(2, 2));
    EXPECT_FALSE(outside.DrawText(0, 10, "x", false));
    EXPECT_EQ(outside.GetUpdateRect(), KytRectangle());

    Canvas c(10, 10);
    CanvasView view(10, 10, &c.surface);
    const KytRectangle update(1, 2, 3, 4);
    KytDrawContext dc(&view, &update);
    EXPECT_EQ(dc.GetUpdateRect(), update);
    KytPen red(0, &kKytRed, 2);
    EXPECT_EQ(dc.SetPen(&red), nullptr);
    EXPECT_TRUE(dc.MoveTo(0, 5));
    EXPECT_TRUE(dc.LineTo(10, 5));  // 2 pixels wide, centred on y = 5: rows 4 and 5
    EXPECT_EQ(c.At(3, 4), Argb(255, 0, 0));
    EXPECT_EQ(c.At(3, 5), Argb(255, 0, 0));
    EXPECT_EQ(c.At(3, 6), kBack);
    EXPECT_EQ(dc.GetPosition(), KytPoint(10, 5));
    EXPECT_FALSE(dc.FillRect(0, 0, 2, 2, nullptr));
    EXPECT_TRUE(dc.FillRect(7, 7, 9, 10, &kKytLightGrey));
    EXPECT_EQ(c.At(7, 7), Argb(0xE0, 0xE0, 0xE0));
    EXPECT_EQ(c.At(8, 9), Argb(0xE0, 0xE0, 0xE0));
    EXPECT_EQ(c.At(9, 9), kBack);
    const KytPoint at(5, 0);
    EXPECT_TRUE(dc.DrawImage(&at, &src));
    EXPECT_EQ(c.At(5, 0), Coordinates(0, 0));
    EXPECT_EQ(c.At(8, 3), Coordinates(3, 3));
    EXPECT_FALSE(dc.DrawImage(nullptr, &src));
}

TEST_F(Surfaces, TextIsMeasuredOnceAndDrawnAboveItsBaselineY)
{
    KytDrawContext dc(nullptr, nullptr);
    KytSize across, up;
    EXPECT_TRUE(dc.MeasureText("Corvane 4", false, across));
    EXPECT_TRUE(dc.MeasureText("Corvane 4", true, up));
    EXPECT_EQ(up, KytSize(across.height, across.width));
    EXPECT_GT(across.width, across.height);
    const int h = dc.GetTextHeight();
    EXPECT_GE(h, 11);
    EXPECT_LE(h, 16);
    KytSize wider;
    dc.MeasureText("Corvane 44", false, wider);
    EXPECT_GT(wider.width, across.width);

    Canvas c(100, 40, Argb(255, 255, 255));
    CanvasView view(100, 40, &c.surface);
    KytDrawContext text(&view, nullptr);
    EXPECT_FALSE(text.DrawText(5, 30, "", false));
    EXPECT_FALSE(text.DrawText(5, 30, nullptr, false));
    EXPECT_TRUE(text.DrawText(5, 30, "Hg|", false));
    int inked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            if (c.At(x, y) != Argb(255, 255, 255)) {
                ++inked;
                EXPECT_TRUE(x >= 5 && y >= 30 - h && y < 30) << x << "," << y;
            }
    EXPECT_GT(inked, 20);
}
