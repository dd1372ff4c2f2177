/*
 * Checks the helpers that rewrite names into identifiers, recognise reserved words, and add or
 * remove a unique prefix. A prefix is 37 characters long: an underscore, then the 32 hex digits of
 * a UUID in groups parted by four more underscores. Tests that need a known prefix install their
 * own byte source through CFUUIDSetTestSource. That source and the locale are process-wide, so a
 * test that changes one has to put it back before it ends.
 */
#include "framework/kyt_names.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <set>
#include <vector>

#include "platform/cf_uuid.h"

TEST(Names, SpacesAndUnderscores)
{
    std::string s = "Lead  Synth_2 ";
    KytSpacesToUnderscores(s);
    EXPECT_EQ(s, "Lead__Synth_2_");
    KytUnderscoresToSpaces(s);
    EXPECT_EQ(s, "Lead  Synth 2 ");
    char buffer[] = "a b c d";
    // The limit counts characters looked at, not replacements: the spaces at indexes 1 and 3
    // change, the one at index 5 stays.
    KytSpacesToUnderscoresN(buffer, 4);
    EXPECT_STREQ(buffer, "a_b_c d");
    char shorter[] = "a b\0c d";
    KytSpacesToUnderscoresN(shorter, 100);  // stops at the zero byte
    // Compares all 8 bytes, both zero bytes included; a string comparison would end at the first
    // zero and miss a change behind it.
    EXPECT_EQ(std::memcmp(shorter, "a_b\0c d", 8), 0);
    std::string mixed = "ABC xyz \xC3\x84";
    KytToLowerAscii(mixed);
    EXPECT_EQ(mixed, "abc xyz \xC3\x84");
}

TEST(Names, Identifiers)
{
    struct Case {
        std::string name;
        bool is_identifier;
        std::string made;
    };
    // Replacement goes byte by byte, so the two-byte é yields two underscores. A leading digit is
    // replaced rather than prefixed, and an empty name becomes "_" because an identifier needs at
    // least one character.
    for (const Case& c : {Case{"2nd Osc", false, "_nd_Osc"}, Case{"", false, "_"}, Case{"Osc_2", true, "Osc_2"},
                          Case{"_a1", true, "_a1"}, Case{"a-b", false, "a_b"}, Case{"9", false, "_"},
                          Case{"Caf\xC3\xA9", false, "Caf__"}, Case{"x.y z!", false, "x_y_z_"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KytIsIdentifier(c.name), c.is_identifier);
        std::string s = c.name;
        KytMakeIdentifier(s);
        EXPECT_EQ(s, c.made);
        EXPECT_TRUE(KytIsIdentifier(s));
    }
}

TEST(Names, ReservedWords)
{
    // Case is ignored and a space counts as an underscore, so "Proto Hom" matches proto_hom. A
    // hyphen does not, and neither does a word with a leading space.
    for (const char* word : {"print", "if", "else", "while", "return", "int", "float", "complex", "struct",
                             "typedef", "main", "module", "proto_hom", "resonator", "power", "Resonator",
                             "Proto Hom", "PROTO_HOM", "IF", "in", "Out", "wire", "enslave", "Link Module Ctrl"})
        EXPECT_TRUE(KytIsReservedWord(word)) << word;
    for (const char* word : {"printer", "proto-hom", "", "modules", " if", "float2", "inlet", "wires"})
        EXPECT_FALSE(KytIsReservedWord(word)) << word;
}

TEST(UniquePrefix, ShapeAndDistinctness)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string prefix = KytMakeUniquePrefix();
        ASSERT_EQ(prefix.size(), 37u);
        for (size_t k = 0; k < prefix.size(); ++k) {
            const char c = prefix[k];
            if (k == 0 || k == 9 || k == 14 || k == 19 || k == 24)
                EXPECT_EQ(c, '_');
            else
                EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << prefix;
        }
        seen.insert(prefix);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(UniquePrefix, BytesInOrderAndFailure)
{
    CFUUIDSetTestSource([](UInt8 bytes[16]) {
        for (int i = 0; i < 16; ++i)
            bytes[i] = UInt8(i * 17);  // 00 11 22 ... FF
        return true;
    });
    EXPECT_EQ(KytMakeUniquePrefix(), "_00112233_4455_6677_8899_AABBCCDDEEFF");
    EXPECT_EQ(KytMakeUniqueName("Osc"), "_00112233_4455_6677_8899_AABBCCDDEEFFOsc");
    // When no bytes can be had the prefix is empty, and the unique name falls back to the bare
    // name.
    CFUUIDSetTestSource([](UInt8*) { return false; });
    EXPECT_EQ(KytMakeUniquePrefix(), "");
    EXPECT_EQ(KytMakeUniqueName("Osc"), "Osc");
    CFUUIDSetTestSource(nullptr);
}

TEST(UniquePrefix, StripAndGet)
{
    // Includes a name that starts with an underscore but is too short, and one that is long enough
    // but has no underscores; neither may be taken as prefixed.
    for (const std::string& name : std::vector<std::string>{"", "Osc", "_x", "Filter 1", std::string(100, 'z'), "\xC3\xA9t\xC3\xA9"}) {
        const std::string unique = KytMakeUniqueName(name);
        EXPECT_EQ(KytStripUniquePrefix(unique), name);
        EXPECT_EQ(KytGetUniquePrefix(unique), unique.substr(0, 37));
        EXPECT_EQ(KytStripUniquePrefix(name), name);
        EXPECT_EQ(KytGetUniquePrefix(name), "");
    }
    // Only the underscores count, and only past 36 characters.
    const std::string underscores_only = "_aaaaaaaa_bbbb_cccc_dddd_eeeeeeeeeeee";
    ASSERT_EQ(underscores_only.size(), 37u);
    EXPECT_EQ(KytStripUniquePrefix(underscores_only), "");
    EXPECT_EQ(KytGetUniquePrefix(underscores_only), underscores_only);
    EXPECT_EQ(KytStripUniquePrefix(underscores_only.substr(0, 36)), underscores_only.substr(0, 36));
    // Long enough, but index 24 holds a hyphen instead of the fifth underscore, so nothing is
    // stripped.
    EXPECT_EQ(KytStripUniquePrefix("_aaaaaaaa_bbbb_cccc_dddd-eeeeeeeeeeeeName"),
              "_aaaaaaaa_bbbb_cccc_dddd-eeeeeeeeeeeeName");
}

TEST(UniquePrefix, DigitsAreTheSameUnderAGermanLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string the pointer refers to.
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    CFUUIDSetTestSource([](UInt8 bytes[16]) {
        for (int i = 0; i < 16; ++i)
            bytes[i] = UInt8(0xF0 + i);
        return true;
    });
    const std::string prefix = KytMakeUniquePrefix();
    CFUUIDSetTestSource(nullptr);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(prefix, "_F0F1F2F3_F4F5_F6F7_F8F9_FAFBFCFDFEFF");
}
