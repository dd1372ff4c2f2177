// The Preferences dialog over the shipped "Corvane Dialogs" NIB and the
// preferences file: clamped percentages shown and stored, the responsiveness
// fallback, OK without changes, Cancel after a folder choice, the live
// percentage label and the folder field. A scripted user works inside the
// dialog's modal loop through the input queue.
#include "preferences/corvane_registry.h"
#include "app/dialog_preferences.h"
#include "tests/support/nav_responder.h"
#include "tests/toolkit/views_support.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

// Drives the dialog from inside its own modal loop: a test first queues closures and input, then
// calls Edit, which returns once one of them has ended the dialog. Controls are looked up by id in
// whichever window is modal, so they can be reached only from a queued closure. Every script
// therefore has to finish with the OK button or Escape, or the loop would keep waiting. Outcomes
// are read back through the registry or straight from the file on disk, which shows what the
// dialog itself wrote.
constexpr OSType kSig = FourCC("KYTp");

class Preferences : public ViewsTest {
protected:
    void PrepareRegistry() override
    {
        // Destroys the old registry before the next one is constructed; assigning alone would keep
        // both alive for a moment.
        registry.reset();
        registry = std::make_unique<CorvaneRegistry>();
        KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.test", "Corvane 4", ".cxf",
                          "corvane-exchange-file");
        music = home.root + "/music";
        std::filesystem::create_directories(music);
        home.Set("XDG_MUSIC_DIR", music);
    }
    void Call(std::function<void()> f)
    {
        // The closure runs when the loop reaches it, after whatever was queued earlier. Locals
        // captured by reference must therefore outlive the Edit call.
        UIInput in;
        in.kind = UIInput::kCall;
        in.call = std::move(f);
        UIQueuePost(in);
    }
    // A control of the running dialog.
    static KytCarbonControl Control(SInt32 id) { return KytCarbonControl(HIToolboxModalWindow(), kSig, id); }
    // A global point at (dx, dy) from a control's top-left corner in the running dialog.
    static CGPoint At(SInt32 id, double dx, double dy)
    {
        const KytCarbonControl c = Control(id);
        HIPoint p{dx, dy};
        HIViewConvertPoint(&p, c.GetControl(), nullptr);
        const CGPoint origin = HIToolboxGlobalPoint(HIToolboxModalWindow(), CGPoint{0, 0});
        // The sum of the two points counts the title bar once too often; without the subtraction
        // each click would land that much too low.
        return CGPoint{origin.x + p.x, origin.y + p.y - kWindowTitleBarHeight};
    }
    static void Post(UIInput::Kind kind, CGPoint where, unsigned char key = 0)
    {
        UIInput in;
        in.kind = kind;
        in.where = where;
        in.charCode = key;
        UIQueuePost(in);
    }
    // Presses a button of the running dialog (from inside the loop).
    static void Press(SInt32 id)
    {
        const KytCarbonControl c = Control(id);
        const CGPoint centre = At(id, c.GetWidth() / 2.0, c.GetHeight() / 2.0);
        // Both events only join the queue, so the button reacts after the calling closure has
        // returned. Code that needs the effect belongs in a closure posted after this call.
        Post(UIInput::kMouseDown, centre);
        Post(UIInput::kMouseUp, centre);
    }
    static void Escape() { Post(UIInput::kKeyDown, CGPoint{0, 0}, 27); }
    // True means that the dialog ran, not that OK was pressed: the tests that leave with Escape
    // get true as well.
    bool Edit()
    {
        PreferencesModel model(window.get());
        return model.Edit();
    }
    // The preferences file as it is on disk (nothing flushed here).
    std::string PlistPath()
    {
        // Takes the first match, so the tests rely on a single preferences file below this folder.
        // With no match the path is empty and Plist() returns an empty string.
        for (auto& entry : std::filesystem::recursive_directory_iterator(home.root + "/config"))
            if (entry.path().extension() == ".plist")
                return entry.path();
        return "";
    }
    std::string Plist()
    {
        std::ifstream in(PlistPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int Stored(const char* key)
    {
        // No expected value here is -1, so a key that could not be read fails the comparison.
        int value = -1;
        KytRegistry::Instance()->GetInt(false, key, value);
        return value;
    }

    std::string music;
};

TEST_F(Preferences, ThePluginWindowSizeReadsItsDefaultAndClampsWhatIsStored)
{
    struct Case {
        const char* stored;  // null: absent; text stored as a string
        int read;
    };
    // The absent case has to come first, since each later pass leaves its value stored. 5 is
    // raised to 10, 200 is lowered to 90, and the string "50" still reads as a number.
    for (const Case& c : {Case{nullptr, 75}, Case{"5", 10}, Case{"200", 90}, Case{"text 50", 50}}) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        if (c.stored && std::string(c.stored).rfind("text ", 0) == 0)
            KytRegistry::Instance()->SetString(false, "PluginWindowWidth", c.stored + 5);
        else if (c.stored)
            KytRegistry::Instance()->SetInt(false, "PluginWindowWidth", std::atoi(c.stored));
        KytSize size;
        EXPECT_TRUE(CorvaneRegistry::GetPluginWindowSize(size));
        EXPECT_EQ(size.width, c.read);
        // The height is never stored in this loop, so it keeps its default whatever the width
        // does.
        EXPECT_EQ(size.height, 75);
    }
    // Storing clamps too: 0 becomes 10 and 100 becomes 90.
    EXPECT_TRUE(CorvaneRegistry::SetPluginWindowSize(KytSize(0, 100)));
    EXPECT_EQ(Stored("PluginWindowWidth"), 10);
    EXPECT_EQ(Stored("PluginWindowHeight"), 90);
}

