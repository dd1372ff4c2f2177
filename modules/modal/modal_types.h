// The "modal" family: modal resonator banks, the struck and bowed objects
// built on them, and the mallet.
#pragma once
#include "modular/type_record.h"

#include <span>

// Every type record of the family.
std::span<const t_type_record* const> modal_type_records();
