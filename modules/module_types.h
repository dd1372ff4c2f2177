// Every module type of this build, as type records: each family's list in
// the family's order, then the types a program or test registers itself
// (a test's own module type). The catalogue registers the records in the
// module-type repository; the module test kit and the fuzzers take them all.
#pragma once
#include "modular/type_record.h"

#include <string>
#include <string_view>
#include <vector>

// Any thread after static initialisation. The built-in families' records
// (modules/<family>/<family>_types.cpp), then the registered ones.
std::vector<const t_type_record*> module_type_records();
// The record of a registered name, or null.
const t_type_record* module_type_find(std::string_view name);

// The creation text of a module of the record with its default arguments, as
// the MOM machine writes it for an instance line that gives them (the
// record's creation rule at rate and block), then the instance name.
std::string type_default_text(const t_type_record& record, int rate, int block, const char* name);

// Registers a record of the program's own (at static initialisation: one
// object per record, defined beside it). A name already present is ignored.
struct t_type_registration {
    explicit t_type_registration(const t_type_record& record);
};
