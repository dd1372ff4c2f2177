// Catalogue family "Effects": panpot, hold and inverter, in their places of
// the family's order.
#include "catalogue/effect_types.h"

#include "catalogue/panel_text.h"
#include "catalogue/type_entry.h"
#include "modules/analog/hold.h"
#include "modules/analog/inverter.h"
#include "modules/analog/panpot.h"

static void register_panpot(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, panpot_type);
    if (!type)
        return;
    catalogue::add_message(type, panpot_type, "angle", "Pan", "Set the average balance");
    catalogue::add_message(type, panpot_type, "modulation", "Mod", "Set the amount of modulation");
    type->SetDescription("Panpot", "Panpot",
                         "{{\\b Panpot} \\par "
                         "A panoramic potentiometer: it places a signal in the stereo field by the relative "
                         "amplitude it sends to the left and the right outlet. \\par "
                         "Inlet 1 is the signal, inlet 2 modulates the balance. \\par} ");
    type->AddInlet("Input signal");
    type->AddInlet("Input Modulation Signal");
    type->AddOutlet("Output Left  Signal");   // two blanks before "Signal": the registered name
    type->AddOutlet("Output Right Signal");
    panel.Clear();
    panel.Width(58);
    panel.Line("MEDIUM_BLUE_KNOB", 0, 12, 0, 127, 1, "1");
    panel.Line("SMALL_BLACK_KNOB", 6, 77, 0, 127, 2, "1");
    panel.Word(12, 62, "pan");
    panel.Word(11, 114, "mod");
    type->SetPanelLayout(panel.Text());
}

static void register_hold(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, hold_type);
    if (!type)
        return;
    catalogue::add_message(type, hold_type, "hold", "Hold", "Manually sample the input signal");
    type->SetDescription("Sample & Hold", "Sample & Hold",
                         "{{\\b Sample and Hold} \\par "
                         "Samples inlet 2 at every low-to-high transition of inlet 1 and holds the value on the "
                         "outlet. \\par The hold button samples by hand.\\par} ");
    type->AddInlet("Input Trig Signal");
    type->AddInlet("Input Signal");
    type->AddOutlet("Output Signal");
    panel.Clear();
    panel.Width(58);
    panel.Line("REC_ROUNDED_BUTTON", 2, 54, 0, 1, 1);
    panel.Line("WORD", 11, 77, 0, 1, 0, "hold");
    type->SetPanelLayout(panel.Text());
}

static void register_inverter(KYTCategoryFill* category)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, inverter_type);
    if (!type)
        return;
    type->SetDescription("Inverter", "Inverter",
                         "{{\\b Inverter} \\par The outlet is the inlet multiplied by -1. \\par "
                         "There is no front panel.\\par} ");
    type->AddInlet("Input Signal");
    type->AddOutlet("Output Signal");
}

void register_effect_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Effects");
    if (!category)
        return;
    CPanelText panel;
    register_panpot(category, panel);
    register_hold(category, panel);
    register_inverter(category);
}
