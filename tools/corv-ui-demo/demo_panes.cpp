// The "panes" fixture: a toolbar over two panes split by a vertical bar; the
// left pane is a rich text view showing a bold title over a description.
#include "demo.h"

#include "toolkit/kyt_richedit_text.h"
#include "toolkit/kyt_splitter.h"
#include "toolkit/kyt_toolbar.h"
#include "platform/ui/scrap_manager.h"

#include <string>

// Builds two scenes for the demo window, each entered under its name in the table DemoFixtures()
// returns when the program's static objects are set up. Make hands a view to DemoKeep before its
// Create runs, so one whose Create fails is kept too. Parents are created before their children,
// and the splitter last, as it takes both panes. The clipboard scene keeps no state of its own: a
// click on the right reads whatever the system clipboard holds by then.
void DemoKeep(KytActiveRect* view);

namespace {

class DemoToolbar : public KytToolbar {
public:
    bool Setup(void* owner, KytActiveRect* parent, const void*) override
    {
        const KytPoint at(0, 0);
        const KytSize size(560, 40);
        // Controls are added only once the toolbar itself exists; a failure of either step comes
        // back as false.
        return Create(owner, parent, &at, &size) && CreateControls();
    }
    bool CreateControls() override
    {
        const KytPoint button(10, 8), label(120, 12);
        const KytSize buttonSize(90, 20), labelSize(200, 16);
        return AddButton(&button, &buttonSize, 11, "Help") && AddStaticText(&label, &labelSize, 12, "Panes");
    }
    void Update(KytMsg*) override {}
    bool HandleNotification(KytNotification* n) override
    {
        DemoLogNotification("toolbar", n);
        // Names KytActiveRect's version outright, so any handling KytToolbar may add is passed
        // over.
        return KytActiveRect::HandleNotification(n);
    }
};

template <typename T>
T* Make()
{
    auto* view = new T;
    DemoKeep(view);
    return view;
}

bool PanesFixture(DemoWindow& w)
{
    auto* toolbar = Make<DemoToolbar>();
    bool ok = toolbar->Setup(&w, &w, nullptr);
    auto* panes = Make<DemoPanel>();
    const KytPoint p0(0, 40);
    const KytSize s0(560, 200);
    // Create stands left of the && so that it runs even after an earlier failure, while ok stays
    // false once it is false.
    ok = panes->Create(&w, &p0, &s0, nullptr, nullptr, 20, "panes", KytActiveRect::kDocumentWindowBackground) && ok;
    auto* text = Make<KytRicheditText>();
    const KytPoint pt(0, 0);
    const KytSize st(276, 200);
    ok = text->Create(panes, &pt, &st, 21, "") && ok;
    KytRicheditText::SetTitledText(text, "Bold Title",
                                   "A description with a \\ backslash, {braces} and\nline feeds, "
                                   "wrapped to the width of the pane as it grows and shrinks.");
    auto* right = Make<DemoPanel>();
    // The panes are 276 wide each and leave a gap from 276 to 284 with 280 at its middle: 276 + 8
    // + 276 = 560.
    const KytPoint pr(284, 0);
    const KytSize sr(276, 200);
    ok = right->Create(panes, &pr, &sr, nullptr, nullptr, 22, "right", KytActiveRect::kToolbarBackground) && ok;
    auto* splitter = Make<KytSplitter>();
    ok = splitter->Create(panes, false, text, right, 280, KytPoint(0, 0), s0, 60, 80, 8, 23, "splitter") && ok;
    return ok;
}

// A click in the left half copies a text (CR line ends), a file URL and
// library rows; a click in the right half logs what the clipboard holds
// (a flavour over 256 bytes is written to clipboard-TYPE.bin instead).
class ClipboardPanel : public DemoPanel {
public:
    bool OnLeftMouseDown(const KytPoint& point, int) override
    {
        if (point.x < GetSize().width / 2) {
            ScrapRef scrap = nullptr;
            // Empties the clipboard and yields the reference the three puts need, so no flavour of
            // an earlier copy remains.
            ClearScrap(&scrap);
            // The lengths count bytes without the closing null: 3 + 1 + 3 = 7 here, 18 for the
            // URL, 4 for the rows. They must change with the texts.
            PutScrapFlavor(scrap, FourCC("TEXT"), 0, 7, "one\rtwo");
            PutScrapFlavor(scrap, FourCC("furl"), 0, 18, "file:///tmp/a%20b/");
            PutScrapFlavor(scrap, FourCC("CvDB"), 0, 4, "rows");
            DemoLog("copied");
            return true;
        }
        ScrapRef scrap = nullptr;
        GetCurrentScrap(&scrap);
        std::string line = "clipboard";
        const std::pair<const char*, ScrapFlavorType> types[] = {
            {"TEXT", FourCC("TEXT")}, {"furl", FourCC("furl")}, {"CvDB", FourCC("CvDB")}};
        for (const auto& [type, t] : types) {
            Size size = 0;
            line += std::string(" ") + type + "=";
            if (GetScrapFlavorSize(scrap, t, &size) != noErr) {
                // A dash marks a missing flavour; one that is present but empty leaves nothing
                // after the equals sign.
                line += "-";
                continue;
            }
            std::string data(size_t(size), '\0');
            GetScrapFlavorData(scrap, t, &size, data.data());
            if (data.size() > 256) {  // a long one goes to a file of its own, beside the log
                const std::string file = std::string("clipboard-") + type + ".bin";
                if (FILE* f = std::fopen(file.c_str(), "wb")) {
                    std::fwrite(data.data(), 1, data.size(), f);
                    std::fclose(f);
                }
                line += "(" + std::to_string(data.size()) + " bytes in " + file + ")";
                continue;
            }
            for (char c : data)
                line += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
        }
        // The line is passed as an argument, not as the format, since clipboard data may hold
        // percent signs: the %20b of the copied URL would be read as a conversion.
        DemoLog("%s", line.c_str());
        return true;
    }
};

bool ClipboardFixture(DemoWindow& w)
{
    auto* panel = Make<ClipboardPanel>();
    const KytPoint at(0, 0);
    const KytSize size(560, 240);
    return panel->Create(&w, &at, &size, nullptr, nullptr, 30, "clipboard", KytActiveRect::kToolbarBackground);
}

const bool registered = [] {
    DemoFixtures()["panes"] = PanesFixture;
    DemoFixtures()["clipboard"] = ClipboardFixture;
    return true;
}();

}  // namespace
