/*
 * Pins the behaviour of the parameter classes: how positions map to values and back, and what
 * texts they show and store. check_law drives one class through a 128-row table, taking fresh
 * objects from a maker function and comparing float bits, so a drift in the last bit fails. The
 * single tests after it cover what the tables can't show: clamping, the changed flag, ramps,
 * clones and refused text. The display cases run twice, once in the process locale as it stands
 * and once under a comma-decimal locale, and must give the same texts both times.
 */
#include "modular/parameter.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <locale>
#include <memory>
#include <string>

namespace {

// One table row. back can differ from position because two positions may share a value: in
// kInt0to127, position 64 gives 63, and 63 reads back as position 63.
struct LawRow {
    int position;
    float value;       // expected value at that position
    uint32_t bits;     // its float bits: the comparison is exact
    int back;          // position after setting that value
};

#include "parameter_laws.inc"

// Comparing bits is stricter than comparing floats, where 0.0 and -0.0 count as equal. bit_cast
// also refuses to compile if float is not 32 bits wide.
uint32_t bits_of(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// Checks one law over positions 0..127: integer and float positions give the
// expected value exactly, and the value gives back the expected position.
template <class P, class MakeFn>
void check_law(const LawRow (&rows)[128], MakeFn make)
{
    // These two objects live through the whole table, so each row also tests a move from the
    // position before it, not just a first set.
    P byPosition = make();
    P byFloat = make();
    for (const LawRow& row : rows) {
        SCOPED_TRACE(row.position);
        byPosition.SetPosition(row.position);
        EXPECT_EQ(bits_of(byPosition.GetTargetValue()), row.bits) << byPosition.GetTargetValue() << " vs " << row.value;
        EXPECT_EQ(byPosition.GetPosition(), row.position);
        // A whole number given as a float must land on the same bits as the integer call, so the
        // two entry points can't drift apart.
        byFloat.SetPositionFloat(static_cast<float>(row.position));
        EXPECT_EQ(bits_of(byFloat.GetTargetValue()), row.bits);

        // A new object per row keeps changed at its initial false, so the check below proves that
        // SetValue itself doesn't raise it.
        P byValue = make();
        byValue.SetValue(row.value);
        EXPECT_EQ(byValue.GetPosition(), row.back);
        // SetValue must keep the value it was given. Going through the nearest position and back
        // could alter the last bits.
        EXPECT_EQ(bits_of(byValue.GetTargetValue()), row.bits);
        EXPECT_FALSE(byValue.changed);

        // The state text keeps the position too (6 significant digits).
        P fromText = make();
        // Only the position is compared here. The text may drop low bits of the value, as 1/3 is
        // written 0.333333, but the error must stay too small to move the position.
        fromText.SetValueText(byPosition.GetValueText());
        EXPECT_EQ(fromText.GetPosition(), row.back);
    }
}

// Captures the bounds by value, so the returned function stays usable after maker has returned.
// Each call builds and initialises a separate object.
template <class P>
auto maker(float min, float max, float def)
{
    return [=] {
        P p;
        p.Init(1, min, max, def, "p", kDisplayPlain);
        return p;
    };
}

}  // namespace

TEST(Parameter, LinearFloatLawOverAllPositions)
{
    check_law<LinearFloatParameter>(kLinear0to1, maker<LinearFloatParameter>(0, 1, 0));
    // Here min is above max, so the law and its clamp must also work on a falling range. A clamp
    // that assumed min <= max would spoil the values between 10 and -10.
    check_law<LinearFloatParameter>(kLinearDown, maker<LinearFloatParameter>(10, -10, 10));
}

TEST(Parameter, SquareLawOverAllPositions)
{
    check_law<SquareFloatParameter>(kSquare0to1, maker<SquareFloatParameter>(0, 1, 0));
    check_law<SquareFloatParameter>(kSquare20to20000, maker<SquareFloatParameter>(20, 20000, 20));
}

TEST(Parameter, ExponentialLawOverAllPositions)
{
    // Both ranges start above zero, which a law built on a ratio needs. 4096 / 32 = 128 is a power
    // of two, while 360 / 9 = 40 is not, so rounding shows up in the second table.
    check_law<ExponentialFloatParameter>(kExp32to4096, maker<ExponentialFloatParameter>(32, 4096, 32));
    check_law<ExponentialFloatParameter>(kExp9to360, maker<ExponentialFloatParameter>(9, 360, 9));
}

TEST(Parameter, IntegerLawOverAllPositions)
{
    // Position 64 is the middle of the position range and gives min + 63, so
    // the value 63 reads back as position 63 (the tables hold that).
    check_law<LinearIntParameter>(kInt0to127, maker<LinearIntParameter>(0, 127, 0));
    // The range holds 191 integers but there are only 128 positions, so some values can't be
    // reached by position. Each one that can be must still read back to the position in the table.
    check_law<LinearIntParameter>(kInt10to200, maker<LinearIntParameter>(10, 200, 10));
    // These two lines test the table, not the class: a rebuilt table with 64 at position 64 would
    // fail here.
    EXPECT_EQ(kInt0to127[64].value, 63.0f);
    EXPECT_EQ(kInt0to127[64].back, 63);
}

TEST(Parameter, SmoothLawOverAllPositions)
{
    // The ramp length of 10 doesn't disturb check_law, because it reads the target, which moves at
    // once, and never calls Step.
    auto make = [] {
        SmoothParameter p;
        p.Init(1, 0, 1, 0, 10, "p", kDisplayPlain);
        return p;
    };
    // Uses the same table as the plain linear law: smoothing changes when the value arrives, not
    // where it ends.
    check_law<SmoothParameter>(kLinear0to1, make);
    // The bare base class has the same law.
    auto makeBase = [] {
        LinearSmoothParameter p;
        p.Init(1, 0, 1, 0, 10, "p", kDisplayPlain);
        return p;
    };
    LinearSmoothParameter base = makeBase();
    for (const LawRow& row : kLinear0to1) {
        base.SetPosition(row.position);
        // Reads target rather than the current value, which stays behind until Step is called.
        EXPECT_EQ(bits_of(base.target), row.bits) << row.position;
    }
}

TEST(Parameter, LinearMiddleAndEnds)
{
    LinearFloatParameter p;
    p.Init(3, 0, 1, 0.25f, "level", kDisplayPlain);
    EXPECT_EQ(p.GetIndex(), 3);
    EXPECT_STREQ(p.GetName(), "level");
    EXPECT_EQ(p.GetValue(), 0.25f);
    // 64 / 127 is about 0.504, yet the result must be exactly 0.5: position 64 is treated as the
    // exact middle, so a centred control gives the true centre value.
    p.SetPosition(64);
    EXPECT_EQ(p.GetValue(), 0.5f);
    EXPECT_EQ(p.normalized, 0.5f);
    p.SetPositionFloat(64.00005f);   // still the middle
    EXPECT_EQ(p.GetValue(), 0.5f);
    p.SetPosition(127);
    EXPECT_EQ(p.GetValue(), 1.0f);
    // 0.5 * 127 = 63.5 falls between two positions. It has to read back as 64, the one that gives
    // exactly 0.5, or storing and reloading a centred control would move it.
    p.SetValue(0.5f);
    EXPECT_EQ(p.GetPosition(), 64);
    p.SetValue(7.0f);   // clamped
    EXPECT_EQ(p.GetValue(), 1.0f);
    p.SetValue(NAN);    // a NaN clamps to the low bound
    EXPECT_EQ(p.GetValue(), 0.0f);
}

TEST(Parameter, SquareMiddleIsQuarter)
{
    SquareFloatParameter p;
    p.Init(1, 0, 1, 0, "q", kDisplayPlain);
    // The middle is fixed at 0.5 before squaring, hence 0.5 * 0.5 = 0.25.
    p.SetPosition(64);
    EXPECT_EQ(p.normalized, 0.25f);
    // 64.5 / 127 squared would be about 0.258, so the exact 0.25 shows that this law still counts
    // 64.5 as the middle.
    p.SetPositionFloat(64.5f);
    EXPECT_EQ(p.normalized, 0.25f);
    EXPECT_EQ(p.GetValue(), 0.25f);
    p.SetValue(0.25f);
    EXPECT_EQ(p.GetPosition(), 64);
}

TEST(Parameter, IntegerEdges)
{
    LinearIntParameter p;
    p.Init(1, 0, 127, 0, "i", kDisplayPosition);
    p.SetPosition(64);
    EXPECT_EQ(p.value, 63);
    // The two directions are not inverses around the middle: position 64 gives value 63, but value
    // 64 reads back as position 64.
    p.SetValue(64);
    EXPECT_EQ(p.GetPosition(), 64);
    // An exact half is not rounded up: 2.5 becomes 2, while 2.51 becomes 3.
    p.SetValue(2.5f);
    EXPECT_EQ(p.value, 2);
    p.SetValue(2.51f);
    EXPECT_EQ(p.value, 3);
    p.SetValue(-2.51f);
    EXPECT_EQ(p.value, 0);   // clamped at low

    LinearIntParameter ten;
    // A range of 0 to 10 has one position per integer, so the highest position is 10, not 127, and
    // position 200 is cut to 10.
    ten.Init(1, 0, 10, 5, "ten", kDisplayPosition);
    ten.SetPosition(200);
    EXPECT_EQ(ten.GetPosition(), 10);
    EXPECT_EQ(ten.value, 10);
    ten.SetPositionFloat(3.6f);   // rounds to 4
    EXPECT_EQ(ten.value, 4);
    ten.SetPositionFloat(1e9f);
    EXPECT_EQ(ten.value, 10);

    // Truncation toward zero of the Init arguments.
    LinearIntParameter t;
    t.Init(1, -3.7f, 5.9f, 1.9f, "t", kDisplayPosition);
    // min and max hold the truncated bounds while low and high keep the arguments as given, so the
    // pairs can differ: -3 beside -3.7. Code that uses both must not assume they are equal.
    EXPECT_EQ(t.min, -3);
    EXPECT_EQ(t.max, 5);
    EXPECT_EQ(t.value, 1);
    EXPECT_EQ(t.low, -3.7f);
    EXPECT_EQ(t.high, 5.9f);
}

TEST(Parameter, NegativePositionNeverGoesBelowMinimum)
{
    // Regression: integer positions had no lower clamp, so a negative position
    // from link text, automation or a message produced a value below the
    // minimum (an index before a selector's first entry).
    LinearIntParameter sel;
    // The minimum is 2, not 0, so a result of 2 shows that position 0 was mapped through the
    // range. The default of 5 shows that the calls took effect rather than being ignored.
    sel.Init(1, 2, 9, 5, "sel", kDisplayPosition);
    sel.SetPosition(-5);
    EXPECT_EQ(sel.GetPosition(), 0);
    EXPECT_EQ(sel.value, 2);
    // Moves off position 0 first. Otherwise the next call could be skipped as no change and would
    // prove nothing.
    sel.SetPosition(3);
    sel.SetPositionFloat(-40.0f);
    EXPECT_EQ(sel.GetPosition(), 0);
    EXPECT_EQ(sel.value, 2);
    sel.SetPosition(3);
    // NaN compares false with every bound, so a clamp written as plain comparisons can let it
    // through. It must end at the minimum.
    sel.SetPositionFloat(NAN);
    EXPECT_EQ(sel.value, 2);

    LinearFloatParameter lin;
    lin.Init(1, 20, 100, 50, "lin", kDisplayPlain);
    lin.SetPositionFloat(-12.5f);
    EXPECT_EQ(lin.GetValue(), 20.0f);
    lin.SetPosition(-1);
    EXPECT_EQ(lin.GetValue(), 20.0f);

    ExponentialFloatParameter exp;
    exp.Init(1, 32, 4096, 440, "exp", kDisplayHertz);
    exp.SetPosition(-64);
    EXPECT_EQ(exp.GetValue(), 32.0f);

    SquareFloatParameter sq;
    sq.Init(1, 0, 1, 0.5f, "sq", kDisplayPlain);
    sq.SetPosition(-127);   // squared, this would have reached the maximum
    EXPECT_EQ(sq.GetValue(), 0.0f);

    SmoothParameter sm;
    sm.Init(1, 1, 2, 1.5f, 4, "sm", kDisplayPlain);
    sm.SetPositionFloat(-3.0f);
    EXPECT_EQ(sm.target, 1.0f);
}

// changed is raised by a real move in position and stays up until the caller clears it, which is
// why the test resets it by hand between steps.
TEST(Parameter, ChangedOnlyOnPositionChange)
{
    LinearIntParameter p;
    p.Init(1, 0, 127, 0, "i", kDisplayPosition);
    EXPECT_FALSE(p.changed);
    p.SetPosition(10);
    EXPECT_TRUE(p.changed);
    p.changed = false;
    p.SetPosition(10);   // same position: nothing recomputed
    EXPECT_FALSE(p.changed);
    // On an integer parameter 10.2 rounds to the current position 10, so it is no move.
    p.SetPositionFloat(10.2f);
    EXPECT_FALSE(p.changed);
    // Setting a value moves the parameter to 30 but leaves changed down. Code that waits for the
    // flag won't notice values set this way.
    p.SetValue(30);
    EXPECT_FALSE(p.changed);

    LinearFloatParameter f;
    f.Init(1, 0, 1, 0, "f", kDisplayPlain);
    f.SetPositionFloat(10.5f);
    EXPECT_TRUE(f.changed);
    f.changed = false;
    f.SetPositionFloat(10.5f);
    EXPECT_FALSE(f.changed);
    // The integer call must also leave the finer 10.5 in place, not snap it to 10.
    f.SetPosition(10);   // 10 equals the truncated position 10.5
    EXPECT_FALSE(f.changed);
    EXPECT_EQ(f.GetPositionFloat(), 10.5f);
}

TEST(Parameter, SmoothRampArrivesOnLastStepAndRestarts)
{
    SmoothParameter p;
    p.Init(1, 0, 1, 0, 100, "depth", kDisplayPercentOfPosition);
    // Setting a position only prepares the ramp: count becomes 100 and the target 1, while the
    // current value stays at 0 until Step runs.
    p.SetPosition(127);
    EXPECT_EQ(p.count, 100);
    EXPECT_EQ(p.GetValue(), 0.0f);
    EXPECT_EQ(p.GetTargetValue(), 1.0f);
    for (int i = 0; i < 99; ++i)
        p.Step();
    EXPECT_LT(p.current, 1.0f);
    // The hundredth step must land on exactly 1. Adding a rounded 1/100 a hundred times doesn't
    // guarantee that, so the end value has to be exact, not nearly right.
    p.Step();
    EXPECT_EQ(p.current, 1.0f);
    EXPECT_EQ(p.count, 0);
    // With count at 0 a further Step must do nothing, or the value would run past its target.
    p.Step();
    EXPECT_EQ(p.current, 1.0f);

    // A new target mid-ramp starts a full ramp from the current value.
    p.SetPosition(0);
    for (int i = 0; i < 50; ++i)
        p.Step();
    const float mid = p.current;
    p.SetPosition(127);
    EXPECT_EQ(p.count, 100);
    // The step is worked out again from where the ramp stood. After 50 of 100 steps down from 1,
    // mid is about 0.5, so the new step is about 0.005 over a full 100 steps.
    EXPECT_EQ(p.step, (1.0f - mid) / 100.0f);
    for (int i = 0; i < 100; ++i)
        p.Step();
    EXPECT_EQ(p.current, 1.0f);

    // A ramp length below 1 is taken as 1, so the target is still reached.
    SmoothParameter one;
    one.Init(1, 0, 1, 0, 0, "one", kDisplayPlain);
    // Taken literally, a length of 0 would mean dividing the distance 0.5 by 0.
    one.SetValue(0.5f);
    one.Step();
    EXPECT_EQ(one.current, 0.5f);
}

TEST(Parameter, SmoothValueTextJumpsButBaseRamps)
{
    SmoothParameter s;
    s.Init(1, 0, 1, 0, 100, "depth", kDisplayPlain);
    // Restored state takes effect at once: current jumps to the stored value, no ramp is left
    // running and changed stays down.
    s.SetValueText("0.25");
    EXPECT_EQ(s.current, 0.25f);
    EXPECT_EQ(s.count, 0);
    EXPECT_FALSE(s.changed);
    EXPECT_EQ(s.GetValueText(), "0.25");
    EXPECT_EQ(s.GetPosition(), 32);   // trunc(0.25 * 127 + 0.4)

    s.SetValue(0.75f);   // ramping: state text gives the target
    EXPECT_EQ(s.GetValueText(), "0.75");
    EXPECT_EQ(s.GetValue(), 0.25f);
    // The returned pointer refers to a part of s itself, so it is valid only as long as s exists.
    // Through the interface it shows the same live target.
    EXPECT_EQ(s.GetSmoothValue(), static_cast<ParameterSmoothValue*>(&s));
    SmoothableInterface& si = s;
    EXPECT_EQ(si.GetSmoothValue()->target, 0.75f);

    // Not clamped when read from text.
    s.SetValueText("3");
    EXPECT_EQ(s.GetValue(), 3.0f);

    LinearSmoothParameter b;
    b.Init(1, 0, 1, 0, 100, "depth", kDisplayPlain);
    // The base class treats text like a newly set value: the target moves, and current needs the
    // full 100 steps to reach it.
    b.SetValueText("0.25");
    EXPECT_EQ(b.current, 0.0f);
    EXPECT_EQ(b.target, 0.25f);
    EXPECT_EQ(b.count, 100);
    EXPECT_EQ(b.GetValueText(), "0");   // the base reports current
}

TEST(Parameter, ValueTextFormatsAndParses)
{
    LinearFloatParameter p;
    // The range is far wider than the cases, so clamping can't alter them and only formatting and
    // parsing are tested.
    p.Init(1, -1e9f, 1e9f, 0, "p", kDisplayPlain);
    // Six significant digits with trailing zeros dropped, and exponent form for very large or
    // small numbers: 1234567 becomes 1.23457e+06.
    const struct { float v; const char* text; } cases[] = {
        {0.5f, "0.5"}, {1.0f / 3.0f, "0.333333"}, {123456.0f, "123456"}, {1234567.0f, "1.23457e+06"},
        {0.0001f, "0.0001"}, {0.00001f, "1e-05"}, {-2.5f, "-2.5"}, {0.0f, "0"}};
    for (const auto& c : cases) {
        p.SetValue(c.v);
        EXPECT_EQ(p.GetValueText(), c.text) << c.v;
    }
    // Reading skips leading blanks, takes the longest decimal number at the start and ignores the
    // rest. Text with no number reads as 0, which is different from non-finite text, which leaves
    // the value alone.
    const struct { const char* text; float v; } reads[] = {
        {"0.25", 0.25f}, {"  12abc", 12.0f}, {"+3", 3.0f}, {"-7.5e1", -75.0f}, {"abc", 0.0f}, {"", 0.0f},
        {"0x10", 0.0f}, {"-0X1p4", 0.0f}, {"0.5x", 0.5f}};   // decimal only: hex reads as its leading 0
    for (const auto& r : reads) {
        // Starts from 99 so that an expected 0 proves the text was read as 0 and not skipped.
        p.SetValue(99.0f);
        p.SetValueText(r.text);
        EXPECT_EQ(p.GetValue(), r.v) << r.text;
    }
}

TEST(Parameter, NonFiniteValueTextIsRefused)
{
    // Regression: a stored "nan" or "inf" reached the parameter (and, without
    // clamping, the smoothed parameter's current value) and the audio path.
    for (const char* text : {"nan", "NaN", "inf", "-inf", "infinity", "1e39", "-1e300"}) {
        SCOPED_TRACE(text);
        SmoothParameter s;
        // The default lies inside the range, so a refused text (still 0.5) can be told from one
        // clamped to 0 or 1. 1e39 and -1e300 are on the list because they exceed the largest
        // float, about 3.4e38.
        s.Init(1, 0, 1, 0.5f, 10, "s", kDisplayPlain);
        s.SetValueText(text);
        EXPECT_EQ(s.current, 0.5f);
        EXPECT_EQ(s.target, 0.5f);

        LinearFloatParameter f;
        f.Init(1, 0, 1, 0.5f, "f", kDisplayPlain);
        f.SetValueText(text);
        EXPECT_EQ(f.GetValue(), 0.5f);

        ExponentialFloatParameter e;
        e.Init(1, 32, 4096, 440, "e", kDisplayHertz);
        e.SetValueText(text);
        EXPECT_EQ(e.GetValue(), 440.0f);
    }
}

TEST(Parameter, ClonesCopyEverything)
{
    ExponentialFloatParameter p;
    p.Init(4, 32, 4096, 440, "frequency", kDisplayHertz);
    p.SetPosition(90);
    // Clone hands back a new object that the caller must delete, hence the unique_ptr.
    std::unique_ptr<Parameter> c(p.Clone());
    EXPECT_EQ(c->GetIndex(), 4);
    EXPECT_STREQ(c->GetName(), "frequency");
    EXPECT_EQ(c->GetValue(), p.GetValue());
    EXPECT_EQ(c->GetDisplayKind(), kDisplayHertz);
    // The copy must keep its concrete class and the ratio field, or it would follow another law
    // after the next move.
    auto* e = dynamic_cast<ExponentialFloatParameter*>(c.get());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ratio, p.ratio);

