// The parameter set's table and names.
#include "app/plx_parameter_set.h"

#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Exercises a parameter set's lookup table, the fitting of its names into short buffers and the
// pooled queue toward the synth, then the interface-side wrapper that feeds the same queue. The
// derived set supplies a writer and logs the name from each definition callback, which tells an
// accepted definition from an ignored one. The interface double turns edit calls into text, while
// messages sent through it land in the queue of the set it was built on.
struct Set : PlxParameterSet {
    KytSimpleGuiQueueWriter writer;
    std::vector<std::string> defined;
    KytGuiQueueWriter* GetGuiQueueWriter() override { return &writer; }
    void OnParameterDefined(const ParameterKey&, const PlxParameterDescription& d) override { defined.push_back(d.name); }
};

// The buffer has one byte more than the length passed on, so the length excludes the terminator.
// GetParameterName must write that terminator even for length 0, because the '#' fill has none and
// the returned string is built by scanning for it.
std::string Name(const PlxParameterSet& set, ParameterKey key, size_t length)
{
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
    EXPECT_TRUE(set.defined.empty());
}

TEST(ParameterSet, TheFirstDefinitionWins)
{
    Set set;
    set.DefineParameter(5, 2, 2, false, true, -1.0f, 3.0f, 1, "Cutoff", true);
    // Same key, but every other argument differs from the first definition, so a partial overwrite
    // would show in the checks below.
    set.AddParameter({5, 2}, 3, true, false, 0.0f, 1.0f, 0, "Other", false);
    EXPECT_EQ(Name(set, {5, 2}, 64), "Cutoff");
    // The range is maximum minus minimum, 3 - (-1) = 4; the ignored definition would have given 1.
    EXPECT_EQ(set.Find({5, 2})->range, 4.0f);
    EXPECT_EQ(set.Find({5, 2})->kind, 2);
    EXPECT_EQ(set.defined, std::vector<std::string>{"Cutoff"});
}

// Alternatives of 16, 6 and 3 characters; a single name longer than the buffer.
TEST(ParameterSet, NamesPickTheFirstAlternativeThatFits)
{
    Set set;
    // Newlines separate the alternatives, tried from the left: at length 8 the 16-character name
    // is skipped and "Filt Q" fits. When none fits, the last is cut, so length 2 gives "Re" and
    // not "Fi".
    set.DefineParameter(1, 1, 0, false, false, 0, 1, 0, "Filter Resonance\nFilt Q\nRes", false);
    set.DefineParameter(1, 2, 0, false, false, 0, 1, 0, "Attack Time", false);
    const struct {
        ParameterKey key;
        size_t length;
        const char* expected;
    } cases[] = {
        {{1, 1}, 64, "Filter Resonance"}, {{1, 1}, 16, "Filter Resonance"}, {{1, 1}, 8, "Filt Q"},
        {{1, 1}, 3, "Res"},               {{1, 1}, 2, "Re"},                {{1, 1}, 0, ""},
        {{1, 2}, 6, "Attack"},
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
    for (int i = 0; i < KytSimpleSynthQueue::kNodeCount + 5; ++i)
        pushed += set.SynthQueue().Push(m) ? 1 : 0;
    EXPECT_EQ(pushed, KytSimpleSynthQueue::kNodeCount);
    // Without a synth a value goes nowhere, quietly.
    set.SetSynthParameter({1, 1}, 64);
}

// The interface side: the other builds' names reach the same slots, and the
// queue write drops what the pool cannot hold without allocating or reporting.
struct UI : PlxParameterSetUI {
    using PlxParameterSetUI::PlxParameterSetUI;
    std::vector<std::string> calls;
    void BeginParameterEdit(const ParameterKey& k) override { calls.push_back("begin " + std::to_string(k.module)); }
    void SetParameter(const ParameterKey& k, int32_t v) override
    {
        calls.push_back("set " + std::to_string(k.module) + " " + std::to_string(v));
    }
    void EndParameterEdit(const ParameterKey& k) override { calls.push_back("end " + std::to_string(k.module)); }
    void ProcessGuiQueue() override { calls.push_back("tick"); }
};

TEST(ParameterSetUI, AliasesReachTheSlots)
{
    Set set;
    UI ui(&set);
    EXPECT_EQ(ui.GetOwner(), nullptr);
    EXPECT_EQ(ui.GetParameterSet(), &set);
    // Both value setters must end in SetParameter, and the flush in ProcessGuiQueue.
    ui.BeginEdit({4, 1});
    ui.SetValue({4, 1}, 7);
    ui.SetParameterValue({4, 1}, 8);
    ui.EndEdit({4, 1});
    ui.FlushToInterface();
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"begin 4", "set 4 7", "set 4 8", "end 4", "tick"}));
}

TEST(ParameterSetUI, The10001stMessageIsLostSilently)
{
    Set set;
    UI ui(&set);
    t_message m{};
    m.kind = message_int;
    for (int i = 0; i < KytSimpleSynthQueue::kNodeCount; ++i) {
        // Numbering the messages lets the pop at the end show which one is at the head.
        m.value.i = i;
        ASSERT_TRUE(i % 2 ? ui.PostToSynth(m) : ui.SendToSynth(m));
    }
    // Created after the pool is full, so it counts only what the two refused sends do.
    AllocGuard guard;
    EXPECT_FALSE(ui.SendToSynth(m));
    EXPECT_FALSE(ui.PostMessage(m));
    EXPECT_EQ(guard.allocations(), 0);
    EXPECT_EQ(guard.c_allocations(), 0);
    t_message out{};
    ASSERT_TRUE(set.SynthQueue().Pop(out));
    // The head is still message 0, so a refused send neither replaces nor removes the oldest one.
    EXPECT_EQ(out.value.i, 0);
}

}  // namespace
