// The module reference, written from the type records and the catalogue.
#include "tools/corv-render/type_reference.h"

#include "tools/corv-render/parameter_values.h"

#include "framework/kyt_queue.h"
#include "framework/kyt_report.h"
#include "modular/module.h"
#include "modular/module_state.h"
#include "modular/module_tree.h"
#include "modular/type_record.h"
#include "modules/module_types.h"
#include "synth/kyt_type_repository.h"
#include "synth/panel_layout.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Fixed, whatever the machine: the reference is compared with the committed one.
constexpr int kRate = 44100;
// Goes with kRate into type_default_text when write_type makes its sample module, so the state
// values in the parameter tables are read from a module made at this size. The introduction prints
// the rate alone, and the numbers inside its MOM examples are literal text that follows neither
// constant.
constexpr int kBlock = 1024;

// Kind is a flag of this function, 1 for a float and anything else for an integer; callers pass
// the literal after testing the argument's own kind. The cast to float matters: to_chars writes
// the shortest text that reads back to the same value, so a float 0.1 widened to double prints
// "0.1", where the double overload would print 0.10000000149011612. The integer branch drops any
// fraction.
std::string number(double value, int kind)
{
    // Room enough for both overloads: the longest long long takes 20 characters with its sign and
    // the shortest form of a float fewer, which is why the result's error code is not looked at.
    char buf[64];
    const auto r = kind == 1 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value))
                             : std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
    // to_chars writes no terminating null, so the string has to be built from the end pointer it
    // returns.
    return std::string(buf, r.ptr);
}

// A cell of a Markdown table: the text with its bars escaped.
std::string cell(const std::string& text)
{
    // An unescaped bar would end the cell early and shift the columns after it: "a|b" becomes
    // "a\|b". Only bars are handled, so a line break in the text would still break the row.
    std::string out;
    for (char c : text) {
        if (c == '|')
            out += '\\';
        out += c;
    }
    // An empty text shows as a dash, so callers can pass an empty string for "nothing to say"
    // without testing for it.
    return out.empty() ? "–" : out;
}

// What the MOM machine does with argument i (0-based) under the rule.
const char* argument_use(t_creation_rule rule, size_t i)
{
    // Rules that replace arguments do so by place, not by label: under standard and container the
    // first two numbers of an instance line give way to the synth's, under constant only the
    // second. An empty result means there is nothing to remark about the argument.
    switch (rule) {
    case t_creation_rule::standard:
    case t_creation_rule::container:
        return i == 0 ? "replaced by the synth's rate" : i == 1 ? "replaced by the synth's block size" : "";
    case t_creation_rule::constant:
        return i == 1 ? "replaced by the synth's block size" : "";
    case t_creation_rule::no_numbers:
        return "not used";
    case t_creation_rule::skip_one:
        return i == 0 ? "not used" : "";
    }
    // Reached only by a rule value without a case above; such a rule reads as one that leaves its
    // arguments alone.
    return "";
}

// Arguments whose label does not say what they set. The modulation effects
// keep the builder's "Depth" and "Mix" labels as users know them, in the
// builder's order; the reference says which number each one sets.
const char* argument_note(const char* type, int argument)
{
    // Shared by the phaser, flanger and stereo chorus entries, so that the three tables word the
    // same control alike.
    static const char* const modulation =
        "sets the modulation, how far the modulation inlet sweeps: the panel's Depth (the builder's label, kept "
        "on purpose)";
    static const char* const share =
        "sets the depth, the wet share of the output: the panel's Mix (the builder's label, kept on purpose)";
    struct Note {
        const char* type;
        int argument;  // 1-based, as the reference numbers them
        const char* text;
    };
    static const Note notes[] = {
        {"phaser", 5, modulation},        {"phaser", 6, share},        {"flanger", 5, modulation},
        {"flanger", 6, share},            {"stereo_chorus", 5, modulation}, {"stereo_chorus", 6, share},
        // The builder's label and range; the module keeps the number as its
        // rate and has one outlet whatever it is (instruments pass 44100).
        {"constant", 1, "any number: kept as the module's rate, one outlet whatever it is (the builder's label and "
                        "range)"},
    };
    // Both the whole type name and the 1-based number must match, so a caller counting from 0 has
    // to add one. A null type matches nothing and is tested before strcmp, which may not be given
    // null.
    for (const Note& n : notes)
        if (type && std::strcmp(type, n.type) == 0 && argument == n.argument)
            return n.text;
    return nullptr;
}

