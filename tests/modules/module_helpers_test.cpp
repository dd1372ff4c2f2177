// The helpers every module family shares: the base-2 power, the
// modulation-depth law, the gate scan, the in-line square root and the queue
// of render-time reports; the parameter objects rows name and the rows'
// reading of state pairs.
#include "catalogue/type_list.h"
#include "modular/lane_isa.h"
#include "modular/module_tree.h"
#include "modular/parameter.h"
#include "modules/module_types.h"
#include "modules/gate_scan.h"
#include "modules/module_support.h"

#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Exp2Case {
    double x;
    uint32_t bits;
};

// {x, bits of 2^x}, from fast_math_reference.py: the law emulated in float32
// from its definition, about 1000 random x in [-20, 20] and both sides of
// every integer.
const Exp2Case kExp2Cases[] = {
#include "fast_math_reference.inc"
};

uint32_t bits_of(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

TEST(FastExp2, MatchesTheFloat32EmulationBitForBit)
{
    int wrong = 0;
    for (const Exp2Case& c : kExp2Cases) {
        if (bits_of(fast_exp2(c.x)) != c.bits && ++wrong <= 5)
            ADD_FAILURE() << std::hexfloat << "x = " << c.x << ": " << fast_exp2(c.x);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(sizeof kExp2Cases / sizeof kExp2Cases[0], 1000u);
}

TEST(FastExp2, KnownValuesAndTheEdges)
{
    EXPECT_NEAR(fast_exp2(0.5), 1.4149584770, 1e-7);
    EXPECT_NEAR(fast_exp2(8.03133), 261.62027, 1e-4);
    EXPECT_TRUE(std::isnan(fast_exp2(std::nan(""))));
    EXPECT_EQ(fast_exp2(-1e9), 0.0f);
    EXPECT_TRUE(std::isinf(fast_exp2(1e9)));
}

// The block form against the scalar one (itself checked against the
// emulation above) over a stride through every float bit pattern: both
// signs, NaNs, infinities, subnormals, the clamps at +-200, negative
// fractions that round in double. 4099 is odd, so every residue of the low
// bits comes by; the odd count leaves a tail for the scalar loop too.
TEST(FastExp2, BlockFormIsTheScalarBitForBit)
{
    std::vector<float> x;
    for (uint64_t b = 0; b <= 0xFFFFFFFFu; b += 4099) {
        float v;
        const uint32_t bits = static_cast<uint32_t>(b);
        std::memcpy(&v, &bits, sizeof v);
        x.push_back(v);
    }
    for (float v : {0.0f, -0.0f, 200.0f, -200.0f, 200.5f, -200.5f, -1e-10f, -1e-30f, -0.5f, -1.0f, -1.5f, 127.99f,
                    -149.3f, -126.0f, -127.5f, -150.5f, 128.0f, 1e-45f, -1e-45f, 126.99f, 127.0f, -125.99f,
                    -126.01f, -0.49f, -3e-8f})
        x.push_back(v);
    for (const Exp2Case& c : kExp2Cases)
        x.push_back(static_cast<float>(c.x));
    // Every lane kernel the processor has; the odd count leaves a tail.
    for (t_lane_isa isa : kEveryLaneIsa) {
        SCOPED_TRACE("lane kernels up to " + std::to_string(static_cast<int>(isa)));
        const t_lane_isa previous = lane_isa_limit(isa);
        std::vector<float> out(x.size());
        fast_exp2_block(x.data(), out.data(), static_cast<int>(x.size()));
        lane_isa_limit(previous);
        int wrong = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            const float want = fast_exp2(x[i]);
            // A NaN in gives a NaN out; which payload it carries depends on
            // the optimisation level of the scalar form, and nothing reads it.
            if (std::isnan(want) && std::isnan(out[i]))
                continue;
            if (bits_of(out[i]) != bits_of(want) && ++wrong <= 5)
                ADD_FAILURE() << std::hexfloat << "x = " << x[i] << ": " << out[i] << " for " << want;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ModulationDepth, LawAndItsInverse)
{
    EXPECT_EQ(modulation_depth(0.0), 0.0);
    EXPECT_NEAR(modulation_depth(64.0), 1.0, 1e-9);
    EXPECT_NEAR(modulation_depth(127.0), (std::pow(4.0, 127.0 / 64.0) - 1.0) / 3.0, 1e-8);
    for (double v : {0.0, 1.0, 32.0, 64.0, 100.0, 127.0})
        EXPECT_NEAR(modulation_depth_position(modulation_depth(v)), v, 1e-6) << v;
}

TEST(GateScan, StopsWhereTheCompareWithPointOneFirstHolds)
{
    // 0.1f is 0.100000001490116 (above 0.1 as a double), the float below it
    // 0.0999999940395 (below); a NaN is neither. Crossings sit inside the
    // four-sample steps and in the tail after them.
    const float at = 0.1f, under = 0.099999994f, nan = NAN;
    struct Case {
        std::vector<float> x;
        int from;
        t_gate_level level;
        int expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, under, at, 1, 1}, 0, t_gate_level::above, 6},
        {{nan, nan, nan, nan, nan, nan, nan, nan, nan, at}, 0, t_gate_level::above, 9},
        {{1, 1, 1, 1, 1, 1, 1, nan, 0}, 0, t_gate_level::not_above, 7},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, at, under}, 0, t_gate_level::not_above, 10},
        {{1, 1, nan, at, 1, 1, under, 0}, 0, t_gate_level::below, 6},
        {{-1, 0, 0, 0, 0, 0, 0}, 0, t_gate_level::below, 0},
        {{1, under, 1, 1, 1, under, 1}, 2, t_gate_level::below, 5},
        {{0, 0, 0, 0, under, 0, 0, 0, 0}, 0, t_gate_level::above, 9},
        {{1, 1, 1}, 3, t_gate_level::not_above, 3},
        // The envelopes' release and attack runs: not below 0.1 (a NaN is
        // not below), and at or below 0.1f itself (a NaN is not), with a
        // sixteen-sample stretch before the crossing.
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, under, nan}, 0, t_gate_level::not_below, 18},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, under, 0, at}, 0, t_gate_level::not_below, 19},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, nan, 1, at, 0}, 0, t_gate_level::at_or_below, 18},
        {{1, nan, 1, 0.10000001f, under}, 0, t_gate_level::at_or_below, 4},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, under}, 0,
         t_gate_level::below, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.x) + " from " + std::to_string(c.from));
        EXPECT_EQ(gate_scan(c.x.data(), c.from, static_cast<int>(c.x.size()), c.level), c.expected);
    }
}

