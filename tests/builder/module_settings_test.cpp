// The module settings dialogs over the shipped "Corvane Dialogs" NIB, run
// from the bench's "MoSe" command in a headless window: rows made for the
// shown arguments, the range check at OK, the commit as one undoable step,
// and the inlet/outlet help dialog. A scripted user works inside the modal
// loop through the input queue.
#include "builder/bench_window.h"
#include "builder/builder_frame.h"
#include "builder/module_settings_dialog.h"
#include "catalogue/module_catalogue.h"
#include "framework/kyt_names.h"
#include "platform/standard_alert.h"
#include "synth/type_repository.h"
#include "tests/toolkit/views_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr OSType kSig = FourCC("CRVd");
using P = KytPoint;

// A control found in the window, wrapped like the NIB's.
class Made : public KytCarbonControl {
public:
    explicit Made(ControlRef made) { control = made; }
};

class ModuleSettingsTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        previousAlerts = SetAlertService(&alerts);
        bench = new CBenchWnd(&frame, metaTypes, userTypes, missing);
        views.emplace_back(bench);
        bench->Create(window.get(), P(0, 0), KytSize(400, 300), nullptr);
    }
    void TearDown() override
    {
        SetAlertService(previousAlerts);
        ViewsTest::TearDown();
    }
    Node* Add(const char* type, const char* name, P at)
    {
        MetaType* meta = metaTypes.Find(type);
        EXPECT_NE(meta, nullptr) << type;
        if (!bench->AddNode(Node(at, meta, name, bench->NextIdCounter())))
            return nullptr;
        Node* node = &bench->Nodes().back();
        node->AttachToBench(node->type->GetPicture(), bench);
        return node;
    }
    // Opens the settings of the node, as the menu command does, with the
    // scripted steps queued to run inside the dialog's loop.
    void Edit(Node* node, std::vector<std::function<void()>> steps)
    {
        pending = std::move(steps);
        next = 0;
        Queue();
        bench->DeselectAll();
        bench->SelectNode(node);
        EXPECT_TRUE(bench->ProcessCommand(FourCC("MoSe")));
    }
    // Queues the next step; each step's presses are queued before the step after it.
    void Queue()
    {
        if (next >= pending.size())
            return;
        UIInput in;
        in.kind = UIInput::kCall;
        in.call = [this] {
            pending[next++]();
            Queue();
        };
        UIQueuePost(in);
    }
    static KytCarbonControl Control(SInt32 id) { return KytCarbonControl(HIToolboxModalWindow(), kSig, id); }
    static void Type(SInt32 id, const std::string& text) { Control(id).SetEditText(text, false); }
    // Presses a button of the running dialog.
    static void Press(SInt32 id)
    {
        const KytCarbonControl c = Control(id);
        HIPoint p{c.GetWidth() / 2.0, c.GetHeight() / 2.0};
        HIViewConvertPoint(&p, c.GetControl(), nullptr);
        const CGPoint origin = HIToolboxGlobalPoint(HIToolboxModalWindow(), CGPoint{0, 0});
        const CGPoint at{origin.x + p.x, origin.y + p.y - kWindowTitleBarHeight};
        for (auto kind : {UIInput::kMouseDown, UIInput::kMouseUp}) {
            UIInput in;
            in.kind = kind;
            in.where = at;
            UIQueuePost(in);
        }
    }
    std::string Title()
    {
        CFStringRef title = nullptr;
        CopyWindowTitleAsCFString(HIToolboxModalWindow(), &title);
        char text[256] = {};
        if (title) {
            CFStringGetCString(title, text, sizeof text, kCFStringEncodingUTF8);
            CFRelease(title);
        }
        return text;
    }
    int Undos() { return bench->GetUndoHandler().GetUndoCount(); }
    // The texts of the running dialog's controls that are not the NIB's, in order.
    static std::vector<std::string> MadeTexts()
    {
        std::vector<std::string> texts;
        ControlRef root = nullptr;
        GetRootControl(HIToolboxModalWindow(), &root);
        for (HIViewRef view = root ? HIViewGetFirstSubview(root) : nullptr; view; view = HIViewGetNextView(view)) {
            ControlID id{};
            GetControlID(view, &id);
            if (id.id != 0)
                continue;  // one of the NIB's
            const std::string text = Made(view).GetEditText();
            if (!text.empty())
                texts.push_back(text);
        }
        return texts;
    }

    std::vector<std::function<void()>> pending;
    size_t next = 0;
    MetaTypeTable metaTypes{&builtin_type_repository()};
    UserMetaTypeCache userTypes{nullptr};
    MissingTypeList missing;
    CBuilder frame;
    CBenchWnd* bench = nullptr;
    ScriptedAlertService alerts;
    AlertService* previousAlerts = nullptr;
};

