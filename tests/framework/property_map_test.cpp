#include "framework/kyt_property_map.h"

#include <gtest/gtest.h>

#include <clocale>
#include <climits>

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
