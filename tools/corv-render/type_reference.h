// The module reference for people writing instruments: every registered
// module type with its inlets, outlets, creation arguments and parameters,
// read from the type records and the catalogue, as Markdown.
// docs/MODULES.md is this text for the whole repository (a test keeps it so).
#pragma once
#include <iosfwd>
#include <string>

class KYTTypeRepositoryUse;

// UI thread. Writes the reference of every type in the repository (category
// by category, in the catalogue's order) or, when only is not empty, of that
// one type alone. False (nothing written) when no type is named only.
bool write_type_reference(KYTTypeRepositoryUse& repository, const std::string& only, std::ostream& out);
