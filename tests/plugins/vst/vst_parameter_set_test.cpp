// The VST parameter set: values between a parameter's units and the host's
// 0..1, engine changes reported once to the host, the user's drags framed by
// begin and end edits, and the index table read while it grows.
#include "plugins/vst/plx_parameter_set_vst.h"
#include "synth/synth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using PlxVstValues::Denormalise;
using PlxVstValues::Normalise;

PlxParameterDescription Entry(int32_t kind, float minimum, float maximum, std::vector<std::string> labels = {})
{
    PlxParameterDescription d;
    d.kind = kind;
    d.flagA = d.flagB = true;
    d.minimum = minimum;
    d.maximum = maximum;
    d.range = maximum - minimum;
    d.optionLabels = std::move(labels);
    return d;
}

constexpr int32_t kList = 2, kSwitch = 3, kContinuous = 1;

TEST(VstValues, TheCasesOfTheConversionRules)
{
    struct Case {
        const char* what;
        PlxParameterDescription entry;
        float x;
        int32_t sent;
    };
    const Case cases[] = {
        {"list 0..4 at 0.74: N(2.96)", Entry(kList, 0, 4), 0.74f, 3},
        {"list -2..2 at 0.1: N(-1.6)", Entry(kList, -2, 2), 0.1f, -2},
        {"continuous 0..127 at 0.5: 63.5 truncated", Entry(kContinuous, 0, 127), 0.5f, 63},
        {"continuous 0..127 at 1.0", Entry(kContinuous, 0, 127), 1.0f, 127},
        {"continuous 0..127, a product of 62.99995", Entry(kContinuous, 0, 127), 62.99995f / 127.0f, 63},
        {"continuous 0..127 at 0.3: 38.1 truncated", Entry(kContinuous, 0, 127), 0.3f, 38},
        {"switch 0..1 at 0.01: the maximum", Entry(kSwitch, 0, 1), 0.01f, 1},
        {"switch 0..1 at 0", Entry(kSwitch, 0, 1), 0.0f, 0},
        {"a value above 1 counts as 1", Entry(kContinuous, 0, 127), 7.5f, 127},
        {"NaN counts as 0", Entry(kContinuous, 10, 20), std::nanf(""), 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Denormalise(c.entry, c.x), c.sent) << c.what;

    EXPECT_FLOAT_EQ(Normalise(Entry(kList, 0, 4), 3.0f), 0.75f);
    EXPECT_FLOAT_EQ(Normalise(Entry(kSwitch, 0, 1), 5.0f), 1.0f);
    EXPECT_FLOAT_EQ(Normalise(Entry(kSwitch, 0, 1), 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Normalise(Entry(kContinuous, 0, 127), 63.5f), 0.5f);
    // An empty range has one value, reported as 0 (a division would give NaN).
    EXPECT_EQ(Normalise(Entry(kContinuous, 5, 5), 5.0f), 0.0f);
    EXPECT_EQ(Normalise(Entry(kList, 5, 5), 5.0f), 0.0f);
    EXPECT_EQ(Denormalise(Entry(kContinuous, 5, 5), 0.5f), 5);
}

TEST(VstValues, EveryIntegerOfTheRealRangesComesBackFromTheHost)
{
    // The host stores the float it was given and sends it back: each integer
    // must come back as itself. In single precision the truncating rule
    // returns a neighbour for hundreds of the integers of 1..20000.
    const std::pair<float, float> ranges[] = {{0, 127}, {1, 1000}, {1, 10000}, {1, 20000}, {-64, 63}, {0, 1}};
    for (auto [low, high] : ranges) {
        const PlxParameterDescription e = Entry(kContinuous, low, high);
        int wrong = 0;
        for (int v = int(low); v <= int(high); ++v)
            wrong += Denormalise(e, Normalise(e, float(v))) != v;
        EXPECT_EQ(wrong, 0) << low << " .. " << high;
    }
}

// A synth that records what reaches its parameters and answers their values.
struct RecordingSynth : Synth {
    bool BuildInstrument() override { return true; }
    t_module* FindModule(int) override { return nullptr; }
    void SendPosition(int module, int parameter, int position) override
    {
        sent.push_back({module, parameter, position});
    }
    float GetParameterValue(int module, int parameter) override { return values[{module, parameter}]; }
    std::vector<std::vector<int>> sent;
    std::map<std::pair<int, int>, float> values;
};

// The effect's side as the SDK's setParameterAutomated does it: the value
// reaches setParameter first (the echo), then the host hears of it.
struct RecordingEffect : PlxVstParameterHost {
    PlxParameterSetVst* set = nullptr;
    bool editor = true;
    std::vector<std::string> log;
    void NotifyParameterChanged(int32_t index, float value) override
    {
        set->SetHostValue(index, value);
        log.push_back("automate " + std::to_string(index) + " " + std::to_string(value));
    }
    bool HasEditor() override { return editor; }
    void BeginHostEdit(int32_t index) override { log.push_back("begin " + std::to_string(index)); }
    void EndHostEdit(int32_t index) override { log.push_back("end " + std::to_string(index)); }
};

class VstParameterSetTest : public testing::Test {
protected:
    void SetUp() override
    {
        effect.set = &set;
        set.SetSynth(&synth);
        // Module 7's parameters 1 (continuous 0..127) and 2 (switch), module
        // 9's parameter 0 (a list); one not automatable, one not for the host.
        set.AddParameter({7, 1}, kContinuous, true, true, 0, 127, 0, "Cutoff", true);
        set.AddParameter({7, 2}, kSwitch, true, true, 0, 1, 0, "Bypass", true);
        set.AddParameter({7, 3}, kContinuous, true, false, 0, 127, 0, "Fixed", true);
        set.AddParameter({7, 4}, kContinuous, true, true, 0, 127, 0, "Hidden", false);
        set.AddParameter({9, 0}, kList, true, true, 0, 4, 0, "Shape", true);
    }
    std::vector<t_message> Drained()
    {
        std::vector<t_message> out;
        t_message m;
        while (editor.Pop(m))
            out.push_back(m);
        return out;
    }

    RecordingSynth synth;
    RecordingEffect effect;
    PlxParameterSetVst set{&effect};
    KytSplitGuiQueueReader editor{&set};   // an open editor's queue
};

TEST_F(VstParameterSetTest, HostIndicesFollowTheDefinitionOrder)
{
    EXPECT_EQ(set.GetHostCount(), 3);
    char name[24] = "x";
    set.GetName(0, name);
    EXPECT_STREQ(name, "Cutoff");
    set.GetName(2, name);
    EXPECT_STREQ(name, "Shape");
    for (int32_t bad : {3, -1, -100000}) {
        char untouched[24] = "keep";
        set.GetName(bad, untouched);
        set.GetDisplayText(bad, untouched);
        EXPECT_STREQ(untouched, "keep") << bad;
        EXPECT_EQ(set.GetHostValue(bad), 0.0f) << bad;
        EXPECT_FALSE(set.CanAutomate(bad)) << bad;
        EXPECT_FALSE(set.IsSwitch(bad)) << bad;
        set.SetHostValue(bad, 0.5f);
    }
    EXPECT_TRUE(synth.sent.empty());
    EXPECT_TRUE(set.IsSwitch(1));
    EXPECT_FALSE(set.IsSwitch(2));
}

TEST_F(VstParameterSetTest, TheHostsValueReachesTheSynthAndTheControl)
{
    set.SetHostValue(2, 0.74f);
    EXPECT_EQ(synth.sent, (std::vector<std::vector<int>>{{9, 0, 3}}));
    const std::vector<t_message> queued = Drained();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].kind, message_int);
    EXPECT_EQ(queued[0].module, 9);
    EXPECT_EQ(queued[0].index, 0);
    EXPECT_EQ(queued[0].value.i, 3);
    // Without an editor nothing is queued for the control.
    effect.editor = false;
    set.SetHostValue(0, 1.0f);
    EXPECT_TRUE(Drained().empty());
    synth.values[{9, 0}] = 3.0f;
    EXPECT_FLOAT_EQ(set.GetHostValue(2), 0.75f);
}

