// The constant tables that cut the player's four skin images into numbered
// sprites, stretch sprites and alphabets. A record's place in its table is
// its number. The tables are written, with the images, by
// resources/skin/make_corv_sprites.py at build time.
#pragma once
#include <cstdint>

inline constexpr int kCorvSurfaceCount = 4;     // 0 controls, 1 frames, 2 backgrounds, 3 words
inline constexpr int kCorvSpriteCount = 392;
inline constexpr int kCorvStretchCount = 18;
inline constexpr int kCorvAlphabetCount = 8;
inline constexpr int kCorvFirstWordSprite = 134;  // the label words take 134 .. 361
inline constexpr int kCorvWordCount = 228;

// The surfaces' image names (Bitmaps/<name>.png), by surface index.
extern const char* const kCorvSurfaceNames[kCorvSurfaceCount];

struct CorvSpriteRecord {
    int32_t surface;
    int32_t x, y;            // top-left corner of the first frame
    int32_t width, height;   // one frame (cell)
    int32_t frames;
    int32_t framesPerRow;
    double angle;            // the sprite's real parameter (half a rotary knob's dead zone)
};

struct CorvStretchRecord {
    int32_t surface;
    int32_t x, y;
    int32_t width, height;   // the source region
    int32_t firstEnd, lastEnd;  // pixels at either end that are never stretched
    int32_t vertical;
};

// The four character tables of the alphabets' strips.
enum class CorvCharTable : int32_t { kA, kB, kC, kD };

// A character table's strip order: a character's place in it is its glyph;
// foldsCase maps lower case onto the capitals too.
struct CorvCharOrder {
    const char* order;
    bool foldsCase;
};
extern const CorvCharOrder kCorvCharOrders[4];  // A, B, C, D

struct CorvAlphabetRecord {
    int32_t surface;
    int32_t x, y;            // the glyph strip
    int32_t glyphCount;
    int32_t stripWidth;
    int32_t height;
    const int* glyphWidths;  // glyphCount entries, strip order
    CorvCharTable table;
};

// The label words in vocabulary order: word i is shown by sprite
// kCorvFirstWordSprite + i (from resources/skin/label_words.txt).
extern const char* const kCorvLabelWords[kCorvWordCount];

extern const CorvSpriteRecord kCorvSpriteTable[kCorvSpriteCount];
extern const CorvStretchRecord kCorvStretchTable[kCorvStretchCount];
extern const CorvAlphabetRecord kCorvAlphabetTable[kCorvAlphabetCount];

// Fills the 128 entries of a character table: 0 everywhere, then each
// character of the table's order mapped to its place in the strip.
void CorvBuildCharTable(CorvCharTable which, int32_t table[128]);
