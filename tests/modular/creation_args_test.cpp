// The creation-text reader reads what the creators' scanf formats read, from
// the same texts: one table of tricky texts, each read by the scanf format a
// creator used and by the reader from the equivalent argument list, both
// held against the hand-derived result. Then the record's creation rules,
// the optional fields' second reading and the refusal's wording.
#include "modular/creation_args.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr t_type_argument kRate = float_argument("Sampling Rate", 44100.0f, 1.0f, 1e6f, false);
constexpr t_type_argument kBlock = kBlockSizeArgument;
constexpr t_type_argument kF1 = float_argument("Stiffness", 1.0f, 0.0f, 10.0f, true);
constexpr t_type_argument kF2 = float_argument("Strength", 1.0f, 0.0f, 10.0f, true);
constexpr t_type_argument kSmooth = optional_argument(int_argument("Smooth", 0, 0, 1, true));
constexpr t_type_argument kGain = float_argument("Gain", 0.0f, 0.0f, 2.0f, true);
constexpr t_type_argument kOption = optional_argument(int_argument("Option", 0, 0, 1, false));

// The shapes the creators read, with the scanf formats they used.
enum class Shape { rate_block, two_floats, block_only, gain, volume };

std::vector<t_type_argument> fields_of(Shape s)
{
    switch (s) {
    case Shape::rate_block: return {kRate, kBlock};
    case Shape::two_floats: return {kRate, kBlock, kF1, kF2};
    case Shape::block_only: return {kBlock};
    case Shape::gain: return {kRate, kBlock, kSmooth};
    case Shape::volume: return {kRate, kBlock, kGain, kOption};
    }
    return {};
}

std::string show(int count, const std::vector<std::string>& values, const char* name)
{
    std::string s = std::to_string(count) + ":";
    for (const std::string& v : values)
        s += " " + v;
    return s + " [" + name + "]";
}

std::string real(float f)
{
    char b[32];
    snprintf(b, sizeof b, "%g", static_cast<double>(f));
    return b;
}

// The old reading: the format the creator passed to sscanf (with its
// fallback form), the fields it converted shown in order.
std::string old_read(Shape s, const char* text)
{
    float rate = 0, a = 0, b = 0;
    int block = 0, i = 0;
    char name[64] = "";
    int n = 0;
    std::vector<std::string> v;
    switch (s) {
    case Shape::rate_block:
        n = sscanf(text, "%f %d %63s", &rate, &block, name);
        break;
    case Shape::two_floats:
        n = sscanf(text, "%f %d %f %f %63s", &rate, &block, &a, &b, name);
        break;
    case Shape::block_only:
        n = sscanf(text, "%d %63s", &block, name);
        if (n >= 1)
            v.push_back(std::to_string(block));
        return show(n, v, name);
    case Shape::gain:
        n = sscanf(text, "%f %d %d %63s", &rate, &block, &i, name);
        if (n != 4)
            n = sscanf(text, "%f %d %63s", &rate, &block, name);
        else
            return show(n, {real(rate), std::to_string(block), std::to_string(i)}, name);
        break;
    case Shape::volume:
        n = sscanf(text, "%f %d %f %d %63s", &rate, &block, &a, &i, name);
        if (n != 5) {
            n = sscanf(text, "%f %d %f %63s", &rate, &block, &a, name);
            if (n >= 3)
                return show(n, {real(rate), std::to_string(block), real(a)}, name);
        } else {
            return show(n, {real(rate), std::to_string(block), real(a), std::to_string(i)}, name);
        }
        break;
    }
    if (n >= 1)
        v.push_back(real(rate));
    if (n >= 2)
        v.push_back(std::to_string(block));
    if (s == Shape::two_floats && n >= 3)
        v.push_back(real(a));
    if (s == Shape::two_floats && n >= 4)
        v.push_back(real(b));
    return show(n, v, name);
}

std::string new_read(Shape s, const char* text)
{
    const std::vector<t_type_argument> fields = fields_of(s);
    const t_creation_fields c = creation_read_fields(fields, 1, text);
    std::vector<std::string> v;
    for (int k = 0; k < c.numbers; ++k)
        if (c.given[k])
            v.push_back(fields[static_cast<size_t>(k)].kind == 1 ? real(c.real(k)) : std::to_string(c.whole(k)));
    return show(c.count, v, c.name);
}

