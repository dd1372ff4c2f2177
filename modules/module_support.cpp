// What every module type's source file uses.
#include "modules/module_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <ostream>

bool module_init_slots(t_module* m, int n_inputs, int n_outputs)
{
    module_init(m, n_inputs, n_outputs);
    return m->n_inputs == n_inputs && m->n_outputs == n_outputs && m->parameters;
}

bool module_set_names(t_module* m, const char* type_name, const char* name)
{
    free(m->type_name);
    free(m->name);
    m->type_name = strdup(type_name ? type_name : "");
    m->name = strndup(name ? name : "", kModuleNameSize - 1);
    return m->type_name && m->name;
}

void module_install_type(t_module* m, const t_type_record& record)
{
    m->type = &record;
    m->slots.handle_message = type_handle_message;
    m->slots.get_parameter_message = type_get_parameter_message;
    m->slots.write_state = type_write_state;
    m->slots.read_state = type_read_state;
    // Every slot the record sets, over the defaults.
    constexpr size_t count = sizeof(t_module_slots) / sizeof(void (*)());
    static_assert(sizeof(t_module_slots) == count * sizeof(void (*)()), "the slot table holds function pointers only");
    using t_any_slot = void (*)();
    t_any_slot given[count], installed[count];
    memcpy(given, &record.slots, sizeof given);
    memcpy(installed, &m->slots, sizeof installed);
    for (size_t k = 0; k < count; ++k)
        if (given[k])
            installed[k] = given[k];
    memcpy(&m->slots, installed, sizeof installed);
}

void report_parameter(t_module* m, int index)
{
    if (m->gui)
        m->gui->PushParameter(m, index);
}

bool analog_message_position(t_message* message, float* v)
{
    const t_position p = message_position(message);
    if (!p.valid)
        return false;
    *v = p.value;
    return std::isfinite(p.value);
}

int report_int(const t_module* m, int index, int value, t_message* out)
{
    out->kind = message_int;
    out->index = index;
    out->module = m->index;
    out->value.i = value;
    return 0;
}

void state_write_line(std::ostream& out, const char* indent, const char* keyword, const std::string& value)
{
    out << (indent ? indent : "") << keyword << value << '\n';
}

void state_write_line(std::ostream& out, const char* indent, const char* keyword, float value)
{
    state_write_line(out, indent, keyword, state_float_text(value));
}

void state_write_line(std::ostream& out, const char* indent, const char* keyword, int value)
{
    state_write_line(out, indent, keyword, std::to_string(value));
}

bool creation_rate_valid(float fs, const char* source)
{
    if (valid_rate(fs))
        return true;
    module_refuse(source, __LINE__, "sample rate %g: must be a finite number above 0 Hz", static_cast<double>(fs));
    return false;
}

std::nullptr_t creation_text_short(const char* source, const t_creation_fields& fields)
{
    module_refuse(source, __LINE__, "%s", fields.reason().c_str());
    return nullptr;
}

std::nullptr_t creation_not_finite(const char* source, const char* setting)
{
    module_refuse(source, __LINE__, "%s: must be a finite number", setting);
    return nullptr;
}

std::string panel_line(const char* keyword, int x, int y, int min, int max, int index, const char* item)
{
    std::string line = std::string(keyword) + " " + std::to_string(x) + ", " + std::to_string(y) + ", " +
                       std::to_string(min) + ", " + std::to_string(max) + ", " + std::to_string(index);
    if (item)
        line += std::string(", ") + item;
    return line + "\n";
}

std::string panel_column_line(const char* keyword, int x, int y, int min, int max, int index, const char* item1,
                              const char* item2)
{
    std::string line(keyword);
    line.resize(std::max<size_t>(line.size(), 20), ' ');
    line += " " + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(min) + ", " +
            std::to_string(max) + ", " + std::to_string(index);
    for (const char* item : {item1, item2}) {
        if (!item)
            break;
        line += std::string(", ") + item;
    }
    return line + "\n";
}

void law_rows_registered(t_module* m)
{
    if (!m || !m->type || !m->slots.parameter_changed)
        return;
    for (const t_param_row& row : m->type->rows)
        if (row.display)
            m->slots.parameter_changed(m, row.index, parameter_registered);
}
