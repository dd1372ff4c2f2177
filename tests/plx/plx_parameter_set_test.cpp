// The parameter set's table and names.
#include "plx/plx_parameter_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Supplies the queue writer the base class asks for and notes the name of each definition reported
// through the hook.
struct Set : PlxParameterSet {
    KytSimpleGuiQueueWriter writer;
    std::vector<std::string> defined;
    KytGuiQueueWriter* GetGuiQueueWriter() override { return &writer; }
    void OnParameterDefined(const ParameterKey&, const PlxParameterDescription& d) override { defined.push_back(d.name); }
};

std::string Name(const PlxParameterSet& set, ParameterKey key, size_t length)
{
    // One char more than the length passed, for the terminator. The '#' filling makes a missing
    // terminator or unwritten characters show up in the comparison.
    std::vector<char> buffer(length + 1, '#');
    set.GetParameterName(key, buffer.data(), length);
    return buffer.data();
}

TEST(ParameterSet, AFreshSetKnowsOnlyThePlaceholder)
{
    Set set;
    EXPECT_EQ(Name(set, {-1, -1}, 64), "Unused");
    const PlxParameterDescription* unused = set.Find({-1, -1});
    ASSERT_NE(unused, nullptr);
    EXPECT_EQ(unused->kind, 1);
    EXPECT_TRUE(unused->flagA);
    EXPECT_FALSE(unused->flagB);
    EXPECT_EQ(unused->range, 1.0f);
    char buffer[8];
    EXPECT_THROW(set.GetParameterName({3, 1}, buffer, 7), ParamNotFoundException);
    // The placeholder can be found, yet it was not reported as a definition.
    EXPECT_TRUE(set.defined.empty());
}

TEST(ParameterSet, TheFirstDefinitionWins)
{
    Set set;
    set.DefineParameter(5, 2, 2, false, true, -1.0f, 3.0f, 1, "Cutoff", true);
    set.AddParameter({5, 2}, 3, true, false, 0.0f, 1.0f, 0, "Other", false);
    EXPECT_EQ(Name(set, {5, 2}, 64), "Cutoff");
    // The range is maximum minus minimum: 3 - (-1) = 4. The second call's 0 to 1 would have given
    // 1.
    EXPECT_EQ(set.Find({5, 2})->range, 4.0f);
    EXPECT_EQ(set.Find({5, 2})->kind, 2);
    EXPECT_EQ(set.defined, std::vector<std::string>{"Cutoff"});
}

// Alternatives of 16, 6 and 3 characters; a single name longer than the buffer.
TEST(ParameterSet, NamesPickTheFirstAlternativeThatFits)
{
    Set set;
    // At length 8 the 16 characters do not fit and "Filt Q" does. At length 2 nothing fits, so the
    // last alternative is cut to "Re".
    set.DefineParameter(1, 1, 0, false, false, 0, 1, 0, "Filter Resonance\nFilt Q\nRes", false);
    set.DefineParameter(1, 2, 0, false, false, 0, 1, 0, "Attack Time", false);
    const struct {
        ParameterKey key;
        size_t length;
        const char* expected;
    } cases[] = {
        {{1, 1}, 64, "Filter Resonance"}, {{1, 1}, 16, "Filter Resonance"}, {{1, 1}, 8, "Filt Q"},
        {{1, 1}, 3, "Res"},               {{1, 1}, 2, "Re"},                {{1, 2}, 6, "Attack"},
        {{1, 2}, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Name(set, c.key, c.length), c.expected) << c.length;
}

TEST(ParameterSet, TheQueueDropsWhatItsPoolCannotHold)
{
    Set set;
    t_message m{};
    m.kind = message_int;
    int pushed = 0;
    // Nothing takes messages out during the loop, so the last five pushes find the pool used up
    // and must answer false.
    for (int i = 0; i < KytSimpleSynthQueue::kNodeCount + 5; ++i)
        pushed += set.SynthQueue().Push(m) ? 1 : 0;
    EXPECT_EQ(pushed, KytSimpleSynthQueue::kNodeCount);
    // Without a synth a value goes nowhere, quietly.
    set.SetSynthParameter({1, 1}, 64);
}

}  // namespace
