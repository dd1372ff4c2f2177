// Registration of the generator and envelope families into a fresh
// repository: order, names, inlets, outlets, creator arguments, control
// entries, panel layouts that scan, and creators that build their modules.
#include "catalogue/module_catalogue.h"
#include "catalogue/type_list.h"

#include "synth/type_repository.h"
#include "tests/support/module_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Flattens a registered type's tables into lists of strings, so that one comparison covers count,
// order and exact text and a failure prints both lists. The four helpers read a category or a type
// through its count and index getters, and the tests set their results against literals or against
// the names from catalogue_type_names. A fixture registers the two families before each test body,
// so a test may change its repository without touching another. The later tests go from the
// registered tables to the scanned panel layouts and at last to modules built from creation texts,
// whose port counts are held against the registered ones.
std::vector<std::string> type_names(CCategory* category)
{
    std::vector<std::string> names;
    for (int i = 0; i < category->GetModuleTypeCount(); ++i)
        names.push_back(category->GetModuleType(unsigned(i))->GetTypeName());
    return names;
}

std::vector<std::string> inlets(CModuleType* type)
{
    std::vector<std::string> names;
    for (int i = 0; i < type->GetInletCount(); ++i)
        names.push_back(type->GetInletName(unsigned(i)));
    return names;
}

// Same walk as for the inlets, over the outlet table. The getters count in int but take an
// unsigned position, hence the cast inside the loop.
std::vector<std::string> outlets(CModuleType* type)
{
    std::vector<std::string> names;
    for (int i = 0; i < type->GetOutletCount(); ++i)
        names.push_back(type->GetOutletName(unsigned(i)));
    return names;
}

// "name kind default min max flag" per argument; floats with %g.
std::vector<std::string> arguments(CModuleType* type)
{
    // One line per argument in registration order. Attack of "adsr" becomes "Attack (s) float 0.1
    // 0.01 10 1": default 0.1, minimum 0.01, maximum 10, flag 1. %g rounds to six significant
    // digits, so 0.1f, which widens to about 0.1000000015, prints as 0.1.
    std::vector<std::string> out;
    for (int i = 0; i < type->GetArgumentCount(); ++i) {
        CParameter* p = type->GetArgument(unsigned(i));
        // snprintf cuts a line that would pass 160 bytes instead of writing past the buffer; the
        // cut text would then lack its last fields and fail the comparison.
        char line[160];
        // The kind selects the set of getters to read: int arguments go through the int ones,
        // anything else through the float ones.
        if (p->GetKind() == kParameterKindInt)
            snprintf(line, sizeof line, "%s int %d %d %d %d", p->GetName(), p->GetIntDefault(), p->GetIntMin(),
                     p->GetIntMax(), p->GetFlag());
        else
            snprintf(line, sizeof line, "%s float %g %g %g %d", p->GetName(), double(p->GetFloatDefault()),
                     double(p->GetFloatMin()), double(p->GetFloatMax()), p->GetFlag());
        out.push_back(line);
    }
    return out;
}

// "id name | tooltip" per control entry, in registration order.
std::vector<std::string> controls(CModuleType* type)
{
    // The entries are read by position while the text starts with the id, so the result pins both.
    // For "adar" the ids come out as 1, 4, 20, 5, which shows that position and id are different
    // things.
    std::vector<std::string> out;
    for (int i = 0; i < type->GetMessageCount(); ++i) {
        CMessage* m = type->GetMessage(unsigned(i));
        out.push_back(std::to_string(m->GetId()) + " " + m->GetName() + " | " + m->GetHelpText());
    }
    return out;
}

// GoogleTest constructs a new fixture object for each TEST_F and runs SetUp before its body.
// Registering "Generators" first is what puts it at index 0 and "Envelopes" at index 1.
struct Repository : ::testing::Test {
    void SetUp() override
    {
        register_catalogue_category(repository, "Generators");
        register_catalogue_category(repository, "Envelopes");
    }
    // Takes the registered name, such as "flute_resonator", not the display name "Flute". The name
    // has to belong to one of the two families from SetUp, because the callers use the returned
    // pointer at once.
    CModuleType* type(const char* name) { return repository.FindModuleType(name); }
    CTypeRepository repository;
};

// Argument lines in the format of arguments(): default, minimum, maximum, flag. The sampling rate
// has 44100 as both default and maximum. Types with values of their own append them after this
// pair.
const std::vector<std::string> kStandardPair{"Sampling Rate int 44100 4000 44100 0",
                                             "Buffer Size int 1024 256 4096 0"};

}  // namespace

