// What the values of a module type's parameters mean: the values of each
// enumerated parameter and the unit of each continuous one, as the module
// reference prints them under the type's parameter table.
#pragma once

#include <string>

// The Markdown lines (each "- `key`: ...", ending in a new line) for the type
// TYPE, or an empty text when none is written for it.
std::string parameter_values(const std::string& type);
