// The MOM fixture corpus in process: every rejected text reports exactly its
// expected error lines, every accepted text compiles, golden listings match.
#include <filesystem>

#include <gtest/gtest.h>

#include "mom_test_util.h"

namespace fs = std::filesystem;

TEST(MomCorpus, RejectedTextsReportTheirExactErrorLines)
{
    const MomTypeList types = fixture_types();
    int count = 0;
    for (const auto& entry : fs::directory_iterator(fixture("reject"))) {
        if (entry.path().extension() != ".mom")
            continue;
        SCOPED_TRACE(entry.path().string());
        fs::path expected = entry.path();
        expected.replace_extension(".errors");
        const MomCompileResult r = compile(read_text(entry.path()), types);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(joined(r.errors), read_text(expected));
        ++count;
    }
    EXPECT_GE(count, 10);
}

TEST(MomCorpus, AcceptedTextsCompileAndMatchTheirListings)
{
    const MomTypeList types = fixture_types();
    const MomTypeList none;
    for (const auto& entry : fs::directory_iterator(fixture("accept"))) {
        if (entry.path().extension() != ".mom")
            continue;
        SCOPED_TRACE(entry.path().string());
        const std::string text = read_text(entry.path());
        const MomCompileResult r = compile(text, types);
        EXPECT_TRUE(r.ok()) << joined(r.errors);
        fs::path listing = entry.path();
        listing.replace_extension(".dump");
        if (fs::exists(listing)) {
            const MomCompileResult plain = compile(text, none);
            ASSERT_TRUE(plain.ok());
            EXPECT_EQ(mom_listing(*plain.program), read_text(listing));
        }
    }
}

TEST(MomCorpus, OnlyTheFirstErrorIsShownAllAreLogged)
{
    // Two errors: both reach the log (the trace sink stands for it), and the
    // result lists both in order.
    std::vector<std::string> log;
    const MomCompileResult r = compile(read_text(fixture("reject/include_tab.mom")), fixture_types(), &log);
    ASSERT_EQ(r.errors.size(), 2u);
    int logged = 0;
    for (const auto& line : log)
        logged += (line == r.errors[0] || line == r.errors[1]);
    EXPECT_EQ(logged, 2);
}
