// Position laws and the value texts of their state.
#include "modular/position_law.h"
#include "modular/saturating_int.h"

#include <clocale>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <type_traits>

namespace {

constexpr float kPositionStep = 0.007874016f;   // 1/127: position to normalized
constexpr double kRoundUp = 0.40000000596;      // 0.4f widened: a fraction of 0.6 reaches the next step

// Lower clamp of positions: 0 for negative and NaN positions.
float clamp_position(float p)
{
    return p >= 0.0f ? p : 0.0f;
}

// low..high; a NaN becomes low.
float clamp_value(float v, float low, float high)
{
    // A NaN fails both comparisons and so ends at low. Testing v < low instead would let it
    // through.
    if (v > high)
        return high;
    return v >= low ? v : low;
}

// Linear law, shared by float, integer and ramped values: position 64 is
// exactly the middle of the range.
float linear_normalized(float p)
{
    // 64 / 127 is 0.5039, so the middle has to be set by hand. The neighbours 63 (0.496) and 65
    // (0.512) lie on either side of 0.5, so the law still rises steadily.
    return (p >= 63.9999 && p < 64.0001) ? 0.5f : p * kPositionStep;
}

// These constants steer the if constexpr branches below. A branch not taken is not instantiated,
// which lets it name members such as logRatio or range that only some drivers or values have.
template <class D>
constexpr bool is_exponential = std::is_same_v<D, ExponentialDriver>;
template <class D>
constexpr bool is_square = std::is_same_v<D, SquareDriver>;
template <class V>
constexpr bool is_int = std::is_same_v<V, ParameterIntValue>;
template <class V>
constexpr bool is_smooth = std::is_same_v<V, ParameterSmoothValue>;

}  // namespace

float position_law_linear_position(float n)
{
    // Inverse of linear_normalized. 0.5 * 127 + 0.4 is 63.9 and would truncate to 63, hence the
    // case for the middle. Elsewhere 0.25 gives 32.15 and so position 32.
    return (n > 0.49999 && n < 0.50001) ? 64.0f : std::trunc(n * 127.0f + 0.4f);
}

// The leading decimal number of a state word, parsed in the C locale whatever
// the process locale. False (refused) when the number is not finite as a
// float.
bool position_law_parse_value(const std::string& text, float* out)
{
    // Created once, on the first call, and kept for the life of the process. Should creation fail,
    // every text below parses as 0.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const char* s = text.c_str();
    // Skips the same characters strtod would skip by itself, because the hexadecimal test below
    // has to look at the first real character.
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    // strtod also reads hexadecimal ("0x10"), whose leading decimal number is
    // its "0".
    const char* digits = s + (*s == '+' || *s == '-');
    // digits[1] is read only after a '0' was found, so the terminating null is never passed.
    const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const double d = c_locale && !hex ? strtod_l(s, nullptr, c_locale) : 0.0;
    const float f = static_cast<float>(d);
    // Catches "inf" and "nan", which strtod accepts, and numbers such as 1e39 that fit a double
    // but become infinite as a float. In these cases *out is not written.
    if (!std::isfinite(f))
        return false;
    *out = f;
    return true;
}

// printf "%g": general notation, 6 significant digits, C locale.
std::string position_law_general_text(double v, int digits)
{
    // The callers ask for 3 or 6 digits, and the longest such text, like "-1.23457e-308", is far
    // below 64 characters. 1234567 with 6 digits reads "1.23457e+06".
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
    return std::string(buf, r.ptr);
}

// The stored position may carry a fraction; SetPosition compares against this same integer form.
int LinearDriver::GetPosition() const { return double_to_int(position); }
int SquareDriver::GetPosition() const { return double_to_int(position); }
int ExponentialDriver::GetPosition() const { return double_to_int(position); }

