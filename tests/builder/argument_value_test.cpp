#include "builder/argument_value.h"

#include "builder/meta_type.h"
#include "builder/section_reader.h"
#include "synth/module_type.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <locale>
#include <memory>
#include <sstream>

namespace {

std::unique_ptr<CParameter> IntParameter(int def, int min, int max)
{
    return std::unique_ptr<CParameter>(CParameter::Create("n", def, min, max, true));
}

std::unique_ptr<CParameter> FloatParameter(float def, float min, float max)
{
    auto p = std::make_unique<CParameter>();
    p->SetName("f");
    p->SetKind(kParameterKindFloat);
    p->SetFloatDefault(def);
    p->SetFloatMin(min);
    p->SetFloatMax(max);
    return p;
}

// Switches the whole process, C and C++, to a German locale (decimal comma)
// for the life of the object; the test is skipped when it is not installed.
class GermanLocale {
public:
    GermanLocale()
    {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        saved = previous ? previous : "C";
        active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        if (active)
            savedGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
    }
    ~GermanLocale()
    {
        if (active)
            std::locale::global(savedGlobal);
        std::setlocale(LC_ALL, saved.c_str());
    }
    bool active = false;

private:
    std::string saved;
    std::locale savedGlobal;
};

// Parses, writes and lists under whatever locale is current.
void CheckParseTable()
{
    auto ints = IntParameter(5, -10, 2147483647);
    auto floats = FloatParameter(1.0f, -2.0f, 2.0f);
    auto wide = FloatParameter(0.0f, -FLT_MAX, FLT_MAX);
    const struct {
        CParameter* parameter;
        const char* text;
        bool accepted;
        double stored;  // the value after the call (the old one when refused)
    } cases[] = {
        {ints.get(), "12", true, 12},
        {ints.get(), "  12", true, 12},        // leading blanks are accepted
        {ints.get(), "12abc", false, 5},
        {ints.get(), "12 ", false, 5},         // trailing blanks are not
        {ints.get(), "2147483647", true, 2147483647.0},
        {ints.get(), "2147483648", false, 5},  // beyond 32 bits
        {ints.get(), "-11", false, 5},         // below the minimum
        {ints.get(), "1.5", false, 5},
        {ints.get(), "", false, 5},
        {floats.get(), "2", true, 2.0},        // the maximum itself
        {floats.get(), "2.00000001", false, 1.0},  // rounds to 2 in single precision, yet above it
        {floats.get(), "-2.0000002", false, 1.0},
        {floats.get(), "0,5", false, 1.0},     // never a decimal comma
        {floats.get(), "0.1", true, double(0.1f)},  // the nearest float
        {floats.get(), "1e999", false, 1.0},
        {floats.get(), "nan", false, 1.0},
        {floats.get(), "inf", false, 1.0},
        {wide.get(), "340282346638528859811704183484516925440", true, double(FLT_MAX)},
        {wide.get(), "340282366920938463463374607431768211456", false, 0.0},  // 2^128, the next float up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ArgumentValue value;
        InitArgument(value, c.parameter);
        EXPECT_EQ(ParseArgument(value, c.text), c.accepted);
        if (c.parameter->GetKind() == kParameterKindInt)
            EXPECT_EQ(value.value.i, int(c.stored));
        else
            EXPECT_EQ(value.value.f, float(c.stored));
    }

    // In a list the blank is a separator; a bad token keeps its value and
    // the walk goes on; fewer tokens than values leave the rest at their defaults.
    auto third = IntParameter(7, 0, 100);
    ArgumentList list(3);
    InitArgument(list[0], ints.get());
    InitArgument(list[1], floats.get());
    InitArgument(list[2], third.get());
    EXPECT_TRUE(ParseArgumentList(list, "12 , x\t"));
    EXPECT_EQ(list[0].value.i, 12);
    EXPECT_EQ(list[1].value.f, 1.0f);
    EXPECT_EQ(list[2].value.i, 7);
    EXPECT_TRUE(ParseArgumentList(list, ",,3 -1.5,,99,extra"));
    EXPECT_EQ(list[0].value.i, 3);
    EXPECT_EQ(list[1].value.f, -1.5f);
    EXPECT_EQ(list[2].value.i, 99);
    EXPECT_FALSE(ParseArgumentList(list, " ,\t"));
    ArgumentList none;
    EXPECT_FALSE(ParseArgumentList(none, "1"));

    std::ostringstream out;
    list[1].value.f = 0.5f;
    list[2].value.i = 4;
    WriteArgumentList(ArgumentList{list[2], list[1]}, out);
    EXPECT_EQ(out.str(), "args=4,0.500000\n");
    EXPECT_EQ(out.flags() & std::ios::floatfield, std::ios::fixed);  // the stream stays fixed after a float
}

}  // namespace

