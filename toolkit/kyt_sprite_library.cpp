// The sprite library and its spritedef parser: a scanner with one state per
// position in the grammar, reading the whole text token by token.
#include "toolkit/kyt_sprite_library.h"

#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"
#include "toolkit/kyt_surface.h"
#include "framework/kyt_thread.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>

namespace {

// Guards the parse: one spritedef at a time in the process.
KytAutoInitMutex parserLock;

constexpr int kMaxIntegers = 512;  // integers one statement may hold
// Alphabet layout of the integer array.
constexpr int kTableBase = 128;     // 128..255: character → glyph index
// Slots 0 to 127 hold the glyph widths, followed by the table; the header values and the two
// running counters come after both, so one array carries the whole alphabet.
constexpr int kAlphabetX = 256;
constexpr int kAlphabetY = 257;
constexpr int kAlphabetHeight = 258;
constexpr int kNextGlyph = 259;
constexpr int kCurrentChar = 260;
constexpr int kAlphabetCount = 261;

// Line feeds are left out because they end statements and advance the line count. A carriage
// return is not skipped either.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// A name runs to the first character outside this set, so knob-2 is one name.
bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '_';
}

}  // namespace

// One parse: the scanner's position and the statement being read.
class KytSpriteDefParser {
public:
    KytSpriteDefParser(KytSpriteLibrary& l, const std::string& t, KytSurface* s, std::ostream& e, std::ostream& w)
        : lib(l), text(t), surface(s), errors(e), warnings(w)
    {
    }

    bool Run();

private:
    // A sprite runs kStart, kName, then kNumber and kSeparator in turn until the line feed. An
    // alphabet runs kName, kAlphaX, kAlphaY, kAlphaH, kGlyphStart, kWidthFirst, then kWidthSep and
    // kWidthNext in turn; a line feed leads back to kGlyphStart, and "end alphabet" back to
    // kStart.
    enum State { kStart, kName, kNumber, kSeparator, kAlphaX, kAlphaY, kAlphaH, kGlyphStart, kWidthFirst, kWidthSep, kWidthNext };
    enum Outcome { kGoOn, kStop, kEnd, kDone };  // kStop: an error; kEnd: the input ended inside a statement

    bool AtEnd() const { return at >= text.size(); }
    // The zero character past the end lets callers look ahead without a bounds test of their own.
    char Peek(size_t ahead = 0) const { return at + ahead < text.size() ? text[at + ahead] : '\0'; }
    bool Has(size_t ahead) const { return at + ahead < text.size(); }
    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(text[at]))
            ++at;
    }
    // Skips blanks, and comment lines when at a line start; with skipFeeds also line feeds.
    void SkipFiller(bool skipFeeds);
    bool LineFeed();  // takes a line feed when one is next
    // Takes blanks, then "," and the blanks after it when a comma follows; true when it did.
    bool Comma()
    {
        SkipBlanks();
        if (AtEnd() || text[at] != ',')
            return false;
        ++at;
        SkipBlanks();
        return true;
    }
    // True when the rest of the input is a proper beginning of token (it ended inside it).
    bool PrefixAtEnd(const char* token) const
    {
        // For text that ends in "spri", rest is 4 and matches the start of "sprite_stretch". A
        // complete token gives false, as rest is then no longer below n.
        const size_t rest = text.size() - at, n = std::strlen(token);
        return rest < n && text.compare(at, rest, token, rest) == 0;
    }
    bool Digits(int& value);
    Outcome Unexpected(char c);
    // The format is argument 2 because the hidden this pointer counts as argument 1.
    Outcome Stop(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Reset()
    {
        strings = 0;
        count = 0;
        name.clear();
    }
    Outcome AddInteger(int value);
    Outcome RecordWidth(int width);
    Outcome FinishSprite();
    Outcome FinishAlphabet();
    Outcome Step();

    KytSpriteLibrary& lib;
    // Held by reference, so the text must outlive the parser.
    const std::string& text;
    KytSurface* surface;
    std::ostream& errors;
    std::ostream& warnings;
    size_t at = 0;
    bool lineStart = true;  // nothing but blanks since the last line feed
    State state = kStart;

    int kind = 0;  // 0 sprite, 1 stretch sprite, 2 alphabet
    int line = 1;
    std::string name;
    // Shared by the statements one after another: parameters in order for a sprite, the fixed
    // layout above for an alphabet.
    int ints[kMaxIntegers] = {};
    int strings = 0;
    int count = 0;
};