TEST(SqrtInLine, IsTheCorrectlyRoundedRoot)
{
    EXPECT_EQ(sqrt_in_line(2.0f), 1.41421353816986083984375f);
    EXPECT_EQ(sqrt_in_line(0.25f), 0.5f);
    EXPECT_EQ(sqrt_in_line(3.0f), 1.73205077648162841796875f);
    EXPECT_TRUE(std::isnan(sqrt_in_line(-1.0f)));
}

// The reports a test flush receives, as text.
std::vector<std::string> flushed()
{
    std::vector<std::string> texts;
    render_reports_flush(
        [](const t_render_report& r, void* user) {
            char text[256];
            render_report_text(r, text, sizeof text);
            static_cast<std::vector<std::string>*>(user)->push_back(text);
        },
        &texts);
    return texts;
}

constexpr t_render_condition kTooHigh = {"modules/test/jet", 1, report_log, "jet too high\n"};
constexpr t_render_condition kLoaded = {"modules/test/comb", 2, report_log, "load = %f = 2^(%f %f %f)\n"};

TEST(RenderReports, OnePerOnsetWithoutAllocating)
{
    flushed();
    t_condition_flags flags;
    {
        AllocGuard guard;
        for (int sample = 0; sample < 100; ++sample)
            render_condition_met(flags, 3, kTooHigh);   // one onset lasting 100 samples
        render_condition_ended(flags, 3);
        render_condition_met(flags, 3, kTooHigh);       // a second onset
        render_condition_met(flags, 0, kLoaded, 0.5, 1.0, -2.0, 3.0);
        EXPECT_EQ(guard.allocations(), 0);
        EXPECT_EQ(guard.c_allocations(), 0);
    }
    EXPECT_EQ(flushed(), (std::vector<std::string>{"jet too high\n", "jet too high\n",
                                                   "load = 0.500000 = 2^(1.000000 -2.000000 3.000000)\n"}));
    EXPECT_TRUE(flushed().empty());
}