struct Case {
    Shape shape;
    const char* text;
    const char* want;   // count: fields given [name]
};

const std::string kLong(70, 'x');
const std::string kLongText = "44100 64 " + kLong;
const std::string kCut = "3: 44100 64 [" + std::string(63, 'x') + "]";

const Case kCases[] = {
    {Shape::rate_block, "44100 64 name", "3: 44100 64 [name]"},
    {Shape::rate_block, "44100.5 64 n", "3: 44100.5 64 [n]"},
    // The block stops at the point: the name is what follows it.
    {Shape::rate_block, "44100 64.5 n", "3: 44100 64 [.5]"},
    {Shape::rate_block, "44100 64", "2: 44100 64 []"},
    {Shape::rate_block, "", "-1: []"},
    {Shape::rate_block, " \t\n", "-1: []"},
    {Shape::rate_block, "abc 64 n", "0: []"},
    {Shape::rate_block, "44100 abc n", "1: 44100 []"},
    {Shape::rate_block, "44100,64 n", "1: 44100 []"},
    {Shape::rate_block, "44100 64 a b", "3: 44100 64 [a]"},
    {Shape::rate_block, "1e5 64 n", "3: 100000 64 [n]"},
    {Shape::rate_block, "inf 64 n", "3: inf 64 [n]"},
    {Shape::rate_block, "nan 64 n", "3: nan 64 [n]"},
    {Shape::rate_block, "0x10 64 n", "3: 16 64 [n]"},
    {Shape::rate_block, "+44100 -64 n", "3: 44100 -64 [n]"},
    {Shape::rate_block, "44100\t64\nn\r", "3: 44100 64 [n]"},
    {Shape::two_floats, "44100 64 1.5 2.5 m", "5: 44100 64 1.5 2.5 [m]"},
    {Shape::two_floats, "44100 64 1.5", "3: 44100 64 1.5 []"},
    {Shape::two_floats, "44100 64 1.5 -", "3: 44100 64 1.5 []"},
    {Shape::two_floats, "44100 64 1 2m", "5: 44100 64 1 2 [m]"},
    {Shape::block_only, "1024 h", "2: 1024 [h]"},
    {Shape::block_only, "1024.5 h", "2: 1024 [.5]"},
    {Shape::block_only, "h", "0: []"},
    // The optional integer: given, left out, or the name read in its place.
    {Shape::gain, "44100 1024 1 g", "4: 44100 1024 1 [g]"},
    {Shape::gain, "44100 1024 g", "3: 44100 1024 [g]"},
    {Shape::gain, "44100 1024 1", "3: 44100 1024 [1]"},
    {Shape::gain, "44100 1024 1.5 g", "4: 44100 1024 1 [.5]"},
    {Shape::gain, "44100 1024", "2: 44100 1024 []"},
    {Shape::volume, "44100 1024 0.5 3 v", "5: 44100 1024 0.5 3 [v]"},
    {Shape::volume, "44100 1024 0.5 v", "4: 44100 1024 0.5 [v]"},
    {Shape::volume, "44100 1024 0.5 3", "4: 44100 1024 0.5 [3]"},
    {Shape::volume, "44100 1024 0.5", "3: 44100 1024 0.5 []"},
};

}  // namespace

TEST(CreationArgs, ReadsWhatTheScanFormatsRead)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(old_read(c.shape, c.text), c.want);
        EXPECT_EQ(new_read(c.shape, c.text), c.want);
    }
    SCOPED_TRACE("a long name");
    EXPECT_EQ(old_read(Shape::rate_block, kLongText.c_str()), kCut);
    EXPECT_EQ(new_read(Shape::rate_block, kLongText.c_str()), kCut);
}

