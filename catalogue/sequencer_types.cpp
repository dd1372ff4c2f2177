// Catalogue family "Sequencers". Every sequencer type has the same inlets,
// arguments and transport controls; they differ in names, outlets and what
// their help says the last outputs carry. The panels come with the
// sequencer panel layouts.
#include "catalogue/sequencer_types.h"

#include "catalogue/type_entry.h"
#include "modules/sequencers/cv_sequencer.h"
#include "modules/sequencers/dg_sequencer.h"
#include "modules/sequencers/multi_sequencer.h"
#include "modules/sequencers/sg_sequencer.h"

#include <string>

namespace {

// Holds what differs from one sequencer type to the next. The parts they share, the sync inlets
// and outlets and the transport controls, are written once in register_sequencer_types and
// kControls.
struct t_sequencer_entry {
    const t_type_record* record;
    const char* short_name;
    const char* long_name;
    const char* title;       // the help's title
    const char* plays;       // what one step holds
    const char* last;        // what the last outputs are
    // Adds the paragraph about songs to the help; it changes nothing else in the registration.
    bool songs;              // a song type
    // Kept per type because the spelling is not uniform: the plain control voltage type writes
    // "signal" in lower case.
    const char* run_inlet;   // the second inlet's name
    // Unused places are null and skipped. Multi Sequencer fills all four, so a type with more
    // outlets needs a larger array.
    const char* outlets[4];  // the outlets after the three sync outlets
};

// In the catalogue's order.
const t_sequencer_entry kSequencers[] = {
    {&sequencer_dg_s_type, "Dual Gate with Songs", "Dual Gate Sequencer with Songs",
     "Dual Gate Sequencer with Song Mode", "two gates per step",
     "The fourth and fifth outputs are the two gates: use them to trigger envelopes and other modules.", true,
     "Start / Stop Signal", {"First Gate Signal", "Second Gate Signal"}},
    {&sequencer_dg_type, "Dual Gate", "DG Sequencer", "Dual Gate Sequencer", "two gates per step",
     "The fourth and fifth outputs are the two gates: use them to trigger envelopes and other modules.", false,
     "Start / Stop Signal", {"First Gate Signal", "Second Gate Signal"}},
    {&sequencer_sg_s_type, "Single Gate with Songs", "Single Gate Sequencer with Songs",
     "Single Gate Sequencer with Song Mode", "one gate per step",
     "The fourth output is the gate: use it to trigger envelopes and other modules.", true, "Start / Stop Signal",
     {"Gate Signal"}},
    {&sequencer_sg_type, "Single Gate Sequencer", "Single Gate Sequencer", "Single Gate Sequencer",
     "one gate per step", "The fourth output is the gate: use it to trigger envelopes and other modules.", false,
     "Start / Stop Signal", {"Gate Signal"}},
    {&sequencer_cv_s_type, "Control Voltage with Songs", "Control Voltage Sequencer with Songs",
     "Control Voltage Sequencer with Song Mode", "one voltage per step",
     "The fourth output is the step voltage: use it as an envelope, an LFO or any control signal.",
     true, "Start / Stop Signal", {"CV Signal"}},
    {&sequencer_cv_type, "Control Voltage", "Control Voltage Sequencer", "Control Voltage Sequencer",
     "one voltage per step",
     "The fourth output is the step voltage: use it as an envelope, an LFO or any control signal.",
     false, "Start / Stop signal", {"CV Signal"}},
    {&sequencer_type, "Multi Sequencer", "Multi Sequencer", "Multi Sequencer", "16 notes, one per step",
     "The fourth to sixth outputs act like those of a Vkeyboard module (gate, pitch, velocity); the last is a gate "
     "that can trigger a Portamento module for slides between notes.",
     true, "Start / Stop Signal", {"Gate Signal", "Pitch Signal", "Velocity Signal", "Slide Signal"}},
};

// One transport control. The key has to name a row in the record of every sequencer type, because
// the same list is applied to them all.
struct t_control {
    const char* key;
    const char* name;
    const char* tooltip;
};

// The order here is the order in which the messages are added. The texts live as long as the
// process, which add_message needs since it keeps the pointers.
const t_control kControls[] = {
    {"tempo_coarse", "Tempo (coarse)", "Set tempo"},
    {"tempo_fine", "Tempo (fine)", "Fine tune tempo"},
    {"clock_source", "Clock source", "Set the clock source (internal/external)"},
    {"swing", "Swing", "Set the amount of swing"},
    {"play", "Play/Pause", "Start and stop the sequence"},
    {"stop", "Stop", "Stop and reset the sequence"},
    {"once", "Once", "Play the sequence once instead of looping"},
};

// Builds the help from the entry: title, what a step holds, the song paragraph if there is one,
// the common description of the sync signals, and last what the remaining outputs carry.
std::string help_text(const t_sequencer_entry& e)
{
    // Taken from the record, not counted from the outlet names, so the two must agree: a dual gate
    // entry names three sync outlets and two gates, and its record should therefore give 5.
    const int outputs = e.record->outputs;
    // Two braces are opened here. The first to close ends the bold title; the outer one stays open
    // until the end of the text, so the entry's texts must not contain unbalanced braces.
    std::string help = std::string("{{\\b ") + e.title + "} \\par This sequencer plays patterns of 16 steps in a loop, " +
                       e.plays + ".";
    if (e.songs)
        help += " \\par It can also play songs: sequences of patterns.";
    help += " \\par The module has 3 inputs and " + std::to_string(outputs) +
            " outputs. \\par The first input takes a clock from a Sync Lfo or from another sequencer; the second a "
            "start/stop signal that starts playing on a rise from 0 to 1 volt and stops on a fall; the third a "
            "reset signal that restarts from the beginning on a rise. \\par The first three outputs pass these "
            "signals on to the first three inputs of another sequencer. \\par ";
    help += e.last;
    // Closes the outer brace opened at the start.
    help += "\\par} ";
    return help;
}

}  // namespace

void register_sequencer_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Sequencers");
    if (!category)
        return;
    // A taken name skips that one type and the loop goes on with the next.
    for (const t_sequencer_entry& e : kSequencers) {
        KYTModuleTypeFill* type = catalogue::add_type(category, *e.record);
        if (!type)
            continue;
        type->SetDescription(e.short_name, e.long_name, help_text(e).c_str());
        // The help describes the inputs by position, clock, start/stop and reset, so these three
        // calls must stay in this order.
        type->AddInlet("Sync Signal");
        type->AddInlet(e.run_inlet);
        type->AddInlet("Reset Signal");
        // The same three signals in the same order as the inlets, which lets one sequencer be
        // wired straight to the next.
        type->AddOutlet("Sync Signal");
        type->AddOutlet("Start / Stop Signal");
        type->AddOutlet("Reset Signal");
        // Adds the type's own outlets from the fourth on, as the help counts them.
        for (const char* outlet : e.outlets)
            if (outlet)
                type->AddOutlet(outlet);
        // Runs for each type, so a key missing from one record is reported for that type and the
        // other controls are still added.
        for (const t_control& c : kControls)
            catalogue::add_message(type, *e.record, c.key, c.name, c.tooltip);
    }
}
