// Catalogue family "Effects": panpot, hold and inverter, in their places of
// the family's order.
#include "catalogue/effect_types.h"

#include "catalogue/panel_text.h"
#include "catalogue/standard_arguments.h"
#include "modules/analog/hold.h"
#include "modules/analog/inverter.h"
#include "modules/analog/panpot.h"

static void register_panpot(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = category->CreateModuleType("panpot");
    if (!type)
        return;
    type->AddMessage(1, "Pan", "Set the average balance");
    type->AddMessage(2, "Mod", "Set the amount of modulation");
    type->SetDescription("Panpot", "Panpot",
                         "{{\\b Panpot} \\par "
                         "A panoramic potentiometer: it places a signal in the stereo field by the relative "
                         "amplitude it sends to the left and the right outlet. \\par "
                         "Inlet 1 is the signal, inlet 2 modulates the balance. \\par} ");
    type->AddInlet("Input signal");
    type->AddInlet("Input Modulation Signal");
    type->AddOutlet("Output Left  Signal");   // two blanks before "Signal": the registered name
    type->AddOutlet("Output Right Signal");
    catalogue::add_standard_pair(type);
    type->AddFloatArgument("Angle", 0.5f, 0.0f, 1.0f, true);
    type->AddFloatArgument("Range", 0.5f, 0.0f, 0.5f, true);
    panel.Clear();
    panel.Width(58);
    panel.Line("MEDIUM_BLUE_KNOB", 0, 12, 0, 127, 1, "1");
    panel.Line("SMALL_BLACK_KNOB", 6, 77, 0, 127, 2, "1");
    panel.Word(12, 62, "pan");
    panel.Word(11, 114, "mod");
    type->SetPanelLayout(panel.Text());
    type->SetCreator(create_panpot);
}

static void register_hold(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = category->CreateModuleType("hold");
    if (!type)
        return;
    type->AddMessage(1, "Hold", "Manually sample the input signal");
    type->SetDescription("Sample & Hold", "Sample & Hold",
                         "{{\\b Sample and Hold} \\par "
                         "Samples inlet 2 at every low-to-high transition of inlet 1 and holds the value on the "
                         "outlet. \\par The hold button samples by hand.\\par} ");
    type->AddInlet("Input Trig Signal");
    type->AddInlet("Input Signal");
    type->AddOutlet("Output Signal");
    // The creator reads the block size alone; the engine puts its own in place.
    type->AddIntArgument("Buffer Size", 1024, 256, 4096, false);
    panel.Clear();
    panel.Width(58);
    panel.Line("REC_ROUNDED_BUTTON", 2, 54, 0, 1, 1);
    panel.Line("WORD", 11, 77, 0, 1, 0, "hold");
    type->SetPanelLayout(panel.Text());
    type->SetCreator(create_hold);
}

static void register_inverter(KYTCategoryFill* category)
{
    KYTModuleTypeFill* type = category->CreateModuleType("inverter");
    if (!type)
        return;
    type->SetDescription("Inverter", "Inverter",
                         "{{\\b Inverter} \\par The outlet is the inlet multiplied by -1. \\par "
                         "There is no front panel.\\par} ");
    type->AddInlet("Input Signal");
    type->AddOutlet("Output Signal");
    catalogue::add_standard_pair(type);
    type->SetCreator(create_inverter);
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
