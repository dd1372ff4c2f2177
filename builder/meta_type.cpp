// Meta types: pin layout, pictures, names and the "[_MetaType]" text form.
#include "builder/meta_type.h"

#include "builder/section_reader.h"
#include "framework/kyt_names.h"
#include "synth/module_type.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Steps of one side's pins: up to four sit symmetrically about the middle of
// the 48-unit default height; more start at 6 and follow each other at 9.
std::vector<int16_t> pin_steps(int n)
{
    // The first value is measured from the top, the others from the pin before. Three pins sit at
    // 10, 24 and 38, four at 7, 18, 30 and 41, so both sets centre on 24.
    switch (n) {
    case 1: return {24};
    case 2: return {13, 22};
    case 3: return {10, 14, 14};
    case 4: return {7, 11, 12, 11};
    default: break;
    }
    std::vector<int16_t> steps;
    // Five pins sit at 6, 15, 24, 33 and 42; a sixth would be at 51, past the default height. With
    // no pins the list stays empty.
    if (n > 4) {
        steps.assign(size_t(n), 9);
        steps[0] = 6;
    }
    return steps;
}

std::string text_or_empty(const char* text) { return text ? std::string(text) : std::string(); }

// A count as the text stores it: a whole decimal number in 0..kMetaTypePinCountMax, else 0.
int read_count(const SectionReader& section, const char* key)
{
    // Absent, malformed, negative and too large counts all read as 0, so a damaged text cannot ask
    // for a huge number of pins.
    const std::string* value = section.Find(key);
    if (!value)
        return 0;
    int n = 0;
    const char* end = value->data() + value->size();
    const auto [ptr, error] = std::from_chars(value->data(), end, n);
    if (error != std::errc() || ptr != end || n < 0 || n > kMetaTypePinCountMax)
        return 0;
    return n;
}

// The help vector grown with "<word> #<n>" texts or shrunk to n entries.
void resize_help(std::vector<std::string>& help, int n, const char* word)
{
    // Shrinking drops the texts at the end. Growing keeps the present ones and numbers the new
    // ones from 1: going from 2 to 4 inlets adds "inlet #3" and "inlet #4".
    const int current = int(help.size());
    if (n < current)
        help.resize(size_t(std::max(n, 0)));
    for (int i = current; i < n; ++i)
        help.push_back(std::string(word) + " #" + IntToText(i + 1));
}

}  // namespace

// ---------------------------------------------------------------- _MetaType

_MetaType::_MetaType(int inputs, int outputs) : inputCount(inputs), outputCount(outputs)
{
    ComputePinLayout();
    SetPictureFromCounts();
}

void _MetaType::ComputePinLayout()
{
    // Both columns are built afresh each time, so the shift below cannot add up over repeated
    // changes.
    inputOffsets = pin_steps(inputCount);
    outputOffsets = pin_steps(outputCount);
    // The shorter column moves down toward the middle of a tall module.
    const int m = std::max(inputCount, outputCount);
    const int s = std::min(inputCount, outputCount);
    // The test on s keeps a side without pins out, as its list has no first element to move.
    if (m >= 6 && inputCount != outputCount && s >= 1) {
        std::vector<int16_t>& shorter = inputCount < outputCount ? inputOffsets : outputOffsets;
        // Since the offsets are steps, changing the first moves the whole column. For 8 inputs and
        // 2 outputs, min(3, 6) * 4.5 gives 13.5, cut to 13: the outputs go from 13 and 35 to 26
        // and 48. For 8 and 7 the difference of 1 is the limit, and the shift is 4.
        const double shift = std::floor(double(std::min(m - 5, m - s)) * 4.5);
        shorter[0] = int16_t(shorter[0] + int16_t(shift));
    }
}

void _MetaType::SetPictureFromCounts()
{
    // Two inputs and one output give "2input.1output"; a type without pins gets a picture name of
    // its own.
    if (inputCount == 0 && outputCount == 0)
        SetPictureNames("mover");
    else
        SetPictureNames(IntToText(inputCount) + "input." + IntToText(outputCount) + "output");
}

void _MetaType::SetPictureNames(const std::string& name)
{
    icon = name;
    picture = name;
}

bool _MetaType::SetInputCount(int n)
{
    // An unchanged count leaves layout and pictures alone. A changed one puts the picture named by
    // the counts back, so a caller that wants another picture must set it afterwards.
    if (n == inputCount)
        return false;
    inputCount = n;
    ComputePinLayout();
    SetPictureFromCounts();
    return true;
}

bool _MetaType::SetOutputCount(int n)
{
    if (n == outputCount)
        return false;
    outputCount = n;
    ComputePinLayout();
    SetPictureFromCounts();
    return true;
}

