// The "In/Out" category and its six sub-categories.
#include "catalogue/in_out_category.h"

#include "catalogue/audio_io_types.h"
#include "catalogue/level_types.h"
#include "catalogue/logic_types.h"
#include "catalogue/midi_types.h"
#include "catalogue/sub_patch_types.h"

// Creates the whole fixed set of sub-categories before handing back the requested one, then runs
// the family registrations one after another against the same repository.
static const char* const kSubCategories[] = {"MIDI", "Inputs", "Outputs", "Sync", "Inlets", "Outlets"};

KYTCategoryFill* in_out_sub_category(KYTTypeRepositoryFill& repository, const char* name)
{
    KYTCategoryFill* in_out = repository.GetCategory("In/Out");
    if (!in_out)
        return nullptr;
    // The results are dropped on purpose: asking in array order is what fixes the order. A name
    // outside the array is not rejected, just passed on afterwards.
    for (const char* sub : kSubCategories)
        in_out->GetSubCategory(sub);
    return in_out->GetSubCategory(name);
}

void register_in_out_types(KYTTypeRepositoryFill& repository)
{
    in_out_sub_category(repository, "MIDI");   // the category and its six sub-categories, in order
    register_midi_types(repository);
    register_level_types(repository);
    register_audio_io_types(repository);
    register_sync_types(repository);
    register_sub_patch_types(repository);
}