// Inverse of the conversion in ApplyPosition, used once Init or SetValue has stored a value. It
// writes only position: the value is not recomputed from the rounded step, and changed stays as it
// was.
template <class Driver, class Value>
void PositionLaw_T<Driver, Value>::SetPositionFromNormalized()
{
    const float n = this->normalized;
    if constexpr (is_exponential<Driver>) {
        // The logarithm, the product and the quotient in double precision.
        const float x = n * (this->ratio - 1.0f) + 1.0f;
        // x equals value / min. For 20..20000 the ratio is 1000; a value of 200 gives x = 10, and
        // ln(10) * 127 / ln(1000) is 42.33 before kRoundUp is added.
        this->position = static_cast<float>(
            double_to_int(std::log(static_cast<double>(x)) * 127.0 / static_cast<double>(this->logRatio) + kRoundUp));
    } else if constexpr (is_square<Driver>) {
        // The square root of 0.25 gives 63.5, and adding kRoundUp gives 63.9, still short of 64,
        // so the middle is set directly.
        if (n > 0.24999 && n < 0.25001)
            this->position = 64.0f;
        else
            this->position = static_cast<float>(double_to_int(std::sqrt(static_cast<double>(n)) * 127.0 + kRoundUp));
    } else {
        this->position = position_law_linear_position(n);
    }
}

template <class Driver, class Value>
void PositionLaw_T<Driver, Value>::Init(float mn, float mx, float def, int length)
{
    // A range given as 10 to 0 keeps min 10, max 0 and a range of -10, while high and low become
    // 10 and 0 for clamping.
    this->high = mx > mn ? mx : mn;
    this->low = mx > mn ? mn : mx;
    if constexpr (is_int<Value>) {
        this->min = double_to_int(mn);
        this->max = double_to_int(mx);
        this->value = double_to_int(def);
        // Integer values use one position per unit, not the full 0..127 span: in a range of 0..10
        // the value 10 has position 10.
        this->normalized = static_cast<float>(this->value - this->min) * kPositionStep;
    } else {
        this->min = mn;
        this->max = mx;
        this->range = mx - mn;
        if constexpr (is_smooth<Value>) {
            ramp_init(this, def, length >= 1 ? length : 1);   // a ramp of no steps would never arrive
        } else {
            this->value = def;
        }
        if constexpr (is_exponential<Driver>) {
            // Both fields must be set before SetPositionFromNormalized runs at the end, since the
            // exponential branch reads them. The logarithm is why the bounds must share a sign.
            this->ratio = mx / mn;
            this->logRatio = std::log(this->ratio);
        }
        // An unclamped default outside the bounds gives a normalized position outside 0..1.
        this->normalized = (def - mn) / this->range;
    }
    SetPositionFromNormalized();
}

// Callers have already clamped p and returned early if nothing moves. Position and normalized take
// effect at once; only the value of a ramped law follows gradually.
template <class Driver, class Value>
void PositionLaw_T<Driver, Value>::ApplyPosition(float p)
{
    this->position = p;
    if constexpr (is_int<Value>) {
        if (p >= 63.9999 && p < 64.0001) {
            this->normalized = 0.5f;
            this->value = this->min + 63;   // the middle of 0..127 is 63
        } else {
            this->normalized = p * kPositionStep;
            this->value = this->min + double_to_int(static_cast<double>(p) + 0.4);
        }
    } else {
        float n;
        if constexpr (is_exponential<Driver>) {
            // Exponent in single precision; exp and the subtraction in double.
            const float e = p * this->logRatio * kPositionStep;
            // Together with the scaling below this yields min * exp(e). For 20..20000, position 0
            // gives 20, 127 gives 20000 and 64 about 650; this law has no special middle.
            n = static_cast<float>((std::exp(static_cast<double>(e)) - 1.0) / (this->ratio - 1.0f));
        } else if constexpr (is_square<Driver>) {
            if (double_to_int(p) == 64) {
                // The middle is half of full travel, and 0.5 squared is 0.25; the plain formula
                // would give 0.254.
                n = 0.25f;
            } else {
                const float s = p * kPositionStep;
                n = s * s;
            }
        } else {
            n = linear_normalized(p);
        }
        this->normalized = n;
        // Also serves ranges that run downwards: from 10 to 0, a normalized 0.5 gives 0.5 * -10 +
        // 10 = 5.
        const float v = n * this->range + this->min;
        if constexpr (is_smooth<Value>)
            ramp_start(this, v);
        else
            this->value = v;
    }
    changed = true;
}