TEST_F(Repository, CategoriesAndTypesInCatalogueOrder)
{
    // An assertion that ends the test, since the next lines read the categories at index 0 and 1.
    ASSERT_EQ(repository.GetCategoryCount(), 2);
    EXPECT_STREQ(repository.GetCategoryAt(0)->GetName(), "Generators");
    EXPECT_STREQ(repository.GetCategoryAt(1)->GetName(), "Envelopes");
    // The expected names come from the catalogue's own list, so a type added to that list needs no
    // change here. What is checked is that registration follows the list, in names and in order.
    EXPECT_EQ(type_names(repository.GetCategoryAt(0)), catalogue_type_names("Generators"));
    EXPECT_EQ(type_names(repository.GetCategoryAt(1)), catalogue_type_names("Envelopes"));
    // The total must be the sum of both lists, so a type that was dropped or counted twice shows
    // up here. The cast brings the size_t sum to the int that the repository returns.
    EXPECT_EQ(repository.GetModuleTypeCount(),
              static_cast<int>(catalogue_type_names("Generators").size() + catalogue_type_names("Envelopes").size()));
}

TEST_F(Repository, RegisteringTwiceAddsAndChangesNothing)
{
    // Copied into a string before the second registration. Holding just the pointer would compare
    // the text with itself if the storage were rewritten in place.
    const std::string layout = type("vco")->GetPanelLayout();
    register_catalogue_category(repository, "Generators");
    register_catalogue_category(repository, "Envelopes");
    EXPECT_EQ(repository.GetModuleTypeCount(),
              static_cast<int>(catalogue_type_names("Generators").size() + catalogue_type_names("Envelopes").size()));
    EXPECT_EQ(type_names(repository.GetCategoryAt(0)), catalogue_type_names("Generators"));
    EXPECT_EQ(type("vco")->GetPanelLayout(), layout);
    // The eight entries are those listed in ControlEntriesAndNames; a second pass that appended
    // its entries again would give 16.
    EXPECT_EQ(type("vco")->GetMessageCount(), 8);
}

TEST_F(Repository, InletsOutletsAndArguments)
{
    using Names = std::vector<std::string>;
    EXPECT_EQ(inlets(type("constant")), Names{});
    EXPECT_EQ(outlets(type("constant")), Names{"Output Signal"});
    // "constant" has no sampling rate: its first argument is a count from 1 to 10, so the standard
    // pair can't be reused. The limits print as -100000 and 100000 because %g changes to exponent
    // form only from 1e+06 on at its default precision.
    EXPECT_EQ(arguments(type("constant")),
              (Names{"Number of Const int 1 1 10 0", "Buffer Size int 1024 256 4096 0",
                     "Ouput Value float 1 -100000 100000 1"}));

    for (const char* name : {"lfo", "noise"}) {
        EXPECT_EQ(inlets(type(name)), Names{}) << name;
        EXPECT_EQ(outlets(type(name)), Names{"Output Signal"}) << name;
        EXPECT_EQ(arguments(type(name)), kStandardPair) << name;
    }

    EXPECT_EQ(inlets(type("vco")), (Names{"Frequency Modulation Input #1", "Frequency Modulation Input #2",
                                          "Pulse Width Modulation Input"}));
    EXPECT_EQ(outlets(type("vco")), Names{"Output Signal"});
    EXPECT_EQ(arguments(type("vco")), kStandardPair);

    // The own values follow the standard pair, and their order matters beyond this test: the
    // creation text for "adsr" further down gives attack, decay, sustain and release in the same
    // sequence after rate and block size.
    Names adsr = kStandardPair;
    adsr.insert(adsr.end(), {"Attack (s) float 0.1 0.01 10 1", "Decay (s) float 0.1 0.01 10 1",
                             "Sustain (v) float 1 0 1 1", "Release (s) float 0.1 0.01 10 1"});
    EXPECT_EQ(arguments(type("adsr")), adsr);
    // Decay and sustain are absent here, so the release follows the attack directly and the list
    // has four entries against six for "adsr".
    Names adar = kStandardPair;
    adar.insert(adar.end(), {"Attack (s) float 0.1 0.01 10 1", "Release (s) float 0.1 0.01 10 1"});
    EXPECT_EQ(arguments(type("adar")), adar);
    for (const char* name : {"adsr", "adar"}) {
        EXPECT_EQ(inlets(type(name)), Names{"Input Trig Signal"}) << name;
        EXPECT_EQ(outlets(type(name)), Names{"Ouput Envelope Signal"}) << name;
    }
    // The flute names its ports in capitals, the organ in lower case.
    EXPECT_EQ(inlets(type("flute_resonator")),
              (Names{"Gate Signal", "Input Driving Pressure", "Input Pitch Signal"}));
    EXPECT_EQ(outlets(type("flute_resonator")), Names{"Output Signal"});
    EXPECT_EQ(inlets(type("organ")), (Names{"gate signal", "input driving pressure", "input pitch signal"}));
    EXPECT_EQ(outlets(type("organ")), Names{"output signal"});
    for (const char* name : {"flute_resonator", "organ"})
        EXPECT_EQ(arguments(type(name)), kStandardPair) << name;
    // The exact float defaults, not only their %g texts.
    EXPECT_EQ(type("adsr")->GetArgument(2)->GetFloatDefault(), 0.1f);
    // Index 2 is the attack, the first argument after the standard pair. The f suffix is needed:
    // 0.01f widened to double differs from the double 0.01, so a plain literal would not compare
    // equal.
    EXPECT_EQ(type("adsr")->GetArgument(2)->GetFloatMin(), 0.01f);
}