TEST(RenderReports, AFullQueueDropsAndCounts)
{
    flushed();
    const uint32_t before = render_reports_dropped();
    int queued = 0;
    for (int i = 0; i < 1000; ++i)
        queued += render_report(kTooHigh) ? 1 : 0;
    EXPECT_GT(queued, 0);
    EXPECT_EQ(render_reports_dropped() - before, static_cast<uint32_t>(1000 - queued));
    EXPECT_EQ(static_cast<int>(flushed().size()), queued);
}

namespace {

// The kind 1 reports a writer was handed: (index, module, value).
class ReportLog : public KytGuiQueueWriter {
public:
    bool Push(const t_message& m) override
    {
        reports.emplace_back(m.kind == message_int ? m.index : -1, m.module, m.value.i);
        return true;
    }
    std::vector<std::tuple<int, int, int>> reports;
};

int report_one(t_module*) { return 1; }
int report_two(t_module*) { return 2; }
int report_three(t_module*) { return 3; }
int report_four(t_module*) { return 4; }
int report_nine(t_module*) { return 9; }

// Index 5 twice, 70 (past a 64-bit set of indices) twice, a quiet row, and
// index 7 first without a report.
constexpr t_param_row kSharedIndexRows[] = {
    {5, "a", nullptr, report_one, nullptr, nullptr},
    {6, "q", nullptr, report_nine, nullptr, nullptr, row_quiet},
    {5, "b", nullptr, report_two, nullptr, nullptr},
    {70, "c", nullptr, report_three, nullptr, nullptr},
    {70, "d", nullptr, report_four, nullptr, nullptr},
    {7, "e", nullptr, nullptr, nullptr, nullptr},
    {7, "f", nullptr, report_nine, nullptr, nullptr},
};
const t_type_record kSharedIndexType = {
    .name = "shared_index_rows", .shared = shared_none, .rows = kSharedIndexRows, .keeps_silence = true};

int answer_forty_two(t_module* m, int index, t_message* out)
{
    out->kind = message_int;
    out->index = index;
    out->module = m->index;
    out->value.i = 42;
    return index == 5 ? 0 : 1;
}

// A module of kSharedIndexType, numbered 12, reporting to a log.
class TypeReports : public testing::Test {
protected:
    void SetUp() override
    {
        m = module_new<t_module>(kSharedIndexType, "m", 0, 0);
        ASSERT_NE(m, nullptr);
        m->gui = &log;
        m->index = 12;
    }
    void TearDown() override { module_free_tree(m); }

    t_module* m = nullptr;
    ReportLog log;
};

}  // namespace

// The rows' reports after a read are what get_parameter_message answers:
// a row whose index an earlier row has reports that row's answer (none when
// that row reports nothing), a quiet row nothing, and a module that answers
// through a slot of its own reports what the slot says.
TEST_F(TypeReports, EachRowReportsWhatTheSlotAnswersForItsIndex)
{
    m->commit = 1;
    type_report_rows(m);
    EXPECT_EQ(log.reports, (std::vector<std::tuple<int, int, int>>{{5, 12, 1}, {5, 12, 1}, {70, 12, 3}, {70, 12, 3}}));

    log.reports.clear();
    m->slots.get_parameter_message = answer_forty_two;
    type_report_rows(m);
    EXPECT_EQ(log.reports, (std::vector<std::tuple<int, int, int>>{{5, 12, 42}, {5, 12, 42}}));

    log.reports.clear();
    m->commit = 0;
    type_report_rows(m);
    EXPECT_TRUE(log.reports.empty());
}

