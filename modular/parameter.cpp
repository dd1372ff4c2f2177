// Parameter objects: display texts, names and clones over the position laws.
#include "modular/parameter.h"
#include "modular/saturating_int.h"

#include <charconv>
#include <cmath>

namespace {

// printf "%.*f": fixed notation, C locale.
std::string fixed_text(double v, int decimals)
{
    // Even the longest double in fixed notation, 309 integer digits plus sign, point and the few
    // decimals used here, fits in this buffer, so the fallback below is only a guard. It switches
    // to general notation with 6 significant digits.
    char buf[400];   // the largest float has 39 integer digits; doubles up to 309
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return position_law_general_text(v, 6);
    return std::string(buf, r.ptr);
}

std::string int_text(int32_t v)
{
    // The longest int32_t text is "-2147483648", 11 characters, so the conversion cannot run out
    // of room and its error code is not checked.
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string seconds_text(float v)
{
    // The number of decimals is chosen before rounding: 12.34 gives "12.3 s" and 250 gives "250
    // s", but 99.96 still takes one decimal and reads "100.0 s".
    return fixed_text(v, std::fabs(v) >= 100.0f ? 0 : 1) + " s";
}

std::string gain_db_text(float v)
{
    if (v == 0.0f)
        return "-inf dB";
    // 20 * log10(v), computed in double and narrowed before the size test. A gain of 0.5 gives
    // -6.02 and reads "-6.0 dB"; 0.1 gives "-20 dB".
    const float g = static_cast<float>(20.0 * std::log(static_cast<double>(v)) / std::log(10.0));
    return fixed_text(g, std::fabs(g) >= 10.0f ? 0 : 1) + " dB";
}

// Display text of every numeric parameter: v is the target value, P the
// controller position.
std::string display_text(int kind, float v, float P)
{
    // The on/off style kinds and the zero tests below go by this integer position, not by v, so
    // their text does not depend on the parameter's range.
    const int32_t p = double_to_int(P);
    switch (kind) {
    case kDisplayPosition:
        return int_text(p);
    case kDisplayPlain:
    case kDisplayPlain22: {
        const float a = std::fabs(v);
        // 0.5 reads "0.50", 5 reads "5.0" and 50 reads "50"; the sign does not affect the choice
        // of decimals.
        return fixed_text(v, a < 1.0f ? 2 : a < 10.0f ? 1 : 0);
    }
    case kDisplayPercentOfPosition:
        // Without this case the middle position would read "50.4%", because 64 * 100 / 127 is
        // 50.39.
        if (p == 64)
            return "50%";
        return position_law_general_text(static_cast<float>(p) * 0.787401557f, 3) + "%";
    case kDisplayHertz:
        return fixed_text(v, v < 10.0f ? 2 : v < 10000.0f ? 1 : 0) + " Hz";
    case kDisplayDecibelOrInf:
        // Position 0 stands for silence whatever value the law gives there. Every other position
        // is shown like the plain decibel kind, so the order of these two cases matters.
        if (p <= 0)
            return "-inf dB";
        [[fallthrough]];
    case kDisplayDecibel:
        return fixed_text(v, std::fabs(v) < 10.0f ? 1 : 0) + " dB";
    case kDisplayPercentOrZero:
        if (p <= 0)
            return "0%";
        [[fallthrough]];
    case kDisplayPercent:
        return int_text(double_to_int(v * 100.0f)) + "%";
    case kDisplayBpm:
        return fixed_text(v, v >= 100.0f ? 0 : 1) + " BPM";
    case kDisplayOnOff:
        return p == 0 ? "Off" : "On";
    case kDisplayGainDecibelOrInf:
        if (p <= 0)
            return "-inf dB";
        [[fallthrough]];
    case kDisplayGainDecibel:
        return gain_db_text(v);
    case kDisplayHertzAsBpm: {
        const float w = v * 60.0f;
        // A rate of 2 Hz becomes 120 and reads "120 BPM"; 1.5 Hz reads "90.0 BPM".
        return fixed_text(w, w >= 100.0f ? 0 : 1) + " BPM";
    }
    case kDisplayBpmAsHertz: {
        const float w = v * 0.0166666675f;
        return fixed_text(w, w >= 100.0f ? 0 : 1) + " Hz";
    }
    case kDisplaySeconds:
        // 0.25 reads "250 ms" and 2.5 reads "2.5 s".
        if (std::fabs(v) < 1.0f)
            return int_text(double_to_int(v * 1000.0f)) + " ms";
        return seconds_text(v);
    case kDisplaySecondsOrZero:
        if (p == 0)
            return "0 s";
        // Unlike the plain seconds kind, this one asks for a positive value before using
        // milliseconds, so a value of zero at a non-zero position reads "0.0 s".
        if (std::fabs(v) < 1.0f && v > 0.0f)
            return int_text(double_to_int(v * 1000.0f)) + " ms";
        return seconds_text(v);
    case kDisplayMilliseconds:
        return fixed_text(v * 1000.0f, 2) + " ms";
    case kDisplayMonoStereo:
        return p == 0 ? "Mono" : "Stereo";
    case kDisplayTriangularRhodes:
        return p == 0 ? "Triangular" : "Rhodes";
    case kDisplayInternalExternal:
        return p == 0 ? "Internal" : "External";
    case kDisplayPeriod: {
        // v is a frequency here: 4 gives a period of 0.25 and reads "250 ms", 0.5 gives "2.0 s".
        const float o = 1.0f / v;
        if (std::fabs(o) < 1.0f)
            return int_text(double_to_int(o * 1000.0f)) + " ms";
        return seconds_text(o);
    }
    case kDisplayMonoPoly:
        return p == 0 ? "Mono" : "Poly";
    default:
        return std::string();
    }
}

}  // namespace

template <class Driver, class Value>
void Parameter_T<Driver, Value>::Init(int idx, float mn, float mx, float def, const char* nm, int kind)
{
    // A ramp length of 1 lets a ramped value arrive on its first step.
    Init(idx, mn, mx, def, 1, nm, kind);
}

template <class Driver, class Value>
void Parameter_T<Driver, Value>::Init(int idx, float mn, float mx, float def, int length, const char* nm, int kind)
{
    index = idx;
    name = nm ? nm : "";
    displayKind = kind;
    // The qualified call is required, since the Init overloads of this class hide the law's. It
    // derives value, normalized and position from the default.
    Law::Init(mn, mx, def, length);
}

template <class Driver, class Value>
std::string Parameter_T<Driver, Value>::GetDisplayText()
{
    // GetTargetValue is virtual: SmoothParameter_T returns the ramp's target, so its text shows
    // the destination at once and agrees with the position, which does not ramp.
    return display_text(displayKind, GetTargetValue(), this->position);
}

template <class Driver, class Value>
Parameter* Parameter_T<Driver, Value>::CloneAs(int idx, const char* nm)
{
    // Copies the whole state, including position, value and the changed flag; only index and name
    // are then replaced. A class derived from this one needs its own override, or its clone would
    // be a plain Parameter_T.
    auto* p = new Parameter_T(*this);
    p->index = idx;
    p->name = nm ? nm : "";
    return p;
}

// The member bodies are visible only in this file, and the header declares these same
// instantiations extern. A new combination needs a line in both places, and one for its
// PositionLaw_T too.
template class Parameter_T<LinearDriver, ParameterFloatValue>;
template class Parameter_T<SquareDriver, ParameterFloatValue>;
template class Parameter_T<ExponentialDriver, ParameterFloatValue>;
template class Parameter_T<LinearDriver, ParameterIntValue>;
template class Parameter_T<LinearDriver, ParameterSmoothValue>;

std::string SmoothParameter_T<LinearDriver>::GetValueText()
{
    // Saving in the middle of a ramp must store where the value is heading, not the passing
    // current value.
    return position_law_general_text(static_cast<double>(target), 6);
}

void SmoothParameter_T<LinearDriver>::SetValueText(const std::string& text)
{
    float v;
    if (!position_law_parse_value(text, &v))
        return;
    // Goes around SetValue, which would clamp and start a ramp. With a range of 0..10, "5" gives
    // normalized 0.5 and position 64, while "20" is kept as 20 and gives position 254.
    ramp_jump(this, v);
    normalized = (v - min) / range;
    position = position_law_linear_position(normalized);
}

Parameter* SmoothParameter_T<LinearDriver>::CloneAs(int idx, const char* nm)
{
    // Overridden so that the copy stays a SmoothParameter_T and keeps its target-based state text.
    auto* p = new SmoothParameter_T(*this);
    p->index = idx;
    p->name = nm ? nm : "";
    return p;
}