// What a type's raw output spans where it passes full scale, measured by
// rendering its notes (one module, the key gate as its drive): the reader
// meets it as clipping.
const char* level_note(const char* type)
{
    struct Note {
        const char* type;
        const char* text;
    };
    // Looked up by exact type name and printed after "Level: " as Markdown. The figures are fixed
    // text, not computed here, so a change to a module's output level has to be carried over by
    // hand; for the flute, 2.7 times the suggested 0.3 gives about 0.81.
    static const Note notes[] = {
        {"flute_resonator",
         "its raw output peaks near 2.7, above full scale: put a level stage (`lin_gain` at 0.3) after it "
         "(examples/flute.mom)."},
        {"tone_wheel",
         "a wheel peaks at 0.25, so a drawbar organ of four wheels at gain 1 stays below full scale. Its "
         "`range_id` chooses the footage: 1 16', 2 5 1/3', 3 8', 4 4', 5 2 2/3', 6 2', 7 1 3/5', 8 1 1/3', 9 1' "
         "(10 to 18 the same, as the panel's buttons set them; examples/organ.mom)."},
        {"organ",
         "one pipe blown at 1 V peaks between about 0.9 and 1.8 by note, and the voices of a polyphonic organ "
         "add up: put a level stage after its mixer (0.2 for four voices)."},
    };
    for (const Note& n : notes)
        if (type && std::strcmp(type, n.type) == 0)
            return n.text;
    return nullptr;
}

// The struck and bowed objects are made of a modal bank whose type name
// their state blocks carry: a block naming the object's own type is refused.
const char* state_note(const char* type)
{
    // Whole names are compared, so "string" does not also catch "bowed_string"; the two lists lead
    // to different bank types and a name belongs in just one of them.
    static const char* const struck[] = {"string", "beam", "marimba", "membrane", "plate"};
    static const char* const bowed[] = {"bowed_string", "bowed_beam", "bowed_marimba", "bowed_membrane", "bowed_plate"};
    for (const char* t : struck)
        if (type && std::strcmp(type, t) == 0)
            return "its block in a state text names the type `multi_mode`, the bank of modes it is made of, as "
                   "`--write-state` writes it; a block naming the object's own type is skipped (corv-render stops on it "
                   "unless given --lenient).";
    for (const char* t : bowed)
        if (type && std::strcmp(type, t) == 0)
            return "its block in a state text names the type `bowed_multi_mode`, the bank of modes it is made of, as "
                   "`--write-state` writes it; a block naming the object's own type is skipped (corv-render stops on it "
                   "unless given --lenient).";
    return nullptr;
}

// Panel widgets that only decorate: texts, labels, dots and ticks, the
// sequencer's frames. Their numbers name no parameter.
bool decoration(int code)
{
    // control_of relies on this to pass over widgets whose parameterIndex happens to equal a row's
    // index. A decorative code left out here could be taken for the row's control and lend it a
    // wrong range.
    return (code >= 52 && code <= 73) || code == 76 || code == 77 || code == 96 || code == 106 ||
           code == kPanelWidgetLabel || code == kPanelWidgetDynamicLabel || code == kPanelWidgetStyledLabel ||
           code == kPanelWidgetDynamicStyledLabel;
}

// The first panel control addressing index, or null.
const t_panel_widget* control_of(const t_panel_layout& layout, int index)
{
    // The first match in layout order wins, so a parameter with several controls is described by
    // the range of the first. The pointer leads into layout.widgets and holds only while the
    // layout lives unchanged.
    for (const t_panel_widget& w : layout.widgets)
        if (!decoration(w.code) && w.parameterIndex == index)
            return &w;
    return nullptr;
}

