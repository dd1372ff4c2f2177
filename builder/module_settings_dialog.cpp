// The module settings dialog and the inlet/outlet help dialog.
#include "builder/module_settings_dialog.h"

#include "builder/bench_window.h"
#include "builder/builder_commands.h"
#include "builder/graph.h"
#include "builder/meta_type.h"
#include "framework/kyt_names.h"
#include "framework/kyt_report.h"
#include "platform/cf_string.h"
#include "platform/ui/hiview.h"
#include "synth/module_type.h"
#include "toolkit/kyt_window.h"

#include <algorithm>
#include <cctype>
#include <vector>
#include <cstdio>
#include <memory>

namespace {

// Goes with a numeric control id to pick one control from a loaded NIB; both dialogs bind their
// controls with it.
constexpr OSType kSignature = FourCC("CRVd");
// Carbon's standard OK command. HandleCommand compares with it to decide on the checks, and both
// Run methods compare RunModal's answer with it; any other answer counts as cancelled.
constexpr UInt32 kOk = FourCC("ok  ");
constexpr char kEditModule[] = "the edit module dialog";
constexpr char kEditLetModule[] = "the edit let module dialog";

// A control made at run time, wrapped like the NIB's.
class MadeControl : public KytCarbonControl {
public:
    explicit MadeControl(ControlRef made) { control = made; }
};

// A real value as the dialog writes it: %g, six significant digits.
std::string RealText(float value)
{
    // The longest %g text of a float, such as "-3.40282e+38", has 12 characters, so 32 are enough.
    // Six digits also hide the widening to double: 0.1f prints as "0.1".
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

// Tries the value as an integer first, then as a real; a value that is neither gives an empty
// text, so its field starts blank.
std::string ValueText(const ArgumentValue& value)
{
    int i = 0;
    float f = 0;
    if (GetIntArgument(value, i))
        return std::to_string(i);
    if (GetFloatArgument(value, f))
        return RealText(f);
    return std::string();
}

// "min and max" of the value's range in the dialog's forms; false for another kind.
bool RangeText(const ArgumentValue& value, std::string& minimum, std::string& maximum)
{
    // A range counts only when both of its ends can be read as the same kind, integer before real.
    // On false the two strings are left as they came in.
    int i = 0, j = 0;
    float f = 0, g = 0;
    if (GetIntMinimum(value.parameter, i) && GetIntMaximum(value.parameter, j)) {
        minimum = std::to_string(i);
        maximum = std::to_string(j);
        return true;
    }
    if (GetFloatMinimum(value.parameter, f) && GetFloatMaximum(value.parameter, g)) {
        minimum = RealText(f);
        maximum = RealText(g);
        return true;
    }
    return false;
}

Rect Bounds(const KytCarbonControl& c)
{
    // A wrapper without a control answers the empty rectangle instead of passing null to the
    // Control Manager.
    Rect r{0, 0, 0, 0};
    if (c.GetControl())
        GetControlBounds(c.GetControl(), &r);
    return r;
}

// A control made at run time joins the window's content, which then owns it
// (made controls are not placed in a window by their making): shown and
// drawn with the NIB's, released with the window.
void Embed(WindowRef window, ControlRef control)
{
    ControlRef root = nullptr;
    GetRootControl(window, &root);
    // Without a root view nothing takes the control over, so it is released here before the throw;
    // otherwise it would leak.
    if (!root) {
        CFRelease(control);
        throw KytCarbonError(paramErr);
    }
    // The parent view retains its subview, so the release that follows gives up only the reference
    // from the making.
    HIViewAddSubview(root, control);
    CFRelease(control);
}

// Moves top and bottom alike, so the height stays. The casts are needed because Rect holds 16-bit
// fields and the sums are int.
Rect Lowered(Rect r, int dy) { return Rect{SInt16(r.top + dy), r.left, SInt16(r.bottom + dy), r.right}; }

// A help text as the MOM comment can hold it.
std::string CommentSafe(std::string text)
{
    // Replaced one for one, so a CR LF pair becomes two blanks.
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    for (size_t at = 0; (at = text.find("*/", at)) != std::string::npos; at += 3)
        text.replace(at, 2, "* /");
    return text;
}

}  // namespace

// ---- the rows

int SettingsRows::Layout(KytCarbonDialog& dialog, int count, KytCarbonControl label1, KytCarbonControl edit1,
                         KytCarbonControl label2, KytCarbonControl edit2)
{
    labels.clear();
    edits.clear();
    // Taken before the early return because Fill shrinks the dialog by this pitch when there is no
    // row at all.
    pitch = edit2.GetTop() - edit1.GetTop();
    if (count <= 0)
        return 0;
    labels.push_back(label1);
    edits.push_back(edit1);
    if (count == 1) {
        // A single row hides the NIB's second one, and the negative result lets the caller pull
        // the buttons up by that row.
        label2.SetVisible(false, false);
        edit2.SetVisible(false, false);
        return -pitch;
    }
    labels.push_back(label2);
    edits.push_back(edit2);
    const Rect labelBounds = Bounds(label2);
    const Rect editBounds = Bounds(edit2);
    // Row k + 2 is the NIB's second row lowered by k pitches. With count 4 and a pitch of 30, the
    // rows made lie 30 and 60 below it, and the dialog grows by 60.
    for (int k = 1; k <= count - 2; ++k) {
        ControlRef label = nullptr;
        ControlRef edit = nullptr;
        const Rect labelAt = Lowered(labelBounds, k * pitch);
        const Rect editAt = Lowered(editBounds, k * pitch);
        if (OSStatus s = CreateStaticTextControl(dialog.GetWindow(), &labelAt, CFSTR("Static"), nullptr, &label))
            throw KytCarbonError(s);
        // Embedded before the edit field is made: if that making fails and throws, the window
        // already owns the label.
        Embed(dialog.GetWindow(), label);
        if (OSStatus s = CreateEditUnicodeTextControl(dialog.GetWindow(), &editAt, CFSTR("Edit"), false, nullptr, &edit))
            throw KytCarbonError(s);
        Embed(dialog.GetWindow(), edit);
        MadeControl madeLabel(label), madeEdit(edit);
        madeLabel.SetVisible(true, false);
        madeEdit.SetVisible(true, false);
        labels.push_back(madeLabel);
        edits.push_back(madeEdit);
    }
    return (count - 2) * pitch;
}

// ---- module settings

bool ModuleSettingsEditor::Run(Node* edited)
{
    node = edited;
    // The dialog parses into this copy and never into the node, so leaving by Cancel needs no
    // undoing.
    arguments = node->arguments;
    name = KytStripUniquePrefix(node->name);
    type = node->type;
    row = node->commit;
    WindowRef window = bench && bench->GetWindow() ? bench->GetWindow()->GetWindowRef() : nullptr;
    DialogEditModule dialog(window, this);
    return dialog.Run();
}

void ModuleSettingsEditor::SetName(const std::string& text)
{
    if (text.empty())
        return;
    std::string out = text;
    // Works byte by byte, so "Bass 2" becomes "Bass_2" and a two-byte UTF-8 character would become
    // two underscores. The cast keeps bytes above 0x7F from reaching isalnum as negative numbers,
    // which is undefined.
    for (char& c : out)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    name = out;
}

bool ModuleSettingsEditor::Commit()
{
    try {
        auto* command = new BuilderCmd::ModuleSettings(bench, node, name, row, &arguments, type);
        // The command is deleted here only when the bench answers false; after true it must not be
        // touched.
        if (!bench->SubmitCommand(command))
            delete command;
    } catch (...) {
    }
    return true;
}

DialogEditModule::DialogEditModule(WindowRef parentWindow, ModuleSettingsEditor* edited)
    : parent(parentWindow), editor(edited)
{
    FSRef bundle;
    if (!KytFindSharedBundle(&bundle))
        return;
    try {
        LoadFromNib(bundle, CFSTR("Corvane Dialogs"), CFSTR("4000 Edit Module"));
        okButton = KytCarbonControl(this, kSignature, 4001);
        cancelButton = KytCarbonControl(this, kSignature, 4002);
        nameField = KytCarbonControl(this, kSignature, 4010);
        nameText = KytCarbonControl(this, kSignature, 4011);
        rowControl = KytCarbonControl(this, kSignature, 4012);
        label1 = KytCarbonControl(this, kSignature, 4020);
        edit1 = KytCarbonControl(this, kSignature, 4021);
        label2 = KytCarbonControl(this, kSignature, 4022);
        edit2 = KytCarbonControl(this, kSignature, 4023);
        // Set last, so a throw while loading or binding leaves it false and Run declines to show a
        // half-bound dialog.
        built = true;
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kEditModule, KytDialogStage::kInitializing);
    }
}