TEST_F(Preferences, StoredPercentagesAreClampedWhenShownAndWhenStored)
{
    KytRegistry::Instance()->SetInt(false, "PluginWindowWidth", 95);
    KytRegistry::Instance()->SetInt(false, "PluginWindowHeight", 3);
    std::vector<std::string> shown;
    Call([&] {
        // Each slider's label has the next id, 3141 and 3143.
        for (SInt32 id : {3140, 3142})
            shown.push_back(std::to_string(Control(id).GetValue()) + " " + Control(id + 1).GetStaticText());
        // The controls accept values outside 10 to 90, so these two test the clamp on storing,
        // separately from the one on showing.
        Control(3140).SetValue(5);
        Control(3142).SetValue(100);
        Press(3103);
    });
    EXPECT_TRUE(Edit());
    EXPECT_EQ(shown, (std::vector<std::string>{"90 90%", "10 10%"}));
    EXPECT_EQ(Stored("PluginWindowWidth"), 10);
    EXPECT_EQ(Stored("PluginWindowHeight"), 90);
}

TEST_F(Preferences, AResponsivenessOutsideItsRangeShowsEight)
{
    // Absent first, then stored out of range.
    for (int stored : {-1, 0, 11}) {
        SCOPED_TRACE(stored);
        if (stored >= 0)
            KytRegistry::Instance()->SetInt(false, "Responsiveness", stored);
        SInt32 shown = 0;
        Call([&] {
            shown = Control(3130).GetValue();
            Escape();
        });
        EXPECT_TRUE(Edit());
        EXPECT_EQ(shown, 8);
    }
}

TEST_F(Preferences, OkWithoutChangesStoresEverythingButTheSoundFolder)
{
    // 3 is inside the range and differs from the fallback 8, so finding it in the file shows that
    // a valid setting survives.
    KytRegistry::Instance()->SetInt(false, "Responsiveness", 3);
    Call([] { Press(3103); });
    EXPECT_TRUE(Edit());
    // Read without flushing: the dialog wrote the file itself.
    const std::string plist = Plist();
    for (const char* stored : {"<key>PluginWindowWidth</key>\n\t<integer>75</integer>",
                               "<key>PluginWindowHeight</key>\n\t<integer>75</integer>", "<key>Load_Dirty</key>\n\t<true/>",
                               "<key>Exit_Dirty</key>\n\t<true/>", "<key>Export_Sub_Items</key>\n\t<true/>",
                               "<key>Responsiveness</key>\n\t<integer>3</integer>"})
        EXPECT_NE(plist.find(stored), std::string::npos) << stored << "\n" << plist;
    EXPECT_EQ(plist.find("Sound_Folder"), std::string::npos) << plist;
}

