// Parameter objects: a setting as the interface shows it. A parameter object
// converts between the controller position (nominally 0..127, 64 the
// middle), the normalized position (0..1) and the value in its own units,
// renders display text with units for the interface, and value text for the
// saved state. Panels, MIDI-link dialogs and plug-in hosts read copies
// (module_display_parameter, modular/type_record.h) of a row's display or
// of an object in the module's parameter list (module_add_parameter).
//
// Parameter_T<Driver, Value> is a position law (modular/position_law.h:
// LinearDriver, SquareDriver, ExponentialDriver over ParameterFloatValue,
// ParameterIntValue, ParameterSmoothValue) with an index, a name and a
// display kind. A module type keeps a law field and gives its display kind
// in its row (row_display, modules/module_support.h); the objects serve as
// display copies and in tests' and fuzzers' parameter lists.
// StringParameter holds a text.
//
// Threads: the position and value setters and getters, GetTargetValue,
// GetDisplayKind and the ramp step allocate nothing and take no lock (audio
// thread); the text operations and the clones allocate (UI thread, or the
// audio thread only where the engine names a text copy).
#pragma once
#include "modular/position_law.h"

#include <cstdint>
#include <string>

class Parameter {
public:
    Parameter() = default;
    Parameter(const Parameter&) = default;
    Parameter& operator=(const Parameter&) = default;
    // Virtual so that a clone can be deleted through Parameter*; a module
    // that embeds parameters in its malloc'ed record destroys them in its
    // destroy slot (std::destroy_at).
    virtual ~Parameter() = default;

    virtual int GetIndex() const { return index; }
    virtual const char* GetName() const { return name.c_str(); }
    virtual void SetPosition(int position) = 0;
    virtual int GetPosition() = 0;
    virtual void SetValue(float value) = 0;
    virtual float GetValue() = 0;
    virtual void SetPositionFloat(float position) = 0;
    virtual float GetPositionFloat() = 0;
    // The value for the state text: "%g" with 6 significant digits, C locale.
    virtual std::string GetValueText() = 0;
    // Reads the leading number of the text (C locale; 0 when there is none).
    // A number that is not finite in single precision is refused: the
    // parameter keeps its value.
    virtual void SetValueText(const std::string& text) = 0;
    // Value with units for the interface, C locale.
    virtual std::string GetDisplayText() = 0;
    // The value a ramp heads for; the value itself for unramped parameters.
    virtual float GetTargetValue() = 0;
    // A new heap copy owned by the caller (delete).
    virtual Parameter* Clone() = 0;
    virtual Parameter* CloneAs(int index, const char* name) = 0;
    virtual int GetDisplayKind() = 0;

    int32_t index = 0;   // parameter index within its module; messages address it
    std::string name;    // name in state text, link text and the catalogue
};

// Display kinds (displayKind), 0..22; 23 and above show nothing.
enum ParameterDisplayKind : int32_t {
    kDisplayPosition = 0,     // the position as an integer
    kDisplayPlain = 1,        // the value, 2/1/0 decimals by size
    kDisplayPercentOfPosition = 2,
    kDisplayHertz = 3,
    kDisplayDecibel = 4,
    kDisplayDecibelOrInf = 5,       // "-inf dB" at position 0
    kDisplayPercent = 6,            // value * 100
    kDisplayPercentOrZero = 7,      // "0%" at position 0
    kDisplayBpm = 8,
    kDisplayOnOff = 9,
    kDisplayGainDecibel = 10,       // a linear gain shown in dB
    kDisplayGainDecibelOrInf = 11,  // "-inf dB" at position 0
    kDisplayHertzAsBpm = 12,        // value * 60
    kDisplayBpmAsHertz = 13,        // value / 60
    kDisplaySeconds = 14,           // ms below one second
    kDisplaySecondsOrZero = 15,     // "0 s" at position 0
    kDisplayMilliseconds = 16,      // value * 1000, 2 decimals
    kDisplayMonoStereo = 17,
    kDisplayTriangularRhodes = 18,
    kDisplayInternalExternal = 19,
    kDisplayPeriod = 20,            // 1 / value in s or ms
    kDisplayMonoPoly = 21,
    kDisplayPlain22 = 22,           // as 1
};

// Index that panel controls and messages use for a module's on/off switch.
constexpr int kParameterOnOffIndex = 0xFFFF;

// The display part of every Parameter_T.
struct ParameterDisplay {
    int32_t displayKind = 0;   // 0..22, see ParameterDisplayKind
};

