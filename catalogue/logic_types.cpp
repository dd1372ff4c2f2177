// The "Sync" sub-category: the transport's signals inside an instrument and
// the master recorder's sender.
#include "catalogue/logic_types.h"

#include "catalogue/help_texts.h"
#include "catalogue/in_out_category.h"
#include "catalogue/type_entry.h"
#include "modules/analog/start_stop_send.h"
#include "modules/analog/transport.h"

using catalogue::help_text;

// Fills "Sync" with two small types that carry only a description and their ports. The
// sub-category comes from in_out_sub_category, so the order of "In/Out" holds even when this runs
// first.
void register_sync_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* sync = in_out_sub_category(repository, "Sync");
    if (!sync)
        return;
    // Each block stands alone: when add_type gives null for this type, the recorder trigger below
    // is still tried.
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
