// The "In/Out" category and its six sub-categories.
#include "catalogue/in_out_category.h"

static const char* const kSubCategories[] = {"MIDI", "Inputs", "Outputs", "Sync", "Inlets", "Outlets"};

KYTCategoryFill* in_out_sub_category(KYTTypeRepositoryFill& repository, const char* name)
{
    KYTCategoryFill* in_out = repository.GetCategory("In/Out");
    if (!in_out)
        return nullptr;
    for (const char* sub : kSubCategories)
        in_out->GetSubCategory(sub);
    return in_out->GetSubCategory(name);
}
