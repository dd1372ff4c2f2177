// Catalogue family "Logic", and the "Sync" sub-category: the transport's
// signals inside an instrument and the master recorder's sender.
#include "catalogue/logic_types.h"

#include "catalogue/in_out_category.h"
#include "catalogue/type_entry.h"
#include "modules/analog/logic.h"
#include "modules/analog/start_stop_send.h"
#include "modules/analog/transport.h"

#include <string>

namespace {

struct t_logic_entry {
    const t_type_record& record;
    const char* display;
    const char* explains;
    bool toggle;
};

const t_logic_entry kLogic[] = {
    {not_type, "Not", "This module outputs the logical NOT of its input.", false},
    {and_type, "And", "This module outputs the logical AND of its two inputs.", false},
    {nand_type, "Nand", "This module outputs the logical NAND of its two inputs: AND followed by NOT.", false},
    {or_type, "Or", "This module outputs the logical OR of its two inputs.", false},
    {nor_type, "Nor", "This module outputs the logical NOR of its two inputs: OR followed by NOT.", false},
    {xor_type, "Xor", "This module outputs the exclusive OR of its two inputs: true when exactly one is true.",
     false},
    {less_type, "Less",
     "This module outputs true (1 V) when its first input is lower than its second, else false (0 V).", false},
    {toggle_type, "Toggle",
     "The output flips between true and false on each rising edge of the first input; the second input "
     "resets it to false. Useful for building counters.",
     true},
};

}  // namespace

void register_logic_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Logic");
    if (!category)
        return;
    for (const t_logic_entry& e : kLogic) {
        KYTModuleTypeFill* type = catalogue::add_type(category, e.record);
        if (!type)
            continue;
        const std::string help = std::string("{{\\b ") + e.display + "} \\par " + e.explains +
                                 " \\par An input above 0.1 V is true, below 0.1 V false; a true output is 1 V, "
                                 "a false one 0 V.\\par} ";
        type->SetDescription(e.display, e.display, help.c_str());
        if (e.toggle) {
            type->AddInlet("Input Signal");
            type->AddInlet("Input Reset");
        } else if (e.record.inputs == 1) {
            type->AddInlet("Input Signal");
        } else {
            type->AddInlet("Input Signal #1");
            type->AddInlet("Input Signal #2");
        }
        type->AddOutlet("Output Signal");
    }
}

void register_sync_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* sync = in_out_sub_category(repository, "Sync");
    if (!sync)
        return;
    if (KYTModuleTypeFill* type = catalogue::add_type(sync, master_sync_input_type)) {
        type->SetDescription("Master Sync Input", "Master Sync Input",
                             "{{\\b Master Sync Input} \\par The synchronisation signals of the Sync module in "
                             "the player's first row, whose clock comes from the host sequencer or from external "
                             "MIDI when that module is set to ext. \\par Output 1 is a clock for the modules with "
                             "a sync input, output 2 a gate that is 1 V while play is active, output 3 a reset. "
                             "\\par The module has no input and no panel control.\\par} ");
        type->AddOutlet("Sync Signal");
        type->AddOutlet("Start / Stop Signal");
        type->AddOutlet("Reset Signal");
    }
    if (KYTModuleTypeFill* type = catalogue::add_type(sync, master_recorder_trig_type)) {
        type->SetDescription("Master Recorder Trig", "Master Recorder Trig",
                             "{{\\b Master Recorder Trig} \\par A gate input that drives the master recorder "
                             "according to its Gate / Trig / None selector. \\par With several such modules in "
                             "one patch, the one rendered last in a block decides.\\par} ");
        type->AddInlet("Start / Stop Signal");
    }
}
