// What every module type's source file uses: making its record from its type
// record (module_new), its creation text read by the record's arguments
// (modular/creation_args.h), numbers, reports, and the pieces parameter rows
// are made of. State text words and numbers come
// from modular/state_words.h, the type record from modular/type_record.h; the
// base-2 power and the modulation-depth law from modules/fast_math.h; reports
// of conditions met while rendering from modules/render_reports.h.
#pragma once
#include "modules/fast_math.h"
#include "modules/render_reports.h"
#include "modular/creation_args.h"
#include "modular/engine_limits.h"
#include "modular/module.h"
#include "modular/module_tree.h"
#include "modular/parameter.h"
#include "modular/position_law.h"
#include "modular/saturating_int.h"
#include "modular/state_words.h"
#include "modular/type_record.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <type_traits>

// Largest input count of a mixer or selector: the catalogue offers 2 to 32.
constexpr int kMaxModuleInputs = 32;
// Instance names hold at most kInstanceNameMax characters (as the creation
// text reader, modular/creation_args.h, reads them), and their terminating
// NUL.
constexpr int kModuleNameSize = kInstanceNameMax + 1;

// Records -------------------------------------------------------------------

// UI thread. module_init, then true when both slot arrays were had: a record
// whose render reads fixed slot numbers must not be built without them.
bool module_init_slots(t_module* m, int n_inputs, int n_outputs);

// UI thread. Sets type_name and name with copies in one malloc'ed block
// (module_free_names releases them), the name cut to kModuleNameSize - 1
// characters; false, with neither name set, when memory runs out.
bool module_set_names(t_module* m, const char* type_name, const char* name);

// UI thread. The record's slots over the defaults: the rows' message,
// report and state slots, then every slot the record sets, and the record
// itself in m->type.
void module_install_type(t_module* m, const t_type_record& record);

// UI thread. A new module of type T, made for its type record: n_inputs and
// n_outputs slots, the record's slots (module_install_type),
// module_destroy_members<T> as its destroy slot unless the record sets one,
// the type name type_name (null: the record's) and the instance name name.
// Null, nothing left allocated, when memory runs out: no module is ever
// returned with fewer slots than its render code reads. A record that never
// joined a tree is released with module_free_tree.
template <class T>
T* module_new(const t_type_record& record, const char* name, int n_inputs, int n_outputs,
              const char* type_name = nullptr)
{
    T* m = module_alloc<T>();
    if (!m)
        return nullptr;
    bool complete = module_init_slots(m, n_inputs, n_outputs);
    m->slots.destroy = module_destroy_members<T>;
    module_install_type(m, record);
    for (int k = 0; complete && k < n_inputs; ++k)
        complete = m->inputs[k] != nullptr;
    for (int k = 0; complete && k < n_outputs; ++k)
        complete = m->outputs[k] != nullptr;
    if (!complete || !module_set_names(m, type_name ? type_name : type_record_module_name(record), name)) {
        module_free_tree(m);
        return nullptr;
    }
    return m;
}

// Numbers -------------------------------------------------------------------

inline int clamp_to_position(int v)
{
    return v < 0 ? 0 : v > 127 ? 127 : v;
}

// Any thread. trunc(x) clamped to 0..127; NaN gives 0.
inline int analog_position(double x)
{
    if (!(x >= 0.0))
        return 0;
    if (x >= 127.0)
        return 127;
    return static_cast<int>(x);
}

// Any thread. A sample rate a creation text may give: finite and above 0.
inline bool valid_rate(float fs)
{
    return std::isfinite(fs) && fs > 0.0f;
}

// UI thread. valid_rate for a creator: false, with the reason given to
// module_refuse (the build names the module and its line), for a rate no
// module is made at.
bool creation_rate_valid(float fs, const char* source);
// UI thread. A creator's refusal of a creation text that gives fewer than
// the fields it needs (module_refuse, naming the first field missing); the
// creator returns what it returns.
std::nullptr_t creation_text_short(const char* source, const t_creation_fields& fields);
// UI thread. A creator's refusal of a setting that is not a finite number
// (module_refuse with its label); the creator returns what it returns.
std::nullptr_t creation_not_finite(const char* source, const char* setting);