std::string _MetaType::GetMomName() const
{
    // Graph::TypeForName applies the same two steps to a name it reads, so both places must change
    // together.
    std::string name = GetName();
    KytMakeIdentifier(name);
    KytToLowerAscii(name);
    return name;
}

std::ostream& _MetaType::WriteFields(std::ostream& out) const
{
    out << "nb_in_slot=" << IntToText(GetInputCount()) << '\n';
    out << "nb_out_slot=" << IntToText(GetOutputCount()) << '\n';
    // The keys count pins from 0, while the default texts made by resize_help count from 1.
    for (int i = 0; i < GetInputCount(); ++i)
        out << "in_help_" << IntToText(i) << '=' << HelpTextForLayout(GetInputHelp(i)) << '\n';
    for (int i = 0; i < GetOutputCount(); ++i)
        out << "out_help_" << IntToText(i) << '=' << HelpTextForLayout(GetOutputHelp(i)) << '\n';
    return out;
}

bool _MetaType::ReadFields(const SectionReader& section)
{
    const int inputs = read_count(section, "nb_in_slot");
    const int outputs = read_count(section, "nb_out_slot");
    // A section without a count line sets that side to 0 pins rather than keeping the former
    // count. Help texts are not read at this level; UserMetaType::ReadFields adds them.
    SetInputCount(inputs);
    SetOutputCount(outputs);
    return true;
}

std::ostream& _MetaType::WriteSection(std::ostream& out) const
{
    out << "[_MetaType]\n";
    return WriteFields(out);
}

// ---------------------------------------------------------------- MetaType

MetaType::MetaType(CModuleType* moduleType)
    : _MetaType(moduleType->GetInletCount(), moduleType->GetOutletCount()), type(moduleType)
{
    // Replaces the picture the base constructor derived from the pin counts.
    SetPictureNames(module_type_builder_name(*type));
    // The parameters are gathered once in index order, which lets GetParameter check an index
    // against the list.
    for (int i = 0; i < type->GetArgumentCount(); ++i)
        parameters.push_back(type->GetArgument(unsigned(i)));
}

std::string MetaType::GetName() const { return type->GetTypeName(); }
// The module type hands out C strings that may be null; these become empty strings here.
std::string MetaType::GetShortName() const { return text_or_empty(type->GetDisplayName()); }
std::string MetaType::GetLongName() const { return text_or_empty(type->GetLabel()); }
std::string MetaType::GetHelp() const { return text_or_empty(type->GetHelpText()); }

std::string MetaType::GetMessageName(int i) const
{
    CMessage* message = GetMessage(i);
    return message ? text_or_empty(message->GetName()) : std::string();
}

std::string MetaType::GetInputHelp(int i) const
{
    // A negative index is stopped before the cast, which would turn it into a very large unsigned
    // number.
    return i < 0 ? std::string() : text_or_empty(type->GetInletName(unsigned(i)));
}

std::string MetaType::GetOutputHelp(int i) const
{
    return i < 0 ? std::string() : text_or_empty(type->GetOutletName(unsigned(i)));
}

int MetaType::GetMessageCount() const { return type->GetMessageCount(); }
CMessage* MetaType::GetMessage(int i) const { return i < 0 ? nullptr : type->GetMessage(unsigned(i)); }
int MetaType::GetParameterCount() const { return int(parameters.size()); }

CParameter* MetaType::GetParameter(int i) const
{
    return i < 0 || i >= int(parameters.size()) ? nullptr : parameters[size_t(i)];
}

bool MetaType::HasPanel() const
{
    // A null layout and an empty one both mean that there is no panel.
    const char* layout = type->GetPanelLayout();
    return layout && *layout;
}

bool MetaType::IsPolyphonicSource() const { return type->GetAttribute3(); }
bool MetaType::IsVoiceMixer() const { return type->GetAttribute4(); }
bool MetaType::IsInlet() const { return type->IsInlet(); }
bool MetaType::IsOutlet() const { return type->IsOutlet(); }
bool MetaType::IsAudioOutput() const { return type->GetAttribute5(); }

// ---------------------------------------------------------------- UserMetaType

UserMetaType::UserMetaType(const std::string& typeName, const std::string& helpText, int inputs, int outputs,
                           int libraryId)
    : _MetaType(inputs, outputs), name(CutToFixedText(typeName)), id(libraryId), help(helpText),
      inputHelp(size_t(std::max(inputs, 0))), outputHelp(size_t(std::max(outputs, 0))),
      dummy(CParameter::Create("Dummy", 1, 1, 1, false))
{
    // The name is kept with underscores, and GetShortName turns them back into blanks for display.
    // The help texts start empty at the sizes given; the numbered defaults appear when a count is
    // raised later.
    KytSpacesToUnderscores(name);
    // Named by its counts, "0input.0output" included.
    UseLibraryIcon(IntToText(inputs) + "input." + IntToText(outputs) + "output");
}

