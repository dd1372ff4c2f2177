// Sprites, sprite alphabets and stretch sprites.
#include "toolkit/kyt_sprite.h"

#include "toolkit/kyt_surface.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Every coordinate a definition gives, and every far edge it implies, lies in
// 0 .. kKytSpriteMaxExtent, so that the sums Draw forms with them and with a
// control's position and length stay far inside the int range.
bool InExtent(int64_t v) { return v >= 0 && v <= kKytSpriteMaxExtent; }

}  // namespace

void KytSprite::Clear()
{
    cellSize = KytSize();
    origin = KytPoint();
    currentCell = KytRectangle();
    frameCount = 0;
    currentFrame = -1;
    framesPerRow = 0;
    deadAngle = 0;
    surface = nullptr;
}

// All tests come before the first store, so a refused definition leaves the sprite as it was.
bool KytSprite::Init(KytSurface* s, const KytPoint& o, const KytSize& cell, int count, int perRow, double dead)
{
    if (count < 1 || perRow < 1)
        return false;
    // Fewer frames than a row holds span only themselves: 3 frames at 8 per row reach 3 cells
    // across.
    const int64_t columns = std::min(count, perRow);
    // Rounds up: 10 frames at 4 per row give 9 / 4 + 1 = 3 rows. The 64-bit type keeps rows times
    // height from overflowing before InExtent sees it.
    const int64_t rows = (int64_t(count) - 1) / perRow + 1;
    if (!InExtent(o.x) || !InExtent(o.y) || !InExtent(cell.width) || !InExtent(cell.height) ||
        !InExtent(o.x + columns * cell.width) || !InExtent(o.y + rows * cell.height))
        return false;
    surface = s;
    origin = o;
    cellSize = cell;
    frameCount = count;
    framesPerRow = perRow;
    deadAngle = dead;
    currentFrame = 0;
    currentCell.Set(o.x, o.y, o.x + cell.width, o.y + cell.height);
    return true;
}

bool KytSprite::CopyFrom(const KytSprite& other)
{
    origin = other.origin;
    cellSize = other.cellSize;
    frameCount = other.frameCount;
    framesPerRow = other.framesPerRow;
    deadAngle = other.deadAngle;
    surface = other.surface;
    // SetFrame returns at once for a sprite without frames, so the old selection is wiped here; a
    // copy of an empty sprite then has no frame and an empty cell.
    currentFrame = -1;
    currentCell = KytRectangle();
    SetFrame(0);
    return true;
}

void KytSprite::SetFrame(int frame)
{
    if (frameCount < 1 || framesPerRow < 1)
        return;
    // With 4 frames per row, cells of 20 × 30 and origin (0, 0), frame 7 is row 1, column 3, and
    // its cell runs from (60, 30) to (80, 60).
    frame = std::clamp(frame, 0, frameCount - 1);
    const int row = frame / framesPerRow;
    const int column = frame % framesPerRow;
    currentFrame = frame;
    const int left = origin.x + column * cellSize.width;
    const int top = origin.y + row * cellSize.height;
    currentCell.Set(left, top, left + cellSize.width, top + cellSize.height);
}

bool KytSprite::DrawCell(KytSurface* target, const KytRectangle& clip, const KytPoint& at,
                         const KytRectangle& cell) const
{
    // Having nothing to draw on counts as success, as does lying outside the clip below.
    if (!target)
        return true;
    const KytRectangle dest(at.x, at.y, at.x + cell.Width(), at.y + cell.Height());
    KytRectangle inter;
    if (!dest.Intersect(clip, &inter))
        return true;
    // The source start shifts by as much as the clip cuts off: a cell at 40 drawn at 10 with a
    // clip from 15 is read from 45.
    return target->DrawImagePart(surface, inter.left, inter.top, inter.left + cell.left - at.x,
                                 inter.top + cell.top - at.y, inter.Width(), inter.Height());
}

bool KytSprite::Draw(KytSurface* target, const KytRectangle& clip, const KytPoint* position) const
{
    return DrawCell(target, clip, position ? *position : KytPoint(), currentCell);
}