// Lets a statement continue over several lines, with comment lines in between, wherever a state
// calls it.
void KytSpriteDefParser::SkipFiller(bool skipFeeds)
{
    for (;;) {
        SkipBlanks();
        if (AtEnd())
            return;
        const char c = text[at];
        // A comment needs a line start, though blanks may precede it; after a token, # is an
        // unexpected character.
        if (lineStart && (c == '#' || c == '%' || (c == '/' && Peek(1) == '/'))) {
            while (!AtEnd() && text[at] != '\n')
                ++at;
            continue;  // its line feed is taken below (or by the state)
        }
        if (skipFeeds && c == '\n') {
            LineFeed();
            continue;
        }
        return;
    }
}

bool KytSpriteDefParser::LineFeed()
{
    if (Peek() != '\n' || AtEnd())
        return false;
    // Line feeds are taken only here, which keeps line and lineStart in step with at.
    ++at;
    ++line;
    lineStart = true;
    return true;
}

// Reads unsigned numbers only, so a minus sign ends up as an unexpected token. On false, value and
// position are unchanged.
bool KytSpriteDefParser::Digits(int& value)
{
    if (AtEnd() || !IsDigit(text[at]))
        return false;
    long long v = 0;
    while (!AtEnd() && IsDigit(text[at])) {
        v = v * 10 + (text[at] - '0');
        // Capping at every digit also keeps the next v * 10 well inside long long, however many
        // digits follow.
        if (v > INT_MAX)
            v = INT_MAX;  // saturates: a number past the int range reads as the largest int
        ++at;
    }
    value = int(v);
    lineStart = false;
    return true;
}

KytSpriteDefParser::Outcome KytSpriteDefParser::Unexpected(char c)
{
    // Input that breaks off gives kEnd and writes no message, while a wrong character is reported
    // and gives kStop. Run returns false for both.
    if (AtEnd())
        return kEnd;
    return Stop("Unexpected token on line %d: %c\n", line, c);
}

KytSpriteDefParser::Outcome KytSpriteDefParser::Stop(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Cuts a message at 511 characters, so a very long sprite name shortens the text instead of
    // overrunning the buffer.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    errors << buffer;
    return kStop;
}

void KytSpriteDefParser::Warn(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    warnings << buffer;
}

KytSpriteDefParser::Outcome KytSpriteDefParser::AddInteger(int value)
{
    // The number of parameters is judged only at the line feed, so a long list has to be bounded
    // while it is being read.
    if (count >= kMaxIntegers)
        return Stop("Int array overflow on line %d: there are already %d integers in the parser state.", line, count);
    ints[count++] = value;
    return kGoOn;
}

// Gives the next glyph to the current character and advances both, so one quoted character can
// start a run. For a first line 'A' 7, 5 the width 7 goes to slot 0 and slot 128 + 65 gets glyph
// 0; then 5 goes to slot 1 and B gets glyph 1.
KytSpriteDefParser::Outcome KytSpriteDefParser::RecordWidth(int width)
{
    const int glyph = ints[kNextGlyph], character = ints[kCurrentChar];
    // Tested before the stores: glyph 128 would write its width into the table, and character 128
    // its index into the header values.
    if (glyph > 127 || character > 127)
        return Stop("Alphabet overflow on line %d: current width index is %d (max 127), current letter ascii number "
                    "is %d (max 127).\n",
                    line, glyph, character);
    ints[glyph] = width;
    ints[kTableBase + character] = glyph;
    ++ints[kNextGlyph];
    ++ints[kCurrentChar];
    return kGoOn;
}

