// The repository as text: the dump and the module tree.
#include "catalogue/catalogue_dump.h"

#include "synth/type_repository.h"

#include <cstdio>
#include <cstring>

namespace {

// A text in double quotes with C escapes, or null.
std::string quoted(const char* text)
{
    // Null is written without quotes, so it stays distinct from an empty text, which gives two
    // quotes, and from the text "null", which is quoted.
    if (!text)
        return "null";
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        // Where char is signed, byte 0xE9 would be negative and print through %X as FFFFFFE9; as
        // unsigned char it gives \xE9.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            // Has to be tested before the range check below, which would also catch the newline
            // and write it as \x0A.
            out += "\\n";
        } else if (c < 0x20 || c > 0x7E) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string number(float v)
{
    // Nine significant digits tell any two different floats apart, so a changed default or limit
    // shows in a comparison. The default 0.1f, for example, is written as 0.100000001.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

const char* yes_no(bool v) { return v ? "yes" : "no"; }

void dump_layout(std::string& out, CModuleType& type)
{
    const char* text = type.GetPanelLayout();
    const t_panel_layout* layout = type.GetParsedLayout();
    // The text is tested before the parsed layout, so a type without a panel reads "none" and one
    // whose text gave no parsed layout reads "unparsed".
    if (!text) {
        out += "    layout none\n";
        return;
    }
    if (!layout) {
        out += "    layout unparsed\n";
        return;
    }
    out += "    layout width " + std::to_string(layout->width) + " drop " +
           (layout->acceptsFileDrop ? std::to_string(layout->fileDropValue) : std::string("none")) +
           " sequencer " + std::to_string(layout->sequencerKind) + " songs " + yes_no(layout->withSongs) + "\n";
    // Widgets keep their order in the layout, so moving a line in a panel text changes the dump
    // even if no number changes.
    for (const t_panel_widget& w : layout->widgets) {
        out += "      widget " + std::to_string(w.code) + " " + std::to_string(w.x) + " " + std::to_string(w.y) +
               " " + std::to_string(w.rangeMin) + " " + std::to_string(w.rangeMax) + " " +
               std::to_string(w.parameterIndex) + " sprite " + quoted(w.name.c_str()) + " items";
        for (const std::string& item : w.items)
            out += " " + quoted(item.c_str());
        out += "\n";
    }
}

void dump_type(std::string& out, CModuleType& type)
{
    out += "  type " + quoted(type.GetTypeName()) + "\n";
    out += "    names " + quoted(type.GetDisplayName()) + " " + quoted(type.GetLabel()) + "\n";
    out += "    help " + quoted(type.GetHelpText()) + "\n";
    for (int i = 0; i < type.GetInletCount(); ++i)
        out += "    inlet " + quoted(type.GetInletName(static_cast<unsigned>(i))) + "\n";
    for (int i = 0; i < type.GetOutletCount(); ++i)
        out += "    outlet " + quoted(type.GetOutletName(static_cast<unsigned>(i))) + "\n";
    for (int i = 0; i < type.GetArgumentCount(); ++i) {
        KYTParameter* p = type.GetArgument(static_cast<unsigned>(i));
        out += "    parameter " + quoted(p->GetName());
        // Only the float kind is singled out; a parameter of any other kind is written through its
        // integer default and limits.
        if (p->GetKind() == kParameterKindFloat)
            out += " float " + number(p->GetFloatDefault()) + " " + number(p->GetFloatMin()) + " " +
                   number(p->GetFloatMax());
        else
            out += " int " + std::to_string(p->GetIntDefault()) + " " + std::to_string(p->GetIntMin()) + " " +
                   std::to_string(p->GetIntMax());
        out += std::string(" flag ") + (p->GetFlag() ? "1" : "0") + "\n";
    }
    for (int i = 0; i < type.GetMessageCount(); ++i) {
        KYTMessage* m = type.GetMessage(static_cast<unsigned>(i));
        out += "    control " + std::to_string(m->GetId()) + " " + quoted(m->GetName()) + " " +
               quoted(m->GetHelpText()) + "\n";
    }
    // The first literal is made a std::string because two plain character pointers cannot be
    // added; the rest of the chain then appends to it.
    out += std::string("    flags hidden ") + yes_no(type.IsHidden()) + " inlet " + yes_no(type.IsInlet()) +
           " outlet " + yes_no(type.IsOutlet()) + " polyphonic_keyboard " + yes_no(type.GetAttribute3()) +
           " voice_mixer " + yes_no(type.GetAttribute4()) + " audio_output " + yes_no(type.GetAttribute5()) +
           " audio_input " + yes_no(type.GetAttribute6()) + "\n";
    // Only the presence of a creator is written, since its address could differ between builds or
    // runs and spoil a byte-for-byte comparison.
    out += std::string("    creator ") + yes_no(type.GetCreator() != nullptr) + "\n";
    dump_layout(out, type);
}

void dump_category(std::string& out, CCategory& category, const std::string& path)
{
    out += "category " + quoted(path.c_str()) + "\n";
    // The types of a category come before its sub-categories, and the recursion ends at a category
    // that has none. The path grows by a slash and a name, so "Inputs" below "In/Out" reads
    // "In/Out/Inputs"; as names may hold slashes themselves, the path cannot be split back
    // reliably.
    for (int i = 0; i < category.GetModuleTypeCount(); ++i)
        dump_type(out, *category.GetModuleType(static_cast<unsigned>(i)));
    for (int i = 0; i < category.GetSubCategoryCount(); ++i) {
        CCategory* sub = category.GetSubCategoryAt(static_cast<unsigned>(i));
        dump_category(out, *sub, path + "/" + sub->GetName());
    }
}

void tree_category(std::string& out, CCategory& category, int depth)
{
    // Two blanks per level: at depth 1 the category name is indented by two and its types by four.
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    out += indent + category.GetName() + "\n";
    for (int i = 0; i < category.GetModuleTypeCount(); ++i) {
        CModuleType* type = category.GetModuleType(static_cast<unsigned>(i));
        // A missing short name becomes an empty text, because adding a null pointer to a
        // std::string is undefined. The tab is written either way, so the line keeps its two
        // columns.
        if (module_type_is_listed(*type))
            out += indent + "  " + type->GetTypeName() + "\t" + (type->GetDisplayName() ? type->GetDisplayName() : "") +
                   "\n";
    }
    for (int i = 0; i < category.GetSubCategoryCount(); ++i)
        tree_category(out, *category.GetSubCategoryAt(static_cast<unsigned>(i)), depth + 1);
}

}  // namespace

std::string catalogue_dump(CTypeRepository& repository)
{
    std::string out;
    for (int i = 0; i < repository.GetCategoryCount(); ++i) {
        CCategory* category = repository.GetCategoryAt(static_cast<unsigned>(i));
        dump_category(out, *category, category->GetName());
    }
    // The total is asked of the repository and not counted from the lines above, so it serves as a
    // cross-check on the walk.
    out += "types " + std::to_string(repository.GetModuleTypeCount()) + "\n";
    return out;
}

std::string catalogue_tree(CTypeRepository& repository)
{
    std::string out;
    for (int i = 0; i < repository.GetCategoryCount(); ++i) {
        CCategory* category = repository.GetCategoryAt(static_cast<unsigned>(i));
        // Only top-level categories are tested by name; a sub-category called "Default" would
        // still be listed.
        if (std::strcmp(category->GetName(), "Default") != 0)
            tree_category(out, *category, 0);
    }
    return out;
}
