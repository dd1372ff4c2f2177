// The "level" meter: one input, no output, a VU meter and an over light.
#include "catalogue/level_types.h"

#include "catalogue/help_texts.h"
#include "catalogue/panel_text.h"
#include "catalogue/type_entry.h"
#include "modules/analog/level.h"

#include <cstring>

using catalogue::help_text;

void register_level_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* in_out = repository.GetCategory("In/Out");
    if (!in_out)
        return;
    // Created in the category's order whoever registers first.
    KYTCategoryFill* outputs = nullptr;
    for (const char* name : {"MIDI", "Inputs", "Outputs", "Sync", "Inlets", "Outlets"}) {
        KYTCategoryFill* sub = in_out->GetSubCategory(name);
        if (sub && std::strcmp(name, "Outputs") == 0)
            outputs = sub;
    }
    if (!outputs)
        return;
    KYTModuleTypeFill* type = catalogue::add_type(outputs, level_type);
    if (!type)
        return;
    type->SetDescription("Level", "Level", help_text("level"));
    type->AddInlet("Input Signal");
    CPanelText panel;
    panel.Width(106);
    panel.Line("VU_METER", 0, 24, 0, 127, 20);
    panel.Line("LED", 75, 24, 0, 1, 21, "red");
    type->SetPanelLayout(panel.Text());
}
