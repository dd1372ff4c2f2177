// The catalogue driver: the categories in the catalogue's order. "Default"
// and "Resonators" are the driver's own registrations; every other category
// has its category function (named after it), which calls the family
// functions of its types in the category's order.
#include "catalogue/module_catalogue.h"

#include "catalogue/effect_types.h"
#include "catalogue/envelope_types.h"
#include "catalogue/filter_types.h"
#include "catalogue/generator_types.h"
#include "catalogue/in_out_category.h"
#include "catalogue/logic_types.h"
#include "catalogue/mixer_types.h"
#include "catalogue/resonator_types.h"
#include "catalogue/routing_types.h"
#include "catalogue/sequencer_types.h"
#include "catalogue/type_entry.h"
#include "modular/type_record.h"
#include "synth/kyt_type_repository.h"

namespace {

// "Default": three types with no creator of their own, known to the compiler
// and never offered in the library's module tree.
void register_default_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Default");
    if (!category)
        return;
    if (KYTModuleTypeFill* mover = category->CreateModuleType("mover")) {
        mover->AddMessage(1, "on", "Make the mover moving...");
        mover->AddMessage(2, "level", "Don't....");
        mover->SetDescription("Mover", "Mover", "???");
        // "Sampling Rate" alone: the mover has no "Buffer Size".
        static constexpr t_type_argument kMoverArguments[] = {
            kSampleRateArgument,
            float_argument("Resonance Freq", 3.0f, 0.5f, 10.0f, true),
            float_argument("Q Factor", 0.1f, 0.001f, 10.0f, true),
        };
        catalogue::add_arguments(mover, kMoverArguments);
        mover->SetPanelLayout("WIDTH 70\n"
                              "SLIDER 25, 4, 0, 127, 2, 120\n"
                              "CLEAR_SQUARE_BUTTON 2, 15, 0, 1, 1\n");
    }
    if (KYTModuleTypeFill* mult = category->CreateModuleType("mult")) {
        mult->SetDescription("Mult", "Mult", "");
        catalogue::add_arguments(mult, kStandardArguments);
    }
    if (KYTModuleTypeFill* send = category->CreateModuleType("audio_send")) {
        // The LED reports under index 2, which has no control entry.
        send->AddMessage(1, "On/Off", "Switch the output on or off");
        send->SetPanelLayout("WIDTH 58\n"
                             "SWITCH 5, 54, 0, 3, 1\n"
                             "LED 20, 41, 0, 1, 2, red\n"
                             "WORD 7, 44, 0, 127, 0, on\n");
    }
}

}  // namespace

void register_builtin_module_types(KYTTypeRepositoryFill& repository)
{
    register_default_types(repository);
    register_generator_types(repository);
    register_resonator_types(repository);   // "Resonators", after the generators
    register_filter_types(repository);
    register_envelope_types(repository);
    register_effect_types(repository);
    register_in_out_types(repository);
    register_logic_types(repository);
    register_sequencer_types(repository);
    register_mixer_types(repository);
    register_routing_types(repository);
}