// Runs before the line feed is taken, so messages name the line the statement ends on. A wrong
// parameter count stops the parse; a duplicate name or refused geometry only warns and goes on.
KytSpriteDefParser::Outcome KytSpriteDefParser::FinishSprite()
{
    const int wanted = kind == 0 ? 6 : 7;
    if (strings != 1 || name.empty() || count != wanted) {
        if (kind == 0)
            return Stop("Wrong number of parameters on line %d. Sprite takes 6 parameters.\n", line);
        return Stop("Wrong number of parameters on line %d. Sprite stretch take 7 parameters.\n", line);
    }
    // The map is shared by all skins loaded into this library, so the first definition of a name
    // wins across skins too.
    if (lib.sprites.count(name)) {
        Warn("Sprite %s already exists. Line %d was ignored.\n", name.c_str(), line);
    } else {
        const KytPoint origin(ints[0], ints[1]);
        const KytSize cell(ints[2], ints[3]);
        KytSprite* sprite = nullptr;
        bool ok = false;
        if (kind == 0) {
            auto* s = new (std::nothrow) KytSprite;
            if (!s)
                return Stop("Memory allocation error when creating sprite '%s' on line %d.\n", name.c_str(), line);
            // The six numbers are x, y, cell width, cell height, frame count and frames per row:
            // 0, 0, 32, 32, 10, 5 makes ten frames in two rows.
            ok = s->Init(surface, origin, cell, ints[4], ints[5], 1.0);
            sprite = s;
        } else {
            auto* s = new (std::nothrow) KytSpriteStretch;
            if (!s)
                return Stop("Memory allocation error when creating sprite stretch '%s' on line %d.\n", name.c_str(),
                            line);
            // The last three numbers are first end, last end and direction, where 1 means vertical
            // and any other value horizontal.
            ok = s->Init(surface, origin, cell, ints[4], ints[5], ints[6] == 1);
            sprite = s;
        }
        if (!ok) {
            delete sprite;
            Warn(kind == 0 ? "Error when initializing sprite '%s' on line %d. Sprite not added to sprite map.\n"
                           : "Error when initializing sprite stretch '%s' on line %d. Sprite not added to sprite map.\n",
                 name.c_str(), line);
        } else {
            // From here the map owns the sprite, and the library's destructor deletes it.
            lib.sprites[name] = sprite;
        }
    }
    return kGoOn;
}

KytSpriteDefParser::Outcome KytSpriteDefParser::FinishAlphabet()
{
    if (lib.sprites.count(name)) {
        Warn("A sprite named %s already exists. Sprite alphabet ending on line %d was ignored.\n", name.c_str(), line);
        return kGoOn;
    }
    auto* alphabet = new (std::nothrow) KytSpriteAlphabet;
    if (!alphabet)
        return Stop("Memory allocation error when creating sprite alphabet '%s' ending on line %d.\n", name.c_str(),
                    line);
    const int glyphs = ints[kNextGlyph];
    // Wider than int because 128 saturated widths would overflow it; the test against INT_MAX must
    // come before the cast.
    long long strip = 0;
    for (int i = 0; i < glyphs; ++i)
        strip += ints[i];
    // Init copies the widths and the table, so the array can serve the next statement.
    bool ok = strip <= INT_MAX && alphabet->Init(surface, KytPoint(ints[kAlphabetX], ints[kAlphabetY]), glyphs,
                                                 int(strip), ints[kAlphabetHeight], ints, ints + kTableBase);
    if (!ok) {
        delete alphabet;
        Warn("Error when initializing sprite alphabet '%s' ending on line %d. Sprite not added to sprite map.\n",
             name.c_str(), line);
    } else {
        lib.sprites[name] = alphabet;
    }
    return kGoOn;
}

