// KytSpriteLibrary: the process-wide store of the sprites named in the skins'
// sprite definition files. A skin is a pair Bitmaps/<skin>.png and
// Bitmaps/<skin>.spritedef; each skin is read at most once per process.
// Sprite names are unique across all skins (the first definition wins).
// UI thread only; the parser also holds a process-wide lock.
//
// Spritedef format (7-bit ASCII, lines end with a line feed, blanks are spaces
// and tabs; names are letters, digits, '-' and '_'; numbers unsigned decimal):
//   sprite NAME x, y, width, height, frameCount, framesPerRow
//   sprite_stretch NAME x, y, width, height, firstEnd, lastEnd, vertical(1)
//   begin alphabet NAME x, y, height
//   'c' width[, width]...        (the widths of c, c+1, ... in glyph order)
//   end alphabet
// A line whose first non-blank characters are '#', '%' or "//" is a comment.
// A line feed may break a statement where a name or a number is expected.
#pragma once
#include "toolkit/kyt_sprite.h"

#include <istream>
#include <map>
#include <ostream>
#include <string>

class KytSurface;

class KytSpriteLibrary {
public:
    // The process's library, made on first use and never destroyed.
    static KytSpriteLibrary& Instance();
    // The same; *created tells whether this call made the library.
    static KytSpriteLibrary& Instance(bool* created);

    // An empty library with its three defaults. The program uses Instance();
    // tests and tools may make their own.
    KytSpriteLibrary();
    ~KytSpriteLibrary();
    KytSpriteLibrary(const KytSpriteLibrary&) = delete;
    KytSpriteLibrary& operator=(const KytSpriteLibrary&) = delete;

    // Reads the skin once: true at once when it is registered already
    // (whatever its first parse gave). False, leaving it unregistered so that
    // a later call tries again, when its spritedef or PNG is missing or
    // unreadable; otherwise the skin is registered and the answer is the
    // parse's. Messages are logged as "spritedef <skin>: <message>".
    bool Load(const char* skin);
    // Reads a whole spritedef text against surface, entering each good
    // statement's sprite. Errors (they stop the parse) go to errors, warnings
    // (the statement is dropped) to warnings. True when the input ends between statements.
    bool Parse(std::istream& input, KytSurface* surface, std::ostream& errors, std::ostream& warnings);

    // The sprite of that exact name, or null.
    KytSprite* Find(const std::string& name) const;
    // The sprite of that name, or the default sprite.
    KytSprite* GetSprite(const std::string& name);
    // The stretch sprite of that name, or the default stretch sprite.
    KytSpriteStretch* GetStretch(const std::string& name);
    // The alphabet of that name, or the default alphabet (also for a name that
    // names another kind of sprite). Never null.
    KytSpriteAlphabet* GetAlphabet(const std::string& name);

    const std::map<std::string, KytSprite*>& GetSprites() const { return sprites; }
    // The registered skin's surface, or null.
    KytSurface* GetSkin(const std::string& skin) const;
    KytSprite& GetDefaultSprite() { return defaultSprite; }
    KytSpriteStretch& GetDefaultStretch() { return defaultStretch; }
    KytSpriteAlphabet& GetDefaultAlphabet() { return defaultAlphabet; }

private:
    friend class KytSpriteDefParser;

    std::map<std::string, KytSprite*> sprites;  // owned; byte-wise name order
    std::map<std::string, KytSurface*> skins;   // owned
    KytSprite defaultSprite;
    KytSpriteStretch defaultStretch;
    KytSpriteAlphabet defaultAlphabet;
};
