// Facts of the registered panels, one row per type: the panel width, the
// number of control lines, the control entries in registration order, the
// indices of the LEDs, and the indices the panel shows that have no control
// entry (reports of the module, such as a switch's LEDs).
#include "catalogue/module_catalogue.h"
#include "synth/panel_layout.h"
#include "synth/type_repository.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kLedCode = 27;

struct Facts {
    const char* type;
    int width;
    int control_lines;   // the lines after WIDTH
    std::vector<int> entries;
    std::set<int> leds;
    std::set<int> shown_without_entry;
};

const std::vector<int> kModal = {3, 4, 1, 6};
const std::vector<int> kBowed = {3, 4, 1, 7, 8, 6, 9};

const Facts kFacts[] = {
    {"multi_mode", 85, 8, kModal, {}, {}},
    {"string", 85, 8, kModal, {}, {}},
    {"beam", 85, 8, kModal, {}, {}},
    {"marimba", 85, 8, kModal, {}, {}},
    {"membrane", 85, 8, kModal, {}, {}},
    {"plate", 85, 8, kModal, {}, {}},
    {"bowed_multi_mode", 103, 14, kBowed, {}, {}},
    {"bowed_string", 103, 14, kBowed, {}, {}},
    {"bowed_beam", 103, 14, kBowed, {}, {}},
    {"bowed_marimba", 103, 14, kBowed, {}, {}},
    {"bowed_membrane", 103, 14, kBowed, {}, {}},
    {"bowed_plate", 103, 14, kBowed, {}, {}},
    // The decibel slider: 28 lines with WIDTH; the pink area reports gain.
    {"volume", 72, 27, {1}, {}, {2}},
    {"slider", 72, 27, {1}, {}, {2}},
    // 20 lines with WIDTH; no entry 4; the frequency display 9 has none.
    {"comb", 150, 19, {1, 2, 3, 5, 6, 7}, {}, {9}},
    {"on_off", 68, 3, {1}, {2}, {2}},
    {"on_off2", 68, 6, {1, 2}, {3, 4}, {3, 4}},
    {"on_off3", 68, 9, {1, 2, 3}, {5, 6, 7}, {5, 6, 7}},
    {"on_off4", 68, 12, {1, 2, 3, 4}, {5, 6, 7, 8}, {5, 6, 7, 8}},
    {"audio_send", 58, 3, {1}, {2}, {2}},
    {"audio_out", 58, 3, {1}, {2}, {2}},
    {"level", 106, 2, {}, {21}, {20, 21}},
    {"adar", 90, 11, {1, 4, 20, 5}, {11}, {11}},
    {"vadar", 90, 15, {1, 4, 20, 6, 9, 5}, {11}, {11}},
    {"vadsr", 127, 23, {1, 2, 3, 4, 6, 7, 8, 9, 5}, {11, 12, 13, 14}, {11, 12, 13, 14}},
    {"recorder", 95, 11, {1, 2, 11, 3, 8}, {9}, {9, 10}},
    {"recorder2", 95, 15, {1, 2, 11, 3, 8}, {9}, {9, 10}},
    {"mover", 70, 2, {1, 2}, {}, {}},
};

TEST(CatalogueLayoutFacts, EachPanelAsListed)
{
    CTypeRepository repository;
    register_builtin_module_types(repository);
    for (const Facts& f : kFacts) {
        SCOPED_TRACE(f.type);
        CModuleType* type = repository.FindModuleType(f.type);
        ASSERT_NE(type, nullptr);
        const t_panel_layout* layout = type->GetParsedLayout();
        ASSERT_NE(layout, nullptr) << (type->GetPanelLayout() ? type->GetPanelLayout() : "no text");
        EXPECT_EQ(layout->width, f.width);
        EXPECT_EQ(layout->widgetCount, f.control_lines);
        std::vector<int> entries;
        for (int k = 0; k < type->GetMessageCount(); ++k)
            entries.push_back(type->GetMessage(static_cast<unsigned>(k))->GetId());
        EXPECT_EQ(entries, f.entries);
        std::set<int> leds, without;
        for (const t_panel_widget& w : layout->widgets) {
            if (w.code == kLedCode)
                leds.insert(w.parameterIndex);
            if (w.parameterIndex != 0 && !type->FindMessage(w.parameterIndex))
                without.insert(w.parameterIndex);
        }
        EXPECT_EQ(leds, f.leds);
        EXPECT_EQ(without, f.shown_without_entry);
    }
}

}  // namespace