TEST_F(Preferences, CancelAfterAFolderChoiceLeavesThePreferencesAsTheyWere)
{
    // False is the opposite of what the dialog stores when the key is absent, so an unwanted write
    // of the defaults would change the file.
    KytRegistry::Instance()->SetBool(false, "Load_Dirty", false);
    // Puts the baseline on disk; the comparison at the end reads the file and not the values in
    // memory.
    KytRegistry::Synchronize();
    const std::string before = Plist();
    ASSERT_FALSE(before.empty());
    const std::string chosen = home.root + "/samples";
    std::filesystem::create_directories(chosen);
    NavResponder responder;
    responder.respond = [&](NavDialogRef d) {
        NavDialogSetAnswer(d, kNavUserActionChoose, {chosen});
        return noErr;
    };
    std::string field;
    // Each step posts the next, so it runs after the input the step posted.
    Call([&] {
        Press(3152);
        Call([&] {
            // The field shows the chosen folder before the dialog is left, so the choice was
            // really made and then discarded.
            field = Control(3150).GetEditText();
            Control(3120).SetValue(1);
            Escape();
        });
    });
    EXPECT_TRUE(Edit());
    EXPECT_EQ(responder.seen.kind, kNavKindChooseFolder);
    EXPECT_EQ(field, chosen + "/");  // the chooser names folders with their slash
    EXPECT_EQ(Plist(), before);
}

TEST_F(Preferences, AChosenFolderIsStoredOnOk)
{
    const std::string chosen = home.root + "/samples";
    std::filesystem::create_directories(chosen);
    NavResponder responder;
    responder.respond = [&](NavDialogRef d) {
        NavDialogSetAnswer(d, kNavUserActionChoose, {chosen});
        return noErr;
    };
    Call([] { Press(3152); });
    // Queued up front, yet OK still comes second: the first closure appends its click behind this
    // closure, which then appends the OK click behind that one.
    Call([] { Press(3103); });
    EXPECT_TRUE(Edit());
    std::string stored;
    ASSERT_TRUE(KytRegistry::GetSoundFolderPath(stored));
    // Comparing as paths ignores doubled slashes, but a missing final slash would still count as a
    // difference.
    EXPECT_EQ(std::filesystem::path(stored), std::filesystem::path(chosen + "/"));
}

TEST_F(Preferences, DraggingASliderUpdatesItsLabelAtEveryStep)
{
    std::vector<std::string> labels;
    Call([&] {
        // The slider's travel: its value follows the pointer across the track.
        const KytCarbonControl slider = Control(3140);
        const double y = slider.GetHeight() / 2.0;
        const double width = slider.GetWidth();
        // Starts the drag at three quarters, so the first move to 0 is a real change of value.
        Post(UIInput::kMouseDown, At(3140, width * 0.75, y));
        for (double x : {0.0, width * 0.5, width}) {
            Post(UIInput::kMouseMoved, At(3140, x, y));
            // Queued right behind its own move, so each sample sees the slider after that step and
            // before the next. The added percent sign makes both halves comparable as text.
            Call([&] { labels.push_back(Control(3141).GetStaticText() + "=" + std::to_string(Control(3140).GetValue()) + "%"); });
        }
        Post(UIInput::kMouseUp, At(3140, width, y));
        Call([] { Escape(); });
    });
    EXPECT_TRUE(Edit());
    ASSERT_EQ(labels.size(), 3u);
    for (const std::string& label : labels) {
        const size_t split = label.find('=');
        EXPECT_EQ(label.substr(0, split), label.substr(split + 1)) << label;
    }
    // The slider itself travels the full 0 to 100; the limits of 10 and 90 do not apply while
    // dragging.
    EXPECT_EQ(labels.front(), "0%=0%");
    EXPECT_EQ(labels.back(), "100%=100%");
}

TEST_F(Preferences, WithoutTheNibTheDialogDoesNotAppear)
{
    home.Set("CORVANE_RESOURCES", home.root + "/nowhere");
    // Nothing is queued, because the call must return without entering the modal loop.
    EXPECT_FALSE(Edit());
    EXPECT_EQ(HIToolboxModalWindow(), nullptr);
}

}  // namespace