TEST_F(Repository, ControlEntriesAndNames)
{
    using Names = std::vector<std::string>;
    EXPECT_EQ(controls(type("constant")), Names{});
    EXPECT_EQ(controls(type("noise")), Names{});
    EXPECT_EQ(controls(type("lfo")), (Names{"1 Frequency | Set the Lfo frequency", "2 Wave Type | Select the waveform"}));
    // Ids and positions run in step for this type, 1 to 8. The texts are compared byte for byte,
    // so blanks, capitals and the "#" are part of what is fixed.
    EXPECT_EQ(controls(type("vco")), (Names{"1 Coarse | Set the coarse frequency offset",
                                            "2 Fine | Set the fine frequency offset",
                                            "3 Range | Set the frequency range",
                                            "4 Wave Type | Set the vco waveform",
                                            "5 Mod #1 | Set the amount of modulation #1",
                                            "6 Mod #2 | Set the amount of modulation #2",
                                            "7 Pulse Width | Set the pulse width",
                                            "8 Pulse Width Modulation | Set the pulse width modulation"}));
    // The two tuning tooltips keep their trailing blank.
    EXPECT_EQ(controls(type("vcs")), (Names{"1 Coarse | Set the coarse frequency ",
                                            "2 Fine | Set the fine frequency ",
                                            "3 Range | Set the harmonic range",
                                            "5 Mod | Set the amount of frequency modulation",
                                            "6 FM Mod | Set the amount of FM modulation"}));
    EXPECT_EQ(inlets(type("vcs")), (Names{"Frequency Modulation Input", "FM Input"}));
    EXPECT_EQ(outlets(type("vcs")), Names{"Output Signal"});
    EXPECT_EQ(arguments(type("vcs")), kStandardPair);
    EXPECT_EQ(controls(type("adsr")),
              (Names{"1 Attack | Set attack parameter", "2 Decay | Set decay parameter",
                     "3 Sustain | Set sustain parameter", "4 Release | Set release parameter",
                     "5 Linear / Exponential | Set the curve type"}));
    // Controls shared with "adsr" keep their ids: attack 1, release 4, curve 5. Ids 2 and 3 stay
    // unused because there is no decay or sustain, and the mode has id 20 but stands third in the
    // order.
    EXPECT_EQ(controls(type("adar")),
              (Names{"1 Attack | Set attack parameter", "4 Release | Set release parameter",
                     "20 Mode | Switch the mode of operation between AD and AR",
                     "5 Linear / Exponential | Set the curve type"}));
    // The four modulation gains, 6 to 9, are registered before the curve switch with id 5. The two
    // blanks in "Decay  Modulation" belong to the expected text.
    EXPECT_EQ(controls(type("vadsr")),
              (Names{"1 Attack | Set attack parameter", "2 Decay | Set decay parameter",
                     "3 Sustain | Set sustain parameter", "4 Release | Set release parameter",
                     "6 Attack Modulation | Set the attack modulation gain",
                     "7 Decay  Modulation | Set the decay modulation gain",
                     "8 Sustain Modulation | Set the sustain modulation gain",
                     "9 Release Modulation | Set the release modulation gain",
                     "5 Lin/Exp | Switch between linear and exponential curve"}));
    // The ids of "vadsr" are kept for the shared gains, so attack modulation is 6 and release
    // modulation is 9, with 7 and 8 left out.
    EXPECT_EQ(controls(type("vadar")),
              (Names{"1 Attack | Set attack parameter", "4 Release | Set release parameter",
                     "20 Mode | Switch the mode of operation between AD and AR",
                     "6 Attack Modulation | Set the attack modulation gain",
                     "9 Release Modulation | Set the release modulation gain",
                     "5 Lin/Exp | Switch between linear and exponential curve"}));
    EXPECT_EQ(controls(type("rms")), Names{});
    EXPECT_EQ(inlets(type("vadsr")),
              (Names{"Input Trig Signal", "Input Attack Modulation Signal", "Input Decay Modulation Signal",
                     "Input Sustain Modulation Signal", "Input Release Modulation Signal"}));
    EXPECT_EQ(inlets(type("vadar")),
              (Names{"Input Trig Signal", "Input Attack Modulation Signal", "Input Relase Modulation Signal"}));
    EXPECT_EQ(outlets(type("vadar")), Names{"Ouput Envelope Signal"});
    EXPECT_EQ(inlets(type("rms")), Names{"Input Signal"});
    EXPECT_EQ(outlets(type("rms")), Names{"Output Signal"});
    // Looks at the last argument alone, the one that "rms" adds for itself; its default of 10 is
    // also the last number in the creation text used for this type below.
    EXPECT_EQ(arguments(type("rms")).back(), "Cutoff Frequency (Hz) float 10 0.2 100 1");
    // Compared with the plain envelopes instead of literals. InletsOutletsAndArguments fixes the
    // lists of "adsr" and "adar", so these two lines extend that check to the modulated types.
    EXPECT_EQ(arguments(type("vadsr")), arguments(type("adsr")));
    EXPECT_EQ(arguments(type("vadar")), arguments(type("adar")));

    // The organ's tone is index 11 where the flute's is 7; it has no sharpness.
    EXPECT_EQ(controls(type("flute_resonator")),
              (Names{"1 Sharpness | Changes the vortex strength at the labium",
                     "2 Noise | Changes the turbulence noise source strength",
                     "4 Labium | Changes the horizontal labium position", "7 Tone | Changes the tone"}));
    EXPECT_EQ(controls(type("organ")),
              (Names{"2 Noise | Changes the turbulence noise source strength",
                     "4 Labium | Changes the horizontal labium position", "11 Tone | Changes the tone"}));

    // Registered name and display name side by side. The display name serves three checks in the
    // loop: the name itself, the label and the heading that opens the help text.
    const std::pair<const char*, const char*> names[] = {
        {"constant", "Constant"}, {"lfo", "Lfo"},   {"vco", "Vco"},           {"noise", "Noise"},
        {"adsr", "Adsr"},         {"adar", "Adar"}, {"flute_resonator", "Flute"}, {"organ", "Organ"},
        {"vcs", "Vcs"},           {"vadsr", "Vadsr"}, {"vadar", "Vadar"}, {"rms", "Rms"}};
    for (const auto& [name, display] : names) {
        SCOPED_TRACE(name);
        EXPECT_STREQ(type(name)->GetDisplayName(), display);
        EXPECT_STREQ(type(name)->GetLabel(), display);
        const std::string help = type(name)->GetHelpText();
        // rfind with position 0 can match only at the very start, so it returns 0 for a prefix and
        // npos otherwise. For "organ" the help text has to begin with {{\b Organ} \par and a
        // blank.
        EXPECT_EQ(help.rfind(std::string("{{\\b ") + display + "} \\par ", 0), 0u) << help;
        // The closing sequence is six characters long: backslash, p, a, r, the brace and the
        // trailing blank.
        EXPECT_EQ(help.substr(help.size() - 6), "\\par} ");
        EXPECT_FALSE(type(name)->IsHidden());
        EXPECT_TRUE(module_type_is_listed(*type(name)));
    }
}