// Audio thread. A non-finite wire value becomes 0, so it cannot poison the
// state of a recursive filter or meter for good.
inline float analog_finite(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}

// Reports -------------------------------------------------------------------

// Any thread. Asks the panel, when the module has one, to read parameter
// index again.
void report_parameter(t_module* m, int index);

// For a type's own message, report or state slots (set in its record's
// slots, where rows do not fit). Audio thread: the position of a kind 1 or 2
// message into *v; false for other kinds and for a float that is not finite
// (an owned text is deleted on the way). Any thread: fills a kind 1 report
// of parameter index, returns 0. UI thread: one state line, indent, keyword
// literal (with its leading blank and padding), value ("%g" for a float).
bool analog_message_position(t_message* message, float* v);
int report_int(const t_module* m, int index, int value, t_message* out);
void state_write_line(std::ostream& out, const char* indent, const char* keyword, const std::string& value);
void state_write_line(std::ostream& out, const char* indent, const char* keyword, float value);
void state_write_line(std::ostream& out, const char* indent, const char* keyword, int value);
// One line of a generated panel layout: keyword, the five numbers, then the
// item after a comma when there is one, and a line feed.
std::string panel_line(const char* keyword, int x, int y, int min, int max, int index, const char* item = nullptr);
// The same line with the keyword padded to a column of 21 and up to two
// items, as the catalogue's fixed panels write it (the blanks carry no
// meaning; a generated panel keeps the text its fixed form had).
std::string panel_column_line(const char* keyword, int x, int y, int min, int max, int index,
                              const char* item1 = nullptr, const char* item2 = nullptr);

// UI thread. The set_sample_rate slot of a type that only keeps the rate in
// its sample_rate field (Hz).
template <class T>
void keep_sample_rate(t_module* m, int rate)
{
    static_cast<T*>(m)->sample_rate = static_cast<float>(rate);
}

// Row pieces ------------------------------------------------------------------
//
// A row's functions take the module record; these make the common ones from
// a field of the type's own record (a pointer to member, so the field is
// named once). For example, a float field saved as "%g" and read back with
// non-finite values refused:
//
//   {1, "attack", apply_attack, report_attack, write_float<&t_adsr::attack>, read_float<&t_adsr::attack>}

template <class M>
struct t_member;
template <class T, class V>
struct t_member<V T::*> {
    using owner = T;
    using value = V;
};
// The record type that holds Field.
template <auto Field>
using field_owner = typename t_member<decltype(Field)>::owner;

template <auto Field>
field_owner<Field>& owner_of(t_module* m)
{
    return *static_cast<field_owner<Field>*>(m);
}

// The display object of a position law field (t_param_row::display): a
// parameter object of the law's own kind, a ramped law shown by its target
// as the interface always showed it.
template <class Law>
struct t_display_object;
template <>
struct t_display_object<LinearFloatLaw> {
    using type = LinearFloatParameter;
};
template <>
struct t_display_object<SquareFloatLaw> {
    using type = SquareFloatParameter;
};
template <>
struct t_display_object<ExponentialFloatLaw> {
    using type = ExponentialFloatParameter;
};
template <>
struct t_display_object<LinearIntLaw> {
    using type = LinearIntParameter;
};
template <>
struct t_display_object<LinearSmoothLaw> {
    using type = SmoothParameter;
};
// UI thread. A row's display: a copy of the law field Field with the row's
// index and key and the display kind Kind (ParameterDisplayKind).
template <auto Field, int Kind>
Parameter* row_display(t_module* m, const t_param_row& row)
{
    using Law = typename t_member<decltype(Field)>::value;
    auto* object = new typename t_display_object<Law>::type();
    static_cast<Law&>(*object) = owner_of<Field>(m).*Field;
    object->index = row.index;
    object->name = row.key ? row.key : "";
    object->displayKind = Kind;
    return object;
}

