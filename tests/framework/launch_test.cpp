// Opening URLs and files runs xdg-open with an argument vector: a fake
// xdg-open first on PATH records what it was given.
#include "framework/kyt_file_utils.h"

#include "temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Stands in for xdg-open: records each argument on its own line.
struct FakeOpener {
    explicit FakeOpener(TempHome& home, int exitStatus = 0) : record(home.root + "/opened.txt")
    {
        const std::string bin = home.root + "/bin";
        TempHome::Write(bin + "/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record +
                                               "'\nexit " + std::to_string(exitStatus) + "\n");
        std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        home.Set("PATH", bin + ":/usr/bin:/bin");
    }
    std::string Opened() const { return TempHome::Read(record); }
    std::string record;
};

}  // namespace

TEST(XdgOpen, UrlsAndFilesArriveAsOneArgument)
{
    TempHome home;
    FakeOpener opener(home);
    const std::string url = "https://example.com/a b?x=1;touch '" + home.root + "/pwned' $(id)";
    EXPECT_TRUE(KytLaunchUrl(url.c_str()));
    EXPECT_EQ(opener.Opened(), url + "\n");
    EXPECT_FALSE(std::filesystem::exists(home.root + "/pwned"));

    const std::string file = home.root + "/manual; rm -rf x.pdf";
    TempHome::Write(file, "%PDF");
    EXPECT_TRUE(KytOpenWithDefaultApp(file.c_str()));
    EXPECT_EQ(opener.Opened(), file + "\n");
}

TEST(XdgOpen, AFailingOrMissingOpenerIsReported)
{
    TempHome home;
    FakeOpener opener(home, 3);
    EXPECT_FALSE(KytLaunchUrl("https://example.com/"));
    home.Set("PATH", home.root + "/empty");
    EXPECT_FALSE(KytLaunchUrl("https://example.com/"));
}