TEST_F(Repository, PanelLayoutsScan)
{
    // One row per type with a panel: the width from its WIDTH line, and the number of widgets the
    // scan must produce. Labels and texts count as widgets too, so for "vco" 9 + 9 + 11 gives 29.
    struct Expected {
        const char* name;
        int width;
        int controlLines;
    };
    // lfo: 12 lines after WIDTH; vco: 9 controls, 9 labels, 11 texts;
    // adsr: 15 lines after WIDTH; adar: 11.
    for (const Expected& e : {Expected{"lfo", 76, 12}, Expected{"vco", 170, 29}, Expected{"vcs", 142, 14},
                              Expected{"tone_wheel", 142, 33}, Expected{"sync_lfo", 90, 23}, Expected{"adsr", 100, 15},
                              Expected{"adar", 90, 11}, Expected{"flute_resonator", 94, 8},
                              Expected{"organ", 74, 6}, Expected{"vadsr", 127, 23}, Expected{"vadar", 90, 15}}) {
        SCOPED_TRACE(e.name);
        const t_panel_layout* layout = type(e.name)->GetParsedLayout();
        // Ends the test before the layout is read through a null pointer, and prints the raw panel
        // text so that the line that would not scan can be found.
        ASSERT_NE(layout, nullptr) << type(e.name)->GetPanelLayout();
        EXPECT_EQ(layout->width, e.width);
        EXPECT_EQ(layout->widgetCount, e.controlLines);
    }
    // Types without control entries or a panel: the raw text and the scanned layout must both be
    // null, so callers can tell "no panel" from a panel with zero widgets.
    for (const char* name : {"constant", "noise", "rms"}) {
        EXPECT_EQ(type(name)->GetPanelLayout(), nullptr) << name;
        EXPECT_EQ(type(name)->GetParsedLayout(), nullptr) << name;
    }

    // Spot checks of lines the catalogue fixes.
    const t_panel_layout* vco = type("vco")->GetParsedLayout();
    // Widgets are picked by position, so a line inserted earlier in a panel shifts these checks
    // even when the widget itself is unchanged.
    const t_panel_widget* knob = panel_layout_get_widget(vco, 8);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->code, 2);   // BIG_BLACK_KNOB
    EXPECT_EQ(knob->parameterIndex, 1);
    // Values after the parameter index are kept as strings, so a numeric extra such as 1 is
    // compared as the text "1".
    EXPECT_EQ(knob->items, std::vector<std::string>{"1"});
    const t_panel_widget* led = panel_layout_get_widget(type("adsr")->GetParsedLayout(), 6);
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(led->code, 27);   // LED
    // Index 13 is not among the control entries of "adsr", whose ids are 1 to 5; a panel may thus
    // carry a widget that has no control entry.
    EXPECT_EQ(led->parameterIndex, 13);
    EXPECT_EQ(led->rangeMax, 0);
    EXPECT_EQ(led->items, std::vector<std::string>{"red"});
    const t_panel_widget* mode = panel_layout_get_widget(type("adar")->GetParsedLayout(), 2);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->code, 79);   // SELECTOR2
    // The same 20 as the id of the "Mode" control entry, which is how the selector on the panel
    // and the control belong together.
    EXPECT_EQ(mode->parameterIndex, 20);
    EXPECT_EQ(mode->rangeMax, 3);
    const t_panel_widget* glyph = panel_layout_get_widget(type("lfo")->GetParsedLayout(), 8);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->items, std::vector<std::string>{"/"});
}