    std::unique_ptr<Parameter> as(p.CloneAs(9, "f2"));
    EXPECT_EQ(as->GetIndex(), 9);
    EXPECT_STREQ(as->GetName(), "f2");
    // A null name turns into an empty string, so GetName can be passed to string functions.
    std::unique_ptr<Parameter> unnamed(p.CloneAs(9, nullptr));
    EXPECT_STREQ(unnamed->GetName(), "");

    SmoothParameter s;
    s.Init(2, 0, 1, 0, 100, "depth", kDisplayPlain);
    // Cloned with a ramp pending: the copy must carry both the target 0.5 and the current value 0,
    // not start at the target.
    s.SetValue(0.5f);
    std::unique_ptr<Parameter> sc(s.CloneAs(3, "d"));
    EXPECT_TRUE(dynamic_cast<SmoothParameter*>(sc.get()));
    EXPECT_EQ(sc->GetTargetValue(), 0.5f);
    EXPECT_EQ(sc->GetValue(), 0.0f);

    // A selector's entries are listed through a clone.
    LinearIntParameter mode;
    mode.Init(5, 0, 1, 0, "mode", kDisplayMonoStereo);
    std::unique_ptr<Parameter> m(mode.Clone());
    std::vector<std::string> entries;
    // Ends at the first text equal to the one before. Position 2 is cut to 1 and shows Stereo
    // again, so two entries are collected. Two neighbouring entries with the same text would end
    // the list early.
    for (int i = 0; i < 128; ++i) {
        m->SetPosition(i);
        const std::string t = m->GetDisplayText();
        if (!entries.empty() && entries.back() == t)
            break;
        entries.push_back(t);
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"Mono", "Stereo"}));
    EXPECT_EQ(mode.GetDisplayText(), "Mono");
}

