// The "sequencers" family's list: one line per type record.
#include "modules/sequencers/sequencer_types.h"

#include "modules/sequencers/cv_sequencer.h"
#include "modules/sequencers/dg_sequencer.h"
#include "modules/sequencers/multi_sequencer.h"
#include "modules/sequencers/sg_sequencer.h"

namespace {

// Gathers the addresses of the family's type records in one constant array and hands it out as a
// span, so a caller gets a view of static storage.
const t_type_record* const kRecords[] = {
    &sequencer_dg_s_type,
    &sequencer_dg_type,
    &sequencer_sg_s_type,
    &sequencer_sg_type,
    &sequencer_cv_s_type,
    &sequencer_cv_type,
    &sequencer_type,
};

}  // namespace

std::span<const t_type_record* const> sequencer_type_records()
{
    return kRecords;
}