// A position law (modular/position_law.h) with an index, a name and a display.
template <class Driver, class Value>
class Parameter_T : public Parameter, public ParameterDisplay, public PositionLaw_T<Driver, Value> {
    using Law = PositionLaw_T<Driver, Value>;

public:
    // index, bounds, default (not clamped), name (null stores an empty name)
    // and display kind. For ExponentialDriver min and max must be non-zero and
    // of the same sign.
    void Init(int index, float min, float max, float def, const char* name, int displayKind);
    // As above with a ramp length in steps (at least 1) for ramped values;
    // other value classes ignore the length.
    void Init(int index, float min, float max, float def, int length, const char* name, int displayKind);

    int GetIndex() const override { return index; }
    const char* GetName() const override { return name.c_str(); }
    // The law's setters and getters (PositionLaw_T).
    void SetPosition(int position) override { Law::SetPosition(position); }
    int GetPosition() override { return Driver::GetPosition(); }
    void SetValue(float value) override { Law::SetValue(value); }
    float GetValue() override { return Value::GetValue(); }
    void SetPositionFloat(float position) override { Law::SetPositionFloat(position); }
    float GetPositionFloat() override { return this->position; }
    std::string GetValueText() override { return Law::GetValueText(); }
    void SetValueText(const std::string& text) override { Law::SetValueText(text); }
    std::string GetDisplayText() override;
    float GetTargetValue() override { return GetValue(); }
    Parameter* Clone() override { return new Parameter_T(*this); }
    Parameter* CloneAs(int index, const char* name) override;
    int GetDisplayKind() override { return displayKind; }
};

// A ramped linear parameter whose state text is its target and which jumps
// (no ramp) when state text is read.
class SmoothableInterface {
public:
    virtual ParameterSmoothValue* GetSmoothValue() = 0;

protected:
    ~SmoothableInterface() = default;
};

template <class Driver>
class SmoothParameter_T;

template <>
class SmoothParameter_T<LinearDriver> : public Parameter_T<LinearDriver, ParameterSmoothValue>,
                                        public SmoothableInterface {
public:
    std::string GetValueText() override;
    // Sets current and target to the number without clamping or ramp;
    // changed is untouched. Non-finite numbers are refused.
    void SetValueText(const std::string& text) override;
    float GetTargetValue() override { return target; }
    Parameter* Clone() override { return new SmoothParameter_T(*this); }
    Parameter* CloneAs(int index, const char* name) override;
    ParameterSmoothValue* GetSmoothValue() override { return this; }
};

// A text setting (a file name). Its state text is state_text_word's
// (modular/state_words.h): the Base64 form of the text, or of a sentinel
// when the text is empty.
class StringParameter : public Parameter {
public:
    StringParameter() = default;
    StringParameter(const StringParameter& other);
    StringParameter& operator=(const StringParameter&) = default;

    // capacity: characters reserved for the text. Null texts are empty.
    void Init(int index, int capacity, const char* text, const char* name);

    void SetPosition(int) override {}
    int GetPosition() override { return 0; }
    void SetValue(float) override {}
    float GetValue() override { return 0.0f; }
    void SetPositionFloat(float) override {}
    float GetPositionFloat() override { return 0.0f; }
    std::string GetValueText() override;
    // Decodes Base64 into the text; malformed text or the sentinel leave it empty.
    void SetValueText(const std::string& text) override;
    std::string GetDisplayText() override { return text; }
    float GetTargetValue() override { return GetValue(); }
    Parameter* Clone() override { return new StringParameter(*this); }
    Parameter* CloneAs(int index, const char* name) override;
    int GetDisplayKind() override { return 1; }

    virtual std::string& GetText() { return text; }
    virtual void SetText(const std::string& value) { text = value; }
    virtual void SetText(const char* value) { text = value ? value : ""; }

    std::string text;
};


using LinearFloatParameter = Parameter_T<LinearDriver, ParameterFloatValue>;
using SquareFloatParameter = Parameter_T<SquareDriver, ParameterFloatValue>;
using ExponentialFloatParameter = Parameter_T<ExponentialDriver, ParameterFloatValue>;
using LinearIntParameter = Parameter_T<LinearDriver, ParameterIntValue>;
using LinearSmoothParameter = Parameter_T<LinearDriver, ParameterSmoothValue>;
using SmoothParameter = SmoothParameter_T<LinearDriver>;

extern template class Parameter_T<LinearDriver, ParameterFloatValue>;
extern template class Parameter_T<SquareDriver, ParameterFloatValue>;
extern template class Parameter_T<ExponentialDriver, ParameterFloatValue>;
extern template class Parameter_T<LinearDriver, ParameterIntValue>;
extern template class Parameter_T<LinearDriver, ParameterSmoothValue>;