// Buttons and window height change by the same amount, which keeps the buttons at their distance
// from the bottom edge. A negative dy shrinks the dialog.
void DialogEditModule::MoveButtons(int dy)
{
    okButton.MoveBy(0, dy);
    cancelButton.MoveBy(0, dy);
    GrowBy(0, dy);
}

void DialogEditModule::Fill()
{
    std::string shown = editor->name;
    // Names are kept with "_" for blanks; the user sees and edits blanks, and SetName turns them
    // back on OK.
    KytUnderscoresToSpaces(shown);
    SetTitle(editor->type->GetShortName() + " \"" + shown + "\" Settings");
    nameField.SetEditText(shown, false);
    nameText.SetVisible(false, false);
    if (editor->type->HasPanel()) {
        // The row counts from 0 in the editor and from 1 in the control; Run takes the 1 off
        // again.
        rowControl.SetValue(editor->row + 1);
        rowControl.Enable(false);
    } else {
        // The 1 is for show only: for a type without a panel Run does not read the control, and
        // the editor's row is committed as copied.
        rowControl.SetValue(1);
        rowControl.Disable(false);
    }
    std::vector<ArgumentValue*> shownValues;
    // Values without a parameter, or whose parameter's flag is off, get no row but stay in the
    // list and are committed unchanged. The pointers refer into editor->arguments, so its elements
    // must stay in place until Run has read the fields.
    for (ArgumentValue& value : editor->arguments)
        if (value.parameter && value.parameter->GetFlag())
            shownValues.push_back(&value);
    const int count = int(shownValues.size());
    if (count == 0) {
        // Called with no rows just to clear the lists and measure the pitch. The first label then
        // carries the message, and the dialog loses the height of the second row.
        rows.Layout(*this, 0, label1, edit1, label2, edit2);
        label1.SetStaticText("There is no parameter.", false);
        edit1.SetVisible(false, false);
        label2.SetVisible(false, false);
        edit2.SetVisible(false, false);
        MoveButtons(-rows.pitch);
        return;
    }
    MoveButtons(rows.Layout(*this, count, label1, edit1, label2, edit2));
    for (int j = 0; j < count; ++j) {
        const char* label = shownValues[size_t(j)]->parameter->GetName();
        rows.labels[size_t(j)].SetStaticText(label ? label : "", false);
        rows.edits[size_t(j)].SetEditText(ValueText(*shownValues[size_t(j)]), false);
        // Ties the field to its value. CheckValues and Run find the value through this reference,
        // not through the row number, which differs from the argument index once a value is
        // skipped.
        rows.edits[size_t(j)].SetReference(reinterpret_cast<SRefCon>(shownValues[size_t(j)]));
    }
}