// Handles one token, or a few that belong together, and sets state for the next call. Text that
// ends inside a statement gives kEnd; only an end found at kStart is kDone.
KytSpriteDefParser::Outcome KytSpriteDefParser::Step()
{
    int value = 0;
    switch (state) {
    case kStart:
        SkipFiller(true);
        if (AtEnd())
            return kDone;
        // "sprite" at the very end of the text also counts as an unfinished "sprite_stretch", so
        // it is caught here before the comparisons below.
        if (PrefixAtEnd("sprite_stretch") || PrefixAtEnd("begin"))
            return kEnd;
        // The longer word must be tried first, because "sprite" matches its beginning as well.
        if (text.compare(at, 14, "sprite_stretch") == 0) {
            at += 14;
            kind = 1;
        } else if (text.compare(at, 6, "sprite") == 0) {
            at += 6;
            kind = 0;
        } else if (text.compare(at, 5, "begin") == 0 && !Has(5)) {
            return kEnd;
        } else if (text.compare(at, 5, "begin") == 0 && IsBlank(Peek(5))) {
            const size_t from = at;
            at += 5;
            SkipBlanks();
            if (PrefixAtEnd("alphabet"))
                return kEnd;
            // Any number of blanks may separate the two words, but no line feed.
            if (text.compare(at, 8, "alphabet") != 0) {
                at = from;
                return Unexpected('b');
            }
            at += 8;
            kind = 2;
            // Clears the widths, table and counters left by an earlier statement. Characters the
            // alphabet does not mention keep entry 0 and so draw its first glyph.
            std::memset(ints, 0, sizeof(int) * kAlphabetCount);
        } else {
            return Unexpected(text[at]);
        }
        Reset();
        if (kind == 2)
            count = kAlphabetCount;
        lineStart = false;
        state = kName;
        return kGoOn;
    case kName: {
        SkipFiller(true);
        if (AtEnd())
            return kEnd;
        if (!IsNameChar(text[at]))
            return Unexpected(text[at]);
        const size_t from = at;
        while (!AtEnd() && IsNameChar(text[at]))
            ++at;
        name.assign(text, from, at - from);
        ++strings;
        lineStart = false;
        state = kind == 2 ? kAlphaX : kNumber;
        return kGoOn;
    }
    case kNumber:
        // Line feeds are skipped before a number, so a parameter list may break after a comma or
        // after the name.
        SkipFiller(true);
        if (!Digits(value))
            return Unexpected(Peek());
        state = kSeparator;
        return AddInteger(value);
    case kSeparator:
        if (Comma()) {
            state = kNumber;
            return kGoOn;
        }
        // Comma has already skipped the blanks, so trailing ones do not hide the line feed. The
        // statement is stored only when this line feed is there, even on the last line of the
        // text.
        if (Peek() == '\n' && !AtEnd()) {
            const Outcome o = FinishSprite();
            if (o != kGoOn)
                return o;
            LineFeed();
            Reset();
            state = kStart;
            return kGoOn;
        }
        return Unexpected(Peek());
    case kAlphaX:
        SkipFiller(true);
        if (!Digits(ints[kAlphabetX]))
            return Unexpected(Peek());
        state = kAlphaY;
        return kGoOn;
    case kAlphaY:
    // Both states read a comma and a number, which must share a line. The height must also be
    // followed by a line feed, since the glyph lines start below it.
    case kAlphaH: {
        SkipFiller(true);
        if (Peek() != ',' || AtEnd())
            return Unexpected(Peek());
        const size_t token = at;
        ++at;
        SkipBlanks();
        if (!Digits(ints[state == kAlphaY ? kAlphabetY : kAlphabetHeight])) {
            // Noted before the rewind, because back at the comma AtEnd is false again and a
            // broken-off text would look like a wrong token.
            const bool ended = AtEnd();
            at = token;
            return ended ? kEnd : Unexpected(',');
        }
        if (state == kAlphaY) {
            state = kAlphaH;
            return kGoOn;
        }
        SkipBlanks();
        if (!LineFeed()) {
            const bool ended = AtEnd();
            at = token;
            return ended ? kEnd : Unexpected(',');
        }
        state = kGlyphStart;
        return kGoOn;
    }
    case kGlyphStart:
        // Comment lines may stand between glyph lines. A glyph for # is not taken for one, since
        // its line starts with a quote.
        SkipFiller(true);
        if (AtEnd())
            return kEnd;
        if (text[at] == '\'') {
            // "'" any character but a line feed "'" and at least one blank
            for (size_t k = 1; k <= 3; ++k) {
                // The checks go left to right, so the text may end after any of the characters and
                // still count as broken off. The quote itself is allowed as the character, as in
                // '''.
                if (!Has(k))
                    return kEnd;
                const char c = text[at + k];
                if ((k == 1 && c == '\n') || (k == 2 && c != '\'') || (k == 3 && !IsBlank(c)))
                    return Unexpected('\'');
            }
            // The cast keeps codes above 127 from turning negative, so RecordWidth's range test
            // catches them instead of indexing in front of the table.
            ints[kCurrentChar] = static_cast<unsigned char>(text[at + 1]);
            at += 3;
            SkipBlanks();
            lineStart = false;
            state = kWidthFirst;
            return kGoOn;
        }
        if (text.compare(at, 12, "end alphabet") == 0) {
            const size_t token = at;
            at += 12;
            SkipBlanks();
            if (AtEnd())
                return kEnd;
            if (Peek() != '\n') {
                at = token;
                return Unexpected('e');
            }
            // Called ahead of LineFeed so that its messages give the line of "end alphabet".
            const Outcome o = FinishAlphabet();
            if (o != kGoOn)
                return o;
            LineFeed();
            Reset();
            state = kStart;
            return kGoOn;
        }
        if (PrefixAtEnd("end alphabet"))
            return kEnd;
        return Unexpected(text[at]);
    case kWidthFirst:
    case kWidthNext:
        // The first width may stand on a line below its character, but a width after a comma has
        // to follow on the same line.
        if (state == kWidthFirst)
            SkipFiller(true);
        else
            SkipBlanks();
        if (!Digits(value))
            return Unexpected(Peek());
        state = kWidthSep;
        return RecordWidth(value);
    case kWidthSep:
        if (Comma()) {
            state = kWidthNext;
            return kGoOn;
        }
        // The next line must name its character again; only the glyph counter runs on from line to
        // line.
        if (LineFeed()) {
            state = kGlyphStart;
            return kGoOn;
        }
        return Unexpected(Peek());
    }
    return kStop;
}

