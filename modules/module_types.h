// Module types that are not in the catalogue's list (catalogue/type_list.h):
// those a program or test registers itself, each from the file that defines
// its record, and the creation text of a record's default arguments.
#pragma once
#include "modular/type_record.h"

#include <string>
#include <vector>

// Any thread after static initialisation. The records registered with
// t_type_registration, in the order they were registered.
std::vector<const t_type_record*> registered_type_records();

// The creation text of a module of the record with its default arguments, as
// the MOM machine writes it for an instance line that gives them (the
// record's creation rule at rate and block), then the instance name.
std::string type_default_text(const t_type_record& record, int rate, int block, const char* name);

// Registers a record of the program's own (at static initialisation: one
// object per record, defined beside it; the record's entry puts it in the
// catalogue). A name registered already is ignored; a name the catalogue's
// list has is the list's.
struct t_type_registration {
    explicit t_type_registration(const t_type_record& record);
};