UserMetaType::~UserMetaType() = default;

void UserMetaType::UseLibraryIcon(const std::string& pictureName)
{
    // The order matters: SetPictureNames sets icon and picture alike, and the icon is then
    // replaced.
    SetPictureNames(pictureName);
    SetIcon("LIB.BMP");
}

bool UserMetaType::SetInputCount(int n)
{
    // The old count has to be compared before the base call changes it. When nothing changes, the
    // help texts stay untouched.
    if (n == GetInputCount())
        return false;
    _MetaType::SetInputCount(n);
    resize_help(inputHelp, n, "inlet");
    return true;
}

bool UserMetaType::SetOutputCount(int n)
{
    if (n == GetOutputCount())
        return false;
    _MetaType::SetOutputCount(n);
    resize_help(outputHelp, n, "outlet");
    return true;
}

bool UserMetaType::SetPatchInputCount(int n)
{
    // The count goes first because a change resets the picture. The picture is then set even when
    // the count was the same, so the "_Mod_" form is in place after any call.
    const bool changed = SetInputCount(n);
    UseLibraryIcon("_Mod_" + IntToText(GetInputCount()) + "input." + IntToText(GetOutputCount()) + "output");
    return changed;
}

bool UserMetaType::SetPatchOutputCount(int n)
{
    const bool changed = SetOutputCount(n);
    UseLibraryIcon("_Mod_" + IntToText(GetInputCount()) + "input." + IntToText(GetOutputCount()) + "output");
    return changed;
}

std::string UserMetaType::GetShortName() const
{
    std::string shown = name;
    KytUnderscoresToSpaces(shown);
    return shown;
}

std::string UserMetaType::GetInputHelp(int i) const
{
    return i < 0 || i >= int(inputHelp.size()) ? std::string() : inputHelp[size_t(i)];
}

std::string UserMetaType::GetOutputHelp(int i) const
{
    return i < 0 || i >= int(outputHelp.size()) ? std::string() : outputHelp[size_t(i)];
}

// Index 0 yields the one placeholder parameter, which the type goes on owning; other indexes yield
// null.
CParameter* UserMetaType::GetParameter(int i) const { return i == 0 ? dummy.get() : nullptr; }

bool UserMetaType::SetInputHelp(int i, const std::string& text)
{
    // An index outside the present pins is refused and nothing grows, so the counts must be set
    // before the texts.
    if (i < 0 || i >= int(inputHelp.size()))
        return false;
    // The text is cut to the fixed length on the way in, so the stored form may be shorter than
    // the one given.
    inputHelp[size_t(i)] = CutToFixedText(text);
    return true;
}

bool UserMetaType::SetOutputHelp(int i, const std::string& text)
{
    if (i < 0 || i >= int(outputHelp.size()))
        return false;
    outputHelp[size_t(i)] = CutToFixedText(text);
    return true;
}

bool UserMetaType::ReadFields(const SectionReader& section)
{
    // The counts come first: they bound the loops below. A pin without a help line keeps the text
    // it has.
    _MetaType::ReadFields(section);
    for (int i = 0; i < GetInputCount(); ++i)
        if (const std::string* text = section.Find("in_help_" + IntToText(i)))
            SetInputHelp(i, *text);
    for (int i = 0; i < GetOutputCount(); ++i)
        if (const std::string* text = section.Find("out_help_" + IntToText(i)))
            SetOutputHelp(i, *text);
    return true;
}

// ---------------------------------------------------------------- helpers

bool SameTypeName(const _MetaType& a, const _MetaType& b) { return a.GetName() == b.GetName(); }

KytPoint DefaultModuleSize(const _MetaType&) { return KytPoint(48, 48); }

std::string HelpTextForLayout(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // A line break inside the text would end its key=value line and leave the rest as a stray
        // line. The pair "\r\n" becomes two blanks.
        if (c == '\r' || c == '\n')
            c = ' ';
        // "*/" would end the MOM comment that carries the layout.
        if (c == '/' && !out.empty() && out.back() == '*')
            out += ' ';
        out += c;
    }
    // What the reader gives back: a fixed field, without the blanks it trims.
    out = CutToFixedText(std::move(out));
    // Trimming follows the cut, since the cut can leave a blank at the new end.
    Trim(out);
    return out;
}