// The state value the row writes now, or empty.
// The lines of a module's state block (its own, nested blocks left out) as
// keyword and values, in the order it writes them.
std::vector<std::pair<std::string, std::string>> state_lines(t_module* m)
{
    // Works by having the module write its state into a string and reading that text back line by
    // line, so it shows what the writer really puts out. A null module gives an empty list, which
    // lets write_type call it without knowing whether creation succeeded.
    std::vector<std::pair<std::string, std::string>> lines;
    if (!m)
        return lines;
    std::ostringstream text;
    // The flag is raised only for the writing and then put back, so the module is left as it was
    // found.
    const auto commit = m->commit;
    m->commit = 1;   // an uncommitted module writes no block
    module_write_state_tree(m, text);
    m->commit = commit;
    std::istringstream in(text.str());
    std::string line;
    // Counts open braces: the module's own header stands at depth 0, its lines at depth 1, and
    // what is deeper is skipped. "lin_gain trim", "{", "gain 0.25", "}" thus gives the one pair
    // "gain" and "0.25". A brace counts only when it is the first word of its line.
    int depth = 0;
    while (std::getline(in, line)) {
        // Blank lines must go before the substr below, which throws when its start lies past the
        // end of the string.
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        // When no blank follows the word, find_first_of returns npos and the count becomes huge;
        // substr cuts it at the end of the line, so a keyword standing alone is still read whole.
        const std::string word = line.substr(first, line.find_first_of(" \t", first) - first);
        if (word == "{" || word == "}") {
            depth += word == "{" ? 1 : -1;
            continue;
        }
        if (depth != 1)
            continue;
        // The search starts just after the keyword; npos here means a keyword without values,
        // which is kept with an empty value text.
        const size_t rest = line.find_first_not_of(" \t", first + word.size());
        std::string values = rest == std::string::npos ? "" : line.substr(rest);
        while (!values.empty() && (values.back() == ' ' || values.back() == '\t'))
            values.pop_back();
        lines.emplace_back(word, values);
    }
    return lines;
}

// Asks the row's own write function for the value as the module holds it now. Empty stands for no
// module, a row without a writer, or a writer that returned false, and cell turns each of these
// into a dash.
std::string state_value(t_module* m, const t_param_row& row)
{
    std::string value;
    if (!m || !row.write || !row.write(m, value))
        return std::string();
    return value;
}

// The state value after a message sets the row's index to position.
std::string state_at(t_module* m, const t_param_row& row, int position)
{
    // Without a message handler the position cannot be set, and returning the unchanged value
    // would pass it off as the value at that position.
    if (!m || !m->slots.handle_message)
        return std::string();
    // Zeroed first, so that fields not set below do not carry stray values to the handler.
    t_message message{};
    message.kind = message_int;
    message.index = row.index;
    message.value.i = position;
    // The module keeps what the message set; nothing is put back afterwards. Whoever wants the
    // default value must therefore read it before the first call.
    m->slots.handle_message(m, &message);
    return state_value(m, row);
}