float FloatValue(const Node* node, const char* name)
{
    for (const ArgumentValue& value : node->arguments) {
        float f = 0;
        if (value.parameter && std::string(value.parameter->GetName()) == name && GetFloatArgument(value, f))
            return f;
    }
    return -1;
}

}  // namespace

TEST_F(ModuleSettingsTest, RefusedValuesKeepTheDialogOpenAndOkCommitsOneStep)
{
    Node* beam = Add("beam", "my_beam", P(60, 60));
    ASSERT_NE(beam, nullptr);
    const float decay = FloatValue(beam, "Decay");
    std::string title, shownName;
    int buttonTop = 0, windowHeight = 0;
    size_t alertsBefore = 0, alertsAfterFirstOk = 0;
    std::vector<std::string> madeTexts;
    std::string refusal;
    Edit(beam, {
        [&] {
            title = Title();
            shownName = Control(4010).GetEditText();
            buttonTop = Control(4001).GetTop();
            Rect r{};
            GetWindowBounds(HIToolboxModalWindow(), kWindowContentRgn, &r);
            windowHeight = r.bottom - r.top;
            alertsBefore = alerts.Shown().size();
            madeTexts = MadeTexts();
            // Length: beyond any float; Frequency: out of 1..10000.
            Type(4021, "1e999");
            Type(4023, "50000");
            Press(4001);
        },
        [&] {
            alertsAfterFirstOk = alerts.Shown().size();
            if (!alerts.Shown().empty())
                refusal = alerts.Shown().back().message;
            Type(4010, "my osc");
            Type(4021, "2.5");
            Type(4023, "440");
            Press(4001);
        },
    });
    EXPECT_EQ(title, "Beam \"my beam\" Settings");
    EXPECT_EQ(shownName, "my beam");
    // Six shown arguments: four rows made at run time, 30 pixels apart, and
    // the buttons and the window four pitches further down than in the NIB.
    EXPECT_EQ(buttonTop, 170 + 4 * 30);
    EXPECT_EQ(windowHeight, 204 + 4 * 30);
    // The made rows are in the window's content, where they are drawn (and
    // released with the window).
    EXPECT_EQ(madeTexts, (std::vector<std::string>{"Decay", "10", "Number Of Modes", "25", "Excitation Point-x (m)",
                                                   "0.3", "Listening Point-x (m)", "0.3"}));
    EXPECT_EQ(alertsAfterFirstOk - alertsBefore, 1u);
    EXPECT_EQ(refusal,
              "The value for Length (m) must be between 0.01 and 1000.\n\n"
              "The value for Frequency (Hz) must be between 1 and 10000.");
    ASSERT_EQ(Undos(), 1);
    Node* edited = bench->FindNodeByName("my_osc");
    ASSERT_NE(edited, nullptr);
    EXPECT_FLOAT_EQ(FloatValue(edited, "Length (m)"), 2.5f);
    EXPECT_FLOAT_EQ(FloatValue(edited, "Frequency (Hz)"), 440.0f);
    EXPECT_FLOAT_EQ(FloatValue(edited, "Decay"), decay);
    bench->GetUndoHandler().Undo();
    EXPECT_NE(bench->FindNodeByName("my_beam"), nullptr);
}

TEST_F(ModuleSettingsTest, TextsThatAreNoWholeNumberAreRefused)
{
    // The Angle of a panpot, 0..1, and a keyboard's MIDI Channel, a whole
    // number 0..16 in its second field: texts a leading-number reading would
    // let through (as 0.5, 0 and 12) are refused, as the commit could not
    // read them.
    const struct {
        const char* type;
        SInt32 field;
        const char* text;
        bool refused;
    } cases[] = {{"panpot", 4021, "0.5abc", true}, {"panpot", 4021, "abc", true},  {"panpot", 4021, "1e999", true},
                 {"panpot", 4021, "", true},       {"panpot", 4021, "0.5", false}, {"panpot", 4021, " 0.25", false},
                 {"keyboard", 4023, "12abc", true}, {"keyboard", 4023, "12.5", true}, {"keyboard", 4023, "12", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text);
        Node* panpot = Add(c.type, "p", P(60, 60));
        ASSERT_NE(panpot, nullptr);
        const size_t before = alerts.Shown().size();
        Edit(panpot, {[&] {
                        Type(c.field, c.text);
                        Press(4001);
                    },
                    [&] {
                        if (HIToolboxModalWindow())
                            Press(4002);  // still open after a refusal: Cancel changes nothing
                    }});
        Pump();
        EXPECT_EQ(alerts.Shown().size() - before, c.refused ? 1u : 0u);
        EXPECT_EQ(Undos(), c.refused ? 0 : 1);
        bench->GetUndoHandler().Clear();
        bench->Clear();
    }
}