std::string ModuleNameRefusal(const std::string& text)
{
    // What MOM takes in a name (blanks become "_"); anything else would be
    // changed behind the user's back, so it is named and refused.
    std::vector<std::string> refused;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Length of a UTF-8 character from its first byte, so that "é" (C3 A9) is named whole and
        // not as two broken bytes. A stray continuation byte counts as one.
        size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // A character cut off at the end of the text must not carry the index past it.
        n = std::min(n, text.size() - i);
        const std::string character = text.substr(i, n);
        i += n;
        if (n == 1 && (std::isalnum(c) || c == ' ' || c == '_'))
            continue;
        // Each character is named once, in order of first appearance: "a!b?c!" gives "!" and "?".
        if (std::find(refused.begin(), refused.end(), character) == refused.end())
            refused.push_back(character);
    }
    if (refused.empty())
        return std::string();
    std::string list;
    // Commas between the entries and "and" before the last: "!", "?" and "#".
    for (size_t k = 0; k < refused.size(); ++k)
        list += (k == 0 ? "" : k + 1 == refused.size() ? " and " : ", ") + ("\"" + refused[k] + "\"");
    return "A module name may hold only the letters A to Z and a to z, the digits 0 to 9, blanks and \"_\": " +
           list + (refused.size() == 1 ? " is" : " are") + " not allowed.";
}

// Collects the name's refusal and one sentence per failing row, parted by blank lines, so the user
// sees all problems at once.
std::string DialogEditModule::CheckValues() const
{
    std::string message = ModuleNameRefusal(nameField.GetEditText());
    for (size_t j = 0; j < rows.edits.size(); ++j) {
        auto* value = reinterpret_cast<ArgumentValue*>(rows.edits[j].GetReference());
        std::string minimum, maximum;
        // A field without a value, or a value without a readable range, is passed over and cannot
        // hold the dialog open.
        if (!value || !RangeText(*value, minimum, maximum))
            continue;
        // The rules the commit reads the text by: a whole number within range.
        ArgumentValue probe = *value;
        // Parsed into the copy, so a check followed by Cancel leaves the editor's values alone.
        if (ParseArgument(probe, rows.edits[j].GetEditText()))
            continue;
        if (!message.empty())
            message += "\n\n";
        message += "The value for " + rows.labels[j].GetStaticText() + " must be between " + minimum + " and " +
                   maximum + ".";
    }
    return message;
}

