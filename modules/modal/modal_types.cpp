// The "modal" family's list: one line per type record.
#include "modules/modal/modal_types.h"

#include "modules/modal/bowed_multi_mode.h"
#include "modules/modal/fork.h"
#include "modules/modal/mallet.h"
#include "modules/modal/modal_objects.h"
#include "modules/modal/multi_mode.h"
#include "modules/modal/noise_damper.h"
#include "modules/modal/noise_mallet.h"
#include "modules/modal/pick_up.h"
#include "modules/modal/plectre.h"

namespace {

// The table holds only addresses, so it is filled in before any dynamic initialization, whatever
// the order of the source files. multi_mode_type is listed although its create function returns
// null for every text.
const t_type_record* const kRecords[] = {
    &plectre_type,
    &noise_mallet_type,
    &mallet_type,
    &noise_damper_type,
    &multi_mode_type,
    &fork_type,
    &string_type,
    &beam_type,
    &marimba_type,
    &membrane_type,
    &plate_type,
    &bowed_multi_mode_type,
    &bowed_string_type,
    &bowed_beam_type,
    &bowed_marimba_type,
    &bowed_membrane_type,
    &bowed_plate_type,
    &pick_up_type,
};

}  // namespace

std::span<const t_type_record* const> modal_type_records()
{
    // The span takes its length from the array and views static storage, so it stays valid until
    // the program ends.
    return kRecords;
}
