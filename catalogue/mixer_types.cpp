// Catalogue family "Mixers".
#include "catalogue/mixer_types.h"

#include "modules/analog/plus.h"

#include <string>

static void add_rate_and_block(KYTModuleTypeFill* type)
{
    type->AddIntArgument("Sampling Rate", 44100, 4000, 44100, false);
    type->AddIntArgument("Buffer Size", 1024, 256, 4096, false);
}

void register_mixer_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Mixers");
    if (!category)
        return;

    if (KYTModuleTypeFill* type = category->CreateModuleType("plus")) {
        type->SetHidden();
        type->SetDescription("", "", "");
        type->AddInlet("plus input #1");
        type->AddInlet("plus input #2");
        type->AddOutlet("mix output");
        add_rate_and_block(type);
        type->AddIntArgument("Number Of Inputs", 2, 2, 32, true);
        type->SetCreator(create_plus);
    }

    for (char c = '2'; c <= '5'; ++c) {
        const std::string type_name = std::string("mix") + c;
        KYTModuleTypeFill* type = category->CreateModuleType(type_name.c_str());
        if (!type)
            continue;
        const std::string display = std::string("Mix") + c;
        const std::string help = std::string("{{\\b Mix") + c +
                                 "} \\par This module adds " + c +
                                 " signals together, without relative gain coefficients. \\par "
                                 "The output is the sum of the inputs. \\par "
                                 "There is no panel control.\\par} ";
        type->SetDescription(display.c_str(), display.c_str(), help.c_str());
        type->SetCreator(create_plus);
        type->AddOutlet("signal output");
        for (char k = '1'; k <= c; ++k) {
            const std::string inlet = std::string("Input Signal #") + k;
            type->AddInlet(inlet.c_str());
        }
        add_rate_and_block(type);
        type->AddIntArgument("Number of Input", c - '0', c - '0', c - '0', false);
    }

    if (KYTModuleTypeFill* type = category->CreateModuleType("polymixer")) {
        type->SetDescription("Polymixer", "Polymixer",
                             "{{\\b Polymixer} \\par This module sums the outputs of the voices of a "
                             "polyphonic patch. \\par It is always used with a polykey or a polyvkey "
                             "module: the modules inserted between the keyboard and the polymixer form "
                             "the polyphonic patch.\\par} ");
        type->SetCreator(create_plus);
        type->AddInlet("Input Polyphonic Signal");
        type->AddOutlet("Output Signal");
        type->SetAttribute4();   // voice mixer
        add_rate_and_block(type);
        type->AddIntArgument("Number of Voices", 2, 2, 32, false);
    }
}
