/*
 * Builds the player's numbered sprites, stretch sprites and alphabets from constant records and
 * four images, and hands them out by index. GetInstance creates the one shared object and runs
 * Load, which fills the surfaces, binds the cuts to them and builds the character tables before
 * the alphabets that use them. ReleaseInstance goes the other way, emptying the cuts before the
 * surfaces are deleted. The Find methods for numbers run the lookup backwards, from a copied
 * sprite to its place in the table, and FindRecordOutsideItsImage compares the records with the
 * sizes of the loaded images.
 */
#include "player_view/corv_sprites.h"

#include "framework/kyt_report.h"
#include "toolkit/kyt_sprite_library.h"
#include "toolkit/kyt_surface.h"

#include <new>

#include "corv_sprite_tables.inc"

void CorvBuildCharTable(CorvCharTable which, int32_t table[128])
{
    const CorvCharOrder& t = kCorvCharOrders[int(which)];
    for (int c = 0; c < 128; ++c)
        table[c] = 0;
    // With foldsCase set and an order starting "AB", 'A' and 'a' get 0, 'B' and 'b' get 1. A
    // character absent from the order keeps 0 and so shares the first glyph; one listed twice
    // keeps its later place.
    for (int glyph = 0; t.order[glyph]; ++glyph) {
        const unsigned char c = static_cast<unsigned char>(t.order[glyph]);
        // The table has no entry for such a byte, but it still takes up a place in the strip,
        // since glyph advances anyway.
        if (c >= 128)
            continue;
        table[c] = glyph;
        if (t.foldsCase && c >= 'A' && c <= 'Z')
            table[c - 'A' + 'a'] = glyph;
    }
}

CorvSprites* CorvSprites::instance = nullptr;

CorvSprites::CorvSprites()
{
    for (auto*& surface : surfaces)
        surface = new KytSurface;
}

CorvSprites::~CorvSprites()
{
    for (auto*& surface : surfaces) {
        delete surface;
        surface = nullptr;
    }
}

CorvSprites* CorvSprites::GetInstance()
{
    if (instance)
        return instance;
    instance = new (std::nothrow) CorvSprites;
    if (!instance) {
        KytReportError(nullptr, __FILE__, __LINE__, "Memory allocation error.\n");
        return nullptr;
    }
    if (!instance->Load()) {
        KytReportError(nullptr, __FILE__, __LINE__, "Object initialization error.");
        return nullptr;
    }
    return instance;
}

void CorvSprites::ReleaseInstance()
{
    if (!instance)
        return;
    // The destructor's body deletes the surfaces before the sprite members are destroyed, so the
    // cuts that refer to them are emptied first.
    instance->Unload();
    delete instance;
    instance = nullptr;
}

KytSpriteLibrary& CorvSprites::GetSpriteLibrary()
{
    bool created = false;
    KytSpriteLibrary& library = KytSpriteLibrary::Instance(&created);
    if (created)
        library.Load("more_corv_controls");
    return library;
}

bool CorvSprites::Load()
{
    // 1. The images. A missing one leaves its surface empty: the sprites cut
    // from it draw nothing, and the others still work.
    for (int s = 0; s < kCorvSurfaceCount; ++s)
        surfaces[s]->Load(kCorvSurfaceNames[s]);
    // 2. The sprites.
    for (int n = 0; n < kCorvSpriteCount; ++n) {
        const CorvSpriteRecord& r = kCorvSpriteTable[n];
        // A refusal ends the load at once: the earlier sprites stay set up and the later steps do
        // not run.
        if (!sprites[n].Init(surfaces[r.surface], KytPoint(r.x, r.y), KytSize(r.width, r.height), r.frames,
                             r.framesPerRow, r.angle))
            return false;
    }
    // 3. The stretch sprites.
    for (int n = 0; n < kCorvStretchCount; ++n) {
        const CorvStretchRecord& r = kCorvStretchTable[n];
        if (!stretches[n].Init(surfaces[r.surface], KytPoint(r.x, r.y), KytSize(r.width, r.height), r.firstEnd,
                               r.lastEnd, r.vertical != 0))
            return false;
    }
    // 4. The character tables, then the alphabets.
    for (int t = 0; t < 4; ++t)
        CorvBuildCharTable(CorvCharTable(t), charTables[t]);
    for (int n = 0; n < kCorvAlphabetCount; ++n) {
        const CorvAlphabetRecord& r = kCorvAlphabetTable[n];
        const int32_t* table = charTables[int(r.table)];
        // The table passed is a member array, so it lives as long as the alphabets do.
        if (!alphabets[n].Init(surfaces[r.surface], KytPoint(r.x, r.y), r.glyphCount, r.stripWidth, r.height,
                               r.glyphWidths, table))
            return false;
        // Table A sends ". , ; :" past the 47 glyphs of alphabets 5 and 6:
        // such a character draws the blank glyph (the space) instead of
        // reading past the strip.
        const int32_t space = table[int(' ')];
        // The space itself must lie inside the strip: with 47 glyphs, places 0 to 46 qualify. A
        // table without a space gives 0 here, which makes the first glyph the blank one.
        if (space < r.glyphCount)
            alphabets[n].SetBlankGlyph(space);
    }
    return true;
}