TEST_F(VstParameterSetTest, AnEngineChangeIsAutomatedOnceAndNotSentBack)
{
    t_message m{};
    m.kind = message_int;
    m.module = 7;
    m.index = 1;
    m.value.i = 127;
    set.Write(m);
    EXPECT_EQ(effect.log, (std::vector<std::string>{"automate 0 1.000000"}));
    EXPECT_TRUE(synth.sent.empty()) << "the host's echo reached the synth";
    EXPECT_EQ(Drained().size(), 1u);
    // A parameter the host does not know is only queued; the echo guard is
    // gone afterwards, so the host's own automation arrives again.
    m.index = 4;
    set.Write(m);
    EXPECT_EQ(effect.log.size(), 1u);
    set.SetHostValue(0, 0.5f);
    EXPECT_EQ(synth.sent, (std::vector<std::vector<int>>{{7, 1, 63}}));
}

TEST_F(VstParameterSetTest, AnEngineChangeOnOneThreadDoesNotMuteAnother)
{
    // Host automation on another thread while this one reports: it arrives.
    struct Blocking : RecordingEffect {
        std::atomic<bool> inside{false}, release{false};
        void NotifyParameterChanged(int32_t index, float value) override
        {
            inside = true;
            while (!release)
                std::this_thread::yield();
            RecordingEffect::NotifyParameterChanged(index, value);
        }
    } blocking;
    PlxParameterSetVst other(&blocking);
    blocking.set = &other;
    other.SetSynth(&synth);
    other.AddParameter({7, 1}, kContinuous, true, true, 0, 127, 0, "Cutoff", true);
    std::thread engine([&] {
        t_message m{};
        m.kind = message_int;
        m.module = 7;
        m.index = 1;
        m.value.i = 10;
        other.Write(m);
    });
    while (!blocking.inside)
        std::this_thread::yield();
    other.SetHostValue(0, 1.0f);
    blocking.release = true;
    engine.join();
    EXPECT_EQ(synth.sent, (std::vector<std::vector<int>>{{7, 1, 127}}));
}

