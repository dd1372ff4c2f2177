// The repository type made from a module type's record (creator, arguments,
// the record itself) and from the catalogue entry beside it (what the user
// sees: names, help, panel controls named by the record's rows, inlet and
// outlet names, the panel layout, the repository roles).
#pragma once
#include "modular/type_record.h"
#include "synth/kyt_type_repository.h"

#include <span>

namespace catalogue {

// UI thread. The repository type of the record in category, with the
// record's creator, its creator arguments and the record. Null when the
// record's name is registered already: the caller skips the type.
KYTModuleTypeFill* add_type(KYTCategoryFill* category, const t_type_record& record);

// UI thread. The creator arguments, in order, on a type registered without
// a record (a type with no creator). Their names are kept for the process.
void add_arguments(KYTModuleTypeFill* type, std::span<const t_type_argument> arguments);
// UI thread. The type made from a record that names its entry (record.entry,
// not null): add_type, then the entry's control entries (in its order),
// names, help, inlets, outlets, panel layout and repository roles. Null when
// the name is registered already or category is null. The entry's texts,
// like the record, live for the process: the type keeps pointers to its
// names, help, control texts and layout instead of copies.
KYTModuleTypeFill* add_entry(KYTCategoryFill* category, const t_type_record& record);

// UI thread. A panel control's message: the id is the index of the record's
// row named key. A key the record has no row for is reported as an error
// and adds nothing. name and help are kept for the process (not copied).
void add_message(KYTModuleTypeFill* type, const t_type_record& record, const char* key, const char* name,
                 const char* help);

}  // namespace catalogue