void CorvSprites::Unload()
{
    for (auto& sprite : sprites)
        sprite.Clear();
    for (auto& stretch : stretches)
        stretch.Clear();
    for (auto& alphabet : alphabets)
        alphabet.Clear();
    // The surface objects themselves stay allocated until the destructor deletes them.
    for (auto* surface : surfaces)
        surface->Release();
}

bool CorvSprites::FindRecordOutsideItsImage(std::string& name)
{
    // In 64 bits: the tables' numbers are not trusted to stay small.
    auto Outside = [this](int32_t surface, int64_t x, int64_t y, int64_t right, int64_t bottom) {
        const KytSize& image = surfaces[surface]->GetImageSize();
        // right and bottom are exclusive, so a cut that ends exactly at the image's width or
        // height still fits.
        return x < 0 || y < 0 || right > image.width || bottom > image.height;
    };
    for (int n = 0; n < kCorvSpriteCount; ++n) {
        const CorvSpriteRecord& r = kCorvSpriteTable[n];
        // Ten frames at four per row cover 4 columns and (10 + 4 - 1) / 4 = 3 rows; three frames
        // at four per row cover 3 columns and 1 row. framesPerRow must not be zero, as it is the
        // divisor.
        const int64_t columns = r.frames < r.framesPerRow ? r.frames : r.framesPerRow;
        const int64_t rows = (int64_t(r.frames) + r.framesPerRow - 1) / r.framesPerRow;
        if (Outside(r.surface, r.x, r.y, r.x + columns * r.width, r.y + rows * r.height)) {
            name = "sprite " + std::to_string(n);
            return true;
        }
    }
    for (int n = 0; n < kCorvStretchCount; ++n) {
        const CorvStretchRecord& r = kCorvStretchTable[n];
        if (Outside(r.surface, r.x, r.y, int64_t(r.x) + r.width, int64_t(r.y) + r.height)) {
            name = "stretch " + std::to_string(n);
            return true;
        }
    }
    for (int n = 0; n < kCorvAlphabetCount; ++n) {
        const CorvAlphabetRecord& r = kCorvAlphabetTable[n];
        int64_t glyphs = 0;
        for (int g = 0; g < r.glyphCount; ++g)
            glyphs += r.glyphWidths[g];
        // Takes the wider of the two: glyph widths that add up to 33 against a strip width of 30
        // are checked as 33.
        const int64_t right = r.x + (glyphs > r.stripWidth ? glyphs : r.stripWidth);
        if (Outside(r.surface, r.x, r.y, right, int64_t(r.y) + r.height)) {
            name = "alphabet " + std::to_string(n);
            return true;
        }
    }
    return false;
}

KytSprite* CorvSprites::GetSprite(unsigned index)
{
    // The unsigned parameter folds both bounds into one test: a caller's -1 arrives as a huge
    // number and gets null.
    return index < unsigned(kCorvSpriteCount) ? &sprites[index] : nullptr;
}

KytSpriteStretch* CorvSprites::GetStretchSprite(unsigned index)
{
    return index < unsigned(kCorvStretchCount) ? &stretches[index] : nullptr;
}

namespace {

bool SameCut(const KytSprite& a, const KytSprite& b)
{
    // Surfaces are compared by identity, not by content. Frames per row, the angle and a stretch
    // sprite's fixed ends are left out, so records that differ just in those count as the same
    // cut.
    return a.GetSurface() == b.GetSurface() && a.GetOrigin().x == b.GetOrigin().x &&
           a.GetOrigin().y == b.GetOrigin().y && a.GetCellSize().width == b.GetCellSize().width &&
           a.GetCellSize().height == b.GetCellSize().height && a.GetFrameCount() == b.GetFrameCount();
}

}  // namespace

int CorvSprites::FindSpriteNumber(const KytSprite* sprite) const
{
    // A null sprite or one without a surface skips the loop and gets -1, so an empty sprite cannot
    // match an emptied table entry.
    for (int i = 0; sprite && sprite->GetSurface() && i < kCorvSpriteCount; ++i)
        if (SameCut(*sprite, sprites[i]))
            return i;
    return -1;
}

int CorvSprites::FindStretchNumber(const KytSprite* sprite) const
{
    // The result counts in the stretch table, so it must go back to GetStretchSprite, not
    // GetSprite.
    for (int i = 0; sprite && sprite->GetSurface() && i < kCorvStretchCount; ++i)
        if (SameCut(*sprite, stretches[i]))
            return i;
    return -1;
}

KytSpriteAlphabet* CorvSprites::GetAlphabet(unsigned index)
{
    return index < unsigned(kCorvAlphabetCount) ? &alphabets[index] : nullptr;
}

KytSurface* CorvSprites::GetSurface(unsigned index)
{
    return index < unsigned(kCorvSurfaceCount) ? surfaces[index] : nullptr;
}
