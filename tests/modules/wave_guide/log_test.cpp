// The construction traces of a wave-guide network in the log, letter for letter.
#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"
#include "modular/module_tree.h"
#include "modules/wave_guide/tube.h"
#include "platform/cf_preferences.h"
#include "tests/framework/temp_home.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The log's lines without their "Log <file line N> " heads: "file: text".
std::vector<std::string> log_lines(const std::string& log)
{
    // Cuts the text at each "Log <": the file name runs from 5 characters past that point to the
    // first blank, and the message from 2 past "> " to the next head or the end of the log. The
    // message keeps its newline, which is why the expected lines end in one. A message that itself
    // held "Log <" would be split in two.
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = log.find("Log <", at)) != std::string::npos) {
        const size_t blank = log.find(' ', at + 5);
        const size_t close = log.find("> ", at);
        const size_t end = log.find("Log <", close);
        lines.push_back(log.substr(at + 5, blank - at - 5) + ": " +
                        log.substr(close + 2, (end == std::string::npos ? log.size() : end) - close - 2));
        // Searching on from the end of this head, not from its start, is what moves the loop to
        // the next one.
        at = close;
    }
    return lines;
}

// The pattern must take exactly one double; longer results are cut to 127 characters.
std::string format(const char* pattern, double v)
{
    char text[128];
    snprintf(text, sizeof text, pattern, v);
    return text;
}

}  // namespace

TEST(WaveGuideLog, Tube4ConstructionTrace)
{
    TempHome home;
    auto registry = std::make_unique<KytRegistry>();
    ASSERT_TRUE(KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                                  "corvane-exchange-file"));
    std::string path;
    ASSERT_TRUE(KytRegistry::GetLogFilePath(path));
    KytOpenLogFile();
    ASSERT_TRUE(KytIsLogFileOpen());
    // Junction 1 joins 0.02 m and 0.012 m: k = (S_L - S_R) / (S_L + S_R) = 0.470588.
    t_module* m = create_tube4("44100 1024 0.02 0.1 0.012 0.03 0.03 0.015 0.01 0.025 1 t");
    ASSERT_NE(m, nullptr);
    module_free_tree(m);
    // Closed before the file is read back, so that the text does not depend on output still being
    // buffered.
    KytCloseLogFile();
    const std::vector<std::string> lines = log_lines(TempHome::Read(path));
    registry.reset();
    CFPreferencesDiscardDomains();

    // Admittance is area times a constant of the air: y1 is about 3.048e-6 and y2 about 1.097e-6,
    // so %.12f shows seven significant digits. The scattering constants are 2 y1 / (y1 + y2) =
    // 1.470588 and 2 y2 / (y1 + y2) = 0.529412; they add up to 2, and the first less 1 is the
    // 0.470588 of the last expected line.
    const double y1 = 3.141592653589793 * 0.02 * 0.02 * 0.0024257242;
    const double y2 = 3.141592653589793 * 0.012 * 0.012 * 0.0024257242;
    const std::vector<std::string> expected = {
        "resonator: create_cylinder(): Number of tube cells: 26\n",
        "resonator: create_cylinder(): Number of tube cells: 8\n",
        "resonator: create_cylinder(): Number of tube cells: 4\n",
        "resonator: create_cylinder(): Number of tube cells: 8\n",
        "tube4: create_tube4(): init1 : orientation of branch is left\n",
        "tube4: create_tube4(): init2 : orientation of branch is right\n",
        "resonator: CREATE NODE\n",
        "resonator: create_node(): init1, found corresponding delay line\n",
        "resonator: create_node(): init2, found corresponding delay line\n",
        "resonator: create_node(): init1, orientation left, adm: " + format("%.12f", y1) + "\n",
        "resonator: create_node(): init2, orientation right, adm: " + format("%.12f", y2) + "\n",
        "resonator: sum_admittance = " + format("%.12f", y1 + y2) + "\n",
        "resonator: create_node(): init1, scattering cst: " + format("%f", 2 * y1 / (y1 + y2)) + "\n",
        "resonator: create_node(): init2, scattering cst: " + format("%f", 2 * y2 / (y1 + y2)) + "\n",
        "resonator: create_node(): init1: The branch orientation is left\n",
        "resonator: radius left = 0.020000\n",
        "resonator: create_node(): init2: branch orientation is right\n",
        "resonator: radius right = 0.012000\n",
        "resonator: create_node(): scattering cst 0.470588\n",
    };
    // The 19 lines in the list open the log and two more close it, hence at least 21. The
    // assertion must come first: with fewer than two lines, lines.size() - 2 would wrap round.
    ASSERT_GE(lines.size(), expected.size() + 2);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << i;
    EXPECT_EQ(lines[lines.size() - 2], "tube4: input 1 is init1\n");
    EXPECT_EQ(lines.back(), "tube4: output 1 is init4\n");
}
