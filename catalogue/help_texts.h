// The help texts of the types with no record (the driver's kBareTypes), kept
// in one file; every other type's help is in its entry beside its record.
#pragma once
#include <string>

namespace catalogue {

// The help of the type of that name; null when this file has none for it.
const char* help_text(const char* type);
// The help of inlet_n (inlet true) or outlet_n: n ports, singular for one.
std::string sub_patch_help(bool inlet, int n);

}  // namespace catalogue