// The help text of the catalogue (the help view's rich text) as Markdown:
// the bold title dropped (the heading has it), italics kept, each "\par"
// piece on a line of its own. Empty when there is no help.
std::string help_markdown(const char* rich)
{
    // A null help text is treated as an empty one and ends as an empty result.
    std::string text = rich ? rich : "";
    std::string out, line;
    // Finishes the line collected so far: trims the spaces at both ends, squeezes runs of spaces
    // to one and adds a newline. A line of nothing but spaces is dropped, so several "\par" in a
    // row leave no empty lines.
    const auto end_line = [&] {
        size_t a = line.find_first_not_of(' ');
        if (a != std::string::npos) {
            std::string trimmed = line.substr(a, line.find_last_not_of(' ') - a + 1);
            std::string single;
            for (char c : trimmed)
                if (!(c == ' ' && !single.empty() && single.back() == ' '))
                    single += c;
            out += single + "\n";
        }
        line.clear();
    };
    // No step in the loop header: each branch moves i itself, past a whole group, past the four
    // characters of "\par" or past one character.
    for (size_t i = 0; i < text.size();) {
        // The title is skipped up to its closing brace; if the brace is absent, the rest of the
        // text goes with it.
        if (text.compare(i, 4, "{\\b ") == 0) {   // the title
            const size_t close = text.find('}', i);
            i = close == std::string::npos ? text.size() : close + 1;
        } else if (text.compare(i, 4, "{\\i ") == 0) {
            // The first closing brace ends the group, so braces nested inside italics are not
            // paired. With no closing brace the rest of the text becomes italic.
            const size_t close = text.find('}', i);
            std::string words = text.substr(i + 4, close == std::string::npos ? std::string::npos : close - i - 4);
            // Markdown does not close emphasis with an asterisk that follows a space, so "{\i slow
            // }" has to become "*slow*" and not "*slow *".
            while (!words.empty() && words.back() == ' ')
                words.pop_back();
            line += "*" + words + "*";
            i = close == std::string::npos ? text.size() : close + 1;
        } else if (text.compare(i, 4, "\\par") == 0) {
            // The space that usually follows "\par" is left for the next line, where end_line
            // trims it.
            end_line();
            i += 4;
        } else {
            // Remaining braces are dropped, while any other control word is copied as plain text.
            if (text[i] != '{' && text[i] != '}')
                line += text[i];
            ++i;
        }
    }
    // The last line has no "\par" after it and would be lost without this call.
    end_line();
    return out;
}