// Rows that serve a position-law field as the parameter list's default slots
// serve a parameter object: a message's position as sent (kind 1 the
// position, kind 2 the float position, kind 7 the value), a change call
// (parameter_changed, parameter_from_message) when the value or a ramp's
// target moves; the position clamped to 0..127 as the report; the value
// ("%g", a ramp's target) as the state text, read back with a change call
// (parameter_from_state); a display of kind Kind. law_rows_registered makes
// the change calls (parameter_registered) a registration made, in row order.
template <class Law>
float law_target(const Law& law)
{
    if constexpr (std::is_same_v<Law, LinearSmoothLaw>)
        return law.target;
    else
        return law.GetValue();
}
template <auto Field, int Index>
void apply_law_message(t_module* m, const t_position& p)
{
    auto& law = owner_of<Field>(m).*Field;
    const float value = law.GetValue();
    const float target = law_target(law);
    switch (p.kind) {
    case message_int: law.SetPosition(p.raw.i); break;
    case message_float: law.SetPositionFloat(p.raw.f); break;
    case message_value: law.SetValue(p.raw.f); break;
    default: break;
    }
    if ((law.GetValue() != value || law_target(law) != target) && m->slots.parameter_changed)
        m->slots.parameter_changed(m, Index, parameter_from_message);
}
template <auto Field>
int report_law(t_module* m)
{
    return clamp_to_position((owner_of<Field>(m).*Field).GetPosition());
}
template <auto Field>
bool write_law_text(t_module* m, std::string& value)
{
    const auto& law = owner_of<Field>(m).*Field;
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(law)>, LinearSmoothLaw>)
        value = position_law_general_text(static_cast<double>(law.target), 6);
    else
        value = law.GetValueText();
    return true;
}
template <auto Field, int Index>
void read_law_text(t_module* m, const std::string& value)
{
    auto& law = owner_of<Field>(m).*Field;
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(law)>, LinearSmoothLaw>) {
        // A ramp jumps to the value read, unclamped.
        float v;
        if (position_law_parse_value(value, &v)) {
            ramp_jump(&law, v);
            law.normalized = (v - law.min) / law.range;
            law.position = position_law_linear_position(law.normalized);
        }
    } else {
        law.SetValueText(value);
    }
    if (m->slots.parameter_changed)
        m->slots.parameter_changed(m, Index, parameter_from_state);
}
template <auto Field, int Index, int Kind>
constexpr t_param_row served_law_row(const char* key)
{
    return {Index,
            key,
            apply_law_message<Field, Index>,
            report_law<Field>,
            write_law_text<Field>,
            read_law_text<Field, Index>,
            row_any_kind,
            nullptr,
            row_display<Field, Kind>};
}
// UI thread.
void law_rows_registered(t_module* m);

// A float written as "%g" (6 digits).

template <auto Field>
bool write_float(t_module* m, std::string& value)
{
    value = state_float_text(static_cast<float>(owner_of<Field>(m).*Field));
    return true;
}
// An integer field as its own report.
template <auto Field>
int report_int_field(t_module* m)
{
    return static_cast<int>(owner_of<Field>(m).*Field);
}
// An integer written in decimal.
template <auto Field>
bool write_int(t_module* m, std::string& value)
{
    value = std::to_string(static_cast<int>(owner_of<Field>(m).*Field));
    return true;
}
// A float read as atof reads it; a value that is not finite is refused (the
// field keeps its value).
template <auto Field>
void read_float(t_module* m, const std::string& value)
{
    float v;
    if (state_read_float(value, &v))
        owner_of<Field>(m).*Field = v;
}
// A float read as atof reads it; a value that is not finite gives 0.
template <auto Field>
void read_float_or_zero(t_module* m, const std::string& value)
{
    owner_of<Field>(m).*Field = state_finite_float(value);
}
// An integer read as atoi reads it.
template <auto Field>
void read_int(t_module* m, const std::string& value)
{
    owner_of<Field>(m).*Field = static_cast<typename t_member<decltype(Field)>::value>(state_atoi(value));
}
