// The catalogue driver: the categories in the order of the catalogue's list
// (catalogue/type_list.cpp), each type at its line: a type from the entry
// beside its record, a type with no record from the table below; the list's
// hidden lines are marked hidden here.
#include "catalogue/module_catalogue.h"
#include "synth/type_repository.h"

#include "catalogue/help_texts.h"
#include "catalogue/type_entry.h"
#include "catalogue/type_list.h"
#include "modular/type_record.h"
#include "modules/module_types.h"
#include "synth/kyt_type_repository.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// "Default": three types with no creator of their own, known to the compiler
// and never offered in the library's module tree.
void register_mover(KYTCategoryFill* category)
{
    KYTModuleTypeFill* mover = category ? category->CreateModuleType("mover") : nullptr;
    if (!mover)
        return;
    mover->AddMessage(1, "on", "Make the mover moving...");
    mover->AddMessage(2, "level", "Don't....");
    mover->SetDescription("Mover", "Mover", catalogue::help_text("mover"));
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

void register_mult(KYTCategoryFill* category)
{
    KYTModuleTypeFill* mult = category ? category->CreateModuleType("mult") : nullptr;
    if (!mult)
        return;
    mult->SetDescription("Mult", "Mult", catalogue::help_text("mult"));
    catalogue::add_arguments(mult, kStandardArguments);
}

void register_audio_send(KYTCategoryFill* category)
{
    KYTModuleTypeFill* send = category ? category->CreateModuleType("audio_send") : nullptr;
    if (!send)
        return;
    // The LED reports under index 2, which has no control entry.
    send->AddMessage(1, "On/Off", "Switch the output on or off");
    send->SetPanelLayout("WIDTH 58\n"
                         "SWITCH 5, 54, 0, 3, 1\n"
                         "LED 20, 41, 0, 1, 2, red\n"
                         "WORD 7, 44, 0, 127, 0, on\n");
}

// "pr": no creator, known to the compiler and not offered in the module tree.
void register_pr(KYTCategoryFill* category)
{
    KYTModuleTypeFill* type = category ? category->CreateModuleType("pr") : nullptr;
    if (!type)
        return;
    type->SetDescription("Pr", "Polar to rectangular", catalogue::help_text("pr"));
    type->AddInlet("Input Signal");
    type->AddOutlet("Cos of Input Signal");
    type->AddOutlet("Sin of Input Signal");
    catalogue::add_arguments(type, kStandardArguments);
}

// A clock-frequency divider known to the compiler but never built: it has
// no module and so no record, creator or panel. A program that calls it
// stops with the run error of a creator that makes nothing.
void register_divider(KYTCategoryFill* category)
{
    KYTModuleTypeFill* type = category ? category->CreateModuleType("divider") : nullptr;
    if (!type)
        return;
    type->AddMessage(1, "f/2", "set f0/2 amplification");
    type->AddMessage(2, "f/4", "set f0/4 amplification");
    type->AddMessage(3, "f/8", "set f0/8 amplification");
    type->AddMessage(5, "dry", "set input amplification in the mix");
    type->SetDescription("Divider", "Divider",
                         "{{\\b Divider} \\par "
                         "A three-way clock-frequency divider: the input frequency is halved, quartered and "
                         "divided by eight, and the output is the sum of the input and its three sub-octaves. "
                         "\\par} ");
    type->AddInlet("input signal");
    type->AddOutlet("output signal");
    type->AddIntArgument("Buffer Size", 1024, 256, 4096, false);
    type->AddIntArgument("Method", 0, 0, 1, false);
}

// "In/Out" > "Inlets" and "Outlets": inlet_n and outlet_n, the n ports of a
// sub-patch (1 to 12), with no creator; the builder recognises them by their
// inlet-type and outlet-type marks. Every text is formatted for n.
void register_sub_patch_port(KYTCategoryFill* category, std::string_view type_name)
{
    const bool inlet = type_name.starts_with("inlet_");
    const std::string_view digits = type_name.substr(type_name.find('_') + 1);
    int n = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    const std::string name(type_name);
    constexpr int kMostPorts = 12;
    KYTModuleTypeFill* type =
        category && n > 0 && n <= kMostPorts ? category->CreateModuleType(name.c_str()) : nullptr;
    if (!type)
        return;
    if (inlet)
        type->SetInlet();
    else
        type->SetOutlet();
    const char* const word = inlet ? "inlet" : "outlet";
    char short_name[32], port[32];
    snprintf(short_name, sizeof short_name, "%s %s%d", inlet ? "Inlet" : "Outlet", n < 10 ? " " : "", n);
    type->SetDescription(short_name, name.c_str(), catalogue::sub_patch_help(inlet, n).c_str());
    for (int k = 1; k <= n; ++k) {
        snprintf(port, sizeof port, "%s #%d", word, k);
        if (inlet)
            type->AddOutlet(port);   // its outlets feed the sub-patch
        else
            type->AddInlet(port);    // its inlets leave it
    }
}

// The types with no record (no creator), each registered at its line so its
// category keeps the list's order. A numbered family's function is named by
// the family's prefix ("inlet_": inlet_1 to inlet_12) and gets the name.
struct t_bare_type {
    const char* name;
    void (*function)(KYTCategoryFill*) = nullptr;
    void (*numbered)(KYTCategoryFill*, std::string_view name) = nullptr;
};
constexpr t_bare_type kBareTypes[] = {
    {"mover", register_mover},
    {"mult", register_mult},
    {"audio_send", register_audio_send},
    {"pr", register_pr},
    {"divider", register_divider},
    {"inlet_", nullptr, register_sub_patch_port},
    {"outlet_", nullptr, register_sub_patch_port},
};

void register_bare_type(KYTCategoryFill* category, std::string_view name)
{
    for (const t_bare_type& bare : kBareTypes) {
        if (bare.function && name == bare.name)
            bare.function(category);
        if (bare.numbered && name.starts_with(bare.name))
            bare.numbered(category, name);
    }
}

std::string_view top_category(const char* path)
{
    const std::string_view p(path);
    return p.substr(0, p.find(':'));
}

}  // namespace

