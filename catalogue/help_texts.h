// The help texts of the catalogue's Default and In/Out types and of pr, the
// types whose entries catalogue/ still holds, kept in one file.
#pragma once
#include <string>

namespace catalogue {

// The help of the type of that name; null when this file has none for it.
const char* help_text(const char* type);
// The help of inlet_n (inlet true) or outlet_n: n ports, singular for one.
std::string sub_patch_help(bool inlet, int n);

}  // namespace catalogue
