// The sub-patch ports: one loop per family, every text formatted for n.
#include "catalogue/sub_patch_types.h"

#include "catalogue/help_texts.h"
#include "catalogue/in_out_category.h"

#include <cstdio>

namespace {

constexpr int kMostPorts = 12;

// inlet: the family of inlet_n (its n outlets feed the sub-patch); otherwise
// outlet_n (its n inlets leave it).
void register_family(KYTCategoryFill* category, bool inlet)
{
    const char* const word = inlet ? "inlet" : "outlet";
    const char* const title = inlet ? "Inlet" : "Outlet";
    for (int n = 1; n <= kMostPorts; ++n) {
        char type_name[16], short_name[16], port[16];
        snprintf(type_name, sizeof type_name, "%s_%d", word, n);
        KYTModuleTypeFill* type = category->CreateModuleType(type_name);
        if (!type)
            continue;
        if (inlet)
            type->SetInlet();
        else
            type->SetOutlet();
        snprintf(short_name, sizeof short_name, "%s %s%d", title, n < 10 ? " " : "", n);
        type->SetDescription(short_name, type_name, catalogue::sub_patch_help(inlet, n).c_str());
        for (int k = 1; k <= n; ++k) {
            snprintf(port, sizeof port, "%s #%d", word, k);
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
    if (KYTCategoryFill* inlets = in_out_sub_category(repository, "Inlets"))
        register_family(inlets, true);
    if (KYTCategoryFill* outlets = in_out_sub_category(repository, "Outlets"))
        register_family(outlets, false);
}
