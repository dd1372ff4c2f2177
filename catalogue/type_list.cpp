// The catalogue's list. A new type adds its line where the library should
// offer it; a hidden line stays registered for patches that use it and is
// kept out of the module tree.
#include "catalogue/type_list.h"

#include "modules/analog/audio_in.h"
#include "modules/analog/audio_send.h"
#include "modules/effects/chorus.h"
#include "modules/analog/comb.h"
#include "modules/effects/compressor.h"
#include "modules/analog/constant.h"
#include "modules/effects/delay.h"
#include "modules/analog/envelope.h"
#include "modules/analog/first_order_filter.h"
#include "modules/analog/gain.h"
#include "modules/effects/hold.h"
#include "modules/effects/inverter.h"
#include "modules/analog/keyboard.h"
#include "modules/analog/level.h"
#include "modules/analog/lfo.h"
#include "modules/analog/logic.h"
#include "modules/analog/midi_controllers.h"
#include "modules/analog/noise.h"
#include "modules/analog/on_off.h"
#include "modules/effects/panpot.h"
#include "modules/effects/phaser.h"
#include "modules/analog/player.h"
#include "modules/analog/plus.h"
#include "modules/analog/polykey.h"
#include "modules/analog/portamento.h"
#include "modules/analog/recorder.h"
#include "modules/effects/reverberator.h"
#include "modules/analog/second_order_filter.h"
#include "modules/analog/selector.h"
#include "modules/effects/shifter.h"
#include "modules/analog/start_stop_send.h"
#include "modules/analog/static_filters.h"
#include "modules/effects/sync_delay.h"
#include "modules/analog/sync_lfo.h"
#include "modules/effects/sync_ping_pong_delay.h"
#include "modules/analog/tone_wheel.h"
#include "modules/analog/transport.h"
#include "modules/effects/tremolo.h"
#include "modules/analog/variable_filter.h"
#include "modules/analog/vca.h"
#include "modules/analog/vco.h"
#include "modules/analog/vcs.h"
#include "modules/analog/venvelope.h"
#include "modules/analog/vkeyboard.h"
#include "modules/analog/volume.h"
#include "modules/modal/bowed_multi_mode.h"
#include "modules/modal/fork.h"
#include "modules/modal/mallet.h"
#include "modules/modal/modal_objects.h"
#include "modules/modal/multi_mode.h"
#include "modules/modal/noise_damper.h"
#include "modules/modal/noise_mallet.h"
#include "modules/modal/pick_up.h"
#include "modules/modal/plectre.h"
#include "modules/sequencers/cv_sequencer.h"
#include "modules/sequencers/dg_sequencer.h"
#include "modules/sequencers/multi_sequencer.h"
#include "modules/sequencers/sg_sequencer.h"
#include "modules/wave_guide/flute_resonator.h"
#include "modules/wave_guide/organ.h"
#include "modules/wave_guide/reverb.h"
#include "modules/wave_guide/tube.h"
#include "modules/wave_guide/resonator_module.h"
#include "modules/module_types.h"

#include <algorithm>

