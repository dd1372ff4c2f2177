// The "sequencers" family: the 16-step sequencers on the step sequencer core.
#pragma once
#include "modular/type_record.h"

#include <span>

// Every type record of the family.
std::span<const t_type_record* const> sequencer_type_records();
