// What every catalogue family does with a module type's record: the
// repository type made from it (creator, arguments, the record itself), and
// panel controls named by the record's rows. The family adds what the user
// sees: names, help, inlet and outlet names, the panel layout.
#pragma once
#include "modular/type_record.h"
#include "synth/kyt_type_repository.h"

#include <initializer_list>

namespace catalogue {

// UI thread. The repository type of the record in category, with the
// record's creator, its creator arguments and the record. Null when the
// record's name is registered already: the caller skips the type.
KYTModuleTypeFill* add_type(KYTCategoryFill* category, const t_type_record& record);

// UI thread. As add_type, under a catalogue name of its own for a record whose
// name is the module's (the record's creator and rule, the catalogue's key).
KYTModuleTypeFill* add_type_as(KYTCategoryFill* category, const char* name, const t_type_record& record);

// UI thread. The creator arguments, in order, on a type registered without
// a record (a type with no creator).
void add_arguments(KYTModuleTypeFill* type, std::span<const t_type_argument> arguments);
// A front-panel control entry named by the record's row key.
struct t_control {
    const char* key;
    const char* name;
    const char* tooltip;
};

// UI thread. The usual entry of a type made from its record: add_type, its
// control entries (in this order), names (short and long name the same),
// help, inlets and outlets. Null when the name is registered already.
KYTModuleTypeFill* add_entry(KYTCategoryFill* category, const t_type_record& record, const char* name,
                             const char* help, std::initializer_list<t_control> controls,
                             std::initializer_list<const char*> inlets, std::initializer_list<const char*> outlets);

// UI thread. The type made from a record that names its entry (record.entry,
// not null), as the other add_entry makes it, with the entry's panel layout.
// Null when the name is registered already or category is null.
KYTModuleTypeFill* add_entry(KYTCategoryFill* category, const t_type_record& record);

// UI thread. A panel control's message: the id is the index of the record's
// row named key. A key the record has no row for is reported as an error
// and adds nothing.
void add_message(KYTModuleTypeFill* type, const t_type_record& record, const char* key, const char* name,
                 const char* help);

}  // namespace catalogue
