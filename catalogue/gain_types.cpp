// Amplitude controls: "volume" and its historical twins "slider" and "knob",
// "lin_gain", the square-law gains "gain" to "gain4", and "vca".
#include "catalogue/gain_types.h"

#include "catalogue/help_texts.h"
#include "catalogue/panel_text.h"
#include "catalogue/type_entry.h"
#include "modules/analog/gain.h"
#include "modules/analog/vca.h"
#include "modules/analog/volume.h"

#include <cstdio>

using catalogue::help_text;

using catalogue::add_message;
using catalogue::add_type;

namespace {

// Serves the types with one inlet and one outlet: volume, slider, knob and lin_gain. The gains and
// vca name their own ports.
void signal_ports(KYTModuleTypeFill* type)
{
    type->AddInlet("Input Signal");
    type->AddOutlet("Output Signal");
}

// A slider with a decibel scale of five marks beside it (volume, slider).
const char* slider_panel(CPanelText& panel)
{
    // The buffer still holds the layout built before, so it is emptied first. The returned text
    // stays good until the next builder clears the same buffer.
    panel.Clear();
    panel.Width(72);
    panel.Line("SLIDER", 32, 4, 0, 127, 1, "120");
    panel.Line("PINK_AREA", 10, 39, 0, 1, 2);
    panel.Word(29, 126, "amount");
    struct Mark {
        int tick_y, label_y;
        const char* words[4];   // left to right, ending at x 15 with "db"
        int light_y;            // 0: no light tick after the last mark
    };
    // Rows run from 6 db down to minus 60 db. Unused word slots are nullptr and must come last,
    // because the count below stops at the first one.
    static const Mark marks[] = {
        {20, 17, {"6", "db", nullptr, nullptr}, 32},
        {44, 41, {"0", "db", nullptr, nullptr}, 54},
        {62, 59, {"minus", "6", "db", nullptr}, 71},
        {85, 82, {"minus", "2", "0", "db"}, 98},
        {103, 100, {"minus", "6", "0", "db"}, 0},
    };
    for (const Mark& mark : marks) {
        panel.Line("DARK_TICK", 26, mark.tick_y, 0, 0, 0);
        int count = 0;
        // The bound of 4 matters for full rows such as "minus 2 0 db", which have no nullptr to
        // stop at.
        while (count < 4 && mark.words[count])
            ++count;
        // Aligns the words to the right in steps of 5: four words land at x 0, 5, 10 and 15, two
        // words at 10 and 15.
        for (int w = 0; w < count; ++w)
            panel.Word(15 - 5 * (count - 1 - w), mark.label_y, mark.words[w]);
        if (mark.light_y)
            panel.Line("LIGHT_TICK", 26, mark.light_y, 0, 0, 0);
    }
    return panel.Text();
}

// Uses control 1 with the range 0 to 127, as the slider does, so the same registration function
// can serve both drawings.
const char* knob_panel(CPanelText& panel)
{
    panel.Clear();
    panel.Width(73);
    panel.Line("MEDIUM_BLUE_KNOB", 9, 44, 0, 127, 1);
    panel.Line("PINK_AREA", 44, 39, 0, 1, 2);
    panel.Word(15, 90, "amount");
    panel.Word(39, 79, "6");
    panel.Word(44, 79, "db");
    panel.Word(42, 40, "0");
    panel.Word(47, 40, "db");
    panel.Word(17, 35, "minus");
    panel.Word(21, 35, "6");
    panel.Word(26, 35, "db");
    panel.Word(0, 79, "minus");
    panel.Word(0, 79, "6");
    panel.Word(2, 79, "0");
    panel.Word(7, 79, "db");
    return panel.Text();
}

// The layout arrives ready made, so the caller has built it even when the type turns out to be
// registered already; it is then left unused.
void register_amplitude_control(KYTCategoryFill* category, const t_type_record& record, const char* title,
                                const char* panel)
{
    KYTModuleTypeFill* type = add_type(category, record);
    // Without a new type there is nothing to fill in; messages and ports must not be added a
    // second time.
    if (!type)
        return;
    add_message(type, record, "amplitude", "Volume", "Set the volume");
    type->SetDescription(title, title, help_text(record.name));
    signal_ports(type);
    type->SetPanelLayout(panel);
}

// Kept apart from the amplitude controls because its parameter key is "gain", not "amplitude". The
// panel is built after the null check.
void register_lin_gain(KYTCategoryFill* category, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, lin_gain_type);
    if (!type)
        return;
    add_message(type, lin_gain_type, "gain", "Gain", "Set the gain");
    type->SetDescription("Lin Gain", "Lin Gain", help_text("lin_gain"));
    signal_ports(type);
    panel.Clear();
    panel.Width(57);
    panel.Line("SLIDER", 13, 4, 0, 127, 1, "120");
    panel.Word(10, 126, "amount");
    type->SetPanelLayout(panel.Text());
}