TEST_F(VstParameterSetTest, ADragIsOneBeginTheValuesAndOneEnd)
{
    PlxParameterSetUIVst ui(&set);
    ui.BeginParameterEdit({7, 1});
    ui.SetParameter({7, 1}, 10);
    ui.SetParameter({7, 1}, 20);
    ui.EndParameterEdit({7, 1});
    EXPECT_EQ(effect.log, (std::vector<std::string>{"begin 0", "automate 0 " + std::to_string(10.0f / 127.0f),
                                                    "automate 0 " + std::to_string(20.0f / 127.0f), "end 0"}));
    EXPECT_EQ(synth.sent, (std::vector<std::vector<int>>{{7, 1, 10}, {7, 1, 20}}));
    // While the user drags, the host's echoes do not move the control back.
    EXPECT_TRUE(Drained().empty());

    // A single click frames itself; a parameter the host does not know goes
    // straight to the synth.
    effect.log.clear();
    synth.sent.clear();
    ui.SetParameter({9, 0}, 2);
    ui.SetParameter({7, 4}, 99);
    EXPECT_EQ(effect.log, (std::vector<std::string>{"begin 2", "automate 2 0.500000", "end 2"}));
    EXPECT_EQ(synth.sent, (std::vector<std::vector<int>>{{9, 0, 2}, {7, 4, 99}}));
}

TEST_F(VstParameterSetTest, DisplayTextsWithoutAParameterObject)
{
    char text[24];
    synth.values[{7, 2}] = 1.0f;
    set.GetDisplayText(1, text);
    EXPECT_STREQ(text, "On");
    synth.values[{7, 2}] = 0.0f;
    set.GetDisplayText(1, text);
    EXPECT_STREQ(text, "Off");
    synth.values[{7, 1}] = 42.7f;
    set.GetDisplayText(0, text);
    EXPECT_STREQ(text, "42");
}

TEST_F(VstParameterSetTest, TheTableGrowsWhileAnotherThreadReadsIt)
{
    std::atomic<bool> done{false};
    std::thread audio([&] {
        while (!done) {
            const int32_t n = set.GetHostCount();
            (void)set.GetHostValue(n - 1);
            EXPECT_TRUE(n == 3 || set.CanAutomate(n - 1));
        }
    });
    for (int i = 0; i < 300; ++i)
        set.AddParameter({100 + i, 0}, kContinuous, true, true, 0, 127, 0, "P", true);
    done = true;
    audio.join();
    EXPECT_EQ(set.GetHostCount(), 303);
    char name[24];
    set.GetName(302, name);
    EXPECT_STREQ(name, "P");
}

}  // namespace
