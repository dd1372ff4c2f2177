// The eject button of a module panel in a headless window: a click runs the
// open or save dialog (answered by the scripted responder) and the panel
// receives 542004 or 542005 with the chosen path; a cancelled dialog sends
// nothing.
#include "player_view/corv_eject_button.h"

#include "tests/support/nav_responder.h"
#include "tests/support/temp_dir.h"
#include "tests/toolkit/views_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The panel: keeps every notification its children send.
class Panel : public KytActiveRect {
public:
    // Keeps a record's code as text, followed for the two file codes by the path read from field a
    // as a C string. Copying it here means the list doesn't depend on how long the sender keeps
    // the path. For other codes a is not read, as it need not be a string.
    bool HandleNotification(KytNotification* record) override
    {
        if (record->code == CorvEjectButton::kNotifySoundFileChosen ||
            record->code == CorvEjectButton::kNotifyRecordFileChosen)
            received.push_back(std::to_string(record->code) + " " + reinterpret_cast<const char*>(record->a));
        else
            received.push_back(std::to_string(record->code));
        return true;
    }
    std::vector<std::string> received;
};

class EjectButtonTest : public ViewsTest {
protected:
    // With load true the button runs the open dialog, with false the save dialog. It also sets
    // panel, which Pressed() dereferences, so it has to come first in a test.
    CorvEjectButton* MakeButton(bool load)
    {
        panel = Make<Panel>(window.get(), 0, 0, 200, 100, "panel");
        auto* eject = new CorvEjectButton;
        views.emplace_back(eject);
        const KytPoint at(20, 20);
        EXPECT_TRUE(eject->Create(panel, &at, &sprite, load, 7, "eject"));
        return eject;
    }
    // The answer the user gives the next dialog.
    void Answer(NavUserAction action, const std::vector<std::string>& paths, const std::string& name = "")
    {
        // The lambda captures copies because it runs only when the dialog appears, after Answer
        // has returned and its arguments are gone.
        responder.respond = [action, paths, name](NavDialogRef d) {
            NavDialogSetAnswer(d, action, paths, name);
            return noErr;
        };
    }
    // Clicks 5 units inside the button's corner at (20, 20) and returns the records whose text
    // starts with "5420", leaving out whatever else the click sends. Clearing the list lets a
    // second press in the same test start from nothing.
    std::vector<std::string> Pressed()
    {
        Click(25, 25);
        Pump();
        std::vector<std::string> out;
        for (const std::string& r : panel->received)
            if (r.rfind("5420", 0) == 0)
                out.push_back(r);
        panel->received.clear();
        return out;
    }

    KytSprite sprite = [] {
        KytSprite s;
        s.Init(nullptr, KytPoint(0, 0), KytSize(16, 12), 2, 2, 1.0);
        return s;
    }();
    NavResponder responder;
    testsupport::TempDir dir{"eject"};
    Panel* panel = nullptr;
};

TEST_F(EjectButtonTest, LoadModeOpensASoundFile)
{
    CorvEjectButton* eject = MakeButton(true);
    EXPECT_EQ(eject->GetId(), 7);
    // The name has a space and a two-byte UTF-8 letter, so the path must arrive byte for byte. The
    // dot ends the hex escape; a hex digit there would be read as part of it.
    const std::string kick = dir.path + "/kick \xC3\xA9.wav";
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // dialog answers.
    std::ofstream(kick) << "RIFF";
    Answer(kNavUserActionOpen, {kick});
    EXPECT_EQ(Pressed(), std::vector<std::string>{"542004 " + kick});
    EXPECT_EQ(responder.seen.windowTitle, "Open Sound File");
    EXPECT_EQ(responder.seen.popup[responder.seen.popup.size() - 2], "WAVE Audio File");
    EXPECT_EQ(responder.seen.popup.back(), "AIFF Audio File");

    Answer(kNavUserActionCancel, {});
    EXPECT_TRUE(Pressed().empty());
}

TEST_F(EjectButtonTest, RecordModeNamesAFile)
{
    MakeButton(false);
    // A save answer gives folder and name apart; the expected path is the two joined with a slash.
    Answer(kNavUserActionSaveAs, {dir.path}, "take 1.aiff");
    EXPECT_EQ(Pressed(), std::vector<std::string>{"542005 " + dir.path + "/take 1.aiff"});
    EXPECT_EQ(responder.seen.windowTitle, "Prepare to record a Sound File");
    EXPECT_EQ(responder.seen.saveFileName, "untitled.wav");  // the dialog adds the first type's extension

    Answer(kNavUserActionCancel, {});
    EXPECT_TRUE(Pressed().empty());
}

TEST_F(EjectButtonTest, CreateNeedsParentPositionAndSprite)
{
    CorvEjectButton loose;
    const KytPoint at(0, 0);
    EXPECT_FALSE(loose.Create(nullptr, &at, &sprite, true, 1, "x"));
    EXPECT_FALSE(loose.Create(window.get(), nullptr, &sprite, true, 1, "x"));
    EXPECT_FALSE(loose.Create(window.get(), &at, nullptr, true, 1, "x"));
}

}  // namespace
