// The help texts of the catalogue's Default, Resonators, Filters, Envelopes,
// In/Out, Logic, Mixers and Routing types, kept in one file.
#pragma once
#include <string>

namespace catalogue {

// The help of the type of that name; null when this file has none for it.
const char* help_text(const char* type);
// The help of mix2 .. mix5: a sum of that many inputs.
std::string mix_help(int inputs);
// The help of inlet_n (inlet true) or outlet_n: n ports, singular for one.
std::string sub_patch_help(bool inlet, int n);

}  // namespace catalogue