namespace {

enum Set { kByValue, kByPosition };
// One display check. The number x is a value or a whole position depending on set, and min also
// serves as the default value.
struct DisplayCase {
    int kind;
    float min, max;
    Set set;
    float x;
    // Some rows worked out: kind 10 shows 20 * log10(x), so 0.5 gives -6.02, printed as -6.0 dB.
    // Kind 12 multiplies by 60, so 2 gives 120 BPM. Kind 20 shows 1 / x, so 4 gives 0.25 s,
    // printed as 250 ms. Kinds 23 and 99 expect an empty text.
    const char* text;
};

// Expected texts by hand and from Python's printf-style formatting of the
// float32 values (e.g. kind 6: trunc(float32(0.57) * float32(100)) = 57, which
// double arithmetic would make 56).
const DisplayCase kDisplayCases[] = {
    {0, 0, 1, kByPosition, 100, "100"},
    {1, 0, 100, kByValue, 0.5f, "0.50"},
    {1, 0, 100, kByValue, 5.25f, "5.2"},
    {1, -100, 100, kByValue, -3.14159f, "-3.1"},
    {1, 0, 100, kByValue, 42.7f, "43"},
    {22, 0, 100, kByValue, 0.125f, "0.12"},
    {2, 0, 1, kByPosition, 127, "100%"},
    {2, 0, 1, kByPosition, 64, "50%"},
    {2, 0, 1, kByPosition, 63, "49.6%"},
    {2, 0, 1, kByPosition, 1, "0.787%"},
    {2, 0, 1, kByPosition, 10, "7.87%"},
    {3, 0, 20000, kByValue, 440, "440.0 Hz"},
    {3, 0, 20000, kByValue, 12000, "12000 Hz"},
    {3, 0, 20000, kByValue, 5.5f, "5.50 Hz"},
    {4, -60, 12, kByValue, -6.5f, "-6.5 dB"},
    {4, -60, 12, kByValue, -12, "-12 dB"},
    {5, -60, 12, kByPosition, 0, "-inf dB"},
    {5, -60, 12, kByValue, 3, "3.0 dB"},
    {6, 0, 1, kByValue, 0.5f, "50%"},
    {6, 0, 1, kByValue, 0.57f, "57%"},
    {7, 0, 1, kByPosition, 0, "0%"},
    {7, 0, 1, kByValue, 0.75f, "75%"},
    {8, 20, 300, kByValue, 120, "120 BPM"},
    {8, 20, 300, kByValue, 99.5f, "99.5 BPM"},
    {9, 0, 1, kByPosition, 0, "Off"},
    {9, 0, 1, kByPosition, 1, "On"},
    {10, 0, 10, kByValue, 0, "-inf dB"},
    {10, 0, 10, kByValue, 0.5f, "-6.0 dB"},
    {10, 0, 10, kByValue, 2, "6.0 dB"},
    {10, 0, 10, kByValue, 10, "20 dB"},
    {11, 0, 10, kByPosition, 0, "-inf dB"},
    {11, 0, 10, kByValue, 1, "0.0 dB"},
    {12, 0, 10, kByValue, 2, "120 BPM"},
    {12, 0, 10, kByValue, 1, "60.0 BPM"},
    {13, 1, 10000, kByValue, 120, "2.0 Hz"},
    {13, 1, 10000, kByValue, 9000, "150 Hz"},
    {14, -1, 1000, kByValue, 0.25f, "250 ms"},
    {14, -1, 1000, kByValue, 1.5f, "1.5 s"},
    {14, -1, 1000, kByValue, 250, "250 s"},
    {14, -1, 1000, kByValue, -0.5f, "-500 ms"},
    {15, 0, 10, kByPosition, 0, "0 s"},
    {15, 0, 10, kByValue, 0.01f, "0 s"},     // position trunc(0.127 + 0.4) = 0
    {15, 0, 10, kByValue, 0.25f, "250 ms"},
    {15, 0, 10, kByValue, 2, "2.0 s"},
    {16, 0, 1, kByValue, 0.0125f, "12.50 ms"},
    {17, 0, 1, kByPosition, 0, "Mono"},
    {17, 0, 1, kByPosition, 1, "Stereo"},
    {18, 0, 1, kByPosition, 0, "Triangular"},
    {18, 0, 1, kByPosition, 1, "Rhodes"},
    {19, 0, 1, kByPosition, 0, "Internal"},
    {19, 0, 1, kByPosition, 1, "External"},
    {20, 0.001f, 100, kByValue, 4, "250 ms"},
    {20, 0.001f, 100, kByValue, 0.5f, "2.0 s"},
    {20, 0.001f, 100, kByValue, 0.005f, "200 s"},
    {21, 0, 1, kByPosition, 0, "Mono"},
    {21, 0, 1, kByPosition, 1, "Poly"},
    {23, 0, 1, kByValue, 0.5f, ""},
    {99, 0, 1, kByValue, 0.5f, ""},
};

// Kept apart from the tests because two of them run it, under different locales.
void check_display_table()
{
    for (const DisplayCase& c : kDisplayCases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " x " << c.x);
        LinearFloatParameter p;
        // Starts at min, so the rows for position 0 ask for a position already held. The text must
        // be right without any move having taken place.
        p.Init(1, c.min, c.max, c.min, "d", c.kind);
        if (c.set == kByValue)
            p.SetValue(c.x);
        else
            p.SetPosition(static_cast<int>(c.x));
        EXPECT_EQ(p.GetDisplayText(), c.text);
    }
    // The integer and exponential classes share the algorithm.
    LinearIntParameter onOff;
    onOff.Init(kParameterOnOffIndex, 0, 1, 1, "on_off", kDisplayOnOff);
    EXPECT_EQ(onOff.GetDisplayText(), "On");
    onOff.SetPosition(0);
    EXPECT_EQ(onOff.GetDisplayText(), "Off");
    ExponentialFloatParameter freq;
    freq.Init(1, 32, 4096, 32, "frequency", kDisplayHertz);
    freq.SetPosition(127);
    EXPECT_EQ(freq.GetDisplayText(), "4096.0 Hz");
    // A ramping parameter shows its target.
    SmoothParameter s;
    s.Init(1, 0, 1, 0, 100, "s", kDisplayPercent);
    // No Step follows, so the current value is still 0 and 50% can only come from the target.
    s.SetValue(0.5f);
    EXPECT_EQ(s.GetDisplayText(), "50%");
}

