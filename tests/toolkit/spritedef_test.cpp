// The spritedef parser against hand-written fixtures (tests/fixtures/spritedef):
// the exact messages, their line numbers, what is entered and what is kept;
// and the library's one read per skin.
#include "toolkit/kyt_sprite_library.h"
#include "toolkit/kyt_surface.h"
#include "toolkit_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Result of one Parse call. Warnings are kept apart from errors because a parse that only warns
// still returns true.
struct Parsed {
    bool ok;
    std::string errors, warnings;
};

// Parses into the caller's library, so several calls add up in it. The sprites keep the surface's
// address: it must outlive their use, and null leaves them without an image.
Parsed ParseFixture(KytSpriteLibrary& lib, const char* name, KytSurface* surface = nullptr)
{
    // Binary mode hands the parser the file's exact bytes, which the fixtures on line ends and
    // high bytes depend on. A missing fixture is reported but does not stop the test.
    std::ifstream in(std::string(CORVANE_FIXTURES) + "/spritedef/" + name + ".spritedef", std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream e, w;
    const bool ok = lib.Parse(in, surface, e, w);
    return Parsed{ok, e.str(), w.str()};
}

}  // namespace

TEST(SpriteDef, MessagesAndLinesOfEachFixture)
{
    struct Case {
        const char* fixture;
        bool ok;
        const char* errors;
        const char* warnings;
        // Names in the library afterwards, in the order GetSprites yields them, which is
        // alphabetical.
        std::vector<const char*> entered;
    };
    const Case cases[] = {
        {"five_numbers", false, "Wrong number of parameters on line 2. Sprite takes 6 parameters.\n", "", {"a"}},
        {"eight_numbers", false, "Wrong number of parameters on line 1. Sprite stretch take 7 parameters.\n", "", {}},
        {"overflow_129", false,
         "Alphabet overflow on line 3: current width index is 128 (max 127), current letter ascii number is 96 "
         "(max 127).\n",
         "", {}},
        {"hash_after_number", false, "Unexpected token on line 2: #\n", "", {"a"}},
        {"cr_line_ends", false, "Unexpected token on line 1: \r\n", "", {}},
        {"end_two_spaces", false, "Unexpected token on line 3: e\n", "", {}},
        {"no_final_lf", false, "", "", {"a"}},
        {"eof_in_statement", false, "", "", {"a"}},
        {"int_overflow", false, "Int array overflow on line 1: there are already 512 integers in the parser state.",
         "", {}},
        {"keyword_no_blank", true, "", "", {"bar", "foo"}},
        {"width_comma_line_feed", false, "Unexpected token on line 2: \n\n", "", {}},
        {"high_byte", false, "Unexpected token on line 1: \xc3\n", "", {}},
        {"lines_and_comments", true, "",
         "Error when initializing sprite 'multi' on line 9. Sprite not added to sprite map.\n"
         "Sprite dup already exists. Line 21 was ignored.\n"
         "A sprite named abc already exists. Sprite alphabet ending on line 23 was ignored.\n",
         {"abc", "dup", "s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // A new library for each fixture: names such as "a" recur and would otherwise be refused
        // as duplicates.
        KytSpriteLibrary lib;
        const Parsed p = ParseFixture(lib, c.fixture);
        EXPECT_EQ(p.ok, c.ok);
        EXPECT_EQ(p.errors, c.errors);
        EXPECT_EQ(p.warnings, c.warnings);
        std::vector<std::string> names;
        for (const auto& [n, s] : lib.GetSprites())
            names.push_back(n);
        EXPECT_EQ(names, std::vector<std::string>(c.entered.begin(), c.entered.end()));
    }
}

TEST(SpriteDef, WhatTheStatementsDefine)
{
    KytSpriteLibrary lib;
    KytSurface surface;
    // This fixture gives three warnings, yet Parse returns true and the remaining statements take
    // effect.
    ASSERT_TRUE(ParseFixture(lib, "lines_and_comments", &surface).ok);
    KytSpriteAlphabet* abc = lib.GetAlphabet("abc");
    // A failed lookup returns the library's default object and not null, so success is tested by
    // comparing with that default. Find, in contrast, returns null.
    ASSERT_NE(abc, &lib.GetDefaultAlphabet());
    EXPECT_EQ(abc->GetSurface(), &surface);
    EXPECT_EQ(abc->GetOrigin(), KytPoint(1, 2));
    EXPECT_EQ(abc->GetHeight(), 3);
    EXPECT_EQ(abc->GetGlyphCount(), 4);
    // The glyph B had before it was remapped still takes up room in the strip: 5 + 7 + 9 = 21 for
    // A, C and the new B leaves 6 for it.
    EXPECT_EQ(abc->GetStripWidth(), 27);
    EXPECT_EQ(abc->GetCharWidth('A'), 5);
    EXPECT_EQ(abc->GetCharWidth('B'), 9);  // remapped to a new glyph
    EXPECT_EQ(abc->GetGlyphOf('B'), 3);
    EXPECT_EQ(abc->GetCharWidth('C'), 7);
    EXPECT_EQ(abc->GetCharWidth('D'), 5);  // unset: glyph 0
    KytSpriteStretch* s = lib.GetStretch("s");
    ASSERT_NE(s, &lib.GetDefaultStretch());
    EXPECT_FALSE(s->IsVertical());  // only 1 means vertical
    EXPECT_EQ(s->GetFirstEnd(), 2);
    EXPECT_EQ(lib.GetSprite("dup")->GetDeadAngle(), 1.0);
    EXPECT_EQ(lib.GetSprite("missing"), &lib.GetDefaultSprite());
    EXPECT_EQ(lib.GetAlphabet("dup"), &lib.GetDefaultAlphabet());  // a plain sprite is no alphabet
    EXPECT_EQ(lib.GetStretch("abc"), &lib.GetDefaultStretch());

    KytSpriteLibrary kw;
    ASSERT_TRUE(ParseFixture(kw, "keyword_no_blank").ok);
    EXPECT_TRUE(kw.GetStretch("bar")->IsVertical());
    EXPECT_EQ(kw.Find("foo")->GetCellSize(), KytSize(4, 4));

    KytSpriteLibrary q;
    ASSERT_TRUE(ParseFixture(q, "quote_characters").ok);
    KytSpriteAlphabet* quotes = q.GetAlphabet("q");
    EXPECT_EQ(quotes->GetCharWidth('\''), 3);
    EXPECT_EQ(quotes->GetCharWidth(' '), 4);
    // 127 is the last code the alphabet's table holds.
    EXPECT_EQ(quotes->GetCharWidth(127), 5);
}

TEST(SpriteDef, TheFirstSkinWinsADuplicateName)
{
    KytSpriteLibrary lib;
    KytSurface one, two;
    ASSERT_TRUE(ParseFixture(lib, "skin_one", &one).ok);
    // Parsing the second skin into the same library keeps the first "knob" and its surface. The
    // duplicate costs only its own line; "other" is still entered.
    const Parsed p = ParseFixture(lib, "skin_two", &two);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.warnings, "Sprite knob already exists. Line 3 was ignored.\n");
    EXPECT_EQ(lib.Find("knob")->GetSurface(), &one);
    EXPECT_EQ(lib.Find("other")->GetSurface(), &two);
}

TEST(SpriteDef, DefaultsOfTheLibrary)
{
    KytSpriteLibrary lib;
    // One frame of size 0 × 0: frame 0 can be selected but covers no pixels, so a caller may use
    // the result of a failed lookup like any other sprite.
    EXPECT_EQ(lib.GetDefaultSprite().GetFrameCount(), 1);
    EXPECT_EQ(lib.GetDefaultSprite().GetCellSize(), KytSize(0, 0));
    EXPECT_EQ(lib.GetDefaultStretch().GetCellSize(), KytSize(10, 10));
    EXPECT_EQ(lib.GetDefaultStretch().GetFirstEnd(), 1);
    EXPECT_FALSE(lib.GetDefaultStretch().IsVertical());
    EXPECT_EQ(lib.GetDefaultAlphabet().GetGlyphCount(), 0);
    EXPECT_EQ(lib.GetDefaultAlphabet().GetCharWidth('A'), 0);
}

TEST(SpriteDef, ASkinIsReadOnceAndAMissingFileLetsALaterLoadRetry)
{
    SkinHome skins;
    KytSpriteLibrary lib;
    // A load that lacks either file registers nothing, which is what lets a later call try again.
    // The three calls add one file at a time.
    EXPECT_FALSE(lib.Load("panel"));  // neither file
    skins.WriteText("panel.spritedef", "sprite knob 0,0,2,2,1,1\n");
    EXPECT_FALSE(lib.Load("panel"));  // no PNG yet
    EXPECT_EQ(lib.GetSkin("panel"), nullptr);
    skins.WritePng("panel", 4, 4, Coordinates);
    EXPECT_TRUE(lib.Load("panel"));
    ASSERT_NE(lib.GetSkin("panel"), nullptr);
    EXPECT_EQ(lib.Find("knob")->GetSurface(), lib.GetSkin("panel"));
    // The file is replaced after the successful load: "later" staying unknown proves that the
    // second Load did not read it.
    skins.WriteText("panel.spritedef", "sprite later 0,0,2,2,1,1\n");
    EXPECT_TRUE(lib.Load("panel"));  // not read again
    EXPECT_EQ(lib.Find("later"), nullptr);

    skins.WriteText("bad.spritedef", "sprite x 0,0,2,2,1\n");
    skins.WritePng("bad", 4, 4, Coordinates);
    // Five numbers where a sprite takes six: the parse fails, but the skin is registered. The next
    // Load finds it and returns true, so only the first call reports the failure.
    EXPECT_FALSE(lib.Load("bad"));
    EXPECT_NE(lib.GetSkin("bad"), nullptr);  // registered whatever the parse gave
    EXPECT_TRUE(lib.Load("bad"));
}

// Geometry whose sums would leave the int range when drawn: each line is
// refused with the reader's message and its line; the largest accepted
// geometry draws at a far position without overflow (UBSan watches the sums).
TEST(SpriteDef, GeometryPastTheDrawableRangeIsRefusedWithItsLine)
{
    const std::string stretch = "Error when initializing sprite stretch 's' on line 2. Sprite not added to sprite map.\n";
    const std::string sprite = "Error when initializing sprite 's' on line 2. Sprite not added to sprite map.\n";
    const std::string alphabet =
        "Error when initializing sprite alphabet 's' ending on line 4. Sprite not added to sprite map.\n";
    struct Case {
        const char* lines;
        // A reference to one of the three strings above, which must live as long as the table.
        const std::string& warning;
    };
    // The limit is 2^24 = 16777216 for the ends of a stretch sprite and for the far edge of the
    // source area. An x of 16777215 with width 2 ends at 16777217 and is refused, as are four 1 px
    // frames in a row from 16777213 and glyphs of 8 + 9 px from 16777200.
    const Case cases[] = {
        {"sprite_stretch s 5621910878,0,0,4,1,1,2\n", stretch},  // the fuzzer's input: x saturates to INT_MAX
        {"sprite_stretch s 2147483647,0,0,4,1,1,2\n", stretch},
        {"sprite_stretch s 0,2147483647,4,0,1,1,1\n", stretch},
        {"sprite_stretch s 0,0,4,4,2147483647,1,0\n", stretch},
        {"sprite_stretch s 0,0,4,4,1,2147483647,1\n", stretch},
        {"sprite_stretch s 0,0,4,4,16777217,0,0\n", stretch},
        {"sprite_stretch s 16777215,0,2,4,1,1,0\n", stretch},
        {"sprite s 2147483640,0,4,4,4,4\n", sprite},
        {"sprite s 0,0,1073741824,4,3,3\n", sprite},
        {"sprite s 0,0,4,1073741824,3,1\n", sprite},
        {"sprite s 16777213,0,1,1,4,4\n", sprite},
        {"begin alphabet s 2147483647,0,4\n'A' 1\nend alphabet\n", alphabet},
        {"begin alphabet s 0,0,4\n'A' 2147483647, 2147483647\nend alphabet\n", alphabet},
        {"begin alphabet s 0,0,2147483647\n'A' 1\nend alphabet\n", alphabet},
        {"begin alphabet s 16777200,0,4\n'A' 8, 9\nend alphabet\n", alphabet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        KytSpriteLibrary lib;
        std::istringstream in(std::string("# skin\n") + c.lines);
        std::ostringstream e, w;
        // Refused geometry is a warning and not an error: Parse goes on and returns true, and the
        // name stays undefined.
        EXPECT_TRUE(lib.Parse(in, nullptr, e, w));
        EXPECT_EQ(e.str(), "");
        EXPECT_EQ(w.str(), c.warning);
        EXPECT_EQ(lib.Find("s"), nullptr);
    }

    KytSpriteLibrary lib;
    // Each statement reaches exactly 16777216, one less than its refused counterpart above:
    // 16777214 + 2, 16777212 + 4 for both "v" and "f", and 16777200 + 8 + 8.
    std::istringstream in("sprite_stretch h 16777214,0,2,4,1,1,0\nsprite_stretch v 0,16777212,4,4,16777216,16777216,1\n"
                          "sprite f 16777212,0,1,1,4,4\nbegin alphabet a 16777200,0,4\n'A' 8, 8\nend alphabet\n");
    std::ostringstream e, w;
    ASSERT_TRUE(lib.Parse(in, nullptr, e, w));
    EXPECT_EQ(w.str(), "");
    Canvas canvas(8, 8);
    const KytRectangle clip(0, 0, 8, 8);
    // A position of 2^29 plus a length of 2^29 is 2^30, which leaves room below 2^31 for the 2^24
    // the geometry may add.
    const KytPoint far(1 << 29, 1 << 29);
    EXPECT_TRUE(lib.GetStretch("h")->Draw(&canvas.surface, clip, far, 1 << 29));
    // At length 20 the sprite is far shorter than its two ends of 16777216 px each.
    EXPECT_TRUE(lib.GetStretch("v")->Draw(&canvas.surface, clip, KytPoint(0, 0), 20));
    KytSprite* f = lib.GetSprite("f");
    // Four frames in one row of 1 px cells: frame 3 starts at 16777212 + 3 = 16777215 and ends on
    // the limit.
    f->SetFrame(3);
    EXPECT_EQ(f->GetCurrentCell(), KytRectangle(16777215, 0, 16777216, 1));
    EXPECT_TRUE(lib.GetAlphabet("a")->DrawChar(&canvas.surface, clip, far, 'B'));
}
