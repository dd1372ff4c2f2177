// The bench painter, module boxes and wire paths drawn by the real cairo
// context into offscreen bitmaps, as the bench draws them in a draw event.
#include "builder/bench_painter.h"
#include "tests/support/run_command.h"
#include "builder/rect_tool.h"
#include "builder/wire_path.h"
#include "toolkit/kyt_window.h"
#include "tests/toolkit/toolkit_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using P = KytPoint;

// Draws boxes, handles and wires into small offscreen canvases and compares single pixels, or in
// the last test the whole picture. Painting goes through one chain: a canvas's surface is wrapped
// in a view, the view in a draw context, and the context in a painter. The painter carries the
// current pen, so selecting and restoring a pen have to be paired around the strokes that need it.
// Tests that load bitmaps use the fixture's throw-away folder and its window, which holds the
// bitmap cache. Positions are pixels, and a canvas starts in one flat colour, so ink shows as a
// difference from it.
constexpr uint32_t kWhite = Argb(255, 255, 255);
constexpr uint32_t kRed = Argb(255, 0, 0);
constexpr uint32_t kBlack = Argb(0, 0, 0);

// The deltas run alternately across and down from the origin. They are pushed straight into the
// path, which leaves the stored end behind, so it is set from the last vertex afterwards.
GLine Line(P origin, const std::vector<int>& deltas)
{
    GLine line(origin);
    for (int d : deltas)
        line.path.push_back(int16_t(d));
    line.end = line.LastVertex();
    return line;
}

// A view of the canvas's size that belongs to a window (for the bitmap cache).
class BenchView : public CanvasView {
public:
    // The bitmap lookup needs a window and answers null without one, so the window is set here by
    // hand; a plain CanvasView is enough for tests that load no bitmap.
    BenchView(int w, int h, KytSurface* s, KytWindow* owner) : CanvasView(w, h, s) { window = owner; }
};

// A throw-away resource folder with the built vco box in it.
class BenchPixels : public testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so a missing build product shows
    // up as its own message and not as wrong pixels.
    void SetUp() override
    {
        std::filesystem::create_directories(skins.Bitmaps());
        const std::string built = std::string(CORVANE_BIN_DIR) + "/resources/Bitmaps/vco.png";
        ASSERT_TRUE(std::filesystem::exists(built)) << "build corv_module_bitmaps first";
        std::filesystem::copy_file(built, skins.Bitmaps() + "/vco.png");
        // The size differs from the 48 by 48 of the vco box, so a box that takes its bitmap's size
        // can be told from one that falls back to 48.
        skins.WritePng("box40x30", 40, 30, [](int, int) { return Argb(0, 0, 200); });
    }
    // Declared before the window, so the folder is made first and removed last.
    SkinHome skins;
    KytWindow window{nullptr};
};

}  // namespace

TEST_F(BenchPixels, AClippedWireDrawsWhatTheWholeWireShowsAndNothingBeyond)
{
    // The vertices are (110, 30), (110, 110), (170, 110), (170, 60) and (190, 60). Only the second
    // and third segments enter the update rectangle: down x = 110 from y = 50, then right along y
    // = 110 until x = 120.
    const GLine wire = Line(P(10, 30), {100, 80, 60, -50, 20});
    const GZoneRect update(P(50, 50), P(120, 120));

    // As the redraw does: the context clipped to the damaged rectangle.
    Canvas whole(200, 200, kWhite), clipped(200, 200, kWhite), unclipped(200, 200, kWhite);
    // The third canvas is left out, so that there only the wire's own clipping limits the ink.
    for (Canvas* c : {&whole, &clipped})
        CGContextClipToRect(c->context, CGRectMake(50, 50, 70, 70));
    // A null rectangle draws the wire whole. Every call builds its own view, context and painter,
    // so no pen carries over from one canvas to the next.
    auto draw = [&](Canvas& c, const GZoneRect* rect) {
        CanvasView view(200, 200, &c.surface);
        KytDrawContext context(&view, nullptr);
        BenchPainter painter(&context);
        painter.SelectPen(painter.GetWirePen());
        wire.Draw(painter, rect);
        painter.RestorePen();
    };
    draw(whole, nullptr);
    draw(clipped, &update);
    draw(unclipped, &update);
    int inked = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            // Half-open, as pixels are: the rectangle covers columns and rows 50 to 119.
            const bool inside = x >= 50 && x < 120 && y >= 50 && y < 120;
            // An assertion and not an expectation, so the first differing pixel ends the test
            // instead of thousands being reported.
            ASSERT_EQ(clipped.At(x, y), whole.At(x, y)) << x << "," << y;
            if (!inside) {
                ASSERT_EQ(clipped.At(x, y), kWhite) << x << "," << y;
            }
            inked += inside && clipped.At(x, y) != kWhite;
            // Without the context's clip the wire's own stops within its margin
            // (2) and half the pen (1) of the rectangle.
            const bool near = x >= 47 && x < 123 && y >= 47 && y < 123;
            // 50 - 2 - 1 = 47 is the first column that may hold ink, and 120 + 2 + 1 = 123 the
            // first that may not.
            if (!near) {
                ASSERT_EQ(unclipped.At(x, y), kWhite) << x << "," << y;
            }
        }
    // Keeps two blank pictures from passing as equal. The vertical piece alone, 2 wide and about
    // 60 high, gives some 120 pixels.
    EXPECT_GT(inked, 100);
}

