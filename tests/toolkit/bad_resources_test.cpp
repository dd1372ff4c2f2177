// Resources that cannot be loaded fail aloud: the common dialogs' NIB as a
// folder, a FIFO, an oversized, truncated or missing file, or lacking the
// window asked for, each gives a message on standard error naming the file
// (and the line, for a document that does not parse), never an abort or a
// hang; and the alert that reports it still shows when its own NIB is what
// is broken.
#include "toolkit/kyt_alert_window.h"
#include "toolkit/kyt_carbon_dialog.h"
#include "framework/kyt_report.h"
#include "tests/support/temp_dir.h"
#include "views_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

const char* const kAlertOnly = R"(<nib>
  <window name="2000 Message Box" title="Message" x="220" y="180" width="440" height="156">
    <control signature="KYTc" id="2004" kind="icon" x="20" y="20" width="32" height="32" icon="caut"/>
    <control signature="KYTc" id="2005" kind="static" x="70" y="20" width="350" height="16" face="bold"/>
    <control signature="KYTc" id="2006" kind="static" x="70" y="44" width="350" height="32" font="small"/>
    <control signature="KYTc" id="2007" kind="check" x="70" y="86" width="350" height="18" title="Again"/>
    <control signature="KYTc" id="2003" kind="push" x="70" y="120" width="90" height="20" title="No" command="Btn3"/>
    <control signature="KYTc" id="2002" kind="push" x="250" y="120" width="80" height="20" title="Cancel" command="not!" role="cancel"/>
    <control signature="KYTc" id="2001" kind="push" x="340" y="120" width="80" height="20" title="OK" command="ok  " role="default"/>
  </window>
</nib>
)";

const char* const kRenameOnly = R"(<nib>
  <window name="1000 Rename" title="Rename" width="340" height="112">
    <control signature="KYTc" id="1003" kind="edit" x="20" y="38" width="300" height="22"/>
  </window>
</nib>
)";

class BadResourcesTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        resources = folder.path + "/resources";
        bundle = resources + "/Corvane4Common.bundle";
        nib = bundle + "/KYT Common Dialogs.nib";
        std::filesystem::create_directories(bundle);
        // The alert's icons as installed.
        std::filesystem::create_directory_symlink(std::string(CORVANE_BIN_DIR) + "/resources/Icons", resources + "/Icons");
        home.Set("CORVANE_RESOURCES", resources);
    }
    // Loads a window of the common dialogs; its status and what went to standard error.
    OSStatus Load(const char* window, std::string& said)
    {
        testing::internal::CaptureStderr();
        OSStatus status = noErr;
        try {
            KytCarbonDialog d;
            d.LoadCommonDialog(window);
        } catch (const KytCarbonError& e) {
            status = e.status;
        }
        said = testing::internal::GetCapturedStderr();
        return status;
    }
    void Call(std::function<void()> f)
    {
        UIInput in;
        in.kind = UIInput::kCall;
        in.call = std::move(f);
        UIQueuePost(in);
    }
    void Type(const std::string& text, unsigned char mac)
    {
        UIInput in;
        in.kind = UIInput::kKeyDown;
        in.text = text;
        in.charCode = mac;
        UIQueuePost(in);
    }
    testsupport::TempDir folder{"corvane-resources"};
    std::string resources, bundle, nib;
};

TEST_F(BadResourcesTest, EachBadNibIsRefusedWithItsFileAndReasonOnStandardError)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        OSStatus status;
        const char* reason;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
         kIBCarbonRuntimeCantFindNibFile, "not a regular file"},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         kIBCarbonRuntimeCantFindNibFile, "not a regular file"},
        {"600 MB (sparse)",
         [](const std::string& p) {
             std::ofstream(p).put('<');
             std::filesystem::resize_file(p, 600u << 20);
         },
         kIBCarbonRuntimeCantFindNibFile, "larger than 1 MiB"},
        {"truncated", [](const std::string& p) { std::ofstream(p) << std::string(kRenameOnly).substr(0, 60); },
         kIBCarbonRuntimeCantFindNibFile, ": line 2: "},
        {"a bad control kind",
         [](const std::string& p) {
             std::ofstream(p) << "<nib>\n<window name=\"1000 Rename\" width=\"9\" height=\"9\">\n"
                                 "<control signature=\"KYTc\" id=\"1\" kind=\"dial\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"/>\n"
                                 "</window>\n</nib>\n";
         },
         kIBCarbonRuntimeCantFindNibFile, ": line 3: unknown control kind \"dial\""},
        {"missing", [](const std::string&) {}, kIBCarbonRuntimeCantFindNibFile, "No such file or directory"},
        {"without the window", [](const std::string& p) { std::ofstream(p) << kAlertOnly; },
         kIBCarbonRuntimeCantFindObject, "no window \"1000 Rename\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(nib);
        c.make(nib);
        std::string said;
        EXPECT_EQ(Load("1000 Rename", said), c.status);
        EXPECT_NE(said.find("KYT Common Dialogs"), std::string::npos) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        if (c.status == kIBCarbonRuntimeCantFindNibFile) {
            EXPECT_NE(said.find(nib), std::string::npos) << said;  // the file's full path
        }
    }
}

TEST_F(BadResourcesTest, TheAlertShowsWithoutItsNibAndWithItsOwnWhenOnlyTheDialogIsBroken)
{
    KytAlertWindow alerts;
    AlertService* before = SetAlertService(&alerts);
    for (const char* text : {kRenameOnly, kAlertOnly}) {
        std::ofstream(nib) << text;
        // The alert's buttons as shown: Escape presses Cancel in either.
        std::string caption;
        Call([&] {
            WindowRef shown = HIToolboxModalWindow();
            ASSERT_NE(shown, nullptr);
            CFStringRef title = nullptr;
            CopyWindowTitleAsCFString(shown, &title);
            CFStringCopyUtf8(title, caption);
            CFRelease(title);
            Type("", 27);
        });
        testing::internal::CaptureStderr();
        EXPECT_EQ(KytShowStandardAlert(kKytAlertCaution, "Replace?", "An item of that name exists.", "Replace",
                                       "Cancel", nullptr),
                  0)  // Cancel, when there is no other button
            << text;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(caption, "Replace?");
        // Without its window the alert says so on standard error, and shows all the same.
        EXPECT_EQ(said.find("no window \"2000 Message Box\"") != std::string::npos, text == kRenameOnly) << said;
        std::string loaded;
        EXPECT_EQ(Load("1000 Rename", loaded), text == kRenameOnly ? noErr : OSStatus(kIBCarbonRuntimeCantFindObject));
    }
    SetAlertService(before);
}

}  // namespace
