// Catalogue category "Logic", between "In/Out" and "Sequencers". The logic
// gates register here, in the category's order, as their modules join the
// build; until then the category stands empty in its place.
#include "catalogue/logic_types.h"

void register_logic_types(KYTTypeRepositoryFill& repository)
{
    repository.GetCategory("Logic");
}