TEST_F(BenchPixels, HandlesAreRedExactlyOnTheirSquares)
{
    Canvas c(80, 80, kWhite);
    CanvasView view(80, 80, &c.surface);
    KytDrawContext context(&view, nullptr);
    BenchPainter painter(&context);
    const GZoneRect box(P(10, 20), P(58, 68));
    // Touching the update rectangle is enough.
    DrawHandlesIfVisible(painter, GZoneRect(P(58, 0), P(79, 20)), box);  // a shared corner
    // Each square is 5 by 5 and lies inside its corner of the box: 58 - 5 = 53 and 68 - 5 = 63.
    const GZoneRect squares[] = {GZoneRect(P(10, 20), P(15, 25)), GZoneRect(P(53, 20), P(58, 25)),
                                 GZoneRect(P(53, 63), P(58, 68)), GZoneRect(P(10, 63), P(15, 68))};
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            bool on = false;
            for (const GZoneRect& s : squares)
                on |= x >= s.corner1.x && x < s.corner2.x && y >= s.corner1.y && y < s.corner2.y;
            ASSERT_EQ(c.At(x, y), on ? kRed : kWhite) << x << "," << y;
        }

    Canvas away(80, 80, kWhite);
    CanvasView awayView(80, 80, &away.surface);
    KytDrawContext awayContext(&awayView, nullptr);
    BenchPainter awayPainter(&awayContext);
    // The box ends at x = 58, so an update rectangle starting at 59 misses it by one.
    DrawHandlesIfVisible(awayPainter, GZoneRect(P(59, 0), P(79, 20)), box);
    // This pixel lies in the top right square and would be red if the handles had been drawn.
    EXPECT_EQ(away.At(55, 22), kWhite);
}

TEST_F(BenchPixels, TheFramePenGivesBackThePenBeforeIt)
{
    Canvas c(60, 60, kWhite);
    CanvasView view(60, 60, &c.surface);
    KytDrawContext context(&view, nullptr);
    BenchPainter painter(&context);
    // No pen before the frame: the wire pen stays, black and 2 wide.
    painter.DrawFrame(P(5, 5), P(50, 50));
    // The stroke is centred on y = 30, one row to either side, and runs from x = 10 to 40, clear
    // of the frame's edges.
    painter.DrawLine(P(10, 30), P(40, 30));  // rows 29 and 30
    EXPECT_EQ(c.At(20, 29), kBlack);
    EXPECT_EQ(c.At(20, 30), kBlack);
    EXPECT_EQ(c.At(20, 28), kWhite);
    EXPECT_EQ(c.At(20, 31), kWhite);
    EXPECT_EQ(c.At(5, 20), kBlack);  // the frame's left edge
    // A selected pen before the frame is current again after it.
    painter.SelectPen(painter.GetSelectedWirePen());
    // SetPen hands back the pen that was set. The pointer is kept to check that the very same pen
    // object is current after the frame.
    KytPen* selected = context.SetPen(nullptr);
    painter.DrawFrame(P(5, 5), P(50, 50));
    EXPECT_EQ(context.SetPen(nullptr), selected);
    // Ten rows below the first line, so the red pixels cannot be confused with its black ones.
    painter.DrawLine(P(10, 40), P(40, 40));
    EXPECT_EQ(c.At(20, 39), kRed);
    EXPECT_EQ(c.At(20, 40), kRed);

    // Without a context nothing is drawn and images fail.
    BenchPainter none(nullptr);
    // These two calls have no result to compare; returning normally is the check.
    none.DrawLine(P(0, 0), P(9, 9));
    none.FillHandles(P(0, 0), P(20, 20));
    EXPECT_FALSE(none.DrawImage(P(0, 0), nullptr));
}

