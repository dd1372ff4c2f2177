// corv-builder types and pictures.
#include "tools/corv-builder/builder_types.h"

#include "builder/meta_type.h"
#include "synth/type_repository.h"

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Prints the repository's module types as text in two forms: a block for each type with its names,
// pins, flags and parameters, and a table with one line for each picture name giving its pin
// offsets. Both forms wrap a module type in MetaType and read it from there. The table also covers
// shapes no module type stands for, by way of a small local type that has only pin counts and a
// picture name. Strings in the blocks are quoted and escaped down to printable ASCII, so a block's
// line cannot be broken by what a name contains.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    // Read as unsigned, so a byte above 0x7F stays positive and gives two hex digits: a newline
    // becomes \x0A, and a two-byte UTF-8 letter becomes two such escapes.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c > 0x7E) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string steps(const std::vector<int16_t>& offsets, const char* separator)
{
    std::string out;
    // The separator goes before each entry but the first: 3 and 10 with a comma give "3,10", and
    // an empty list gives an empty string.
    for (size_t i = 0; i < offsets.size(); ++i)
        out += (i ? separator : "") + std::to_string(offsets[i]);
    return out;
}

const char* yes_no(bool v) { return v ? "yes" : "no"; }

std::string number(float v)
{
    char text[32];
    // Nine significant digits are enough to read the same float back, at the price of 0.1 printing
    // as 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

void describe(std::string& out, const MetaType& type)
{
    out += "type " + quoted(type.GetName()) + " mom " + type.GetMomName() + "\n";
    out += "  names " + quoted(type.GetShortName()) + " " + quoted(type.GetLongName()) + "\n";
    out += "  inputs " + std::to_string(type.GetInputCount()) + " steps " + steps(type.GetInputOffsets(), " ") + "\n";
    out += "  outputs " + std::to_string(type.GetOutputCount()) + " steps " + steps(type.GetOutputOffsets(), " ") +
           "\n";
    out += "  picture " + quoted(type.GetPicture()) + " icon " + quoted(type.GetIcon()) + "\n";
    out += std::string("  flags panel ") + yes_no(type.HasPanel()) + " inlet " + yes_no(type.IsInlet()) + " outlet " +
           yes_no(type.IsOutlet()) + " polyphonic_source " + yes_no(type.IsPolyphonicSource()) + " voice_mixer " +
           yes_no(type.IsVoiceMixer()) + " audio_output " + yes_no(type.IsAudioOutput()) + "\n";
    for (int i = 0; i < type.GetParameterCount(); ++i) {
        CParameter* p = type.GetParameter(i);
        const char* shown = yes_no(p->GetFlag());
        // Any kind other than float is printed through the integer getters. A parameter without a
        // name prints as an empty quoted string, since a std::string must not be made from null.
        if (p->GetKind() == kParameterKindFloat)
            out += "  parameter " + quoted(p->GetName() ? p->GetName() : "") + " float " + number(p->GetFloatDefault()) +
                   " range " + number(p->GetFloatMin()) + " " + number(p->GetFloatMax()) + " shown " + shown + "\n";
        else
            out += "  parameter " + quoted(p->GetName() ? p->GetName() : "") + " int " +
                   std::to_string(p->GetIntDefault()) + " range " + std::to_string(p->GetIntMin()) + " " +
                   std::to_string(p->GetIntMax()) + " shown " + shown + "\n";
    }
}

}  // namespace

std::string builder_types_text(CTypeRepository& repository, const char* only)
{
    std::string out;
    for (int i = 0; i < repository.GetModuleTypeCount(); ++i) {
        CModuleType* type = repository.GetModuleType(unsigned(i));
        // Compared as text, not as pointers. A null only lets every type through, and a name that
        // matches nothing gives an empty result.
        if (only && type->GetTypeName() != std::string(only))
            continue;
        describe(out, MetaType(type));
    }
    return out;
}

std::string builder_pictures_text(CTypeRepository& repository)
{
    // By picture name; the first type to ask for a name labels it.
    std::map<std::string, std::string> lines;
    auto add = [&](const _MetaType& type, const std::string& label) {
        // emplace leaves an existing entry alone, so the order of the calls below decides the
        // labels: module types come first, and the made-up shapes only fill in names not yet
        // taken.
        lines.emplace(type.GetPicture(), type.GetPicture() + "\t" + label + "\t" + steps(type.GetInputOffsets(), ",") +
                                             "\t" + steps(type.GetOutputOffsets(), ",") + "\n");
    };
    for (int i = 0; i < repository.GetModuleTypeCount(); ++i) {
        MetaType type(repository.GetModuleType(unsigned(i)));
        // The label is the short name, or the full name for a type that has no short one.
        add(type, type.GetShortName().empty() ? type.GetName() : type.GetShortName());
    }
    // Inlet and outlet modules of every size, and sub-patches of every shape
    // (a sub-patch type is named by its counts, 0 and 0 included).
    struct Pins : _MetaType {
        // add reads only the picture name and the two offset lists, so the pin counts and the name
        // are all that matter here; the overrides below give empty answers.
        Pins(int i, int o, const std::string& name) : _MetaType(i, o)
        {
            if (!name.empty())
                SetPictureNames(name);
        }
        std::string GetName() const override { return GetPicture(); }
        std::string GetShortName() const override { return GetPicture(); }
        std::string GetLongName() const override { return GetPicture(); }
        std::string GetHelp() const override { return ""; }
        std::string GetMessageName(int) const override { return ""; }
        std::string GetInputHelp(int) const override { return ""; }
        std::string GetOutputHelp(int) const override { return ""; }
        int GetMessageCount() const override { return 0; }
        CMessage* GetMessage(int) const override { return nullptr; }
        int GetParameterCount() const override { return 0; }
        CParameter* GetParameter(int) const override { return nullptr; }
        bool IsUserType() const override { return false; }
        bool HasPanel() const override { return false; }
        bool IsPolyphonicSource() const override { return false; }
        bool IsVoiceMixer() const override { return false; }
        bool IsInlet() const override { return false; }
        bool IsOutlet() const override { return false; }
        bool IsAudioOutput() const override { return false; }
    };
    for (int n = 1; n <= 12; ++n) {
        // An inlet brings signals into a patch, so its module has outputs only: "3in" has no
        // inputs and three outputs. Outlets are the reverse.
        add(Pins(0, n, std::to_string(n) + "in"), "Inlet " + std::to_string(n));
        add(Pins(n, 0, std::to_string(n) + "out"), "Outlet " + std::to_string(n));
    }
    // 13 by 13 gives 169 shapes under one shared label; two inputs and one output are named
    // "2input.1output".
    for (int i = 0; i <= 12; ++i)
        for (int o = 0; o <= 12; ++o)
            add(Pins(i, o, std::to_string(i) + "input." + std::to_string(o) + "output"), "Sub-patch");
    std::string out;
    // The map runs in byte order of the picture names, so "10in" comes before "1in", and the order
    // of the lines does not depend on the repository's.
    for (const auto& [name, line] : lines)
        out += line;
    return out;
}
