#include "framework/kyt_property_map.h"

#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <string>
#include <utility>
#include <vector>

TEST(PropertyMap, SetAttributesReplacesContentsAndStopsAtNull)
{
    KytPropertyMap map(KytUTF8Converter::Instance());
    const char* first[] = {"old", "1", nullptr};
    map.SetAttributes(first);
    const char* attributes[] = {"name", "Lead", "name", "Pad", "bad", "\xC3(", "text", "Gr\xC3\xBC\xC3\x9F" "e",
                                "cut", nullptr, "after", "x", nullptr};
    map.SetAttributes(attributes);
    EXPECT_EQ(map.Size(), 3u);  // name, bad, text; "cut" ends the list
    EXPECT_EQ(map.GetString("old", "none"), "none");
    EXPECT_EQ(map.GetString("name", ""), "Pad");
    EXPECT_EQ(map.GetString("bad", "default"), "");  // invalid UTF-8 is stored empty
    EXPECT_EQ(map.GetString("text", ""), "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(map.GetString("after", "none"), "none");
    map.SetAttributes(nullptr);
    EXPECT_EQ(map.Size(), 0u);
}

TEST(PropertyMap, BoolAndIntReadings)
{
    KytPropertyMap map(KytUTF8Converter::Instance());
    const char* attributes[] = {"t", "true", "f", "false", "T", "True", "n", "-7", "lead", "  +42abc", "word", "abc",
                                "huge", "99999999999", "tiny", "-99999999999", nullptr};
    map.SetAttributes(attributes);
    EXPECT_TRUE(map.GetBool("t", false));
    EXPECT_FALSE(map.GetBool("f", true));
    EXPECT_TRUE(map.GetBool("T", true));
    EXPECT_FALSE(map.GetBool("T", false));
    EXPECT_FALSE(map.GetBool("missing", false));
    EXPECT_EQ(map.GetInt("n", 5), -7);
    EXPECT_EQ(map.GetInt("lead", 5), 42);
    EXPECT_EQ(map.GetInt("word", 5), 0);
    EXPECT_EQ(map.GetInt("missing", -12345), -12345);
    EXPECT_EQ(map.GetInt("missing", INT_MIN), INT_MIN);
    EXPECT_EQ(map.GetInt("huge", 0), INT_MAX);
    EXPECT_EQ(map.GetInt("tiny", 0), INT_MIN);
}

TEST(PropertyMap, NumbersAreReadInTheCLocaleWhateverTheProcessLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    KytPropertyMap map(KytUTF8Converter::Instance());
    const char* attributes[] = {"n", "1234567", nullptr};
    map.SetAttributes(attributes);
    EXPECT_EQ(map.GetInt("n", 0), 1234567);
    EXPECT_EQ(map.GetInt("missing", -1234567), -1234567);
    std::setlocale(LC_ALL, saved.c_str());
}

// One map read element after element, as a reader keeps it: every element
// sees only its own attributes, whatever room the earlier ones left behind.
TEST(PropertyMap, AReusedMapHoldsOnlyTheLatestElement)
{
    const std::string longA(40, 'a'), longB(24, 'b');
    struct Step {
        std::vector<const char*> attributes;                       // without the closing null
        std::vector<std::pair<std::string, std::string>> expected;  // the whole map afterwards
    };
    const std::vector<Step> steps = {
        {{"k1", longA.c_str(), "k2", "v2", "k3", longB.c_str(), "k4", "v4", "k5", "v5"},
         {{"k1", longA}, {"k2", "v2"}, {"k3", longB}, {"k4", "v4"}, {"k5", "v5"}}},
        // Fewer names than before; a repeated one keeps its last value even
        // when both come from the room the first element left.
        {{"k3", "short", "k3", "later"}, {{"k3", "later"}}},
        // A value that is not valid text is empty, not what the room held.
        {{"k1", "\xC3(", "k9", longB.c_str()}, {{"k1", ""}, {"k9", longB}}},
        {{"x", "1", "y", "2", "x", longA.c_str(), "z", "3", "y", "\xC3("},
         {{"x", longA}, {"y", ""}, {"z", "3"}}},
        {{}, {}},
    };
    KytPropertyMap map(KytUTF8Converter::Instance());
    const std::vector<std::string> everyName = {"k1", "k2", "k3", "k4", "k5", "k9", "x", "y", "z"};
    for (size_t i = 0; i < steps.size(); ++i) {
        std::vector<const char*> list = steps[i].attributes;
        list.push_back(nullptr);
        map.SetAttributes(list.data());
        EXPECT_EQ(map.Size(), steps[i].expected.size()) << "step " << i;
        for (const std::string& name : everyName) {
            std::string want = "absent";
            for (const auto& [n, v] : steps[i].expected)
                if (n == name)
                    want = v;
            EXPECT_EQ(map.GetString(name, "absent"), want) << "step " << i << ", " << name;
        }
    }
}