TEST_F(BenchPixels, ModuleBoxesTakeTheirBitmapsSize)
{
    Canvas c(10, 10);
    BenchView view(10, 10, &c.surface, &window);
    GRectWnd box(P(100, 50), P(32, 24));
    // The box starts as (100, 50)-(132, 74). Its position stays and its size becomes the bitmap's:
    // 100 + 40 = 140 and 50 + 30 = 80.
    EXPECT_EQ(box.SetBitmap("box40x30", &view, 65, GZoneRect(P(0, 0), P(1, 1))), 0);
    EXPECT_EQ(box.corner2, P(140, 80));
    EXPECT_EQ(box.GetTag(), 65);
    EXPECT_EQ(box.GetOwner(), &view);
    ASSERT_NE(box.GetBitmap(), nullptr);
    // A copy takes the size the box has grown to but not the bitmap, so it needs a SetBitmap of
    // its own to show one.
    const GRectWnd copy(box);
    EXPECT_EQ(copy.GetBitmap(), nullptr);
    EXPECT_EQ(copy.corner2, P(140, 80));
    GRectWnd missing(P(0, 0), P(10, 10));
    // A name without a file leaves the bitmap null, yet the box still changes, from 10 by 10 to 48
    // by 48.
    missing.SetBitmap("no_such_box", &view, 1, GZoneRect());
    EXPECT_EQ(missing.GetBitmap(), nullptr);
    EXPECT_EQ(missing.corner2, P(48, 48));
}

TEST_F(BenchPixels, ASmallSceneMatchesItsPicture)
{
    Canvas c(240, 160, Argb(236, 236, 236));
    BenchView view(240, 160, &c.surface, &window);
    KytDrawContext context(&view, nullptr);
    BenchPainter painter(&context);
    // Covers the whole canvas, so no wire or handle is left out.
    const GZoneRect update(P(0, 0), P(240, 160));

    GRectWnd vco(P(96, 40), P(48, 48));
    vco.SetBitmap("vco", &view, 65, GZoneRect());
    GRectWnd lost(P(180, 90), P(48, 48));
    lost.SetBitmap("no_such_box", &view, 129, GZoneRect());
    // Later strokes cover earlier ones, so the order of boxes, handles and wires is part of the
    // picture.
    vco.Draw(painter);
    lost.Draw(painter);
    DrawHandlesIfVisible(painter, update, vco);

    painter.SelectPen(painter.GetWirePen());
    // The first two wires end at x = 97, one unit inside the vco box's left edge at 96. The third
    // starts at 142, inside its right edge at 144, and ends at 181, just inside the box without a
    // bitmap.
    Line(P(10, 20), {60, 44, 27}).Draw(painter, &update);
    Line(P(10, 70), {40, 4, 47}).Draw(painter, &update);
    Line(P(142, 64), {20, 50, 19}).Draw(painter, &update);
    painter.RestorePen();
    painter.SelectPen(painter.GetSelectedWirePen());
    // Four deltas, so this wire ends on a vertical segment, at (230, 120).
    Line(P(10, 130), {120, -20, 100, 10}).Draw(painter, &update);
    painter.RestorePen();
    DrawSegmentWithPainterPen(painter, GZoneSegment(P(4, 4), P(70, 100)));

    const std::string expected = std::string(CORVANE_SOURCE_DIR) + "/tests/builder/fixtures/bench_scene.png";
    const std::string written = skins.home.root + "/bench_scene.png";
    ASSERT_TRUE(c.Save(written));
    // The variable counts as set whatever its value. The stored picture is replaced before the
    // comparison, which then compares the new picture with itself.
    if (std::getenv("CORVANE_UPDATE_GOLDEN"))
        std::filesystem::copy_file(written, expected, std::filesystem::copy_options::overwrite_existing);
    // The AE metric is the number of differing pixels, and the fuzz lets slightly different
    // colours count as equal. The number is printed on standard error, hence the redirection.
    const std::string command = "compare -metric AE -fuzz 2% '" + written + "' '" + expected + "' null: 2>&1";
    // Starts as a failure, so a status that is never filled in does not pass for success.
    int status = -1;
    const std::string out = testsupport::RunCommand(command, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "0");
}
