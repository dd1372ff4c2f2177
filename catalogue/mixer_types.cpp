// Catalogue family "Mixers".
#include "catalogue/mixer_types.h"

#include "catalogue/help_texts.h"
#include "catalogue/type_entry.h"
#include "modules/analog/plus.h"

#include <string>

using catalogue::help_text;

// Registers a two-input sum, a run of numbered mixers and a polyphonic mixer into one category. A
// type for which add_type gives null is passed over without stopping those after it.
void register_mixer_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Mixers");
    if (!category)
        return;

    if (KYTModuleTypeFill* type = catalogue::add_type(category, plus_type)) {
        type->SetDescription("", "", help_text("plus"));
        type->AddInlet("plus input #1");
        type->AddInlet("plus input #2");
        type->AddOutlet("mix output");
    }

    const t_type_record* const mixes[] = {&mix2_type, &mix3_type, &mix4_type, &mix5_type};
    // The digit drives everything: '3' picks mixes[1], which is mix3_type, the title "Mix3", the
    // help for 3 and inlets #1 to #3. The array must therefore stay in step with the loop's
    // bounds, and a character counter limits this to single digits.
    for (char c = '2'; c <= '5'; ++c) {
        KYTModuleTypeFill* type = catalogue::add_type(category, *mixes[c - '2']);
        if (!type)
            continue;
        const std::string display = std::string("Mix") + c;
        type->SetDescription(display.c_str(), display.c_str(), catalogue::mix_help(c - '0').c_str());
        type->AddOutlet("signal output");
        for (char k = '1'; k <= c; ++k) {
            const std::string inlet = std::string("Input Signal #") + k;
            type->AddInlet(inlet.c_str());
        }
    }

    if (KYTModuleTypeFill* type = catalogue::add_type(category, polymixer_type)) {
        type->SetDescription("Polymixer", "Polymixer", help_text("polymixer"));
        type->AddInlet("Input Polyphonic Signal");
        type->AddOutlet("Output Signal");
        type->SetAttribute4();   // voice mixer
    }
}
