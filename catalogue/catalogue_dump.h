// Stable text forms of a filled module-type repository, for the developer
// tool corv-catalogue and for tests that compare two fillings byte for byte.
#pragma once
#include <string>

class CTypeRepository;

// Every category and sub-category in order; per type its names, help, inlet
// and outlet names, parameters, control entries, the seven flags the
// catalogue sets, whether it has a creator and its parsed layout field by
// field. Texts are quoted with C escapes ("\\", "\"", "\n", "\xHH" for other
// bytes below 0x20 or above 0x7E); a missing text is `null`; floats "%.9g".
// UI thread.
std::string catalogue_dump(CTypeRepository& repository);

// What the library's module tree lists: every category but "Default", each
// listed type (module_type_is_listed) under its type name and short name,
// then each sub-category the same way. UI thread.
std::string catalogue_tree(CTypeRepository& repository);