// One parameter's report (report_parameter) is what get_parameter_message
// answers for its index: the first row of the index when it reports (a
// quiet row too), nothing when that row has no report or no row has the
// index, and a slot of the module's own answers for itself.
TEST_F(TypeReports, OneParameterReportsWhatTheSlotAnswers)
{
    using Reports = std::vector<std::tuple<int, int, int>>;
    const struct {
        bool own_slot;
        int index;
        Reports expected;
    } cases[] = {
        {false, 5, {{5, 12, 1}}},  {false, 6, {{6, 12, 9}}}, {false, 70, {{70, 12, 3}}},
        {false, 7, {}},            {false, 8, {}},           {false, -1, {}},
        {true, 5, {{5, 12, 42}}},  {true, 6, {}},            {true, 70, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index) + (c.own_slot ? ", own slot" : ""));
        m->slots.get_parameter_message = c.own_slot ? answer_forty_two : type_get_parameter_message;
        log.reports.clear();
        report_parameter(m, c.index);
        EXPECT_EQ(log.reports, c.expected);
    }
}

namespace {

// Which row read which value, in the order the reader called them.
std::vector<std::pair<int, std::string>> gRowReads;

template <int Row>
void log_read(t_module*, const std::string& value)
{
    gRowReads.emplace_back(Row, value);
}

// Keys of their own: a row that writes only ("gap") and one with no key.
constexpr t_param_row kDistinctRows[] = {
    {0, "alpha", nullptr, nullptr, nullptr, log_read<0>},
    {1, "beta", nullptr, nullptr, nullptr, log_read<1>},
    {2, "gap", nullptr, nullptr, nullptr, nullptr},
    {3, "gamma", nullptr, nullptr, nullptr, log_read<3>},
    {4, nullptr, nullptr, nullptr, nullptr, log_read<4>},
    {5, "delta", nullptr, nullptr, nullptr, log_read<5>},
};
// "alpha" read by rows 0 and 2, so the row after "beta" is not the first
// that reads it; "beta" also on a row that does not read.
constexpr t_param_row kSharedKeyRows[] = {
    {0, "alpha", nullptr, nullptr, nullptr, log_read<0>},
    {1, "beta", nullptr, nullptr, nullptr, log_read<1>},
    {2, "alpha", nullptr, nullptr, nullptr, log_read<2>},
    {3, "beta", nullptr, nullptr, nullptr, nullptr},
};
const t_type_record kDistinctType = {
    .name = "distinct_keys", .shared = shared_none, .rows = kDistinctRows, .keeps_silence = true};
const t_type_record kSharedKeyType = {
    .name = "shared_keys", .shared = shared_none, .rows = kSharedKeyRows, .keeps_silence = true};

// The pairs of a block as its words split on blanks, up to the first word
// that begins with "}" or a keyword left without its value; each to the
// first row with a key and a read whose key is the keyword; pairs counts
// them all.
std::vector<std::pair<int, std::string>> first_row_reads(std::span<const t_param_row> rows, const std::string& text,
                                                         int& pairs)
{
    std::vector<std::string> words;
    for (size_t at = 0; at < text.size();) {
        const size_t begin = text.find_first_not_of(" \t\n\r\f\v", at);
        if (begin == std::string::npos)
            break;
        const size_t end = std::min(text.find_first_of(" \t\n\r\f\v", begin), text.size());
        words.push_back(text.substr(begin, end - begin));
        at = end;
    }
    std::vector<std::pair<int, std::string>> reads;
    pairs = 0;
    for (size_t w = 0; w + 1 < words.size() && words[w][0] != '}' && words[w + 1][0] != '}'; w += 2, ++pairs)
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].read && rows[i].key && words[w] == rows[i].key) {
                reads.emplace_back(static_cast<int>(i), words[w + 1]);
                break;
            }
    return reads;
}

}  // namespace

