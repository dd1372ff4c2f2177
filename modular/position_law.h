// Position laws: a setting's value in its own units and the controller
// position that reaches it (nominally 0..127, 64 the middle), through the
// normalized position (0..1). PositionLaw_T<Driver, Value> combines a
// conversion law (LinearDriver, SquareDriver, ExponentialDriver) with a
// storage (ParameterFloatValue, ParameterIntValue, ParameterSmoothValue).
//
// A law has no index, name or display: a module type keeps one as a field
// and its parameter row (modular/type_record.h) says which message and state
// keyword reach it. A parameter object (modular/parameter.h) is a law with
// those, for the interface's display texts.
//
// Threads: the setters and getters allocate nothing and take no lock (audio
// thread); the value texts allocate (UI thread).
//
// Arithmetic is single precision except where a comment says otherwise, so
// the laws give the same floats as the stored instruments expect.
#pragma once
#include "modular/linear_ramp.h"

#include <cstdint>
#include <string>

// Driver parts: the controller position and the normalized position.
struct LinearDriver {
    float position = 0.0f;     // controller position, nominally 0..127
    float normalized = 0.0f;   // 0..1; exactly 0.5 at position 64
    int GetPosition() const;
    float GetPositionFloat() const { return position; }
};

struct SquareDriver {
    float position = 0.0f;
    float normalized = 0.0f;   // (position / 127)^2; exactly 0.25 for positions 64 <= p < 65
    int GetPosition() const;
    float GetPositionFloat() const { return position; }
};

struct ExponentialDriver {
    float position = 0.0f;
    float normalized = 0.0f;
    float ratio = 1.0f;        // max / min
    float logRatio = 0.0f;     // ln(ratio), single precision
    int GetPosition() const;
    float GetPositionFloat() const { return position; }
};

// Value parts. min and max keep the order given (a range may run downwards);
// low and high are the clamp bounds in ascending order.
struct ParameterFloatValue {
    float value = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
    float range = 0.0f;   // max - min
    float low = 0.0f;
    float high = 0.0f;
    float GetValue() const { return value; }
};

struct ParameterIntValue {
    int32_t value = 0;
    int32_t min = 0;
    int32_t max = 0;
    float low = 0.0f;     // smaller of the float bounds given to Init
    float high = 0.0f;
    float GetValue() const { return static_cast<float>(value); }
};

// A ramped value: the ramp (modular/linear_ramp.h) and its bounds.
struct ParameterSmoothValue : t_ramp {
    ParameterSmoothValue() : t_ramp{0.0f, 0.0f, 0.0f, 0, 1} {}
    float min = 0.0f;
    float max = 0.0f;
    float range = 0.0f;
    float low = 0.0f;
    float high = 0.0f;
    float GetValue() const { return current; }
    // Audio thread. One ramp step, once per tick of the owning module's
    // signal code: a ramp of length L reaches the target on its L-th step.
    void Step() { ramp_advance(this); }
};

template <class Driver, class Value>
class PositionLaw_T : public Driver, public Value {
public:
    // Bounds and default (not clamped). For ExponentialDriver min and max
    // must be non-zero and of the same sign. length: the ramp's steps (at
    // least 1) of a ramped value; other value classes ignore it.
    void Init(float min, float max, float def, int length = 1);
    // Positions are clamped from below at 0, so no position yields a value
    // beyond the range's start; integer values also clamp above at the
    // range. Setting the current position again changes nothing.
    void SetPosition(int position);
    int GetPosition() const { return Driver::GetPosition(); }
    // Clamps to low..high (a NaN becomes low).
    void SetValue(float value);
    float GetValue() const { return Value::GetValue(); }
    void SetPositionFloat(float position);
    float GetPositionFloat() const { return this->position; }
    // The value for the state text: "%g" with 6 significant digits, C locale.
    std::string GetValueText() const;
    // Reads the leading number of the text (C locale; 0 when there is none).
    // A number that is not finite in single precision is refused: the value
    // stays.
    void SetValueText(const std::string& text);

    bool changed = false;   // set by every position change; cleared only by the owning module

protected:
    // Applies an already clamped position (the shared tail of the setters).
    void ApplyPosition(float position);
    void SetPositionFromNormalized();
};

using LinearFloatLaw = PositionLaw_T<LinearDriver, ParameterFloatValue>;
using SquareFloatLaw = PositionLaw_T<SquareDriver, ParameterFloatValue>;
using ExponentialFloatLaw = PositionLaw_T<ExponentialDriver, ParameterFloatValue>;
using LinearIntLaw = PositionLaw_T<LinearDriver, ParameterIntValue>;
using LinearSmoothLaw = PositionLaw_T<LinearDriver, ParameterSmoothValue>;

extern template class PositionLaw_T<LinearDriver, ParameterFloatValue>;
extern template class PositionLaw_T<SquareDriver, ParameterFloatValue>;
extern template class PositionLaw_T<ExponentialDriver, ParameterFloatValue>;
extern template class PositionLaw_T<LinearDriver, ParameterIntValue>;
extern template class PositionLaw_T<LinearDriver, ParameterSmoothValue>;

// Text helpers the laws and the parameter objects share (C locale).
// The leading decimal number of a state word; false (refused) when it is
// not finite as a float.
bool position_law_parse_value(const std::string& text, float* out);
// printf "%g" with the given significant digits.
std::string position_law_general_text(double v, int digits);
// The linear law's position of a normalized position.
float position_law_linear_position(float normalized);