TEST_F(ModuleSettingsTest, AModuleWithoutShownArgumentsSaysSo)
{
    Node* vco = Add("vco", "osc", P(60, 60));
    ASSERT_NE(vco, nullptr);
    const int commit = vco->commit;
    std::string label;
    bool editShown = true;
    int buttonTop = 0;
    SInt32 row = 0;
    Edit(vco, {[&] {
        label = Control(4020).GetStaticText();
        editShown = HIViewIsVisible(Control(4021).GetControl());
        buttonTop = Control(4001).GetTop();
        row = Control(4012).GetValue();
        Control(4012).SetValue(4);  // row 3
        Type(4010, "");             // an empty name keeps the old one
        Press(4001);
    }});
    EXPECT_EQ(label, "There is no parameter.");
    EXPECT_FALSE(editShown);
    EXPECT_EQ(buttonTop, 170 - 30);
    EXPECT_EQ(row, commit + 1);
    Node* edited = bench->FindNodeByName("osc");
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->commit, 3);
    EXPECT_EQ(Undos(), 1);
}

TEST_F(ModuleSettingsTest, AnInletEditsTheSubPatchInputHelps)
{
    Node* inlet = Add("inlet_3", "in", P(60, 60));
    ASSERT_NE(inlet, nullptr);
    std::vector<std::string> labels, texts;
    std::string title;
    Edit(inlet, {[&] {
        title = Title();
        for (SInt32 id : {4110, 4112})
            labels.push_back(Control(id).GetStaticText());
        texts.push_back(Control(4111).GetEditText());
        Type(4111, "left */ signal\nand more");
        Press(4101);
    }});
    EXPECT_EQ(title, "Edit Inlet Help");
    EXPECT_EQ(labels, (std::vector<std::string>{"Inlet 1", "Inlet 2"}));
    EXPECT_EQ(texts[0], "inlet #1");
    // The help lands in the MOM comment: no comment end, no line break.
    EXPECT_EQ(bench->OwnType().GetInputHelp(0), "left * / signal and more");
    EXPECT_EQ(Undos(), 1);
}

// Regression: "Café €" silently became "Caf" and underscores. The dialog says
// under the field which characters a name may hold; OK with others names
// them and keeps the dialog open, and the name the user then types is kept.
TEST_F(ModuleSettingsTest, ANameWithCharactersMomCannotHoldIsRefusedBeforeOk)
{
    Node* vco = Add("vco", "osc", P(60, 60));
    ASSERT_NE(vco, nullptr);
    std::string hint, refusal;
    bool hintShown = false;
    size_t before = 0;
    Edit(vco, {[&] {
                   hint = Control(4016).GetStaticText();
                   hintShown = HIViewIsVisible(Control(4016).GetControl());
                   before = alerts.Shown().size();
                   Type(4010, "Caf\xC3\xA9 \xE2\x82\xAC \xC3\xA9");
                   Press(4001);
               },
               [&] {
                   if (alerts.Shown().size() > before)
                       refusal = alerts.Shown().back().message;
                   Type(4010, "Cafe 2");
                   Press(4001);
               }});
    EXPECT_EQ(hint, "Letters A-Z and a-z, digits 0-9, blanks and _");
    EXPECT_TRUE(hintShown);
    EXPECT_EQ(refusal, "A module name may hold only the letters A to Z and a to z, the digits 0 to 9, blanks and "
                       "\"_\": \"\xC3\xA9\" and \"\xE2\x82\xAC\" are not allowed.");
    EXPECT_NE(bench->FindNodeByName("Cafe_2"), nullptr);
    EXPECT_EQ(Undos(), 1);
}