// Each pair of a block goes to the first row that reads its keyword,
// whatever order the lines come in: in the rows' order, turned round,
// repeated, with rows left out, unknown or partial keywords, a row without
// a read, and blocks cut short; a key two reading rows share goes to the
// first of them, also where the other is the row after the one matched
// before it (a shortcut by the rows' order would take that one).
TEST(TypeRows, EachPairGoesToTheFirstRowThatReadsItsKeyword)
{
    const char* const texts[] = {
        " alpha 1\n beta 2\n gamma 3\n delta 4\n}\n",
        " delta 4\n gamma 3\n beta 2\n alpha 1\n}\n",
        " alpha 1\n alpha 2\n beta 3\n beta 4\n alpha 5\n}\n",
        " beta 1\n alpha 2\n beta 3\n alpha 4\n}\n",
        " alpha 1\n delta 2\n alpha 3\n gamma 4\n}\n",
        " alpha 1\n gap 2\n gamma 3\n alphax 4\n alph 5\n delta 6\n}\n",
        " alpha 1\n beta\n}\n",
        " alpha 1\n beta }\n gamma 3\n}\n",
        " alpha 1\n beta 2",
        " alpha 1\n beta",
        "}\n",
        "",
        "alpha\t1 beta  2\ngamma\v3 }",
    };
    for (const t_type_record* type : {&kDistinctType, &kSharedKeyType}) {
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(type->name) + ": " + text);
            t_module* m = module_new<t_module>(*type, "m", 0, 0);
            ASSERT_NE(m, nullptr);
            std::istringstream in(text);
            gRowReads.clear();
            const int pairs = type_read_rows(m, in);
            int expected_pairs = 0;
            EXPECT_EQ(gRowReads, first_row_reads(type->rows, text, expected_pairs));
            EXPECT_EQ(pairs, expected_pairs);
            module_free_tree(m);
        }
    }
}

// The display object of a row is that row's index and key, whichever way
// the interface asks for it: panels, messages, state keywords and links
// all name the one parameter.
TEST(RowDisplay, CarriesItsRowsIndexAndKey)
{
    int shown = 0;
    for (const t_type_record* r : module_type_records()) {
        if (!r->create || r->internal)
            continue;
        t_module* m = r->create(type_default_text(*r, 44100, 1024, "m").c_str());
        ASSERT_NE(m, nullptr) << r->name;
        for (const t_param_row& row : r->rows) {
            if (!row.display)
                continue;
            ++shown;
            std::unique_ptr<Parameter> display(module_display_parameter(m, row.index));
            ASSERT_NE(display, nullptr) << r->name << " " << row.key;
            EXPECT_EQ(display->GetIndex(), row.index) << r->name << " " << row.key;
            EXPECT_STREQ(display->GetName(), row.key) << r->name;
        }
        module_free_tree(m);
    }
    EXPECT_GT(shown, 0);
}

