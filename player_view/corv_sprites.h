// CorvSprites: the process-wide sprite sets of the player. It loads the four
// skin images once ("controls", "frames", "backgrounds", "words") and holds
// every cut-out as a numbered sprite (0..391), stretch sprite (0..17) and
// alphabet (0..7), so that panels, rows, the player view and the toolbar name
// a bitmap by a small number. Callers copy the sprites they are given and
// never free them. UI thread only.
#pragma once
#include "player_view/corv_sprite_tables.h"
#include "toolkit/kyt_sprite.h"

#include <string>

class KytSpriteLibrary;
class KytSurface;

class CorvSprites final {
public:
    // The shared sets, made and loaded on the first call. The shared pointer
    // is set before loading: a load that fails reports "Object
    // initialization error." and answers null, but leaves the object in
    // place, and the next call answers it without loading again.
    static CorvSprites* GetInstance();
    // Unloads and destroys the shared sets; nothing when there are none. A
    // later GetInstance makes fresh ones.
    static void ReleaseInstance();
    // The toolkit's process-wide sprite library; the call that creates it
    // first loads the skin "more_corv_controls" into it.
    static KytSpriteLibrary& GetSpriteLibrary();

    // Null past 391, 17 and 7.
    KytSprite* GetSprite(unsigned index);
    KytSpriteStretch* GetStretchSprite(unsigned index);
    KytSpriteAlphabet* GetAlphabet(unsigned index);
    // The lowest number of the sprite (stretch sprite) cut from the same
    // image at the same place, size and frame count as sprite (a copy
    // handed out earlier), or -1.
    int FindSpriteNumber(const KytSprite* sprite) const;
    int FindStretchNumber(const KytSprite* sprite) const;
    // The surface of an index 0..3, or null.
    KytSurface* GetSurface(unsigned index);

    // The first record (in the order sprites, stretch sprites, alphabets)
    // whose cells reach outside its loaded image, named "sprite 12",
    // "stretch 4" or "alphabet 7" in name; false when every record fits.
    // A missing image holds nothing, so each record on it is outside.
    bool FindRecordOutsideItsImage(std::string& name);

    // Every sprite, stretch sprite and alphabet back to empty; the images released.
    virtual void Unload();

    ~CorvSprites();
    CorvSprites(const CorvSprites&) = delete;
    CorvSprites& operator=(const CorvSprites&) = delete;

private:
    CorvSprites();
    // The four steps in order; false at the first record that does not initialise.
    bool Load();

    KytSurface* surfaces[kCorvSurfaceCount] = {};  // owned
    KytSprite sprites[kCorvSpriteCount];
    KytSpriteStretch stretches[kCorvStretchCount];
    KytSpriteAlphabet alphabets[kCorvAlphabetCount];
    int32_t charTables[4][128] = {};  // A, B, C, D

    static CorvSprites* instance;
};
