// KytTextStream reads and seeks as std::istringstream does over the same text.
#include <gtest/gtest.h>

#include <functional>
#include <ios>
#include <sstream>
#include <string>
#include <vector>

#include "framework/kyt_text_stream.h"

namespace {

// What a series of steps read and where they left the stream: a word, the
// place, the flags after each.
std::vector<std::string> Trace(std::istream& in, const std::vector<std::function<void(std::istream&)>>& steps)
{
    std::vector<std::string> seen;
    for (const auto& step : steps) {
        step(in);
        std::string word;
        in >> word;
        seen.push_back(word + "@" + std::to_string(static_cast<long long>(in.tellg())) + (in.good() ? "" : "!") +
                       (in.eof() ? "e" : "") + (in.fail() ? "f" : ""));
        in.clear();
    }
    return seen;
}

TEST(TextStream, ReadsAndSeeksAsAStringStreamDoes)
{
    using Step = std::function<void(std::istream&)>;
    const std::vector<Step> steps = {
        [](std::istream&) {},
        [](std::istream& in) { in.seekg(0); },
        [](std::istream& in) { in.seekg(4, std::ios::cur); },
        [](std::istream& in) { in.seekg(-5, std::ios::end); },
        [](std::istream& in) { in.seekg(-1, std::ios::beg); },   // before the start: fails
        [](std::istream& in) { in.seekg(99, std::ios::beg); },   // past the end: fails
        [](std::istream& in) { in.seekg(0, std::ios::end); },    // at the end: nothing left
        [](std::istream& in) { in.seekg(6); in.unget(); },
        [](std::istream& in) { const auto here = in.tellg(); in.get(); in.seekg(here); },
    };
    for (const std::string text : {"alpha beta  gamma\ndelta", "", "x"}) {
        SCOPED_TRACE(text);
        std::istringstream copy(text);
        KytTextStream view(text);
        EXPECT_EQ(Trace(view, steps), Trace(copy, steps));
    }
}

}  // namespace