TEST_F(Repository, CreatorsBuildTheirModulesFromCreationTexts)
{
    // The texts the interpreter writes: the engine's rate and block size, the
    // type's own values, the instance name ("constant" keeps its first value).
    const std::pair<const char*, const char*> texts[] = {
        {"constant", "1 512 0.500000 c1"},
        {"lfo", "44100 512 l1"},
        {"vco", "44100 512 v1"},
        {"noise", "44100 512 n1"},
        {"adsr", "44100 512 0.100000 0.100000 1.000000 0.100000 e1"},
        {"adar", "44100 512 0.100000 0.100000 e2"},
        {"vadsr", "44100 512 0.100000 0.100000 1.000000 0.100000 e3"},
        {"vadar", "44100 512 0.100000 0.100000 e4"},
        {"rms", "44100 512 10.000000 r1"},
    };
    // In each text the words follow the registered arguments, then the name. For "adsr" that is
    // rate 44100, block 512, attack 0.1, decay 0.1, sustain 1, release 0.1 and "e1". The block
    // size of 512 differs from the registered default of 1024, so the texts do not merely repeat
    // the defaults.
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        ModuleKit h(type(name)->CreateModule(text));
        // Must come before the reads through h.m. A failure leaves the whole test, not just this
        // turn of the loop, so the types after it are not tried.
        ASSERT_TRUE(h);
        EXPECT_STREQ(h.m->type_name, name);
        // Ties the two descriptions together: the port counts of the built module must match the
        // inlets and outlets that its type registered.
        EXPECT_EQ(h.m->n_inputs, type(name)->GetInletCount());
        EXPECT_EQ(h.m->n_outputs, type(name)->GetOutletCount());
        EXPECT_NE(h.m->slots.process, nullptr);
    }
}