// A locale whose decimal point is a comma, as in German.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // This is one character with the numeric value 3, meaning groups of three digits. The digit
    // character '3' would mean groups of 51.
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace

TEST(Parameter, DisplayTexts)
{
    check_display_table();
}

TEST(Parameter, TextsUseTheCLocaleWhateverTheProcessLocale)
{
    // The new locale takes ownership of the facet, so there is no delete. The previous global
    // locale is kept for the end of the test.
    const std::locale savedGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    // With a null argument setlocale only reports the current setting. The result is copied
    // because later setlocale calls may overwrite its buffer.
    const std::string savedC = setlocale(LC_ALL, nullptr);
    // Tries the usual spellings and stops at the first that is installed. The C locale is separate
    // from the C++ one above and governs functions such as printf and strtof.
    const bool german = setlocale(LC_ALL, "de_DE.UTF-8") || setlocale(LC_ALL, "de_DE.utf8") ||
                        setlocale(LC_ALL, "de_DE");
    if (!german)
        std::printf("note: no German locale installed; checking under a comma-decimal C++ locale only\n");

    check_display_table();
    // Value texts of every law over all positions read back the same.
    check_law<LinearFloatParameter>(kLinear0to1, maker<LinearFloatParameter>(0, 1, 0));
    check_law<SquareFloatParameter>(kSquare20to20000, maker<SquareFloatParameter>(20, 20000, 20));
    check_law<ExponentialFloatParameter>(kExp32to4096, maker<ExponentialFloatParameter>(32, 4096, 32));
    check_law<LinearIntParameter>(kInt0to127, maker<LinearIntParameter>(0, 127, 0));
    check_law<SmoothParameter>(kLinear0to1, [] {
        SmoothParameter s;
        s.Init(1, 0, 1, 0, 10, "p", kDisplayPlain);
        return s;
    });
    LinearFloatParameter p;
    p.Init(1, 0, 10, 0, "p", kDisplayPlain);
    // A parser that followed a comma locale would stop at the dot and give 2.
    p.SetValueText("2.5");
    EXPECT_EQ(p.GetValue(), 2.5f);
    EXPECT_EQ(p.GetValueText(), "2.5");
    p.SetValueText("1,5");   // a comma is not a decimal point in state text
    EXPECT_EQ(p.GetValue(), 1.0f);
    SmoothParameter s;
    s.Init(1, 0, 1, 0, 10, "s", kDisplayPlain);
    s.SetValueText("0.125");
    EXPECT_EQ(s.GetValueText(), "0.125");

    // Both locales belong to the whole process, so they are put back for the tests that run after
    // this one. A failed EXPECT doesn't return early, so these lines are still reached.
    setlocale(LC_ALL, savedC.c_str());
    std::locale::global(savedGlobal);
}

