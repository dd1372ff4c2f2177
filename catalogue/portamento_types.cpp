// Catalogue family "Envelopes" › portamento.
#include "catalogue/portamento_types.h"

#include "catalogue/help_texts.h"
#include "catalogue/type_entry.h"
#include "modules/analog/portamento.h"

using catalogue::help_text;

// A category that cannot be had, or a name already taken, ends the registration before anything is
// added to a type.
void register_portamento_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Envelopes");
    if (!category)
        return;
    KYTModuleTypeFill* type = catalogue::add_type(category, portamento_type);
    if (!type)
        return;
    // The keys must name rows of portamento_type: add_message reports an unknown key and leaves
    // that control out.
    catalogue::add_message(type, portamento_type, "on_off", "On/Off", "Switch the portamento on/off");
    catalogue::add_message(type, portamento_type, "time", "Glide", "Set the portamento integration time");
    type->SetDescription("Portamento", "Portamento", help_text("portamento"));
    type->AddInlet("Trig Signal");
    type->AddInlet("Input Signal");
    type->AddOutlet("Output Signal");
    // The numbers are x, y, minimum, maximum and index, so the knob runs from 0 to 127 with index
    // 2.
    type->SetPanelLayout("WIDTH 64\n"
                         "CLEAR_RECTANGULAR_BUTTON 5, 61, 0, 2, 1\n"
                         "MEDIUM_BLUE_KNOB 2, 6, 0, 127, 2\n"
                         "WORD 12, 46, 0, 0, 0, glide\n"
                         "WORD 10, 82, 0, 0, 0, onoff\n");
}