void KytSpriteAlphabet::Clear()
{
    glyphCount = 0;
    stripWidth = 0;
    height = 0;
    blankGlyph = -1;
    spacing1 = 10;
    spacing2 = 2;
    std::memset(table, 0, sizeof table);
    delete[] glyphs;
    glyphs = nullptr;
    KytSprite::Clear();
}

// Lays the glyphs out as rectangles side by side and copies the table, so the caller may reuse
// both arrays afterwards.
bool KytSpriteAlphabet::Init(KytSurface* s, const KytPoint& o, int count, int strip, int h, const int* widths,
                             const int* characterTable)
{
    if (count < 0 || count > kMaxGlyphs || (count > 0 && !widths) || !characterTable)
        return false;
    // Summed in 64 bits, because up to 128 int widths could overflow an int. As negative widths
    // are refused, x ends as the farthest edge a glyph reaches.
    int64_t x = o.x;
    for (int i = 0; i < count; ++i) {
        if (widths[i] < 0)
            return false;
        x += widths[i];
    }
    // The base Init must be the last test, since it stores on success; the glyphs built so far
    // stay in place when it refuses.
    if (!InExtent(x) || !KytSprite::Init(s, o, KytSize(strip, h), 1, 1, 1.0))
        return false;
    auto* rects = count > 0 ? new KytRectangle[count] : nullptr;
    // Origin 10 and widths 7 and 5 give glyphs at 10 to 17 and 17 to 22.
    int left = o.x;
    for (int i = 0; i < count; ++i) {
        rects[i].Set(left, o.y, left + widths[i], o.y + h);
        left += widths[i];
    }
    delete[] glyphs;
    glyphs = rects;
    glyphCount = count;
    stripWidth = strip;
    height = h;
    std::memcpy(table, characterTable, sizeof table);
    return true;
}

bool KytSpriteAlphabet::CopyFrom(const KytSpriteAlphabet& other)
{
    // The new array is filled before the old one is freed, so an alphabet copied onto itself still
    // reads live glyphs. Pointers obtained from GetGlyph end with the old array.
    KytRectangle* rects = other.glyphCount > 0 ? new KytRectangle[other.glyphCount] : nullptr;
    std::copy(other.glyphs, other.glyphs + other.glyphCount, rects);
    KytSprite::CopyFrom(other);
    delete[] glyphs;
    glyphs = rects;
    glyphCount = other.glyphCount;
    stripWidth = other.stripWidth;
    height = other.height;
    blankGlyph = other.blankGlyph;
    spacing1 = other.spacing1;
    spacing2 = other.spacing2;
    std::memcpy(table, other.table, sizeof table);
    return true;
}

const KytRectangle* KytSpriteAlphabet::GlyphOf(unsigned char character) const
{
    // The table has 128 entries, so higher codes must not reach it, and they do not get the blank
    // glyph either.
    if (character >= 128)
        return nullptr;
    // In a strip of 5 glyphs an entry of 5 is outside and falls back to blankGlyph; when that is
    // -1 the result is null.
    const KytRectangle* glyph = GetGlyph(table[character]);
    return glyph ? glyph : GetGlyph(blankGlyph);
}

int KytSpriteAlphabet::GetCharWidth(unsigned char character) const
{
    const KytRectangle* glyph = GlyphOf(character);
    return glyph ? glyph->Width() : 0;
}

bool KytSpriteAlphabet::DrawChar(KytSurface* target, const KytRectangle& clip, const KytPoint& position,
                                 unsigned char character)
{
    const KytRectangle* glyph = GlyphOf(character);
    if (!glyph)
        return true;
    // Drawing a character changes the selected cell, so a plain Draw afterwards shows this glyph
    // until SetFrame is called.
    currentCell = *glyph;
    return DrawCell(target, clip, position, currentCell);
}

void KytSpriteStretch::Clear()
{
    KytSprite::Clear();
    firstEnd = 0;
    lastEnd = 0;
}

