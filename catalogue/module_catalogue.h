// The built-in module types: the catalogue driver and its category order.
// What a program calls once at start-up to fill its module-type repository.
#pragma once
#include <string_view>

class CTypeRepository;
class KYTTypeRepositoryFill;

class KYTCategoryFill;

// UI thread, once while the application initialises, into an empty
// repository. Registers every type of the catalogue's list
// (catalogue/type_list.h), categories in the list's order, then the types a
// program or test registered with an entry of their own (in their entry's
// category). A type whose name is registered already is skipped whole, so a
// second call changes nothing.
void register_builtin_module_types(KYTTypeRepositoryFill& repository);

// UI thread. One repository of the built-in types for the whole process,
// made and filled at the first call (tools, tests, fuzzers, benchmarks).
CTypeRepository& builtin_type_repository();

// UI thread. One top-level category of the list ("Logic", "In/Out"), as the
// driver registers it: its types in line order, the hidden ones marked.
void register_catalogue_category(KYTTypeRepositoryFill& repository, std::string_view top);

// UI thread. The category of a path ("Generators"; a sub-category after a colon, "In/Out:MIDI"), created
// when missing; null when the repository refuses it.
KYTCategoryFill* catalogue_category(KYTTypeRepositoryFill& repository, const char* path);
