// Catalogue family "Logic", and the "Sync" sub-category: the transport's
// signals inside an instrument and the master recorder's sender.
#include "catalogue/logic_types.h"

#include "catalogue/help_texts.h"
#include "catalogue/in_out_category.h"
#include "catalogue/type_entry.h"
#include "modules/analog/logic.h"
#include "modules/analog/start_stop_send.h"
#include "modules/analog/transport.h"

using catalogue::help_text;

namespace {

struct t_logic_entry {
    const t_type_record& record;
    const char* display;
    bool toggle;
};

const t_logic_entry kLogic[] = {
    {not_type, "Not", false},  {and_type, "And", false},   {nand_type, "Nand", false},
    {or_type, "Or", false},    {nor_type, "Nor", false},   {xor_type, "Xor", false},
    {less_type, "Less", false}, {toggle_type, "Toggle", true},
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
        type->SetDescription(e.display, e.display, help_text(e.record.name));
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
        type->SetDescription("Master Sync Input", "Master Sync Input", help_text("master_sync_input"));
        type->AddOutlet("Sync Signal");
        type->AddOutlet("Start / Stop Signal");
        type->AddOutlet("Reset Signal");
    }
    if (KYTModuleTypeFill* type = catalogue::add_type(sync, master_recorder_trig_type)) {
        type->SetDescription("Master Recorder Trig", "Master Recorder Trig", help_text("master_recorder_trig"));
        type->AddInlet("Start / Stop Signal");
    }
}
