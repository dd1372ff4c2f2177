// The "analog" family: the source, control, filter, gain, routing, MIDI and
// audio module types of the first share.
#pragma once
#include "modular/type_record.h"

#include <span>

// Every type record of the family, in the catalogue's order.
std::span<const t_type_record* const> analog_type_records();