namespace {

// Keeps the ordered table of catalogue lines and answers queries over it: the lines themselves,
// the type names under one category path, the top-level categories and the type records. A line
// carries either a pointer to a type record or a bare name; the name query takes both kinds, while
// the record query skips the bare ones. A second, short table holds records that are not offered,
// each with a reason. Record collection joins the first table, the second and what
// registered_type_records() returns, and the lookup by name walks that joined list. The tables are
// constant, and each returned vector is built afresh for its caller.
constexpr unsigned kHidden = line_hidden;

// The form of the second value picks the constructor: &lfo_type sets the record, while a string
// such as "mover" leaves the record null and becomes the bare name. Line order is visible outside,
// since the names, categories and records come back in it, so moving a line moves its type in
// those results. The queries below do not test the flags; a line marked kHidden is still returned
// by all of them, and a reader of catalogue_lines() has to look at the flag itself.
constexpr t_catalogue_line kLines[] = {
    {"Default", "mover"},
    {"Default", "mult"},
    {"Default", "audio_send"},
    {"Generators", &constant_type},
    {"Generators", &lfo_type},
    {"Generators", &sync_lfo_type},
    {"Generators", &plectre_type},
    {"Generators", &noise_mallet_type},
    {"Generators", &mallet_type},
    {"Generators", &noise_damper_type, kHidden},
    {"Generators", &vco_type},
    {"Generators", &tone_wheel_type},
    {"Generators", &vcs_type},
    {"Generators", &noise_type},
    {"Generators", &player_type},
    {"Generators", &flute_resonator_type},
    {"Generators", &organ_type},
    {"Resonators", &tube_type},
    {"Resonators", &tube4_type},
    {"Resonators", &multi_mode_type, kHidden},
    {"Resonators", &fork_type, kHidden},
    {"Resonators", &string_type},
    {"Resonators", &beam_type},
    {"Resonators", &marimba_type},
    {"Resonators", &membrane_type},
    {"Resonators", &plate_type},
    {"Resonators", &bowed_multi_mode_type, kHidden},
    {"Resonators", &bowed_string_type},
    {"Resonators", &bowed_beam_type},
    {"Resonators", &bowed_marimba_type},
    {"Resonators", &bowed_membrane_type},
    {"Resonators", &bowed_plate_type},
    {"Filters", &vlowpass2_type},
    {"Filters", &vhighpass2_type},
    {"Filters", &vlowpass4_type},
    {"Filters", &bandpass2_type},
    {"Filters", &lowpass1_type},
    {"Filters", &lowpass2_type},
    {"Filters", &sbandpass2_type},
    {"Filters", &highpass1_type},
    {"Filters", &vbandpass2_type},
    {"Filters", &comb_type},
    {"Envelopes", &volume_type},
    {"Envelopes", &slider_type},
    {"Envelopes", &knob_type},
    {"Envelopes", &lin_gain_type},
    {"Envelopes", &gain_type},
    {"Envelopes", &gain2_type},
    {"Envelopes", &gain3_type},
    {"Envelopes", &gain4_type},
    {"Envelopes", &adsr_type},
    {"Envelopes", &vadsr_type},
    {"Envelopes", &adar_type},
    {"Envelopes", &vadar_type},
    {"Envelopes", &rms_type},
    {"Envelopes", "pr"},
    {"Envelopes", &portamento_type},
    {"Envelopes", &vca_type},
    {"Effects", &reverb_type},
    {"Effects", &compressor_type},
    {"Effects", &panpot_type},
    {"Effects", &tremolo_type},
    {"Effects", &delay_type},
    {"Effects", &static_delay_type},
    {"Effects", &sync_delay_type},
    {"Effects", &sync_ping_pong_delay_type},
    {"Effects", "divider"},
    {"Effects", &shifter_type},
    {"Effects", &pick_up_type},
    {"Effects", &phaser_type},
    {"Effects", &flanger_type},
    {"Effects", &stereo_chorus_type},
    {"Effects", &hold_type},
    {"Effects", &inverter_type},
    {"Effects", &reverberator_type},
    {"In/Out:MIDI", &polyvkey_type},
    {"In/Out:MIDI", &polykey_type},
    {"In/Out:MIDI", &keyboard_type},
    {"In/Out:MIDI", &vkeyboard_type},
    {"In/Out:MIDI", &damper_type},
    {"In/Out:MIDI", &mod_wheel_type},
    {"In/Out:MIDI", &breath_ctrl_type},
    {"In/Out:MIDI", &pitch_wheel_type},
    {"In/Out:MIDI", &after_touch_type},
    {"In/Out:Inputs", &audio_in_type},
    {"In/Out:Inputs", &stereo_audio_in_type},
    {"In/Out:Outputs", &level_type},
    {"In/Out:Outputs", &audio_out_type},
    {"In/Out:Outputs", &stereo_audio_out_type},
    {"In/Out:Outputs", &recorder_type},
    {"In/Out:Outputs", &recorder2_type},
    {"In/Out:Sync", &master_sync_input_type},
    {"In/Out:Sync", &master_recorder_trig_type},
    {"In/Out:Inlets", "inlet_1"},
    {"In/Out:Inlets", "inlet_2"},
    {"In/Out:Inlets", "inlet_3"},
    {"In/Out:Inlets", "inlet_4"},
    {"In/Out:Inlets", "inlet_5"},
    {"In/Out:Inlets", "inlet_6"},
    {"In/Out:Inlets", "inlet_7"},
    {"In/Out:Inlets", "inlet_8"},
    {"In/Out:Inlets", "inlet_9"},
    {"In/Out:Inlets", "inlet_10"},
    {"In/Out:Inlets", "inlet_11"},
    {"In/Out:Inlets", "inlet_12"},
    {"In/Out:Outlets", "outlet_1"},
    {"In/Out:Outlets", "outlet_2"},
    {"In/Out:Outlets", "outlet_3"},
    {"In/Out:Outlets", "outlet_4"},
    {"In/Out:Outlets", "outlet_5"},
    {"In/Out:Outlets", "outlet_6"},
    {"In/Out:Outlets", "outlet_7"},
    {"In/Out:Outlets", "outlet_8"},
    {"In/Out:Outlets", "outlet_9"},
    {"In/Out:Outlets", "outlet_10"},
    {"In/Out:Outlets", "outlet_11"},
    {"In/Out:Outlets", "outlet_12"},
    {"Logic", &not_type},
    {"Logic", &and_type},
    {"Logic", &nand_type},
    {"Logic", &or_type},
    {"Logic", &nor_type},
    {"Logic", &xor_type},
    {"Logic", &less_type},
    {"Logic", &toggle_type},
    {"Sequencers", &sequencer_dg_s_type},
    {"Sequencers", &sequencer_dg_type},
    {"Sequencers", &sequencer_sg_s_type},
    {"Sequencers", &sequencer_sg_type},
    {"Sequencers", &sequencer_cv_s_type},
    {"Sequencers", &sequencer_cv_type},
    {"Sequencers", &sequencer_type},
    {"Mixers", &plus_type, kHidden},
    {"Mixers", &mix2_type},
    {"Mixers", &mix3_type},
    {"Mixers", &mix4_type},
    {"Mixers", &mix5_type},
    {"Mixers", &polymixer_type},
    {"Routing", &selector2_type},
    {"Routing", &selector3_type},
    {"Routing", &selector4_type},
    {"Routing", &on_off_type},
    {"Routing", &on_off2_type},
    {"Routing", &on_off3_type},
    {"Routing", &on_off4_type},
};

// These records join module_type_records() straight after the listed ones, so module_type_find()
// still resolves their names. Neither table is checked against the other: a record that moves into
// kLines must leave this table, or it would be collected twice.
constexpr t_unlisted_type kUnlisted[] = {
    {&selector_type, "the catalogue offers its fixed counts, selector2 to selector4"},
    {&resonator_type, "a bare wave-guide network of tubes, made by patches and tests rather than offered"},
    {&transport_type, "the master clock of an output bus, not of a patch: instruments read it through master_sync_input"},
};

}  // namespace