KYTCategoryFill* catalogue_category(KYTTypeRepositoryFill& repository, const char* path)
{
    const std::string_view p(path ? path : "");
    const size_t slash = p.find(':');
    KYTCategoryFill* category = repository.GetCategory(std::string(p.substr(0, slash)).c_str());
    if (!category || slash == std::string_view::npos)
        return category;
    return category->GetSubCategory(std::string(p.substr(slash + 1)).c_str());
}

void register_catalogue_category(KYTTypeRepositoryFill& repository, std::string_view top)
{
    for (const t_catalogue_line& line : catalogue_lines()) {
        if (top_category(line.category) != top)
            continue;
        if (line.record && line.record->entry)
            catalogue::add_entry(catalogue_category(repository, line.category), *line.record);
        if (!line.record)
            register_bare_type(catalogue_category(repository, line.category), line.bare_name);
        if (line.flags & line_hidden)
            if (KYTModuleTypeFill* type = repository.FindModuleType(line.name()))
                type->SetHidden();
    }
}

void register_builtin_module_types(KYTTypeRepositoryFill& repository)
{
    for (const std::string& top : catalogue_categories())
        register_catalogue_category(repository, top);
    // Types registered by the program or a test, with an entry beside their record.
    for (const t_type_record* r : registered_type_records())
        if (r->entry)
            catalogue::add_entry(catalogue_category(repository, r->entry->category), *r);
}

CTypeRepository& builtin_type_repository()
{
    static CTypeRepository* repository = [] {
        auto* r = new CTypeRepository();  // kept for the process: the types outlive every user
        register_builtin_module_types(*r);
        return r;
    }();
    return *repository;
}