template <class Driver, class Value>
void PositionLaw_T<Driver, Value>::SetPosition(int p)
{
    // Compares integer forms before clamping. A fractional position with the same integer form is
    // kept, whereas a negative request at position 0 passes the test and applies 0 again.
    if (p == double_to_int(this->position))
        return;
    if constexpr (is_int<Value>) {
        // With one position per unit, the highest position is the width of the range: for 0..10, a
        // request for 50 is applied as 10.
        const int32_t top = double_to_int(this->high) - double_to_int(this->low);
        ApplyPosition(static_cast<float>(p < 0 ? 0 : p > top ? top : p));
    } else {
        ApplyPosition(clamp_position(static_cast<float>(p)));
    }
}

template <class Driver, class Value>
void PositionLaw_T<Driver, Value>::SetPositionFloat(float x)
{
    if constexpr (is_int<Value>) {
        // Rounds to a whole step, with an exact half going down: 5.5 becomes 5 and 5.6 becomes 6.
        // Moves that stay within the current step end at the test below.
        const float xi = std::trunc(x + 0.499f);
        if (xi == this->position)
            return;
        const float top = this->high - this->low;
        const float q = clamp_position(xi);
        ApplyPosition(q < top ? q : top);
    } else {
        // Exact comparison, because the other laws keep fractional positions and even a small move
        // counts.
        if (x == this->position)
            return;
        ApplyPosition(clamp_position(x));
    }
}

template <class Driver, class Value>
void PositionLaw_T<Driver, Value>::SetValue(float v)
{
    if constexpr (is_int<Value>) {
        // Rounds to the nearest integer with halves going toward zero: 2.5 becomes 2, -2.5 becomes
        // -2 and 2.6 becomes 3.
        const float r = std::trunc(v >= 0.0f ? v + 0.499f : v - 0.499f);
        this->value = double_to_int(clamp_value(r, this->low, this->high));
        this->normalized = static_cast<float>(this->value - this->min) * kPositionStep;
    } else {
        const float c = clamp_value(v, this->low, this->high);
        if constexpr (is_smooth<Value>)
            ramp_start(this, c);
        else
            this->value = c;
        // Computed from the clamped request, not from the ramp's current value, so the position
        // shows the destination immediately.
        this->normalized = (c - this->min) / this->range;
    }
    // The position lands on a whole step while the value stays exact: 0.3 in a range of 0..1 gives
    // position 38 and remains 0.3.
    SetPositionFromNormalized();
}

template <class Driver, class Value>
std::string PositionLaw_T<Driver, Value>::GetValueText() const
{
    // For a ramped law this is the current value, which may be part-way through a ramp.
    return position_law_general_text(static_cast<double>(GetValue()), 6);
}

template <class Driver, class Value>
void PositionLaw_T<Driver, Value>::SetValueText(const std::string& text)
{
    float v;
    if (position_law_parse_value(text, &v))
        SetValue(v);
}

// Must follow the member definitions above, and match the extern list in the header.
template class PositionLaw_T<LinearDriver, ParameterFloatValue>;
template class PositionLaw_T<SquareDriver, ParameterFloatValue>;
template class PositionLaw_T<ExponentialDriver, ParameterFloatValue>;
template class PositionLaw_T<LinearDriver, ParameterIntValue>;
template class PositionLaw_T<LinearDriver, ParameterSmoothValue>;