// What the interface shows of the position-law values of these types (the
// settle texts, the drop-down items, the link dialog's value texts, the VST
// display): the display object of the index at a position, worked out by
// hand from each law and its label. Setting the copy's position leaves the
// module as it was.
TEST(RowDisplay, TextsAtPositions)
{
    struct Case {
        const char* type;
        int index;
        int position;
        const char* text;
    };
    const Case cases[] = {
        // amplitude: 2 (p/127)^2, shown as 20 log10 in dB
        {"slider", 1, 0, "-inf dB"}, {"slider", 1, 64, "-6.0 dB"}, {"slider", 1, 127, "6.0 dB"},
        {"portamento", 1, 0, "Off"}, {"portamento", 1, 1, "On"}, {"portamento", 1, 127, "On"},
        // delay 0.05 + 2.95 (p/127)^2 s; dry and wet 2 (p/127)^2 shown as numbers of dB
        {"sync_ping_pong_delay", 5, 0, "50 ms"}, {"sync_ping_pong_delay", 5, 64, "787 ms"},
        {"sync_ping_pong_delay", 5, 127, "3.0 s"}, {"sync_ping_pong_delay", 9, 0, "0.0 dB"},
        {"sync_ping_pong_delay", 9, 64, "0.5 dB"}, {"sync_ping_pong_delay", 10, 127, "2.0 dB"},
        // mix: the position as a percentage of 127
        {"reverberator", 6, 0, "0%"}, {"reverberator", 6, 32, "25.2%"}, {"reverberator", 6, 64, "50%"},
        {"reverberator", 6, 127, "100%"},
        // frequency 32 + 4064 (128^(p/127) - 1) / 127 Hz; speed 9..360 BPM shown in Hz
        {"phaser", kParameterOnOffIndex, 0, "Off"}, {"phaser", kParameterOnOffIndex, 127, "On"},
        {"phaser", 1, 0, "32.0 Hz"}, {"phaser", 1, 64, "369.0 Hz"}, {"phaser", 1, 127, "4096.0 Hz"},
        {"phaser", 4, 64, "50%"}, {"phaser", 6, 1, "1"}, {"phaser", 8, 127, "6.0 Hz"},
        {"phaser", 9, 0, "Internal"}, {"phaser", 9, 1, "External"},
        {"tremolo", 2, 64, "50%"}, {"tremolo", 3, 0, "Triangular"}, {"tremolo", 3, 1, "Rhodes"},
        {"tremolo", 4, 64, "0.50"}, {"tremolo", 4, 127, "1.0"}, {"tremolo", 5, 0, "Mono"},
        {"tremolo", 5, 1, "Stereo"}, {"tremolo", 9, 127, "19.2 Hz"},
    };
    for (const Case& c : cases) {
        const t_type_record* record = nullptr;
        for (const t_type_record* r : module_type_records())
            if (std::strcmp(r->name, c.type) == 0)
                record = r;
        ASSERT_NE(record, nullptr) << c.type;
        t_module* m = record->create(type_default_text(*record, 44100, 1024, "m").c_str());
        ASSERT_NE(m, nullptr) << c.type;
        const float before = module_parameter_value(m, c.index);
        std::unique_ptr<Parameter> display(module_display_parameter(m, c.index));
        ASSERT_NE(display, nullptr) << c.type << " " << c.index;
        EXPECT_EQ(display->GetIndex(), c.index) << c.type;
        display->SetPosition(c.position);
        EXPECT_EQ(display->GetDisplayText(), c.text) << c.type << " " << c.index << " at " << c.position;
        EXPECT_EQ(module_parameter_value(m, c.index), before) << c.type << " " << c.index;
        module_free_tree(m);
    }
}

}  // namespace

// Both names of a module share one block: setting them again (over names
// of that block or of a block each) and releasing the module frees what
// was made, and the instance name is cut to its longest.
TEST(ModuleNames, SetAgainAndReleased)
{
    auto* m = static_cast<t_module*>(calloc(1, sizeof(t_module)));
    module_init(m, 1, 1);
    m->name = strdup("own");   // as a hand-made record sets it, a block of its own
    ASSERT_TRUE(module_set_names(m, "vco", "o1"));
    EXPECT_STREQ(m->type_name, "vco");
    EXPECT_STREQ(m->name, "o1");
    const std::string longest(kModuleNameSize - 1, 'n');
    ASSERT_TRUE(module_set_names(m, "lowpass2", (longest + "tail").c_str()));
    EXPECT_STREQ(m->type_name, "lowpass2");
    EXPECT_EQ(std::string(m->name), longest);
    ASSERT_TRUE(module_set_names(m, nullptr, nullptr));
    EXPECT_STREQ(m->type_name, "");
    EXPECT_STREQ(m->name, "");
    module_free_names(m);
    EXPECT_EQ(m->type_name, nullptr);
    EXPECT_EQ(m->name, nullptr);
    ASSERT_TRUE(module_set_names(m, "vca", "a1"));
    module_free_tree(m);
}
