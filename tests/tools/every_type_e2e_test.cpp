// Every registered module type, called from MOM text with its registered
// defaults, one instrument per type: built on the real engine by momc, its
// module's input and output counts equal the type's inlet and outlet names;
// rendered for one second with noise on every input, its output is finite.
// A type with no creator compiles and stops the run with the machine's
// error; a type with no parameter cannot be called at all (an argument list
// is never empty), and the modal engines refuse any text.
#include "tests/tools/render_test_util.h"

#include "catalogue/module_catalogue.h"
#include "synth/module_type.h"
#include "synth/type_repository.h"
#include "tools/corv-render/offline_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace rendertest;

namespace {

const std::string kMomc = std::string(CORVANE_BIN_DIR) + "/momc";

CTypeRepository& catalogue()
{
    static CTypeRepository* repository = [] {
        auto* r = new CTypeRepository;
        register_builtin_module_types(*r);
        return r;
    }();
    return *repository;
}

std::vector<std::string> every_type_name()
{
    std::vector<std::string> names;
    for (CModuleType* type : catalogue().ModuleTypesInOrder())
        names.push_back(type->GetTypeName());
    return names;
}

// Modules whose counts differ from their registered names, settled: the
// module keeps its count, the catalogue keeps the names (and the compiler
// wires only the named ports).
struct Ports {
    int inputs, outputs;
};
const std::map<std::string, Ports> kSettledCounts = {
    {"sequencer_cv", {3, 5}},   // five output slots, four outlets named
    {"noise_damper", {4, 1}},   // four inputs, one inlet named
    {"portamento", {3, 1}},     // the legato gate, input 3, is not offered to text
    // One set of outlets per voice (two voices by default) and one polymixer
    // input per voice: the voices of a polyphonic patch.
    {"polyvkey", {0, 6}},
    {"polykey", {0, 4}},
    {"polymixer", {2, 1}},
};

// A registered default as MOM text: floats always with a decimal point, so
// that the compiler types them as floats.
std::string argument_text(CParameter* a)
{
    char text[64];
    if (a->GetKind() == kParameterKindFloat)
        snprintf(text, sizeof text, "%.9f", static_cast<double>(a->GetFloatDefault()));
    else
        snprintf(text, sizeof text, "%d", a->GetIntDefault());
    return text;
}

// The instrument: the type's module "dut" called with its defaults, one
// noise source on every inlet, its outlets summed into an audio output.
std::string instrument(CModuleType* type)
{
    std::ostringstream mom;
    mom << "module main(0 in, 0 out)(every)\n{\n";
    mom << "    noise src(1)(44100,1024);\n";
    mom << "    " << type->GetTypeName() << " dut(1)(";
    for (int k = 0; k < type->GetArgumentCount(); ++k)
        mom << (k ? "," : "") << argument_text(type->GetArgument(static_cast<unsigned>(k)));
    mom << ");\n";
    mom << "    audio_out speaker(1)(44100,1024);\n";
    const int outlets = type->GetOutletCount();
    if (outlets > 1)
        mom << "    plus sum(1)(44100,1024," << outlets << ");\n";
    for (int k = 1; k <= type->GetInletCount(); ++k)
        mom << "    wire(src,1, dut," << k << ");\n";
    if (outlets == 1) {
        mom << "    wire(dut,1, speaker,1);\n";
    } else if (outlets > 1) {
        for (int k = 1; k <= outlets; ++k)
            mom << "    wire(dut," << k << ", sum," << k << ");\n";
        mom << "    wire(sum,1, speaker,1);\n";
    }
    mom << "}\n";
    return mom.str();
}

// "inputs=N outputs=M" of the module named dut in momc's module tree.
bool tree_counts(const std::string& dump, Ports& ports)
{
    std::istringstream lines(dump.substr(dump.find("-- module tree")));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string type, name;
        words >> type >> name;
        if (name != "dut")
            continue;
        const size_t in = line.find(" inputs="), out = line.find(" outputs=");
        if (in == std::string::npos || out == std::string::npos)
            return false;
        ports.inputs = std::stoi(line.substr(in + 8));
        ports.outputs = std::stoi(line.substr(out + 9));
        return true;
    }
    return false;
}

class EveryType : public testing::TestWithParam<std::string> {};

TEST_P(EveryType, BuildsWithItsPortsAndRendersFinite)
{
    CModuleType* type = catalogue().FindModuleType(GetParam().c_str());
    ASSERT_NE(type, nullptr);
    TempDir dir;

    if (type->GetArgumentCount() == 0) {
        // Nothing to call it with: the compiler refuses every call.
        const std::string mom = dir.Write("main.mom", "module main(0 in, 0 out)(every)\n{\n    " +
                                                          GetParam() + " dut(1)(0);\n}\n");
        const ProgramRun run = RunProgram({kMomc, "--check", mom}, dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find(mom + ":3: bad arguments number"), std::string::npos) << run.out << run.err;
        return;
    }

    const std::string text = instrument(type);
    SCOPED_TRACE(text);
    const std::string mom = dir.Write("main.mom", text);
    const ProgramRun run = RunProgram({kMomc, "--dump", "--real", mom}, dir);
    if (!type->GetCreator()) {   // it compiles, and the run makes no module
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find("dut " + GetParam() + ": no module is made of this type"),
                  std::string::npos)
            << run.out << run.err;
        std::string error;
        const RenderBlockSink ignore = [](const float*, const float*, int) { return true; };
        EXPECT_FALSE(render_instrument(text, catalogue(), {}, [] { RenderSettings s; s.dry = true; return s; }(), ignore, error));
        EXPECT_NE(error.find("no module is made of this type"), std::string::npos) << error;
        EXPECT_EQ(error.find("ax.value.module"), std::string::npos) << error;
        return;
    }
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    Ports built{};
    ASSERT_TRUE(tree_counts(run.out, built)) << run.out;
    const auto settled = kSettledCounts.find(GetParam());
    const Ports named = settled != kSettledCounts.end() ? settled->second
                                                        : Ports{type->GetInletCount(), type->GetOutletCount()};
    EXPECT_EQ(built.inputs, named.inputs) << "inputs of the module against the inlets named";
    EXPECT_EQ(built.outputs, named.outputs) << "outputs of the module against the outlets named";

    RenderSettings settings;
    settings.dry = true;   // the instrument alone, as the expected values are
    settings.seconds = 1;
    long frames = 0, bad = 0;
    std::string error;
    const bool rendered = render_instrument(text, catalogue(), {}, settings,
                                            [&](const float* left, const float* right, int n) {
                                                for (int i = 0; i < n; ++i)
                                                    bad += !std::isfinite(left[i]) || !std::isfinite(right[i]);
                                                frames += n;
                                                return true;
                                            },
                                            error);
    ASSERT_TRUE(rendered) << error;
    EXPECT_EQ(frames, 44100);
    EXPECT_EQ(bad, 0) << "samples that are not finite";
}

// The hidden modal engines take their modal data by address, which no text
// may carry: their creators refuse every text, one with an address included.
TEST(EveryTypeFromText, ModalEnginesRefuseAnAddress)
{
    for (const char* name : {"multi_mode", "bowed_multi_mode"}) {
        SCOPED_TRACE(name);
        CModuleType* type = catalogue().FindModuleType(name);
        ASSERT_NE(type, nullptr);
        ASSERT_NE(type->GetCreator(), nullptr);
        EXPECT_EQ(type->CreateModule("44100 1024 11 0x10 2 3 0 dut string"), nullptr);
        EXPECT_EQ(type->CreateModule(""), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryType, testing::ValuesIn(every_type_name()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
