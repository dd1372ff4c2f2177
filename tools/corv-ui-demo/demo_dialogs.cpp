// The "dialogs" fixture: a panel with native push buttons that open dialogs
// of the shipped "KYT Common Dialogs" NIB, and a long pop-up list.
//   "Rename..."  the Rename dialog with the text "Old name" selected; logs the
//                closing command and the text read before the dialog goes.
//   "About..."   the About box; its home-page button is logged and keeps it open.
//   "Broken..."  a dialog binding a control its window lacks: the initialising
//                warning comes up in the alert window.
//   "Ask..."     a caution alert with three buttons; logs the answer.
// The pop-up "program" holds 200 programs; its choices are logged by the panel.
#include "demo.h"

#include "framework/kyt_report.h"
#include "toolkit/kyt_alert_window.h"
#include "toolkit/kyt_carbon_dialog.h"
#include "toolkit/kyt_native_controls.h"

#include <memory>
#include <string>

void DemoKeep(KytActiveRect* view);

namespace {

constexpr OSType kSig = FourCC("KYTc");

std::string FourChars(UInt32 c)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((c >> shift) & 0xFF);
    return s;
}

// Loads a window of the common dialogs.
class CommonDialog : public KytCarbonDialog {
public:
    explicit CommonDialog(const char* window) { LoadCommonDialog(window); }
};

class AboutBox : public CommonDialog {
public:
    AboutBox()
        : CommonDialog("10000 About"),
          banner(this, kSig, 10010),
          product(this, kSig, 10020),
          copyright(this, kSig, 10021),
          version(this, kSig, 10033),
          built(this, kSig, 10035),
          optional(this, kSig, 10040)
    {
    }
    bool HandleCommand(UInt32 command, bool& close) override
    {
        if (command == FourCC("GoWW")) {
            DemoLog("about: home page");
            close = false;
            return true;
        }
        return KytCarbonDialog::HandleCommand(command, close);
    }
    KytCarbonControl banner, product, copyright, version, built, optional;
};

// Binds 1099, which "1000 Rename" does not have.
class BrokenDialog : public CommonDialog {
public:
    BrokenDialog() : CommonDialog("1000 Rename"), missing(this, kSig, 1099) {}
    KytCarbonControl missing;
};

std::string Replace(std::string text, const std::string& with)
{
    const size_t at = text.find("%s");
    return at == std::string::npos ? text : text.replace(at, 2, with);
}

class DialogsPanel : public DemoPanel {
public:
    bool HandleNotification(KytNotification* n) override
    {
        DemoPanel::HandleNotification(n);
        if (n->code != kKytNotifyButtonPressed || !n->sender)
            return false;
        const std::string which = n->sender->GetName();
        if (which == "Rename...")
            Rename();
        else if (which == "About...")
            About();
        else if (which == "Broken...")
            Broken();
        else if (which == "Ask...")
            DemoLog("ask: %d", KytShowStandardAlert(kKytAlertCaution, "Replace \"Pad 1\"?",
                                                   "An instrument of that name exists in this folder.", "Replace",
                                                   "Cancel", "Keep Both"));
        return true;
    }

    void Rename()
    {
        std::unique_ptr<CommonDialog> dialog;
        try {
            dialog = std::make_unique<CommonDialog>("1000 Rename");
            KytCarbonControl field(dialog.get(), kSig, 1003);
            dialog->FocusControl(field.GetControl());
            field.SetEditText("Old name", true);
            field.SelectAllText();
        } catch (...) {
            KytReportDialogFailure(__FILE__, __LINE__, "the rename dialog", KytDialogStage::kInitializing);
            return;
        }
        try {
            const UInt32 closed = dialog->RunModal();
            KytCarbonControl field(dialog.get(), kSig, 1003);
            DemoLog("rename: '%s' \"%s\" (window %s)", FourChars(closed).c_str(), field.GetEditText().c_str(),
                    IsWindowVisible(dialog->GetWindow()) ? "shown" : "hidden");
        } catch (...) {
            KytReportDialogFailure(__FILE__, __LINE__, "the rename dialog", KytDialogStage::kDisplaying);
        }
    }

    void About()
    {
        std::unique_ptr<AboutBox> box;
        try {
            box = std::make_unique<AboutBox>();
        } catch (...) {
            KytReportDialogFailure(__FILE__, __LINE__, "the about dialog", KytDialogStage::kInitializing);
            return;
        }
        try {
            box->SetTitle(Replace(box->GetTitle(), "Corvane"));
            box->product.SetStaticText("Corvane", false);
            box->product.SetFontStyle(3, false);  // bold italic
            box->copyright.SetStaticText(Replace(box->copyright.GetStaticText(), "2004-2025"), false);
            box->version.SetStaticText("4.0.0", false);
            box->built.SetStaticText("Jan  1 2025", false);  // fixed: the session's picture does not age
            box->optional.SetVisible(false, false);
            DemoLog("about: '%s'", FourChars(box->RunModal()).c_str());
        } catch (...) {
            KytReportDialogFailure(__FILE__, __LINE__, "the about dialog", KytDialogStage::kDisplaying);
        }
    }

    void Broken()
    {
        try {
            BrokenDialog dialog;
            dialog.RunModal();
        } catch (...) {
            KytReportDialogFailure(__FILE__, __LINE__, "the rename dialog", KytDialogStage::kInitializing);
        }
    }
};

// Logs every alert, then shows it in the alert window.
class LoggedAlerts : public AlertService {
public:
    OSStatus Run(const StandardAlertRequest& alert, DialogItemIndex* itemHit) override
    {
        std::string message = alert.message.substr(0, alert.message.find("\nFile:"));
        for (size_t at; (at = message.find('\n')) != std::string::npos;)
            message.replace(at, 1, "\\n");
        DemoLog("alert %s: %s", alert.title.c_str(), message.c_str());
        const OSStatus s = window.Run(alert, itemHit);
        DemoLog("alert answered %d", int(*itemHit));
        return s;
    }
    KytAlertWindow window;
};

template <typename T>
T* Make()
{
    T* view = new T;
    DemoKeep(view);
    return view;
}

bool DialogsFixture(DemoWindow& w)
{
    DemoLogAlerts();
    auto* panel = Make<DialogsPanel>();
    const KytPoint p0(10, 10);
    const KytSize s0(520, 200);
    bool ok = panel->Create(&w, &p0, &s0, nullptr, nullptr, 20, "panel", KytActiveRect::kToolbarBackground);
    int x = 10;
    for (const char* title : {"Rename...", "About...", "Broken...", "Ask..."}) {
        auto* button = Make<KytButton>();
        const KytPoint at(x, 10);
        const KytSize size(100, 0);
        ok = button->Create(panel, &at, &size, 30 + x, title) && ok;
        x += 110;
    }
    auto* combo = Make<KytComboBox>();
    const KytPoint pc(10, 50);
    const KytSize sc(200, 0);
    ok = combo->Create(panel, &pc, &sc, 40, "program") && ok;
    for (int i = 1; i <= 200; ++i)
        ok = combo->InsertItem(-1, ("Program " + std::to_string(i)).c_str(), UInt32(1000 + i)) == i - 1 && ok;
    return ok;
}

}  // namespace

void DemoLogAlerts()
{
    static LoggedAlerts alerts;
    SetAlertService(&alerts);
}

namespace {

const bool registered = [] {
    DemoFixtures()["dialogs"] = DialogsFixture;
    return true;
}();

}  // namespace