// Prints one type from top to bottom: heading, help, pins, notes, instance line and argument table
// come from the catalogue alone. The parameter part then creates a real module, asks it for its
// state and sends it messages, so the order of steps there decides which values are shown. The
// module belongs to this function and is freed at the end.
void write_type(KYTModuleTypeUse& type, const std::string& category, std::ostream& out)
{
    // May be null for a type without a record: each use below tests it, the arguments are then
    // described under the standard rule, and no parameters are listed.
    const t_type_record* record = type.GetTypeRecord();
    out << "### `" << type.GetTypeName() << "`";
    if (type.GetDisplayName() && std::strcmp(type.GetDisplayName(), type.GetTypeName()))
        out << " (" << type.GetDisplayName() << ")";
    out << "\n\nCategory: " << category << ".";
    if (type.IsHidden())
        out << " Not shown in the builder's palette.";
    if (record && record->internal)
        out << " Made only by other module types.";
    // Also decides the argument table's last column, where a type without a creator gets a dash in
    // place of what happens to the argument.
    const bool creator = type.GetCreator() != nullptr;
    if (!creator && type.GetArgumentCount() > 0)
        out << " No creator: an instrument that calls it stops with a run error.";
    out << "\n\n";
    const std::string help = help_markdown(type.GetHelpText());
    if (!help.empty() && help != "???\n")
        out << help << "\n";

    // One loop serves both directions by carrying the name getter as a member pointer. The two
    // tuples must have the same type, so the count and name getters for inlets and outlets need
    // matching signatures.
    for (const auto& [what, count, name] :
         {std::tuple{"Inlets", type.GetInletCount(), &KYTModuleTypeUse::GetInletName},
          std::tuple{"Outlets", type.GetOutletCount(), &KYTModuleTypeUse::GetOutletName}}) {
        out << what << ":";
        if (count == 0)
            out << " none";
        for (int i = 0; i < count; ++i) {
            // The getter counts from 0 while the printed pins count from 1, as wires do. A null or
            // empty name still gets its number: "1 Pitch; 2 (unnamed)".
            const char* n = (type.*name)(static_cast<unsigned>(i));
            out << (i ? ";" : "") << " " << i + 1 << " " << (n && *n ? n : "(unnamed)");
        }
        out << "\n";
    }
    out << "\n";
    if (const char* level = level_note(type.GetTypeName()))
        out << "Level: " << level << "\n\n";
    if (const char* state = state_note(type.GetTypeName()))
        out << "State: " << state << "\n\n";

    const int arguments = type.GetArgumentCount();
    if (arguments == 0) {
        // An argument list is never empty.
        out << "Instance line: none (MOM text cannot call a type without arguments)\n\n";
    } else {
        // NAME and COMMIT stay as placeholders, and the numbers are the catalogue's defaults in
        // argument order: defaults of 44100 and 0.5 give "(44100, 0.5)". Arguments the synth
        // replaces are printed too, since they hold a place in the list.
        out << "Instance line: `" << type.GetTypeName() << " NAME(COMMIT)(";
        for (int i = 0; i < arguments; ++i) {
            KYTParameter* a = type.GetArgument(static_cast<unsigned>(i));
            out << (i ? ", " : "")
                << (a->GetKind() == kParameterKindFloat ? number(a->GetFloatDefault(), 1)
                                                        : number(a->GetIntDefault(), 0));
        }
        out << ");` (the defaults)\n\n";
    }
    if (arguments > 0) {
        out << "| # | Argument | Kind | Default | Range | |\n|---|---|---|---|---|---|\n";
        for (int i = 0; i < arguments; ++i) {
            KYTParameter* a = type.GetArgument(static_cast<unsigned>(i));
            const bool real = a->GetKind() == kParameterKindFloat;
            const std::string range = real ? number(a->GetFloatMin(), 1) + " .. " + number(a->GetFloatMax(), 1)
                                           : number(a->GetIntMin(), 0) + " .. " + number(a->GetIntMax(), 0);
            std::string use =
                creator ? argument_use(record ? record->rule : t_creation_rule::standard, static_cast<size_t>(i))
                        : "–";
            // The note is added to what the rule says, after a semicolon when there is something
            // before it. argument_note counts from 1, hence i + 1.
            if (const char* note = argument_note(type.GetTypeName(), i + 1))
                use += (use.empty() ? "" : "; ") + std::string(note);
            out << "| " << i + 1 << " | " << cell(a->GetName() ? a->GetName() : "") << " | " << (real ? "float" : "int")
                << " | " << (real ? number(a->GetFloatDefault(), 1) : number(a->GetIntDefault(), 0)) << " | "
                << range << " | " << cell(use) << " |\n";
        }
        out << "\n";
    }

    // Leaves before any module is made, so there is nothing to free on this path.
    if (!record || record->rows.empty()) {
        out << "Parameters: none.\n\n";
        return;
    }
    t_panel_layout layout;
    if (const char* text = type.GetPanelLayout())
        panel_layout_scan(text, std::strlen(text), &layout);
    // A module of the default arguments tells the state values; creators
    // that refuse (the internal types) leave those cells empty.
    t_module* m = nullptr;
    // If m stays null the table is still printed: state_lines, state_value and state_at each
    // accept a null module and return nothing, so only the value cells are empty.
    if (record->create && !record->internal) {
        // The callback does nothing, so captured messages are dropped, and the enclosing braces
        // end the capture before the module is used further.
        KytErrorCapture quiet([](const std::string&) {});
        // The argument text is a temporary that lives until the end of this statement, so its
        // characters are valid only while create runs.
        m = record->create(type_default_text(*record, kRate, kBlock, "reference").c_str());
    }
    // The state block's lines no row writes: a type's own state (the
    // sequencers' transport and patterns), read after creation, before the
    // rows' messages below change the module.
    std::vector<std::pair<std::string, std::string>> own;
    for (const auto& line : state_lines(m)) {
        const std::string& key = line.first;   // a plain name: clang 14 captures no structured binding
        // Only a row that can write covers a keyword. A row with a key but no writer leaves the
        // line in own, and in_own lets the table point to it there.
        if (std::none_of(record->rows.begin(), record->rows.end(), [&key](const t_param_row& row) {
                return row.write && row.key && key == row.key;
            }))
            own.push_back(line);
    }
    const auto in_own = [&own](const char* key) {
        return key && std::any_of(own.begin(), own.end(), [key](const auto& line) { return line.first == key; });
    };
    out << "Parameters (message index, state-text keyword, panel control, the control's positions, and the "
           "state value by default, at the lowest and at the highest position):\n\n"
           "| Index | State keyword | Control | Positions | Default | At lowest | At highest |\n"
           "|---|---|---|---|---|---|---|\n";
    for (const t_param_row& row : record->rows) {
        // Being able to read or to write is enough for the keyword to be shown as one a state text
        // can hold; the key alone is not.
        const bool keyword = (row.write || row.read) && row.key;
        // State-only rows carry a marker in place of a message index, so neither a message nor a
        // control may be looked up by it.
        KYTMessage* message = row.index == kStateOnly ? nullptr : type.FindMessage(row.index);
        const t_panel_widget* control = row.index == kStateOnly ? nullptr : control_of(layout, row.index);
        std::string positions, low, high;
        // Must come before the state_at calls below, which move this same module to the ends of
        // the range.
        const std::string initial = state_value(m, row);
        if (control) {
            positions = std::to_string(control->rangeMin) + " .. " + std::to_string(control->rangeMax);
            // Without apply or write the module is not touched and both cells stay empty.
            // Otherwise the lowest position is sent first and the highest last, and the row is
            // left at the highest.
            if (row.apply && row.write) {
                low = state_at(m, row, control->rangeMin);
                high = state_at(m, row, control->rangeMax);
            }
        }
        // The keyword cell takes the first form that fits: a readable or writable key, marked when
        // read only; a key found among the type's own lines; a key in brackets that has no state
        // line; or a dash for a row without a key.
        out << "| " << (row.index == kStateOnly ? std::string("state only") : std::to_string(row.index)) << " | "
            << cell(keyword  ? std::string(row.key) + ((row.flags & row_read_only) ? " (read only)" : "")
                    : in_own(row.key) ? std::string(row.key) + " (in the state lines below)"
                    : row.key ? "(" + std::string(row.key) + ": no state line)"
                              : std::string())
            << " | " << cell(message && message->GetName() ? message->GetName() : "") << " | " << cell(positions)
            << " | " << cell(initial) << " | " << cell(low) << " | " << cell(high) << " |\n";
    }
    out << "\n";
    if (const std::string values = parameter_values(type.GetTypeName()); !values.empty())
        out << "What the values mean:\n\n" << values << "\n";
    if (!own.empty()) {
        out << "State lines of its own (as a module of the default arguments writes them; a state text may "
               "give any of them):";
        // Neighbouring lines with the same keyword are folded into a count, so pairs "step 1",
        // "step 0", "tempo 120" print as "2 lines `step ...`, `tempo 120`". Equal keywords that do
        // not stand together are counted as separate groups.
        for (size_t i = 0; i < own.size();) {
            size_t n = 1;
            while (i + n < own.size() && own[i + n].first == own[i].first)
                ++n;
            if (n > 1)
                out << (i ? "," : "") << " " << n << " lines `" << own[i].first << " ...`";
            else
                out << (i ? "," : "") << " `" << own[i].first << (own[i].second.empty() ? "" : " ")
                    << own[i].second << "`";
            i += n;
        }
        out << ".\n\n";
    }
    // No return lies between the creation and this point, so an added early exit would have to
    // free the module as well.
    if (m)
        module_free_tree(m);
}

