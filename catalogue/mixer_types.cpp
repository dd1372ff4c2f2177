// Catalogue family "Mixers".
#include "catalogue/mixer_types.h"

#include "catalogue/type_entry.h"
#include "modules/analog/plus.h"

#include <string>

void register_mixer_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Mixers");
    if (!category)
        return;

    if (KYTModuleTypeFill* type = catalogue::add_type(category, plus_type)) {
        type->SetHidden();
        type->SetDescription("", "", "");
        type->AddInlet("plus input #1");
        type->AddInlet("plus input #2");
        type->AddOutlet("mix output");
    }

    const t_type_record* const mixes[] = {&mix2_type, &mix3_type, &mix4_type, &mix5_type};
    for (char c = '2'; c <= '5'; ++c) {
        KYTModuleTypeFill* type = catalogue::add_type(category, *mixes[c - '2']);
        if (!type)
            continue;
        const std::string display = std::string("Mix") + c;
        const std::string help = std::string("{{\\b Mix") + c +
                                 "} \\par This module adds " + c +
                                 " signals together, without relative gain coefficients. \\par "
                                 "The output is the sum of the inputs. \\par "
                                 "There is no panel control.\\par} ";
        type->SetDescription(display.c_str(), display.c_str(), help.c_str());
        type->AddOutlet("signal output");
        for (char k = '1'; k <= c; ++k) {
            const std::string inlet = std::string("Input Signal #") + k;
            type->AddInlet(inlet.c_str());
        }
    }

    if (KYTModuleTypeFill* type = catalogue::add_type(category, polymixer_type)) {
        type->SetDescription("Polymixer", "Polymixer",
                             "{{\\b Polymixer} \\par This module sums the outputs of the voices of a "
                             "polyphonic patch. \\par It is always used with a polykey or a polyvkey "
                             "module: the modules inserted between the keyboard and the polymixer form "
                             "the polyphonic patch.\\par} ");
        type->AddInlet("Input Polyphonic Signal");
        type->AddOutlet("Output Signal");
        type->SetAttribute4();   // voice mixer
    }
}