// The ends are tested ahead of the base Init, which stores on success, so a refusal changes
// nothing.
bool KytSpriteStretch::Init(KytSurface* s, const KytPoint& o, const KytSize& cell, int first, int last,
                            bool isVertical)
{
    if (!InExtent(first) || !InExtent(last) || !KytSprite::Init(s, o, cell, 1, 1, 1.0))
        return false;
    firstEnd = first;
    lastEnd = last;
    vertical = isVertical;
    return true;
}

bool KytSpriteStretch::CopyFrom(const KytSpriteStretch& other)
{
    firstEnd = other.firstEnd;
    lastEnd = other.lastEnd;
    vertical = other.vertical;
    return KytSprite::CopyFrom(other);
}

// Draws up to three pieces, each limited to clip on its own. A horizontal cell 30 wide with ends
// 10 and 8, drawn at 0 with length 100, copies source 0 to 10 unscaled, stretches the 12 pixels
// from 10 to 22 over 10 to 92, and copies 22 to 30 to 92 to 100.
bool KytSpriteStretch::Draw(KytSurface* target, const KytRectangle& clip, const KytPoint& at, int length) const
{
    if (!target)
        return true;
    // Along: the stretched axis; across: the other. Rectangles are built in
    // (along, across) order and turned into (x, y) by Flip for a vertical sprite.
    const bool v = vertical;
    auto Make = [v](int a0, int c0, int a1, int c1) {
        return v ? KytRectangle(c0, a0, c1, a1) : KytRectangle(a0, c0, a1, c1);
    };
    auto Along0 = [v](const KytRectangle& r) { return v ? r.top : r.left; };
    auto Across0 = [v](const KytRectangle& r) { return v ? r.left : r.top; };
    const int a = v ? at.y : at.x, c = v ? at.x : at.y;
    const int cellAlong0 = Along0(currentCell), cellAcross0 = Across0(currentCell);
    const int cellAlong1 = v ? currentCell.bottom : currentCell.right;
    // The size across is never scaled; it comes straight from the cell.
    const int thickness = v ? cellSize.width : cellSize.height;

    KytRectangle inter;
    // Tests the whole sprite first, so one outside the clip costs a single intersection.
    if (!Make(a, c, a + length, c + thickness).Intersect(clip, &inter))
        return true;

    const KytRectangle first = Make(a, c, a + firstEnd, c + thickness);
    if (first.Intersect(clip, &inter)) {
        // Source offsets follow what the clip cut off on either axis. DrawImagePart takes x before
        // y, so a vertical sprite passes sc first.
        const int sa = cellAlong0 + (Along0(inter) - a), sc = cellAcross0 + (Across0(inter) - c);
        const bool ok = v ? target->DrawImagePart(surface, inter.left, inter.top, sc, sa, inter.Width(), inter.Height())
                          : target->DrawImagePart(surface, inter.left, inter.top, sa, sc, inter.Width(), inter.Height());
        if (!ok)
            return false;
    }

    const KytRectangle middle = Make(a + firstEnd, c, a + length - lastEnd, c + thickness);
    if (middle.Intersect(clip, &inter)) {
        const int bandStart = cellAlong0 + firstEnd;
        // The band is what the cell has left between its two ends.
        const int band = (cellAlong1 - lastEnd) - bandStart;
        const int sc = cellAcross0 + (Across0(inter) - c);
        if (v)
            target->DrawStretchedVertical(surface, inter.left, inter.top, sc, bandStart, inter.Height(), band,
                                          inter.Width());
        else
            target->DrawStretchedHorizontal(surface, inter.left, inter.top, bandStart, sc, inter.Width(), band,
                                            inter.Height());
    }

    const KytRectangle last = Make(a + length - lastEnd, c, a + length, c + thickness);
    if (last.Intersect(clip, &inter)) {
        // Counted back from the cell's far edge, so the last end does not depend on the length
        // drawn.
        const int sa = cellAlong1 - lastEnd + (Along0(inter) - Along0(last));
        const int sc = cellAcross0 + (Across0(inter) - c);
        if (v)
            target->DrawImagePart(surface, inter.left, inter.top, sc, sa, inter.Width(), inter.Height());
        else
            target->DrawImagePart(surface, inter.left, inter.top, sa, sc, inter.Width(), inter.Height());
    }
    return true;
}
