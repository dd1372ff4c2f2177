// The "sequencers" family's list: one line per type record.
#include "modules/sequencers/sequencer_types.h"

#include "modules/sequencers/cv_sequencer.h"

namespace {

const t_type_record* const kRecords[] = {
    &sequencer_cv_s_type,
    &sequencer_cv_type,
};

}  // namespace

std::span<const t_type_record* const> sequencer_type_records()
{
    return kRecords;
}
