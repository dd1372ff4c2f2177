// Sprites: rectangular regions of a skin bitmap cut into equal cells, one
// cell per frame (frames left to right, then top to bottom); a bitmap font
// whose glyphs lie side by side in a strip (KytSpriteAlphabet); and a frame
// whose ends keep their size while its middle stretches (KytSpriteStretch).
// Sprites are values: controls keep copies, which share the source surface.
// UI thread only.
#pragma once
#include "toolkit/kyt_rectangle.h"

class KytSurface;

// The largest coordinate, size or end a sprite accepts (and the farthest edge
// its cells may reach): far beyond any skin bitmap, far below the int range.
inline constexpr int kKytSpriteMaxExtent = 1 << 24;

class KytSprite {
public:
    KytSprite() = default;
    KytSprite(const KytSprite&) = default;
    KytSprite& operator=(const KytSprite&) = default;
    virtual ~KytSprite() = default;
    // Back to the empty sprite: no surface, sizes 0, no frames, no frame selected.
    virtual void Clear();

    // Stores the geometry, selects frame 0. False, and nothing stored, for a
    // frame count or frames per row below 1, a negative origin or cell size,
    // or cells whose far corner lies beyond kKytSpriteMaxExtent.
    bool Init(KytSurface* surface, const KytPoint& origin, const KytSize& cellSize, int frameCount, int framesPerRow,
              double deadAngle);
    // Copies everything but the selected frame and selects frame 0. True.
    bool CopyFrom(const KytSprite& other);
    // Selects a frame, clamped to 0 .. frame count - 1, and computes its cell.
    // A sprite without frames (cleared or never initialised) keeps its state.
    void SetFrame(int frame);
    // Draws the current cell with its top-left corner at position ((0, 0)
    // when null), limited to clip. True, also when nothing is drawn.
    bool Draw(KytSurface* target, const KytRectangle& clip, const KytPoint* position) const;

    const KytSize& GetCellSize() const { return cellSize; }
    const KytPoint& GetOrigin() const { return origin; }
    const KytRectangle& GetCurrentCell() const { return currentCell; }
    int GetFrameCount() const { return frameCount; }
    int GetCurrentFrame() const { return currentFrame; }
    int GetFramesPerRow() const { return framesPerRow; }
    double GetDeadAngle() const { return deadAngle; }
    KytSurface* GetSurface() const { return surface; }

protected:
    // Draws the source rectangle cell at position, limited to clip.
    bool DrawCell(KytSurface* target, const KytRectangle& clip, const KytPoint& position,
                  const KytRectangle& cell) const;

    KytSize cellSize;
    KytPoint origin;
    KytRectangle currentCell;
    int frameCount = 0;
    int currentFrame = -1;
    int framesPerRow = 0;
    double deadAngle = 0;           // radians: half the dead zone at the bottom of a rotary knob
    KytSurface* surface = nullptr;  // not owned
};

class KytSpriteAlphabet : public KytSprite {
public:
    static constexpr int kMaxGlyphs = 128;

    KytSpriteAlphabet() = default;
    KytSpriteAlphabet(const KytSpriteAlphabet& other) : KytSprite() { CopyFrom(other); }
    KytSpriteAlphabet& operator=(const KytSpriteAlphabet& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    ~KytSpriteAlphabet() override { delete[] glyphs; }
    void Clear() override;

    // One frame of stripWidth × height at origin; glyph i is widths[i] wide,
    // following glyph i - 1. table: 128 entries, character code → glyph. False
    // for more than 128 glyphs, a negative width or a strip or glyph reaching
    // beyond kKytSpriteMaxExtent.
    bool Init(KytSurface* surface, const KytPoint& origin, int glyphCount, int stripWidth, int height,
              const int* widths, const int* table);
    bool CopyFrom(const KytSpriteAlphabet& other);
    // A character whose table entry lies outside the strip measures and
    // draws as this glyph (a blank cell, say) instead of as nothing; -1
    // (the default) keeps such characters empty.
    void SetBlankGlyph(int glyph) { blankGlyph = glyph; }
    // 0 for codes 128 and above; else the width of the glyph the table names.
    int GetCharWidth(unsigned char character) const;
    // Draws the character's glyph at position; codes 128 and above draw nothing. True.
    bool DrawChar(KytSurface* target, const KytRectangle& clip, const KytPoint& position, unsigned char character);

    int GetGlyphCount() const { return glyphCount; }
    int GetStripWidth() const { return stripWidth; }
    int GetHeight() const { return height; }
    int GetGlyphOf(unsigned char character) const { return character < 128 ? table[character] : -1; }
    int GetBlankGlyph() const { return blankGlyph; }
    const KytRectangle* GetGlyph(int index) const
    {
        return index >= 0 && index < glyphCount ? &glyphs[index] : nullptr;
    }

private:
    // The glyph a character draws: its table entry, or the blank glyph when
    // the entry lies outside the strip; null for none.
    const KytRectangle* GlyphOf(unsigned char character) const;

    KytRectangle* glyphs = nullptr;  // owned, glyphCount entries
    int glyphCount = 0;
    int stripWidth = 0;
    int height = 0;
    int table[128] = {};  // character code → glyph index; unset characters draw glyph 0
    int blankGlyph = -1;  // drawn for table entries outside the strip; -1: nothing
    int spacing1 = 10;    // kept, not read
    int spacing2 = 2;
};

class KytSpriteStretch : public KytSprite {
public:
    KytSpriteStretch() = default;
    void Clear() override;

    // One frame of cellSize at origin; the first and last ends keep their size.
    // False as KytSprite::Init, and for an end below 0 or past kKytSpriteMaxExtent.
    bool Init(KytSurface* surface, const KytPoint& origin, const KytSize& cellSize, int firstEnd, int lastEnd,
              bool isVertical);
    bool CopyFrom(const KytSpriteStretch& other);
    // Draws the sprite stretched to length pixels along its orientation,
    // limited to clip: both ends unscaled, the middle band scaled. True unless
    // drawing the first end fails.
    bool Draw(KytSurface* target, const KytRectangle& clip, const KytPoint& position, int length) const;

    int GetFirstEnd() const { return firstEnd; }
    int GetLastEnd() const { return lastEnd; }
    bool IsVertical() const { return vertical; }

private:
    int firstEnd = 0;  // pixels at the top or left never stretched
    int lastEnd = 0;   // the same at the bottom or right
    bool vertical = false;
};