// The result tells whether the command was handled here, and close whether the dialog ends. Cancel
// closes without any check, so bad entries never trap the user.
bool DialogEditModule::HandleCommand(UInt32 command, bool& close)
{
    if (command == kOk) {
        const std::string refusals = CheckValues();
        close = refusals.empty();
        if (!close)
            KytReportWarningText(__FILE__, __LINE__, refusals);
        return true;
    }
    if (command == FourCC("not!")) {
        close = true;
        return true;
    }
    close = false;
    return false;
}

bool DialogEditModule::Run()
{
    if (!built)
        return false;
    try {
        Fill();
        if (RunModal() != kOk)
            return true;
        editor->SetName(nameField.GetEditText());
        if (editor->type->HasPanel())
            editor->row = rowControl.GetValue() - 1;
        // HandleCommand has already checked these texts. They are written through the references
        // into editor->arguments, which has to happen before Commit hands that list to the
        // command.
        for (const KytCarbonControl& edit : rows.edits)
            if (auto* value = reinterpret_cast<ArgumentValue*>(edit.GetReference()))
                ParseArgument(*value, edit.GetEditText());
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kEditModule, KytDialogStage::kDisplaying);
        return false;
    }
    return editor->Commit();
}

// ---- inlet and outlet help

bool LetModuleSettingsEditor::Run(Node* edited)
{
    node = edited;
    type = node->type;
    DialogEditLetModule dialog(parent, this);
    return dialog.Run();
}

bool LetModuleSettingsEditor::Commit(const std::vector<std::string>& texts)
{
    try {
        // Emptied first, so a second commit does not append to the texts of the one before.
        helps.clear();
        for (const std::string& text : texts)
            helps.push_back(CommentSafe(text));
        auto* command = new BuilderCmd::LetModuleSettings(bench, patchType, type, &helps);
        if (!bench->SubmitCommand(command))
            delete command;
    } catch (...) {
    }
    return true;
}

DialogEditLetModule::DialogEditLetModule(WindowRef parentWindow, LetModuleSettingsEditor* edited)
    : parent(parentWindow), editor(edited)
{
    FSRef bundle;
    if (!KytFindSharedBundle(&bundle))
        return;
    try {
        LoadFromNib(bundle, CFSTR("Corvane Dialogs"), CFSTR("4100 Edit Let Module"));
        okButton = KytCarbonControl(this, kSignature, 4101);
        cancelButton = KytCarbonControl(this, kSignature, 4102);
        label1 = KytCarbonControl(this, kSignature, 4110);
        edit1 = KytCarbonControl(this, kSignature, 4111);
        label2 = KytCarbonControl(this, kSignature, 4112);
        edit2 = KytCarbonControl(this, kSignature, 4113);
        built = true;
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kEditLetModule, KytDialogStage::kInitializing);
    }
}

bool DialogEditLetModule::Run()
{
    if (!built)
        return false;
    std::vector<std::string> texts;
    try {
        const bool inlet = editor->type->IsInlet();
        // An inlet module passes the sub-patch's inputs on through its own outputs, and an outlet
        // takes the sub-patch's outputs at its inputs. An inlet with three outputs therefore gives
        // the rows "Inlet 1" to "Inlet 3", filled from input helps 0 to 2 of the patch type.
        const int count = inlet ? editor->type->GetOutputCount() : editor->type->GetInputCount();
        SetTitle(inlet ? "Edit Inlet Help" : "Edit Outlet Help");
        if (count >= 1) {
            // One pin shrinks the dialog by a pitch, two leave it as it is, and five grow it by
            // three.
            const int grown = rows.Layout(*this, count, label1, edit1, label2, edit2);
            okButton.MoveBy(0, grown);
            cancelButton.MoveBy(0, grown);
            GrowBy(0, grown);
            for (int j = 0; j < count; ++j) {
                rows.labels[size_t(j)].SetStaticText((inlet ? "Inlet " : "Outlet ") + std::to_string(j + 1), false);
                std::string help = editor->patchType ? (inlet ? editor->patchType->GetInputHelp(j)
                                                              : editor->patchType->GetOutputHelp(j))
                                                     : std::string();
                // The same limit of 255 characters that UserMetaType keeps for its help texts.
                if (help.size() > 255)
                    help.resize(255);
                rows.edits[size_t(j)].SetEditText(help, false);
            }
        }
        if (RunModal() != kOk)
            return true;
        // Row order is pin order, so the position in texts tells the command which pin a help
        // belongs to.
        for (const KytCarbonControl& edit : rows.edits)
            texts.push_back(edit.GetEditText());
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kEditLetModule, KytDialogStage::kDisplaying);
        return false;
    }
    return editor->Commit(texts);
}
