// The "wave_guide" family: module types built on wave-guide networks.
#pragma once
#include "modular/type_record.h"

#include <span>

// Every type record of the family.
std::span<const t_type_record* const> wave_guide_type_records();
