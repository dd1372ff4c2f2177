// The catalogue's list: every module type of this build, one line each, in
// the catalogue's order (categories in the order of their first line, types
// in line order). The driver registers from it, and the dump, the module
// reference (docs/MODULES.md), the reference check and the tests read their
// counts and memberships from it. A type is its file pair and its line here.
#pragma once
#include "modular/type_record.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// A line's marks.
enum t_line_flags : unsigned {
    line_hidden = 1,   // registered, and kept out of the library's module tree on purpose
};

struct t_catalogue_line {
    // The category: "Generators"; a sub-category after a colon, "In/Out:MIDI".
    const char* category;
    // A type made from its record (the registered name is the record's), or
    // one the catalogue registers with no creator (name only).
    const t_type_record* record;
    const char* bare_name;   // the name of a type with no record
    unsigned flags = 0;

    constexpr t_catalogue_line(const char* c, const t_type_record* r, unsigned f = 0)
        : category(c), record(r), bare_name(nullptr), flags(f)
    {
    }
    constexpr t_catalogue_line(const char* c, const char* n, unsigned f = 0)
        : category(c), record(nullptr), bare_name(n), flags(f)
    {
    }
    // The registered name.
    const char* name() const { return record ? record->name : bare_name; }
};

// Any thread. The list, in order.
std::span<const t_catalogue_line> catalogue_lines();

// Any thread. The names of the list's types under a category path as the
// dump writes it ("Filters", "In/Out/MIDI"), in order ("In/Out" holds none:
// its types are in its sub-categories).
std::vector<std::string> catalogue_type_names(std::string_view category);
// Any thread. The top-level categories, in order of their first line.
std::vector<std::string> catalogue_categories();

// A record that makes modules but is not offered in the catalogue, and why.
struct t_unlisted_type {
    const t_type_record* record;
    const char* reason;
};
// Any thread. Every such record.
std::span<const t_unlisted_type> catalogue_unlisted_types();

// Any thread after static initialisation. Every type record of this build:
// the list's, then the records no line offers, then those a program or test
// registered itself (modules/module_types.h).
std::vector<const t_type_record*> module_type_records();
// The record of a name, or null.
const t_type_record* module_type_find(std::string_view name);