TEST(CreationArgs, ARecordsRuleSetsTheFieldsInFrontOfItsArguments)
{
    static constexpr t_type_argument kArgs[] = {kSampleRateArgument, kBlockSizeArgument, kF1,
                                                int_argument("Modes", 3, 1, 9, true)};
    t_type_record record{.name = "t", .arguments = kArgs, .shared = shared_none, .keeps_silence = true};
    // Standard: the rate as a float, whatever the argument's kind.
    t_creation_fields c = creation_read(record, "44100.5 64 2.5 7 n");
    EXPECT_TRUE(c.complete());
    EXPECT_EQ(c.numbers, 4);
    EXPECT_FLOAT_EQ(c.real(kRateField), 44100.5f);
    EXPECT_EQ(c.whole(kBlockField), 64);
    EXPECT_FLOAT_EQ(c.rate, 44100.5f);
    EXPECT_EQ(c.block, 64);
    EXPECT_FLOAT_EQ(c.real(2), 2.5f);
    EXPECT_EQ(c.whole(3), 7);
    EXPECT_STREQ(c.name, "n");
    // No numbers: the rate and the block only, the arguments not read.
    record.rule = t_creation_rule::no_numbers;
    c = creation_read(record, "44100 64 n");
    EXPECT_TRUE(c.complete());
    EXPECT_EQ(c.numbers, 2);
    EXPECT_STREQ(c.name, "n");
    // Skip one: the block size, then the arguments after the first.
    record.rule = t_creation_rule::skip_one;
    c = creation_read(record, "64 64 2.5 7 n");
    EXPECT_TRUE(c.complete());
    EXPECT_EQ(c.numbers, 4);
    EXPECT_EQ(c.whole(0), 64);
    EXPECT_EQ(c.whole(3), 7);
    // The block size is an integer: a fractional one ends the reading there
    // (the inverter's own format read it as a float, and the rest after it).
    c = creation_read(record, "64.5 64 2.5 7 n");
    EXPECT_EQ(c.count, 1);
    EXPECT_STREQ(c.missing, "Buffer Size");
    // Constant: the first argument by its kind, the block size, the rest.
    record.rule = t_creation_rule::constant;
    c = creation_read(record, "3.5 64 2.5 7 n");
    EXPECT_TRUE(c.complete());
    EXPECT_FLOAT_EQ(c.real(0), 3.5f);
    EXPECT_EQ(c.whole(1), 64);
    // Fields an older text holds beyond the arguments.
    record.rule = t_creation_rule::standard;
    static constexpr t_type_argument kMore[] = {kOption};
    c = creation_read(record, "44100 64 2.5 7 1 n", kMore);
    EXPECT_TRUE(c.complete());
    EXPECT_EQ(c.whole(4), 1);
    c = creation_read(record, "44100 64 2.5 7 n", kMore);
    EXPECT_TRUE(c.complete());
    EXPECT_EQ(c.whole(4, -1), -1);
    EXPECT_STREQ(c.name, "n");
}

TEST(CreationArgs, TheRefusalNamesTheFirstFieldMissing)
{
    static constexpr t_type_argument kArgs[] = {kRate, kBlock, kF1, kF2};
    EXPECT_EQ(creation_read_fields(kArgs, 1, "44100 64 1").reason(), "its creation text is incomplete (no Strength)");
    EXPECT_EQ(creation_read_fields(kArgs, 1, "44100 64 x 1 m").reason(),
              "its creation text is incomplete (no Stiffness)");
    EXPECT_EQ(creation_read_fields(kArgs, 1, "44100 64 1 2").reason(),
              "its creation text is incomplete (no instance name)");
    EXPECT_EQ(creation_read_fields(kArgs, 1, nullptr).reason(), "its creation text is incomplete (no Sampling Rate)");
    // A field not given keeps the creator's own value.
    const t_creation_fields c = creation_read_fields(kArgs, 1, "44100 64 1");
    EXPECT_FLOAT_EQ(c.real(3, 0.25f), 0.25f);
    EXPECT_FLOAT_EQ(c.real(2, 0.25f), 1.0f);
}

TEST(CreationArgs, ContainersReadATypeNameBeforeTheInstanceName)
{
    static constexpr t_type_argument kArgs[] = {kRate, kBlock, int_argument("Inputs", 0, 0, 8, false),
                                                int_argument("Outputs", 0, 0, 8, false)};
    const t_creation_fields c = creation_read_fields(kArgs, 2, "44100 64 2 3 sub inst");
    EXPECT_TRUE(c.complete());
    EXPECT_STREQ(c.type_name, "sub");
    EXPECT_STREQ(c.name, "inst");
    EXPECT_EQ(creation_read_fields(kArgs, 2, "44100 64 2 3 sub").reason(),
              "its creation text is incomplete (no instance name)");
    char word[kInstanceNameMax + 1];
    EXPECT_TRUE(creation_word("a b  c d", 2, word));
    EXPECT_STREQ(word, "c");
    EXPECT_FALSE(creation_word("a b", 2, word));
    EXPECT_STREQ(word, "");
    const std::string words = std::string(70, 'w') + " b " + std::string(70, 'c');
    EXPECT_TRUE(creation_word(words.c_str(), 1, word));
    EXPECT_STREQ(word, "b");
    EXPECT_TRUE(creation_word(words.c_str(), 2, word));
    EXPECT_EQ(std::string(word), std::string(kInstanceNameMax, 'c'));
}

