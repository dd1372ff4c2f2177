// The sub-patch ports: one loop per family, every text formatted for n.
#include "catalogue/sub_patch_types.h"

#include "catalogue/in_out_category.h"

#include <cstdio>

namespace {

// The help texts below also say 12 in words of their own, so a new limit has to be written there
// too.
constexpr int kMostPorts = 12;

// inlet: the family of inlet_n (its n outlets feed the sub-patch); otherwise
// outlet_n (its n inlets leave it).
void register_family(KYTCategoryFill* category, bool inlet)
{
    // The lower-case word goes into type and port names, the title into the short name.
    const char* const word = inlet ? "inlet" : "outlet";
    const char* const title = inlet ? "Inlet" : "Outlet";
    for (int n = 1; n <= kMostPorts; ++n) {
        // The longest names, "outlet_12" and "outlet #12", fit in 16 bytes with their end mark;
        // snprintf would cut a longer one instead of writing past the buffer.
        char type_name[16], short_name[16], help[1024], port[16];
        snprintf(type_name, sizeof type_name, "%s_%d", word, n);
        // Made directly in the category and not through add_type, since these types have no
        // record.
        KYTModuleTypeFill* type = category->CreateModuleType(type_name);
        if (!type)
            continue;
        if (inlet)
            type->SetInlet();
        else
            type->SetOutlet();
        // A single digit gets an extra space, so "Inlet  3" is as wide as "Inlet 12".
        snprintf(short_name, sizeof short_name, "%s %s%d", title, n < 10 ? " " : "", n);
        // Empty for one port, so the help reads "1 input" for n 1 and "2 inputs" for n 2.
        const char* const plural = n > 1 ? "s" : "";
        if (inlet) {
            snprintf(help, sizeof help,
                     "{{\\b Inlet %d} \\par This module gives a sub-patch %d input%s. \\par Wire its output%s to "
                     "the input%s inside the sub-patch that %s to connect to another patch. \\par A sub-patch has "
                     "0 to 12 inputs and 0 to 12 outputs, and at least one of them. \\par A patch with an Inlet "
                     "module is a sub-patch.\\par} ",
                     n, n, plural, plural, plural, n > 1 ? "are" : "is");
        } else {
            snprintf(help, sizeof help,
                     "{{\\b Outlet %d} \\par This module gives a sub-patch %d output%s. \\par Wire the output%s "
                     "inside the sub-patch that %s to connect to another patch to its input%s. \\par A sub-patch "
                     "has 0 to 12 inputs and 0 to 12 outputs, and at least one of them. \\par A patch with an "
                     "Outlet module is a sub-patch.\\par} ",
                     n, n, plural, plural, n > 1 ? "are" : "is", plural);
        }
        type->SetDescription(short_name, type_name, help);
        for (int k = 1; k <= n; ++k) {
            snprintf(port, sizeof port, "%s #%d", word, k);
            // The sides are swapped: inlet_2 gets two outlets, "inlet #1" and "inlet #2", because
            // it hands the outer signals to the modules inside.
            if (inlet)
                type->AddOutlet(port);
            else
                type->AddInlet(port);
        }
    }
}

}  // namespace

void register_sub_patch_types(KYTTypeRepositoryFill& repository)
{
    // Each family is registered on its own, so a missing category for one does not stop the other.
    if (KYTCategoryFill* inlets = in_out_sub_category(repository, "Inlets"))
        register_family(inlets, true);
    if (KYTCategoryFill* outlets = in_out_sub_category(repository, "Outlets"))
        register_family(outlets, false);
}