// Statements finished before an error stay in the library, as they are stored while reading.
bool KytSpriteDefParser::Run()
{
    for (;;) {
        const Outcome o = Step();
        if (o == kGoOn)
            continue;
        return o == kDone;
    }
}

KytSpriteLibrary& KytSpriteLibrary::Instance()
{
    bool created;
    return Instance(&created);
}

// created is true just for the call that builds the library.
KytSpriteLibrary& KytSpriteLibrary::Instance(bool* created)
{
    static KytSpriteLibrary* library = nullptr;  // lives to the end of the process
    *created = !library;
    if (!library)
        library = new KytSpriteLibrary;
    return *library;
}

KytSpriteLibrary::KytSpriteLibrary()
{
    defaultSprite.Init(nullptr, KytPoint(0, 0), KytSize(0, 0), 1, 1, 0);
    defaultStretch.Init(nullptr, KytPoint(0, 0), KytSize(10, 10), 1, 1, false);
    static const int noWidths[1] = {0};
    static const int noTable[128] = {};
    defaultAlphabet.Init(nullptr, KytPoint(0, 0), 0, 0, 0, noWidths, noTable);
}

// Sprites only point at their skin's surface, so both maps have to be emptied here.
KytSpriteLibrary::~KytSpriteLibrary()
{
    for (auto& [n, sprite] : sprites)
        delete sprite;
    for (auto& [n, skin] : skins)
        delete skin;
}

bool KytSpriteLibrary::Parse(std::istream& input, KytSurface* surface, std::ostream& errors, std::ostream& warnings)
{
    // Unlocks in its destructor, so the lock is released on a normal return and also when reading
    // or parsing throws.
    struct Hold {
        Hold() { parserLock.Lock(-1); }
        ~Hold() { parserLock.Unlock(); }
    } hold;
    // The braces matter: with round brackets this line would declare a function instead of a
    // string.
    const std::string text{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
    KytSpriteDefParser parser(*this, text, surface, errors, warnings);
    return parser.Run();
}

namespace {

// Makes one log entry per message. A last message without a line feed is still logged.
void LogLines(const char* skin, const std::string& messages)
{
    std::istringstream in(messages);
    std::string message;
    while (std::getline(in, message))
        KytLog(__FILE__, __LINE__, "spritedef %s: %s\n", skin, message.c_str());
}

}  // namespace

bool KytSpriteLibrary::Load(const char* skin)
{
    if (!skin)
        return false;
    if (skins.count(skin))
        return true;
    std::string path;
    // An exception while the path is looked up counts as a skin that cannot be loaded.
    try {
        if (!KytRegistry::GetSpriteDefPath(skin, path))
            return false;
    } catch (...) {
        return false;
    }
    // Opened before the surface is created, so a missing definition file leaves nothing to free.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    auto* surface = new KytSurface;
    if (!surface->Load(skin)) {
        delete surface;
        return false;
    }
    // Registered before the parse, because sprites receive this pointer as they are created and
    // those stored before an error go on using it.
    skins[skin] = surface;
    std::ostringstream errors, warnings;
    const bool ok = Parse(file, surface, errors, warnings);
    // Warnings are logged even when the parse succeeds, since skipped sprites do not make it fail.
    LogLines(skin, warnings.str());
    LogLines(skin, errors.str());
    return ok;
}

KytSprite* KytSpriteLibrary::Find(const std::string& name) const
{
    auto it = sprites.find(name);
    return it == sprites.end() ? nullptr : it->second;
}

// Returns a sprite of whatever kind has the name. The result is never null, but the fallback is
// one shared object, so changes made through it show up for other callers.
KytSprite* KytSpriteLibrary::GetSprite(const std::string& name)
{
    KytSprite* s = Find(name);
    return s ? s : &defaultSprite;
}

KytSpriteStretch* KytSpriteLibrary::GetStretch(const std::string& name)
{
    // The cast gives null both for an unknown name and for a sprite of another kind, so either
    // case ends at the default.
    auto* s = dynamic_cast<KytSpriteStretch*>(Find(name));
    return s ? s : &defaultStretch;
}

KytSpriteAlphabet* KytSpriteLibrary::GetAlphabet(const std::string& name)
{
    auto* s = dynamic_cast<KytSpriteAlphabet*>(Find(name));
    return s ? s : &defaultAlphabet;
}

// Unlike the sprite getters this has no fallback: a skin that was not loaded gives null, which the
// caller must check.
KytSurface* KytSpriteLibrary::GetSkin(const std::string& skin) const
{
    auto it = skins.find(skin);
    return it == skins.end() ? nullptr : it->second;
}
