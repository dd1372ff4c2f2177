// Catalogue family "Routing".
#include "catalogue/routing_types.h"

#include "catalogue/help_texts.h"
#include "catalogue/type_entry.h"
#include "modules/analog/on_off.h"
#include "modules/analog/selector.h"

#include <string>

using catalogue::help_text;

// One panel line: keyword, then the five numbers, then the items.
static std::string panel_line(const char* keyword, int x, int y, int min, int max, int index,
                              const char* item = nullptr)
{
    // The "BIG_DOT" at 7, 33 with zeros for the rest becomes "BIG_DOT 7, 33, 0, 0, 0" and a
    // newline. An item, when given, follows after one more comma.
    std::string line = std::string(keyword) + " " + std::to_string(x) + ", " + std::to_string(y) + ", " +
                       std::to_string(min) + ", " + std::to_string(max) + ", " + std::to_string(index);
    if (item)
        line += std::string(", ") + item;
    return line + "\n";
}

// The positions of the marks around the knob. A selector with n entries fills and reads the first
// n pairs; the others stay zero.
struct t_selector_panel {
    int dots[4][2];    // x, y of the big dot of each position
    int words[4][2];   // x, y of the number word of each position
};

// Indexed by n - 2, so the rows belong to the selectors with 2, 3 and 4 entries.
static const t_selector_panel kSelectorPanels[3] = {
    {{{7, 33}, {34, 33}}, {{3, 25}, {38, 25}}},
    {{{6, 29}, {20, 25}, {35, 29}}, {{3, 21}, {20, 17}, {38, 21}}},
    {{{1, 36}, {13, 29}, {28, 29}, {40, 36}}, {{0, 29}, {11, 21}, {30, 21}, {44, 29}}},
};

// n must be 2, 3 or 4. Any other number would pick selector4_type and read outside
// kSelectorPanels.
static void register_selector(KYTCategoryFill* category, int n)
{
    const std::string digit = std::to_string(n);
    const t_type_record& record = n == 2 ? selector2_type : n == 3 ? selector3_type : selector4_type;
    KYTModuleTypeFill* type = catalogue::add_type(category, record);
    if (!type)
        return;
    catalogue::add_message(type, record, "state", "Position", ("Select between " + digit + " entries").c_str());
    const std::string display = "Selector " + digit;
    type->SetDescription(display.c_str(), display.c_str(), help_text(record.name));
    // The inlets are numbered from 1, like the words on the panel.
    for (int k = 1; k <= n; ++k)
        type->AddInlet(("Input Signal #" + std::to_string(k)).c_str());
    type->AddOutlet("Output Signal");

    const t_selector_panel& panel = kSelectorPanels[n - 2];
    std::string layout = "WIDTH 67\n";
    // The knob counts from 0: with three entries it runs from 0 to 2 and has index 1.
    layout += panel_line("CHICKEN_HEAD", 0, 34, 0, n - 1, 1);
    for (int k = 0; k < n; ++k)
        layout += panel_line("BIG_DOT", panel.dots[k][0], panel.dots[k][1], 0, 0, 0);
    // The label is one more than the knob's value, so value 0 points at the word "1" and agrees
    // with "Input Signal #1".
    for (int k = 0; k < n; ++k)
        layout += panel_line("WORD", panel.words[k][0], panel.words[k][1], 0, 0, 0, std::to_string(k + 1).c_str());
    layout += panel_line("WORD", 10, 90, 0, 0, 0, "selector");
    type->SetPanelLayout(layout.c_str());
}

// One switch module. The arrays run in parallel, one place per channel, and a type with n channels
// uses the first n places of each.
struct t_switch_type {
    // A reference, so the record must outlive the table; its address also ends up in the
    // registered type.
    const t_type_record& record;
    const char* display;
    const char* inlets[4];
    const char* outlets[4];
    int button_y[4];
    int led_y[4];
    int word_y[4];
    // The lamps have indices of their own, apart from the buttons, which use 1 to n: on_off2 has
    // buttons 1 and 2 and lamps 3 and 4, while on_off3 starts its lamps at 5.
    int led_index[4];
};

// Row n - 1 holds the switch with n channels, so the order of the rows matters. Places left out
// are null or zero.
static const t_switch_type kSwitchTypes[4] = {
    {on_off_type, "On/Off", {"Input Signal"}, {"Output Signal"}, {54}, {53}, {67}, {2}},
    {on_off2_type, "On/Off 2", {"input signal #1", "input signal #2"}, {"output signal #1", "output signal #2"},
     {41, 73}, {40, 72}, {54, 86}, {3, 4}},
    {on_off3_type, "On/Off 3", {"input 1 signal", "input 2 signal", "input 3 signal"},
     {"output 1 signal", "output 2 signal", "output 3 signal"}, {28, 60, 89}, {27, 59, 88}, {39, 73, 102}, {5, 6, 7}},
    {on_off4_type, "On/Off 4", {"Input Signal", "Input Signal", "Input Signal", "Input Signal"},
     {"Output Signal", "Output Signal", "Output Signal", "Output Signal"}, {15, 47, 76, 106}, {14, 46, 75, 105},
     {28, 60, 89, 119}, {5, 6, 7, 8}},
};

// n must be from 1 to 4, the rows of kSwitchTypes.
static void register_switch(KYTCategoryFill* category, int n)
{
    const t_switch_type& s = kSwitchTypes[n - 1];
    KYTModuleTypeFill* type = catalogue::add_type(category, s.record);
    if (!type)
        return;
    // A single switch has no channel number in its control.
    if (n == 1) {
        catalogue::add_message(type, s.record, "on_off", "On/Off", "Switch on or off");
    } else {
        // The first channel's row key has no number: k 1 looks up "on_off" and k 2 looks up
        // "on_off2".
        for (int k = 1; k <= n; ++k) {
            const std::string number = std::to_string(k);
            catalogue::add_message(type, s.record, k == 1 ? "on_off" : ("on_off" + number).c_str(),
                                   ("On/Off #" + number).c_str(), ("Switch on or off channel #" + number).c_str());
        }
    }
    type->SetDescription(s.display, s.display, help_text(s.record.name));
    // Stopping at n keeps the null names of unused places from being passed on.
    for (int k = 0; k < n; ++k)
        type->AddInlet(s.inlets[k]);
    for (int k = 0; k < n; ++k)
        type->AddOutlet(s.outlets[k]);
    std::string layout = "WIDTH 68\n";
    // One button, lamp and word per channel. The button's index is k + 1, since k starts at 0, and
    // the lamp's comes from the table.
    for (int k = 0; k < n; ++k) {
        layout += panel_line("CLEAR_SQUARE_BUTTON", 9, s.button_y[k], 0, 3, k + 1);
        layout += panel_line("LED", 29, s.led_y[k], 0, 1, s.led_index[k], "red");
        layout += panel_line("WORD", 32, s.word_y[k], 0, 0, 0, "on");
    }
    type->SetPanelLayout(layout.c_str());
}

void register_routing_types(KYTTypeRepositoryFill& repository)
{
    KYTCategoryFill* category = repository.GetCategory("Routing");
    if (!category)
        return;
    // The bounds of both loops match the tables above; a larger type needs a new table row and
    // larger arrays as well as a new bound.
    for (int n = 2; n <= 4; ++n)
        register_selector(category, n);
    for (int n = 1; n <= 4; ++n)
        register_switch(category, n);
}