// Every number field read bit for bit as sscanf's %f and %d read it, with
// the same count and the same rest of the text: plain fields (read without
// sscanf) beside the forms only sscanf reads, and the limits between them.
TEST(CreationArgs, NumbersReadBitForBitAsScanfReadsThem)
{
    static constexpr t_type_argument kFloatField = float_argument("F", 0.0f, -1e9f, 1e9f, true);
    static constexpr t_type_argument kIntField = int_argument("I", 0, -1000000, 1000000, true);
    const char* const texts[] = {
        "0.1 n", "2000.000000 n", "48000 n", "-0 n", "-0.0 n", "+7 n", "16777217 n", "16777219.5 n",
        "0.000000 n", "1. n", ".5 n", "-.5 n", "3.4028235e38 n", "340282356779733661637539395458142568448 n",
        "1e-50 n", "0.00000000000000000000000000000000000000000001 n", "999999999 n", "2147483647 n",
        "2147483648 n", "-2147483649 n", "12.5 n", "1.5x n", "1.5.5 n", "7,5 n", "  \t 3.25 n", "- 1 n",
        ". n", "0x1p3 n", "inf n", "-nan n", "12345678901234567890 n", "3", "",
        // Whole numbers at the edge of the hand conversion (seven digits).
        "9999999.000000 n", "-9999999.0 n", "0000123.00 n", "10000000.000000 n", "16777217.000000 n",
        "5.0000001 n", "-0.000000 n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        float f = -1.0f;
        char name_f[64] = "";
        const int count_f = sscanf(text, "%f %63s", &f, name_f);
        const t_creation_fields got_f = creation_read_fields(std::span(&kFloatField, 1), 1, text);
        EXPECT_EQ(got_f.count, count_f);
        if (count_f >= 1) {
            uint32_t want_bits, got_bits;
            const float got = got_f.real(0);
            std::memcpy(&want_bits, &f, sizeof f);
            std::memcpy(&got_bits, &got, sizeof got);
            EXPECT_EQ(got_bits, want_bits) << f << " read as " << got;
        }
        EXPECT_STREQ(got_f.name, name_f);

        int i = -1;
        char name_i[64] = "";
        const int count_i = sscanf(text, "%d %63s", &i, name_i);
        const t_creation_fields got_i = creation_read_fields(std::span(&kIntField, 1), 1, text);
        EXPECT_EQ(got_i.count, count_i);
        if (count_i >= 1) {
            EXPECT_EQ(got_i.whole(0), i);
        }
        EXPECT_STREQ(got_i.name, name_i);
    }
}

// The reader sets the C locale only for the fields it hands to sscanf: in a
// locale whose decimal mark is a comma, the fields of either path read as
// sscanf reads them in the C locale.
TEST(CreationArgs, FieldsOfEitherPathReadInTheCLocaleUnderAnother)
{
    static constexpr t_type_argument kFloatField = float_argument("F", 0.0f, -1e9f, 1e9f, true);
    const char* const texts[] = {"2.5 n", "1e3 n", "-1.25e-2 n", "0x1p3 n", "2,5 n", "48000 n", "inf n"};
    struct Want {
        int count;
        float value;
        std::string name;
    };
    std::vector<Want> wants;
    const std::string saved = setlocale(LC_ALL, nullptr);
    setlocale(LC_ALL, "C");
    for (const char* text : texts) {
        float f = -1.0f;
        char name[64] = "";
        const int count = sscanf(text, "%f %63s", &f, name);
        wants.push_back({count, f, name});
    }
    if (!setlocale(LC_ALL, "de_DE.UTF-8") && !setlocale(LC_ALL, "de_DE.utf8")) {
        setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no German locale installed";
    }
    for (size_t k = 0; k < std::size(texts); ++k) {
        SCOPED_TRACE(texts[k]);
        const t_creation_fields got = creation_read_fields(std::span(&kFloatField, 1), 1, texts[k]);
        EXPECT_EQ(got.count, wants[k].count);
        if (wants[k].count >= 1) {
            EXPECT_EQ(got.real(0), wants[k].value);
        }
        EXPECT_EQ(std::string(got.name), wants[k].name);
    }
    setlocale(LC_ALL, saved.c_str());
}

