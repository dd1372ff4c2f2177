// The LCD label lists against lists made apart from the code (lcd_lists.py),
// their whole lengths, single labels by index, and the kinds without a list.
#include "modules/lcd_selector_items.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct ExpectedList {
    uint32_t kind;
    size_t width;
    size_t count;
    const char* text;
};

const ExpectedList kLists[] = {
#include "tests/catalogue/lcd_lists.inc"
};

// Label i of a list whose labels are width characters wide.
std::string label(const std::string& list, size_t width, size_t i) { return list.substr(1 + i * width, width); }

}  // namespace

TEST(LcdSelectorItems, ListsAsTheTableMakesThem)
{
    ASSERT_EQ(std::size(kLists), 9u);
    for (const ExpectedList& e : kLists) {
        SCOPED_TRACE(e.kind);
        const std::string list = lcd_selector_items(e.kind);
        EXPECT_EQ(list, e.text);
        EXPECT_EQ(list.size(), 2 + e.width * e.count);
    }
}

TEST(LcdSelectorItems, WholeLengths)
{
    const size_t lengths[] = {22, 26, 68, 5, 202, 200, 12, 2999, 386};
    for (uint32_t kind = 0; kind < 9; ++kind)
        EXPECT_EQ(lcd_selector_items(kind).size(), lengths[kind]) << kind;
}

TEST(LcdSelectorItems, LabelsByIndex)
{
    struct Case {
        uint32_t kind;
        size_t width;
        size_t index;
        const char* label;
    };
    const Case cases[] = {
        {0, 4, 2, "PEND"}, {2, 2, 0, "--"},   {2, 2, 9, "B1"},    {2, 2, 32, "D8"},  {4, 2, 0, "--"},
        {4, 2, 1, " 1"},   {4, 2, 99, "99"},  {7, 3, 0, "  1"},   {7, 3, 998, "999"}, {8, 3, 0, "  0"},
        {8, 3, 127, "127"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(label(lcd_selector_items(c.kind), c.width, c.index), c.label) << c.kind << " #" << c.index;
}

TEST(LcdSelectorItems, OtherKindsGiveTheEmptyText)
{
    for (uint32_t kind : {9u, 10u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        EXPECT_EQ(lcd_selector_items(kind), "") << kind;
}