struct GainType {
    // A reference, so the record must outlive the table row that names it.
    const t_type_record& record;
    const char* title;
    int channels;
    // Entries from index channels upward stay zero and are not read; four channels is the limit of
    // both arrays.
    int knob_y[4];
    // Stored rather than computed, since the gap below the knob varies: 23 in nine cases, 25 for
    // the second knob of gain3 (56 to 81).
    int word_y[4];
};

void register_gain(KYTCategoryFill* category, const GainType& g, CPanelText& panel)
{
    KYTModuleTypeFill* type = add_type(category, g.record);
    if (!type)
        return;
    // Rewritten for each channel, so a text holds only during the call that receives it. The
    // longest name, "Output Signal #4", takes 17 bytes with its terminator.
    char name[32], tooltip[40], key[16];
    if (g.channels == 1) {
        add_message(type, g.record, "amplitude", "Gain", "Set the gain");
    } else {
        for (int k = 1; k <= g.channels; ++k) {
            std::snprintf(name, sizeof name, "Gain #%d", k);
            // gain2's tooltips begin with a small letter.
            std::snprintf(tooltip, sizeof tooltip, g.channels == 2 ? "set the gain #%d" : "Set the gain #%d", k);
            // The first key has no number: "amplitude", "amplitude2", "amplitude3", "amplitude4".
            // The spare argument for k == 1 is ignored by snprintf.
            std::snprintf(key, sizeof key, k == 1 ? "amplitude" : "amplitude%d", k);
            add_message(type, g.record, key, name, tooltip);
        }
    }
    type->SetDescription(g.title, g.title, help_text(g.record.name));
    if (g.channels == 1) {
        type->AddInlet("Input Signal");
        type->AddOutlet("Output Signal");
    } else {
        for (int k = 1; k <= g.channels; ++k) {
            std::snprintf(name, sizeof name, "Input Signal #%d", k);
            type->AddInlet(name);
        }
        for (int k = 1; k <= g.channels; ++k) {
            std::snprintf(name, sizeof name, "Output Signal #%d", k);
            type->AddOutlet(name);
        }
    }
    panel.Clear();
    panel.Width(70);
    // Knobs take the odd control numbers: k = 0, 1, 2, 3 gives 1, 3, 5, 7.
    for (int k = 0; k < g.channels; ++k)
        panel.Line("SMALL_BLACK_KNOB", 12, g.knob_y[k], 0, 127, 2 * k + 1);
    for (int k = 0; k < g.channels; ++k)
        panel.Word(12, g.word_y[k], "amount");
    type->SetPanelLayout(panel.Text());
}

}  // namespace

void register_gain_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Envelopes");
    if (!category)
        return;
    CPanelText panel;   // one buffer, reused for every layout of the family
    // The builder runs before the call and its text is handed over inside it, so the next line may
    // reuse the buffer.
    register_amplitude_control(category, volume_type, "Volume", slider_panel(panel));
    register_amplitude_control(category, slider_type, "Slider", slider_panel(panel));
    register_amplitude_control(category, knob_type, "Knob", knob_panel(panel));
    register_lin_gain(category, panel);
    static const GainType gains[] = {
        {gain_type, "Gain", 1, {39}, {62}},
        {gain2_type, "Gain2", 2, {29, 71}, {52, 94}},
        {gain3_type, "Gain3", 3, {19, 56, 93}, {42, 81, 116}},
        {gain4_type, "Gain4", 4, {9, 41, 73, 105}, {32, 64, 96, 128}},
    };
    for (const GainType& g : gains)
        register_gain(category, g, panel);
}

void register_vca_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Envelopes");
    if (!category)
        return;
    KYTModuleTypeFill* type = add_type(category, vca_type);
    if (!type)
        return;
    // Has two inlets and neither messages nor a panel layout, so no text buffer is needed.
    type->SetDescription("Vca", "Vca", help_text("vca"));
    type->AddInlet("Input Signal #1");
    type->AddInlet("Input Signal #2");
    type->AddOutlet("Output Signal");
}