TEST(StringParameter, EmptyTextSavesTheSentinel)
{
    StringParameter p;
    // A null text counts as empty, and 4096 is room reserved in advance for the text.
    p.Init(20, 4096, nullptr, "file");
    EXPECT_EQ(p.GetIndex(), 20);
    EXPECT_STREQ(p.GetName(), "file");
    EXPECT_GE(p.GetText().capacity(), 4096u);
    // base64 of "NO_VALUE_072F_83A2_1266_AD26_9BDC_B773" (coreutils base64)
    EXPECT_EQ(p.GetValueText(), "Tk9fVkFMVUVfMDcyRl84M0EyXzEyNjZfQUQyNl85QkRDX0I3NzM=");
    // Fills in a text first, so the empty result shows that the stored marker was recognised and
    // cleared it.
    p.SetText("old");
    p.SetValueText("Tk9fVkFMVUVfMDcyRl84M0EyXzEyNjZfQUQyNl85QkRDX0I3NzM=");
    EXPECT_EQ(p.GetText(), "");
    EXPECT_EQ(p.GetDisplayText(), "");
}

TEST(StringParameter, TextWithBlanksRoundTripsAndBadBase64Empties)
{
    StringParameter p;
    // The path takes 31 bytes, more than the 16 given as size, and must come back whole: the size
    // is not a limit. The accented letter is two bytes in UTF-8.
    p.Init(20, 16, "/home/me/My Sounds/piano \xc3\xa9.wav", "file");
    // base64 of the UTF-8 path (coreutils base64)
    const std::string saved = p.GetValueText();
    EXPECT_EQ(saved, "L2hvbWUvbWUvTXkgU291bmRzL3BpYW5vIMOpLndhdg==");
    StringParameter q;
    q.Init(20, 16, "x", "file");
    q.SetValueText(saved);
    EXPECT_EQ(q.GetText(), "/home/me/My Sounds/piano \xc3\xa9.wav");
    EXPECT_EQ(q.GetDisplayText(), q.GetText());

    // In turn: a length that is not a multiple of four, a blank, a character outside the alphabet,
    // and nothing but padding. Each one empties the text, whereas refused number text keeps the
    // old value.
    for (const char* bad : {"abc", "ab c", "a$==", "===="}) {
        q.SetText("keep?");
        q.SetValueText(bad);
        EXPECT_EQ(q.GetText(), "") << bad;
    }
}

TEST(StringParameter, NumericOperationsAreInert)
{
    StringParameter p;
    p.Init(20, 0, "a.wav", "file");
    // The numeric setters must leave the text alone and the getters must answer 0, so code that
    // handles parameters through the base class can call them on a string parameter too.
    p.SetPosition(5);
    p.SetPositionFloat(5.0f);
    p.SetValue(3.0f);
    EXPECT_EQ(p.GetPosition(), 0);
    EXPECT_EQ(p.GetPositionFloat(), 0.0f);
    EXPECT_EQ(p.GetValue(), 0.0f);
    EXPECT_EQ(p.GetTargetValue(), 0.0f);
    EXPECT_EQ(p.GetDisplayKind(), 1);
    EXPECT_EQ(p.GetText(), "a.wav");

    std::unique_ptr<Parameter> c(p.CloneAs(21, "file2"));
    auto* s = dynamic_cast<StringParameter*>(c.get());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetText(), "a.wav");
    EXPECT_EQ(s->GetIndex(), 21);
    EXPECT_STREQ(s->GetName(), "file2");
    // Changing the copy must not reach the original, so the two can't share text storage.
    s->SetText(std::string("b.wav"));
    EXPECT_EQ(p.GetText(), "a.wav");   // a separate copy
}
