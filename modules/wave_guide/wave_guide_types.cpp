// The "wave_guide" family's list: one line per type record.
#include "modules/wave_guide/wave_guide_types.h"

#include "modules/wave_guide/flute_resonator.h"
#include "modules/wave_guide/organ.h"
#include "modules/wave_guide/resonator_module.h"
#include "modules/wave_guide/reverb.h"
#include "modules/wave_guide/tube.h"

namespace {

// Gathers the family's type records in one static array, which wave_guide_type_records returns as
// a span without copying; the span's length follows the array when a record is added.
const t_type_record* const kRecords[] = {
    &tube_type,
    &tube4_type,
    &reverb_type,
    &resonator_type,
    &flute_resonator_type,
    &organ_type,
};

}  // namespace

std::span<const t_type_record* const> wave_guide_type_records()
{
    return kRecords;
}