// Prints the types of this category, then calls itself for each subcategory with the path
// extended, as in "A / B". Found is only ever set to true, so one variable can be passed through
// the whole walk.
void write_category(KYTCategoryUse& category, const std::string& path, const std::string& only, bool& found,
                    std::ostream& out)
{
    // The heading waits for the first type printed, so a category that holds only subcategories
    // gets none. When a single type is asked for there are no category headings at all.
    bool heading = false;
    for (int i = 0; i < category.GetModuleTypeCount(); ++i) {
        KYTModuleTypeUse* type = category.GetModuleType(static_cast<unsigned>(i));
        if (!type || (!only.empty() && only != type->GetTypeName()))
            continue;
        if (only.empty() && !heading) {
            out << "## " << path << "\n\n";
            heading = true;
        }
        write_type(*type, path, out);
        // The walk goes on after a match, so a type listed in two categories is printed under both
        // even when it was asked for by name.
        found = true;
    }
    for (int i = 0; i < category.GetSubCategoryCount(); ++i)
        if (KYTCategoryUse* sub = category.GetSubCategoryAt(static_cast<unsigned>(i)))
            write_category(*sub, path + " / " + sub->GetName(), only, found, out);
}

}  // namespace

// With an empty name it writes the introduction and every type found in the category tree; with a
// name, just the entries of that type. True means at least one type was printed.
bool write_type_reference(KYTTypeRepositoryUse& repository, const std::string& only, std::ostream& out)
{
    // An unknown name is refused before anything is written, so the caller's stream stays
    // untouched.
    if (!only.empty() && !repository.FindModuleType(only.c_str()))
        return false;
    // Fixed text apart from the rate, which is streamed in. Its pin numbers, defaults and level
    // advice are not drawn from the type records, so a change to the modules it describes must be
    // made here too.
    if (only.empty())
        out << "# Module types\n\n"
               "Every module type an instrument's MOM text can create, as `corv-render --list-types` prints it\n"
               "(`corv-render --list-types TYPE` prints one). This file is generated: `scripts/modules-doc.sh`\n"
               "writes it again, and a test fails when it differs from the program's output.\n\n"
               "An instance line reads `TYPE NAME(COMMIT)(ARGUMENTS);`: COMMIT 1 makes a module whose\n"
               "parameters the state text saves and restores, 0 one that keeps its creation values. Wires\n"
               "number inlets and outlets from 1: `wire(FROM, OUTLET, TO, INLET);`. A state text sets a\n"
               "parameter by its keyword; the state values below are those of a module made with the\n"
               "default arguments at "
            << kRate << " Hz, as it writes them.\n\n"
               "## Signal conventions\n\n"
               "Every wire carries one float per sample; the units below are those the module types agree on.\n\n"
               "- **Pins** count from 1, in the order of each type's Inlets and Outlets lines.\n"
               "- **Pitch** is in volts, 1 V per octave: the keyboards (`keyboard`, `polykey`, ...) put 0 V at\n"
               "  MIDI note 60 (middle C), and a `vco` at its default controls plays 261.62 Hz at 0 V.\n"
               "- **Gates** are 1 V while a key is held and 0 V otherwise. A gate or logic inlet counts as on\n"
               "  above 0.1 V; the logic types put out 1 V for true and 0 V for false.\n"
               "- **Dampers** of the struck and bowed objects follow the same 0.1 V: above it the object rings\n"
               "  freely, below it is damped, and an unwired damper inlet reads 0 V, so it damps.\n"
               "- **Audio** is full scale at ±1 at `audio_out` and `stereo_audio_out`. corv-render sends it\n"
               "  through the master chain (master volume 0.7, then a soft output curve) into a 16-bit WAV, so\n"
               "  a louder signal is squeezed by the curve and distorts: put a level stage (`lin_gain`, `gain`)\n"
               "  before the output where a model's raw output is louder than that.\n"
               "- **Help** under each heading is the catalogue's own text, as the builder's help view shows it.\n\n"
               "## Polyphonic instruments\n\n"
               "A polyphonic instrument plays each held note in a voice of its own. In MOM text it has three\n"
               "parts: a polyphonic keyboard (`polykey`, or `polyvkey` with velocity), the voice written once\n"
               "as a sub-patch and declared once per voice (the voice clones), and a `polymixer` that sums\n"
               "them. The keyboard and the mixer are never cloned.\n\n"
               "- **The keyboard's outlets** come in one group per voice, although its Outlets line below\n"
               "  names one voice's: with `polykey` voice v (from 1) has its gate on outlet 2v-1 and its pitch\n"
               "  on outlet 2v (voice 1: 1 and 2, voice 2: 3 and 4, ...); with `polyvkey` its gate, pitch and\n"
               "  velocity on outlets 3v-2, 3v-1 and 3v. The keyboard's Number of Voices argument sets N.\n"
               "- **The voice** is a `module NAME(I in, O out)(float g) { ... }` written before `main`: `in`\n"
               "  and `out` stand for its own inlets and outlets in its wires (`wire(in, 2, osc, 1);` takes\n"
               "  the voice's second inlet to the oscillator). Declare it N times in `main`, the first with\n"
               "  COMMIT 1 and the others with COMMIT 0, and end with `enslave(v1, v2);` ... for each other\n"
               "  voice: an enslaved clone follows the first voice's settings, so a state text sets the\n"
               "  first voice (its block names the sub-patch's instance, then the modules in it) and every\n"
               "  voice plays with those settings.\n"
               "- **The mixer** takes voice v on inlet v (its Number of Voices argument the same N) and puts\n"
               "  out their sum on outlet 1. N voices at full scale add up to N times full scale: put a level\n"
               "  stage (`lin_gain`) after the mixer.\n\n"
               "A four-voice synth (the whole file, with its state text and a chord, is\n"
               "`examples/poly-synth.mom`):\n\n"
               "```\n"
               "module voice(2 in, 1 out)(float g)\n"
               "{\n"
               "    vco        osc(1)(44100, 1024);\n"
               "    vlowpass2  filter(1)(44100, 1024, 2000, 1);\n"
               "    adsr       env(1)(44100, 1024, 0.01, 0.1, 0.6, 0.2);\n"
               "    vca        amp(1)(44100, 1024);\n"
               "    wire(in, 2, osc, 1);      wire(in, 1, env, 1);\n"
               "    wire(osc, 1, filter, 1);  wire(filter, 1, amp, 1);\n"
               "    wire(env, 1, amp, 2);     wire(amp, 1, out, 1);\n"
               "}\n"
               "\n"
               "module main(0 in, 0 out)(poly_synth)\n"
               "{\n"
               "    polykey    kb(1)(44100, 1, 1.0, 1, 4);\n"
               "    voice      v1(1)(1.0);\n"
               "    voice      v2(0)(1.0);\n"
               "    voice      v3(0)(1.0);\n"
               "    voice      v4(0)(1.0);\n"
               "    polymixer  mix(1)(44100, 1024, 4);\n"
               "    lin_gain   trim(1)(44100, 1024, 0, 1);\n"
               "    stereo_audio_out  speaker(1)(44100, 1024);\n"
               "    wire(kb, 1, v1, 1);  wire(kb, 2, v1, 2);\n"
               "    wire(kb, 3, v2, 1);  wire(kb, 4, v2, 2);\n"
               "    wire(kb, 5, v3, 1);  wire(kb, 6, v3, 2);\n"
               "    wire(kb, 7, v4, 1);  wire(kb, 8, v4, 2);\n"
               "    wire(v1, 1, mix, 1); wire(v2, 1, mix, 2); wire(v3, 1, mix, 3); wire(v4, 1, mix, 4);\n"
               "    wire(mix, 1, trim, 1);\n"
               "    wire(trim, 1, speaker, 1); wire(trim, 1, speaker, 2);\n"
               "    enslave(v1, v2); enslave(v1, v3); enslave(v1, v4);\n"
               "}\n"
               "```\n\n"
               "Its state text sets the first voice's oscillator to the sawtooth and the level stage to a\n"
               "quarter:\n\n"
               "```\n"
               "patch root\n"
               "{\n"
               "  voice v1\n"
               "  {\n"
               "    vco osc\n"
               "    {\n"
               "       wave_type 2\n"
               "    }\n"
               "  }\n"
               "  lin_gain trim\n"
               "  {\n"
               "     gain 0.25\n"
               "  }\n"
               "}\n"
               "```\n\n";
    // Stays false when the repository knows the type but no category reached from here lists it,
    // so success rests on the walk and not on the lookup above.
    bool found = false;
    for (int i = 0; i < repository.GetCategoryCount(); ++i)
        if (KYTCategoryUse* category = repository.GetCategoryAt(static_cast<unsigned>(i)))
            write_category(*category, category->GetName(), only, found, out);
    return found;
}