// The span points at the constant table itself, so it stays valid for the whole run and nothing is
// copied.
std::span<const t_catalogue_line> catalogue_lines()
{
    return kLines;
}

// The whole path must match. "In/Out/MIDI" gives the nine MIDI names in line order; an unknown
// path, or the table's own colon form "In/Out:MIDI", gives an empty vector.
std::vector<std::string> catalogue_type_names(std::string_view category)
{
    std::vector<std::string> names;
    for (const t_catalogue_line& line : kLines) {
        // The table's text is constant, so the separator is changed in a copy: "In/Out:MIDI"
        // becomes "In/Out/MIDI". A category without a colon compares as it stands.
        std::string path(line.category);
        std::replace(path.begin(), path.end(), ':', '/');
        if (category == path)
            names.emplace_back(line.name());
    }
    return names;
}

std::vector<std::string> catalogue_categories()
{
    std::vector<std::string> categories;
    for (const t_catalogue_line& line : kLines) {
        const std::string_view path(line.category);
        // For "In/Out:MIDI" the colon is at index 6, so the first six characters, "In/Out",
        // remain. For "Filters" find() returns npos and substr() then takes the whole text. The
        // slash in "In/Out" belongs to the name and does not split it.
        const std::string top(path.substr(0, path.find(':')));
        // A search of the result so far, rather than a sorted set, keeps the order of first
        // appearance. The six In/Out sub-categories therefore give a single "In/Out" entry, placed
        // after "Effects".
        if (std::find(categories.begin(), categories.end(), top) == categories.end())
            categories.push_back(top);
    }
    return categories;
}

std::span<const t_unlisted_type> catalogue_unlisted_types()
{
    return kUnlisted;
}

// Collects in three passes whose order decides precedence: of two records with the same name,
// module_type_find() returns the one collected first. The pointers lead to the records themselves,
// so they stay usable after the vector is gone.
std::vector<const t_type_record*> module_type_records()
{
    std::vector<const t_type_record*> all;
    // Bare-name lines have a null record. Leaving them out here keeps null pointers from these
    // lines out of the list, which the name comparison below dereferences.
    for (const t_catalogue_line& line : kLines)
        if (line.record)
            all.push_back(line.record);
    for (const t_unlisted_type& u : kUnlisted)
        all.push_back(u.record);
    // Duplicates are found by the text of the name, not by address. A registered record that
    // shares a name with a listed or unlisted one is dropped, and of two registered records with
    // one name the first stays, because the list being searched grows as the loop runs.
    for (const t_type_record* r : registered_type_records())
        if (std::none_of(all.begin(), all.end(), [r](const t_type_record* a) { return std::string_view(a->name) == r->name; }))
            all.push_back(r);
    return all;
}

// Builds the joined list on each call and scans it in order, so code that looks up many names does
// better to fetch module_type_records() once. A bare catalogue name such as "mover" has no record
// in the table and gives null unless a registered record carries that name.
const t_type_record* module_type_find(std::string_view name)
{
    for (const t_type_record* r : module_type_records())
        if (r->name && name == r->name)
            return r;
    return nullptr;
}
