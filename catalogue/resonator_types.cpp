// The "Resonators" category: the wave-guide tubes first, with their names,
// help, inlet, outlet, creator arguments, the decay control and the layout
// they share (the modal models follow them in the catalogue's order).
#include "catalogue/resonator_types.h"

#include "catalogue/panel_text.h"
#include "catalogue/type_entry.h"
#include "modules/wave_guide/tube.h"
#include "synth/kyt_type_repository.h"

void catalogue::register_wave_guide_type(KYTCategoryFill* category, const t_type_record& record, const char* name,
                                         const char* help, const char* tooltip, CPanelText& panel)
{
    KYTModuleTypeFill* type = catalogue::add_type(category, record);
    if (!type)
        return;
    catalogue::add_message(type, record, "damping_coef", "decay", tooltip);
    type->SetDescription(name, name, help);
    type->AddInlet("Input Signal");
    type->AddOutlet("Output Signal");
    panel.Clear();
    panel.Width(70);
    panel.Line("MEDIUM_BLUE_KNOB", 6, 30, 0, 127, 1);
    panel.Line("WORD", 15, 70, 0, 1, 0, "decay");
    type->SetPanelLayout(panel.Text());
}

void register_resonator_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Resonators");
    if (!category)
        return;
    static const char kTubeTooltip[] = "changes the damping coefficient in tubes";
    CPanelText panel;
    catalogue::register_wave_guide_type(category, tube_type, "Tube",
                  "{{\\b Tube} \\par "
                  "Sound travelling in one cylindrical tube of the given length and radius. The tube colours "
                  "its input by passing the frequencies near its resonances; a very long tube echoes. \\par "
                  "The source sits at one end, and the output is what a microphone at the other end would "
                  "pick up. \\par "
                  "Length and termination set the resonances: a closed end (0) gives a fundamental an octave "
                  "lower and only odd harmonics, an open end (1) odd and even harmonics. \\par "
                  "The decay knob sets how long the tube rings. \\par} ",
                  kTubeTooltip, panel);
    catalogue::register_wave_guide_type(category, tube4_type, "Tube4",
                  "{{\\b Tube4} \\par "
                  "Four tubes in series, each with its own length and radius. Where the radius changes the "
                  "waves scatter into other standing waves: a complex filter set by the relative geometry. "
                  "\\par "
                  "The input is at the start of the first tube, the output at the end of the fourth, whose "
                  "termination is closed (0) or open (1). \\par "
                  "The decay knob sets how long the tubes ring. \\par} ",
                  kTubeTooltip, panel);
}