// Texts whose numbers repeat (a wide instrument's modules of one type): read
// one after another under a scope that keeps their numbers, each gives what
// sscanf reads from it alone, whatever the text before it held after the
// same characters.
TEST(CreationArgs, TextsRepeatingTheNumbersOfTheOneBeforeReadAsAlone)
{
    const CreationReadScope scope;
    // An integer field ends where a float field would go on: its text is
    // kept only up to a blank after it.
    static constexpr t_type_argument kIntField = int_argument("I", 0, -1000000, 1000000, true);
    for (const char* text : {"1. n", "1.5x n", "12 a", "12 b", "12x b", "12 ", "123 c", "12\tc"}) {
        SCOPED_TRACE(text);
        int i = -1;
        char name[64] = "";
        const int count = sscanf(text, "%d %63s", &i, name);
        const t_creation_fields got = creation_read_fields(std::span(&kIntField, 1), 1, text);
        EXPECT_EQ(got.count, count);
        EXPECT_EQ(got.whole(0, -1), i);
        EXPECT_STREQ(got.name, name);
    }
    static constexpr t_type_argument kFields[] = {kRate, kBlock, kF1};
    const char* const texts[] = {
        "48000.000000 64 0.500000 c1 ", "48000.000000 64 0.500000 c2 ", "48000.000000 64 0.500000 ",
        "48000.000000 64 0.500000 c3", "48000.000000 64 0.5000001 c4 ", "48000.000000 64 0.500000\tc5",
        "48000.000000 64 0.500000 c6 ", "48000.000000 64 0.5000001e2 c7", "1 2 3.5 x", "1 2 3.5x y", "1 2 3.51 y",
        "1 2 3.5 1x", "1 2 3.5e1 z", "1 2 3.5e1x z", "1 2 3.5e10 z", "1 2 3.5 ", "1 2 3.5",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        float rate = -1.0f, f = -1.0f;
        int block = -1;
        char name[64] = "";
        const int count = sscanf(text, "%f %d %f %63s", &rate, &block, &f, name);
        const t_creation_fields got = creation_read_fields(kFields, 1, text);
        EXPECT_EQ(got.count, count);
        EXPECT_EQ(got.complete(), count == 4);
        EXPECT_EQ(got.real(0, -1.0f), rate);
        EXPECT_EQ(got.whole(1, -1), block);
        EXPECT_EQ(got.real(2, -1.0f), f);
        EXPECT_STREQ(got.name, name);
    }
    // A container's two names after repeated numbers.
    static constexpr t_type_argument kPins[] = {kRate, kBlock, int_argument("Inputs", 0, 0, 8, false)};
    const t_creation_fields a = creation_read_fields(kPins, 2, "44100 64 2 sub one ");
    const t_creation_fields b = creation_read_fields(kPins, 2, "44100 64 2 other two ");
    const t_creation_fields c = creation_read_fields(kPins, 2, "44100 64 2 third ");
    EXPECT_STREQ(a.type_name, "sub");
    EXPECT_STREQ(b.type_name, "other");
    EXPECT_STREQ(b.name, "two");
    EXPECT_EQ(b.count, 5);
    EXPECT_STREQ(c.type_name, "third");
    EXPECT_EQ(c.count, 4);
    EXPECT_EQ(c.reason(), "its creation text is incomplete (no instance name)");
    // An optional field after repeated numbers: a text without a name reads
    // again without the option, its number becoming the name.
    static constexpr t_type_argument kVolume[] = {kRate, kBlock, kGain, kOption};
    const t_creation_fields full = creation_read_fields(kVolume, 1, "44100 1024 0.5 1 v ");
    const t_creation_fields shifted = creation_read_fields(kVolume, 1, "44100 1024 0.5 1 ");
    EXPECT_EQ(full.whole(3, -1), 1);
    EXPECT_STREQ(full.name, "v");
    EXPECT_TRUE(shifted.complete());
    EXPECT_EQ(shifted.count, 4);
    EXPECT_EQ(shifted.whole(3, -1), -1);
    EXPECT_FLOAT_EQ(shifted.real(2), 0.5f);
    EXPECT_STREQ(shifted.name, "1");
}
