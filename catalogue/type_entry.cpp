// The repository side of a type record.
#include "catalogue/type_entry.h"

#include "framework/kyt_report.h"

namespace catalogue {

KYTModuleTypeFill* add_type(KYTCategoryFill* category, const t_type_record& record)
{
    // A null category gives the same result as a taken name, so callers need a single check.
    KYTModuleTypeFill* type = category ? category->CreateModuleType(record.name) : nullptr;
    if (!type)
        return nullptr;
    // Stores the address, so the record must live as long as the type.
    type->SetTypeRecord(&record);
    type->SetCreator(record.create);
    add_arguments(type, record.arguments);
    return type;
}

void add_arguments(KYTModuleTypeFill* type, std::span<const t_type_argument> arguments)
{
    for (const t_type_argument& a : arguments) {
        // The kind decides which form the value and its limits take; for an integer the cast drops
        // any fraction.
        if (a.kind == kParameterKindFloat)
            type->AddKeptFloatArgument(a.name, static_cast<float>(a.value), static_cast<float>(a.min),
                                   static_cast<float>(a.max), a.user);
        else
            type->AddKeptIntArgument(a.name, static_cast<int>(a.value), static_cast<int>(a.min), static_cast<int>(a.max),
                                 a.user);
    }
}

KYTModuleTypeFill* add_entry(KYTCategoryFill* category, const t_type_record& record)
{
    const t_type_entry& entry = *record.entry;
    KYTModuleTypeFill* type = add_type(category, record);
    if (!type)
        return nullptr;
    // A control names its row by key or, when the key is null, by index. The index is checked
    // against the record first; a wrong one is reported and the rest of the entry is still
    // registered.
    for (const t_type_control& c : entry.controls) {
        if (c.key)
            add_message(type, record, c.key, c.name, c.tooltip);
        else if (type_record_row(record, c.index))
            type->AddKeptMessage(c.index, c.name, c.tooltip);
        else
            KytReportError(nullptr, __FILE__, __LINE__, "the module type %s has no parameter %d\n", record.name,
                           c.index);
    }
    // A fixed text wins over a maker function; with neither, the help is null. The maker runs
    // here, at registration.
    const char* help = entry.help ? entry.help : entry.make_help ? entry.make_help() : nullptr;
    type->SetKeptDescription(entry.name, entry.long_name ? entry.long_name : entry.name, help);
    for (const char* inlet : entry.inlets)
        type->AddKeptInlet(inlet);
    for (const char* outlet : entry.outlets)
        type->AddKeptOutlet(outlet);
    // The fixed layout wins here too, but a layout maker is handed to the type and not called at
    // this point.
    if (entry.layout)
        type->SetKeptPanelLayout(entry.layout);
    else if (entry.make_layout)
        type->SetPanelLayoutMaker(entry.make_layout);
    // The roles are independent flags, so one type can have several.
    if (entry.polyphonic_keyboard)
        type->SetAttribute3();
    if (entry.voice_mixer)
        type->SetAttribute4();
    if (entry.audio_output)
        type->SetAttribute5();
    if (entry.audio_input)
        type->SetAttribute6();
    return type;
}

void add_message(KYTModuleTypeFill* type, const t_type_record& record, const char* key, const char* name,
                 const char* help)
{
    const t_param_row* row = type_record_key(record, key);
    // The type stays registered without this control, and the caller is not told.
    if (!row) {
        KytReportError(nullptr, __FILE__, __LINE__, "the module type %s has no parameter %s\n", record.name, key);
        return;
    }
    type->AddKeptMessage(row->index, name, help);
}

}  // namespace catalogue