TEST(ArgumentValue, ParseTableInTheCLocale) { CheckParseTable(); }

TEST(ArgumentValue, ParseTableUnderAGermanLocale)
{
    GermanLocale german;
    if (!german.active)
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    CheckParseTable();
}

TEST(ArgumentValue, BuildCopySetAndRanges)
{
    UserMetaType sub("sub", "", 1, 1, 0);
    ArgumentList list;
    BuildArgumentList(list, sub);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].parameter, sub.GetParameter(0));
    EXPECT_EQ(list[0].value.i, 1);
    EXPECT_FALSE(SetIntArgument(list[0], 2));  // "Dummy" holds 1 only
    EXPECT_TRUE(SetIntArgument(list[0], 1));

    auto voices = IntParameter(2, 2, 32);
    auto level = FloatParameter(0.5f, 0.0f, 1.0f);
    ArgumentValue n, f, g;
    InitArgument(n, voices.get());
    InitArgument(f, level.get());
    InitArgument(g, level.get());
    int i = 0;
    float x = 0;
    EXPECT_TRUE(GetIntArgument(n, i));
    EXPECT_EQ(i, 2);
    EXPECT_FALSE(GetFloatArgument(n, x));
    EXPECT_TRUE(GetFloatArgument(f, x));
    EXPECT_EQ(x, 0.5f);
    EXPECT_FALSE(GetIntArgument(f, i));
    EXPECT_FALSE(SetIntArgument(f, 1));
    EXPECT_FALSE(SetIntArgument(n, 40));
    EXPECT_EQ(n.value.i, 2);

    // Copies between kinds fail and change nothing; out of range likewise.
    EXPECT_FALSE(CopyArgument(f, n));
    EXPECT_EQ(f.value.f, 0.5f);
    g.value.f = 1.0f;
    EXPECT_TRUE(CopyArgument(f, g));
    EXPECT_EQ(f.value.f, 1.0f);
    auto narrow = FloatParameter(0.0f, 0.0f, 0.5f);
    ArgumentValue h;
    InitArgument(h, narrow.get());
    EXPECT_FALSE(CopyArgument(h, g));
    EXPECT_EQ(h.value.f, 0.0f);

    int min = 0, max = 0;
    float fmin = 0, fmax = 0;
    EXPECT_TRUE(GetIntMinimum(voices.get(), min));
    EXPECT_TRUE(GetIntMaximum(voices.get(), max));
    EXPECT_EQ(min, 2);
    EXPECT_EQ(max, 32);
    EXPECT_FALSE(GetFloatMinimum(voices.get(), fmin));
    EXPECT_TRUE(GetFloatMaximum(level.get(), fmax));
    EXPECT_EQ(fmax, 1.0f);
    EXPECT_FALSE(GetIntMaximum(level.get(), max));

    std::ostringstream hex;
    n.value.i = 26;
    hex << std::hex;
    WriteArgument(hex, n);
    EXPECT_EQ(hex.str(), "1a");
}

TEST(ArgumentValue, ReadsALongArgsLineWhole)
{
    auto p = IntParameter(0, 0, 1000);
    ArgumentList list(100);
    std::string args;
    for (int i = 0; i < 100; ++i) {
        InitArgument(list[size_t(i)], p.get());
        args += (i ? ",   " : "") + std::to_string(900 + i % 100);
    }
    ASSERT_GT(args.size(), 255u);
    std::istringstream text("[Node]\nargs=" + args + "\n");
    SectionReader section(text);
    ASSERT_TRUE(section.NextSection());
    EXPECT_TRUE(ReadArgumentList(list, section));
    EXPECT_EQ(list[99].value.i, 999);

    std::istringstream empty("[Node]\nname=x\n");
    SectionReader without(empty);
    ASSERT_TRUE(without.NextSection());
    EXPECT_FALSE(ReadArgumentList(list, without));
}
