// What every module type's source file uses.
#include "modules/module_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <ostream>

// Holds the steps that build a module and the small helpers creators and type slots share for
// refusals, reports, state lines and panel text. module_new calls module_init_slots, then
// module_install_type, then module_set_names, and releases the module if the slots or the names
// could not be had. The refusal helpers report first and then return a null or false that the
// creator can act on.
bool module_init_slots(t_module* m, int n_inputs, int n_outputs)
{
    module_init(m, n_inputs, n_outputs);
    return m->n_inputs == n_inputs && m->n_outputs == n_outputs && m->parameters;
}

bool module_set_names(t_module* m, const char* type_name, const char* name)
{
    // The old names go first, so neither argument may point into them.
    module_free_names(m);
    // Both names in one block, the instance name right after the type name's
    // end (module_free_names knows them by that): a wide instrument makes
    // thousands of modules, and each name was an allocation of its own.
    const char* const type = type_name ? type_name : "";
    const char* const instance = name ? name : "";
    const size_t type_length = strlen(type), name_length = strnlen(instance, kModuleNameSize - 1);
    // For "plectre" and "lead" this is 7 + 1 + 4 + 1 = 13 bytes, with the instance name starting
    // at offset 8.
    auto* block = static_cast<char*>(malloc(type_length + 1 + name_length + 1));
    if (!block)
        return false;
    memcpy(block, type, type_length);
    block[type_length] = '\0';
    memcpy(block + type_length + 1, instance, name_length);
    block[type_length + 1 + name_length] = '\0';
    m->type_name = block;
    m->name = block + type_length + 1;
    return true;
}

void module_install_type(t_module* m, const t_type_record& record)
{
    // Only the address is kept, so the record has to outlive the module.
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
    // The slots have different function types; copying them into an array of one pointer type lets
    // a single loop treat them alike.
    memcpy(given, &record.slots, sizeof given);
    memcpy(installed, &m->slots, sizeof installed);
    // A null entry leaves the slot already there, such as the destroy slot module_new sets before
    // this call. Running this loop before the four defaults above would let them replace a type's
    // own slots.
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
    // The value is stored even when this is false, so callers must test the result before using
    // it.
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
    // Nothing is put between keyword and value, so the keyword has to bring its own padding.
    out << (indent ? indent : "") << keyword << value << '\n';
}

// A double argument would be ambiguous between this overload and the int one, so callers convert
// it first.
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
    // The reason is passed as an argument, not as the format, so a percent sign in it is printed
    // as it stands. The null pointer type returned converts to whatever pointer type the creator
    // returns.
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
    // "WORD" with 14, 52, 0, 1, 0 and the item "symetry" gives "WORD 14, 52, 0, 1, 0, symetry".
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
    // Pads short keywords to 20 characters but never cuts a longer one; the blank added next puts
    // the first number after column 21.
    line.resize(std::max<size_t>(line.size(), 20), ' ');
    line += " " + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(min) + ", " +
            std::to_string(max) + ", " + std::to_string(index);
    for (const char* item : {item1, item2}) {
        // Stops at the first null, so item2 is ignored without item1.
        if (!item)
            break;
        line += std::string(", ") + item;
    }
    return line + "\n";
}

void law_rows_registered(t_module* m)
{
    // Accepts null, so a creator may pass on a failed module_new result unchecked.
    if (!m || !m->type || !m->slots.parameter_changed)
        return;
    // Rows without a display function, such as those built by hand from a plain field, get no
    // call.
    for (const t_param_row& row : m->type->rows)
        if (row.display)
            m->slots.parameter_changed(m, row.index, parameter_registered);
}
