// The bench layout of an instrument text without one: the text's modules and
// wires read from its module main, voice copies folded into one module, the
// modules set in columns by signal depth, each wire routed around them.
// The result is checked against the text by writing it back as MOM.
#include "builder/layout_maker.h"

#include "builder/section_reader.h"
#include "framework/kyt_names.h"
#include "mom/mom_outline.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <set>
#include <sstream>

namespace {

// Bench geometry of a made layout, in pixels.
constexpr int kLeft = 40;          // the first column's left edge
// Each column starts here and grows downward on its own; nextTop keeps the next free height per
// column.
constexpr int kTop = 60;           // the first row's top edge
// Column c starts at kLeft + c * 150, so column 2 is at 340. A 48-pixel module leaves 102 pixels
// for wires before the next column.
constexpr int kColumnStep = 150;   // module width 48, the rest is the wire gap
constexpr int kRowGap = 36;        // between one module's bottom and the next top

// One module line of main. Instances refer to each other by index into the instances vector,
// because that vector grows while the text is read and pointers into it would not survive. A
// voice-0 instance is its own master, so code that follows master needs no special case for the
// first voice.
struct Instance {
    std::string type, name;
    int commit = 0;
    std::vector<std::string> args;
    int line = 0;
    _MetaType* meta = nullptr;
    int voice = -1;          // -1 outside the voices; else the voice of a polyphonic source it hangs from
    int master = -1;         // the voice-0 instance this one copies, or -1
    std::string nodeName;    // the name of its node on the bench (masters and modules outside the voices)
};

// One wire line, kept by module names because it may stand before the lines of the modules it
// joins. The names are resolved once the whole body has been read.
struct TextWire {
    std::string from, to;
    int output = 0, input = 0;  // 1-based, as written
    int line = 0;
};

// Brings a type name to one spelling, an identifier in lower-case ASCII, so that names from the
// text and from the type tables can be compared. It works on its own copy of the argument.
std::string mom_type_key(std::string name)
{
    KytMakeIdentifier(name);
    KytToLowerAscii(name);
    return name;
}

// Succeeds only when the whole token is a number: "12x", an empty token and a value that overflows
// int all give false.
bool to_int(const std::string& text, int& value)
{
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// Like to_int, the whole token must be used up. std::from_chars does not accept a leading plus
// sign, so one is stepped over first.
bool to_double(const std::string& text, double& value)
{
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr == end;
}

// The common form of a refusal tied to a place in the text: the message starts with the
// statement's line number.
BuilderError refuse(int line, const std::string& what)
{
    return std::make_unique<_class_error>("line " + IntToText(line) + ": " + what);
}

// "( A , N , B , M )" after the statement's first word.
bool parse_wire(const MomStatement& s, TextWire& wire)
{
    const auto& t = s.tokens;
    // The ten tokens are the leading word, two parentheses, three commas and four values;
    // "wire(osc, 1, out, 2)" puts osc at 2, the outlet at 4, out at 6 and the inlet at 8. The
    // caller has already checked token 0.
    if (t.size() != 10 || t[1] != "(" || t[3] != "," || t[5] != "," || t[7] != "," || t[9] != ")")
        return false;
    wire.from = t[2];
    wire.to = t[6];
    wire.line = s.line;
    return to_int(t[4], wire.output) && to_int(t[8], wire.input);
}

// "TYPE NAME ( N ) ( ARG , ARG ... )", each argument a number with an optional sign.
bool parse_instance(const MomStatement& s, Instance& instance)
{
    const auto& t = s.tokens;
    // Seven tokens is the shortest form, a module without arguments: TYPE NAME ( N ) ( ).
    if (t.size() < 7 || t[2] != "(" || t[4] != ")" || t[5] != "(" || t.back() != ")")
        return false;
    if (!KytIsIdentifier(t[0]) || !KytIsIdentifier(t[1]) || !to_int(t[3], instance.commit))
        return false;
    instance.type = t[0];
    instance.name = t[1];
    instance.line = s.line;
    std::string current;
    bool expectValue = true;
    // Reads the arguments from after the second opening parenthesis up to, but not including, the
    // closing one. expectValue is true at the start and after each comma, so two commas in a row
    // or two numbers without a comma are refused.
    for (size_t i = 6; i + 1 < t.size(); ++i) {
        const std::string& token = t[i];
        if (token == ",") {
            if (expectValue)
                return false;
            instance.args.push_back(current);
            current.clear();
            expectValue = true;
        } else if ((token == "-" || token == "+") && current.empty() && expectValue) {
            // A sign arrives as a token of its own. A minus is kept and joined to the number that
            // follows, so "- 0.5" becomes "-0.5"; a plus is dropped.
            current = token == "-" ? "-" : "";
        } else if (expectValue) {
            double ignored = 0;
            if (!to_double(token, ignored))
                return false;
            // The number is kept as text, so the layout later carries the digits exactly as the
            // instrument text has them.
            current += token;
            expectValue = false;
        } else {
            return false;
        }
    }
    // A value still pending is the last argument. If a value is still expected instead, only the
    // empty list of seven tokens is valid; a trailing comma or a sign with no number is refused.
    if (!expectValue)
        instance.args.push_back(current);
    else if (!instance.args.empty() || t.size() > 7)
        return false;
    return true;
}

// A node name for a group of voice copies: the master's name without its
// voice number, made free of the other names.
std::string group_name(const std::string& master, const std::set<std::string>& taken)
{
    // "osc_0" loses its digits and then its underscore and becomes "osc". At least one character
    // is kept, and a stem that is no valid identifier falls back to the full name.
    std::string stem = master;
    while (stem.size() > 1 && std::isdigit(static_cast<unsigned char>(stem.back())))
        stem.pop_back();
    while (stem.size() > 1 && stem.back() == '_')
        stem.pop_back();
    if (!KytIsIdentifier(stem))
        stem = master;
    std::string name = stem;
    // If "osc" is taken or reserved, "osc_v2", "osc_v3" and so on are tried until one is free.
    for (int n = 2; taken.count(name) || KytIsReservedWord(name); ++n)
        name = stem + "_v" + IntToText(n);
    return name;
}

// What a main body contains, as comparable keys. Multisets keep the number of repeats, so a line
// written twice does not equal the same line written once.
struct Sets {
    std::multiset<std::string> instances, wires;
};

// Makes different spellings of one value equal: "0.5" and "0.500" give the same key. The value is
// narrowed to float and printed with nine significant digits, enough to tell any two floats apart.
// Text that is no number is its own key.
std::string number_key(const std::string& text)
{
    double v = 0;
    if (!to_double(text, v))
        return text;
    std::ostringstream out;
    out.precision(9);
    out << float(v);
    return out.str();
}

// Builds "name type (row) values", for example "osc sine (3) 0.5". A negative row is written as
// "-", which is how the comparison masks the rows of voice copies.
std::string instance_key(const std::string& name, const std::string& type, int commit,
                         const std::vector<std::string>& args)
{
    std::string key = name + " " + mom_type_key(type) + " (" + (commit < 0 ? "-" : IntToText(commit)) + ")";
    for (const std::string& a : args)
        key += " " + number_key(a);
    return key;
}

std::string wire_key(const std::string& from, int output, const std::string& to, int input)
{
    return from + "," + IntToText(output) + "," + to + "," + IntToText(input);
}

// The instances and wires of a main body, as keys.
bool read_body(std::string_view text, Sets& sets, std::string& bad)
{
    // Stops at the first line it cannot read and names that line's first word in bad. When there
    // is no main, bad is left as it was. The enslave lines are passed over, so they take no part
    // in the comparison.
    const MomOutline outline = mom_outline(text);
    const MomDeclaration* main = outline.Main();
    if (!main)
        return false;
    for (const MomStatement& s : mom_body_statements(text, *main)) {
        if (s.tokens.empty())
            continue;
        if (s.tokens[0] == "wire") {
            TextWire w;
            if (!parse_wire(s, w)) {
                bad = "wire";
                return false;
            }
            sets.wires.insert(wire_key(w.from, w.output, w.to, w.input));
        } else if (s.tokens[0] != "enslave") {
            Instance i;
            if (!parse_instance(s, i)) {
                bad = s.tokens[0];
                return false;
            }
            sets.instances.insert(instance_key(i.name, i.type, i.commit, i.args));
        }
    }
    return true;
}

}  // namespace

// Looks for a line that is exactly one of the two section headers. A carriage return at the line's
// end is ignored, and a last line without a newline is still examined; a header with other text or
// spaces around it does not count.
bool HasBuilderLayout(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line == "[Node]" || line == "[UserType]")
            return true;
        pos = eol + 1;
    }
    return false;
}

// Returns null on success, with the layout in the graph. The graph must hold no nodes on entry,
// since the node count is compared with the modules laid out. Refusals before the layout is loaded
// leave the graph's nodes and wires alone; later ones clear it. Sub-patch types added to the cache
// stay there in either case.
BuilderError LayOutMomText(Graph& graph, std::string_view text)
{
    const MomOutline outline = mom_outline(text);
    const MomDeclaration* main = outline.Main();
    if (!main)
        return std::make_unique<_class_error>(
            "The text declares no module main: only an instrument can be laid out on the bench.");

    UserMetaTypeCache& cache = graph.GetUserTypes();
    // Must run before the body is read: a module line may name a sub-patch that only this text
    // declares, and the lookup below finds it through the cache.
    RegisterDeclaredSubPatches(cache, text);

    // 1. The body's lines.
    std::vector<Instance> instances;
    std::vector<TextWire> wires;
    // Instance name to its index in instances.
    std::map<std::string, int> byName;
    for (const MomStatement& s : mom_body_statements(text, *main)) {
        if (s.tokens.empty())
            continue;
        if (s.tokens[0] == "enslave")
            continue;  // the bench enslaves every voice copy to its first voice
        if (s.tokens[0] == "wire") {
            TextWire w;
            if (!parse_wire(s, w))
                return refuse(s.line, "a wire line the bench cannot read; write it as wire(module, outlet, module, inlet).");
            wires.push_back(w);
            continue;
        }
        Instance i;
        if (!parse_instance(s, i))
            return refuse(s.line, "\"" + s.tokens[0] +
                                      "...\" is not a module line with plain numbers as arguments; the bench shows "
                                      "module, wire and enslave lines only. Write the values out, or add the "
                                      "modules on the bench.");
        // The exact type name is tried first, then its normalised spelling, then a sub-patch with
        // underscores turned into spaces. A built-in type therefore takes precedence over a
        // sub-patch of the same name.
        i.meta = graph.GetMetaTypes().Find(i.type);
        if (!i.meta)
            i.meta = graph.GetMetaTypes().Find(mom_type_key(i.type));
        if (!i.meta) {
            std::string spaced = i.type;
            KytUnderscoresToSpaces(spaced);
            if (!cache.Find(spaced))
                cache.Load(spaced);
            i.meta = cache.Find(spaced);
        }
        if (!i.meta)
            return refuse(s.line, "\"" + i.type + "\" is neither a module type nor a sub-patch of the library.");
        // The count must match exactly: missing arguments are not filled in and extra ones are not
        // dropped.
        if (int(i.args.size()) != i.meta->GetParameterCount())
            return refuse(s.line, "\"" + i.name + "\" has " + IntToText(int(i.args.size())) + " arguments where " +
                                      i.type + " takes " + IntToText(i.meta->GetParameterCount()) + ".");
        if (byName.count(i.name))
            return refuse(s.line, "a second module named \"" + i.name + "\".");
        // The index is the position the push below will fill. This must come before the push,
        // which moves the name out of i.
        byName[i.name] = int(instances.size());
        instances.push_back(std::move(i));
    }
    // After this loop both ends of each wire are known names, so the later byName[...] lookups
    // cannot insert a stray entry with index 0. Only the lower limit of the pins is checked here;
    // the upper limit is checked when the bench wires are made.
    for (const TextWire& w : wires) {
        const auto from = byName.find(w.from), to = byName.find(w.to);
        if (from == byName.end() || to == byName.end())
            return refuse(w.line, "the wire names a module the text does not make (only wires between the "
                                  "modules of main can be shown).");
        if (w.output < 1 || w.input < 1)
            return refuse(w.line, "pins are counted from 1.");
    }

    // 2. Voices: what hangs from outlet k of a polyphonic source belongs to
    // voice (k - 1) / outlets, down to the voice mixers.
    bool changed = true;
    // Wires may stand in any order, so the passes repeat until no voice changes. A module gets its
    // voice at most once, so the number of passes is bounded even when the wires form a loop.
    for (int pass = 0; changed && pass <= int(instances.size()) + 1; ++pass) {
        changed = false;
        for (const TextWire& w : wires) {
            const Instance& from = instances[size_t(byName[w.from])];
            Instance& to = instances[size_t(byName[w.to])];
            // Sources and mixers stay outside the voices. That is what stops a voice number from
            // spreading past a mixer to the modules behind it.
            if (to.meta->IsPolyphonicSource() || to.meta->IsVoiceMixer())
                continue;
            // With a source of 3 outlets, outlet 5 gives (5 - 1) / 3 = 1, the second voice. A wire
            // from a mixer or from a module without a voice leaves this at -1 and changes nothing.
            int voice = -1;
            if (from.meta->IsPolyphonicSource())
                voice = from.meta->GetOutputCount() > 0 ? (w.output - 1) / from.meta->GetOutputCount() : 0;
            else if (!from.meta->IsVoiceMixer())
                voice = from.voice;
            if (voice < 0 || to.voice == voice)
                continue;
            // A second wire from the same voice, or from a module outside the voices, is accepted;
            // only a different voice is a conflict.
            if (to.voice >= 0)
                return refuse(w.line, "\"" + to.name + "\" is fed by two voices; the bench keeps each voice's "
                                      "modules apart.");
            to.voice = voice;
            changed = true;
        }
    }
    // Each copy finds its voice-0 module along the same pins.
    for (Instance& i : instances)
        if (i.voice == 0)
            i.master = int(&i - instances.data());
    // The second search runs like the first: a copy can be matched only after the copy feeding it
    // has its own master, so passes repeat as matches move downstream.
    changed = true;
    for (int pass = 0; changed && pass <= int(instances.size()) + 1; ++pass) {
        changed = false;
        for (const TextWire& w : wires) {
            const Instance& from = instances[size_t(byName[w.from])];
            Instance& to = instances[size_t(byName[w.to])];
            if (to.voice <= 0 || to.master >= 0)
                continue;
            // A copy fed by the source is matched through the corresponding outlet of the first
            // voice: with 3 outlets, outlet 5 becomes (5 - 1) % 3 + 1 = 2. Further down, the
            // feeding copy is replaced by its master and the outlet number stays the same.
            int masterPin = w.output;
            std::string masterFrom;
            if (from.meta->IsPolyphonicSource()) {
                masterFrom = from.name;
                masterPin = (w.output - 1) % std::max(1, from.meta->GetOutputCount()) + 1;
            } else if (from.voice > 0 && from.master >= 0) {
                masterFrom = instances[size_t(from.master)].name;
            } else {
                continue;
            }
            // Looks for a wire from the master's side with the same outlet and inlet that ends in
            // a first-voice module. The first such wire in text order decides; type and values of
            // the pair are compared afterwards.
            for (const TextWire& m : wires) {
                if (m.from != masterFrom || m.output != masterPin || m.input != w.input)
                    continue;
                const Instance& candidate = instances[size_t(byName[m.to])];
                if (candidate.voice == 0) {
                    to.master = byName[m.to];
                    changed = true;
                    break;
                }
            }
        }
    }
    // From here on each instance with a voice has a valid master. Arguments are compared by value
    // rather than spelling, and rows are not compared.
    for (const Instance& i : instances) {
        if (i.voice <= 0)
            continue;
        if (i.master < 0)
            return refuse(i.line, "\"" + i.name + "\" has no module of the first voice to copy; the bench makes "
                                  "every voice from the first.");
        const Instance& m = instances[size_t(i.master)];
        std::vector<std::string> a, b;
        for (const std::string& text : i.args) a.push_back(number_key(text));
        for (const std::string& text : m.args) b.push_back(number_key(text));
        if (m.meta != i.meta || a != b)
            return refuse(i.line, "\"" + i.name + "\" differs from \"" + m.name +
                                  "\" of the first voice; the bench makes every voice alike.");
    }

    // 3. The bench's modules: one per module outside the voices and per first-voice module.
    std::set<std::string> taken;
    // Holds the names of the modules that will be shown. Copies are left out, since they get no
    // node of their own.
    for (const Instance& i : instances)
        if (i.voice <= 0)
            taken.insert(i.name);
    std::map<std::string, int> groupSize;
    for (Instance& i : instances) {
        if (i.voice < 0) {
            i.nodeName = i.name;
        } else if (i.voice == 0) {
            // The module's own name is released first, so that it does not block itself when the
            // new name is chosen. The result goes back in so that later groups avoid it.
            taken.erase(i.name);
            i.nodeName = group_name(i.name, taken);
            taken.insert(i.nodeName);
        }
    }
    // Counts the voices behind each node. A group of one voice gets no voice number when the
    // written text is compared.
    for (const Instance& i : instances)
        if (i.voice >= 0)
            ++groupSize[instances[size_t(i.master)].nodeName];

    // Columns by signal depth from the sources, over the bench's own wires.
    std::vector<int> shown;
    // Indices into instances, in text order; node ids are given out in this same order.
    for (const Instance& i : instances)
        if (i.voice <= 0)
            shown.push_back(int(&i - instances.data()));
    // The shown instance that stands for a name: a copy leads to its master, anything else to
    // itself.
    auto shownOf = [&](const std::string& name) {
        const Instance& i = instances[size_t(byName[name])];
        return i.voice > 0 ? i.master : byName[name];
    };
    std::map<int, int> column;
    for (int k : shown)
        column[k] = 0;
    // Each wire pushes its destination at least one column right of its source, so the longest way
    // in decides: with A to B, B to C and A to C, C lands in column 2, not 1. A loop would push
    // forever; the limits on passes and on the column number end it.
    for (size_t pass = 0; pass <= shown.size(); ++pass) {
        bool moved = false;
        for (const TextWire& w : wires) {
            const int a = shownOf(w.from), b = shownOf(w.to);
            if (a == b || column[b] >= column[a] + 1 || column[a] + 1 > int(shown.size()))
                continue;
            column[b] = column[a] + 1;
            moved = true;
        }
        if (!moved)
            break;
    }
    std::map<int, int> nextTop;
    std::ostringstream layout;
    layout << "[UserType]\nchanged_state=0\nnb_in_slot=0\nnb_out_slot=0\n\n";
    int id = 0;
    std::map<int, int> idOf;
    for (int k : shown) {
        const Instance& i = instances[size_t(k)];
        const int c = column[k];
        const int top = nextTop.count(c) ? nextTop[c] : kTop;
        // A module with many pins is taller than its 48-pixel box. The longer side counts: offsets
        // summing to 60 give 72, and the next module in that column starts 72 + 36 = 108 pixels
        // below this one's top.
        int height = 48;
        for (const auto* steps : {&i.meta->GetInputOffsets(), &i.meta->GetOutputOffsets()}) {
            int sum = 12;
            for (int16_t s : *steps)
                sum += s;
            height = std::max(height, sum);
        }
        nextTop[c] = top + height + kRowGap;
        idOf[k] = id;
        // The row is limited to 0..16 for the layout, but the check in step 5 compares against the
        // row the text gives.
        layout << "[Node]\nname=" << i.nodeName << "\nid_number=" << id++ << "\npos=(" << kLeft + c * kColumnStep
               << ", " << top << ")\ntype=" << i.meta->GetMomName() << "\ncommit=" << std::clamp(i.commit, 0, 16)
               << '\n';
        if (!i.args.empty()) {
            layout << "args=";
            for (size_t a = 0; a < i.args.size(); ++a)
                layout << (a ? "," : "") << i.args[a];
            layout << '\n';
        }
        layout << '\n';
    }
    std::istringstream nodesText(layout.str());
    graph.LoadLayout(nodesText);
    // LoadLayout skips a section that fails and reports no error, so a missing node shows only in
    // the count.
    if (int(graph.Nodes().size()) != int(shown.size())) {
        graph.Clear();
        return std::make_unique<_class_error>("The bench refused one of the text's modules.");
    }

    // 4. The bench's wires: those of the modules shown, each pin once; the
    // copies' wires are made again by the voices.
    std::set<std::pair<int, int>> fed;  // (node id, input) already wired
    // Connect puts each new wire at the front of the graph's list, so walking backwards leaves
    // that list in text order.
    for (auto it = wires.rbegin(); it != wires.rend(); ++it) {
        const TextWire& w = *it;
        const Instance& from = instances[size_t(byName[w.from])];
        const Instance& to = instances[size_t(byName[w.to])];
        // A wire touching a copy has no place on the bench, where the first voice stands for all.
        if (to.voice > 0 || (from.voice > 0))
            continue;
        int output = w.output - 1, input = w.input - 1;
        if (from.meta->IsPolyphonicSource()) {
            if (to.voice > 0 || (to.voice < 0 && !to.meta->IsVoiceMixer() && !to.meta->IsPolyphonicSource() &&
                                 output >= from.meta->GetOutputCount()))
                continue;
            // Folds an outlet of a later voice onto the first voice's: with 2 outlets, index 2
            // becomes 0.
            output %= std::max(1, from.meta->GetOutputCount());
        }
        if (to.meta->IsVoiceMixer() && (from.voice >= 0 || from.meta->IsPolyphonicSource())) {
            // A mixer in the text has one set of inlets per voice. With 2 inlets per voice, inlet
            // 3 has index 2, and 2 / 2 = 1 marks the second voice, so the wire is skipped.
            const int per = std::max(1, to.meta->GetInputCount());
            if (input / per != 0)
                continue;  // another voice's inlet of the mixer
        }
        // Both ends are outside the voices or in the first one at this point, so both have an id
        // in idOf.
        Node* a = graph.FindNode(idOf[byName[w.from]]);
        Node* b = graph.FindNode(idOf[byName[w.to]]);
        // The pins are tested after the folding above, against the node's own pins. The comma
        // expression empties the graph before the refusal is returned.
        if (!a || !b || output >= a->GetOutputCount() || input >= b->GetInputCount())
            return graph.Clear(), refuse(w.line, "the wire names a pin its module does not have.");
        // A wire into an inlet already fed is passed over here, yet it remains among the expected
        // wires of step 5.
        if (!fed.insert({b->id, input}).second)
            continue;
        if (b->GetInput(input).IsConnected())
            return graph.Clear(), refuse(w.line, "a second wire into the same inlet.");
        // Routing goes around the modules, which is why all nodes are placed before the first wire
        // is drawn.
        graph.RouteWire(*graph.Connect(a, output, b, input));
    }
    graph.SetModified(false);

    // 5. The check: the text the bench writes back has the text's modules and wires.
    std::ostringstream written;
    // The returned error is not looked at, because the comparison below decides. Version and date
    // are fixed values; they affect only the header, which is not compared.
    graph.WriteMom(written, "4.0", "Jan  1 2000");
    Sets expected, actual;
    for (const Instance& i : instances) {
        const Instance& node = i.voice > 0 ? instances[size_t(i.master)] : i;
        std::string name = node.nodeName;
        // The name expected in the written text: voice 1 of the node "osc" is "osc_1", while a
        // group of one voice keeps the plain "osc".
        if (i.voice >= 0 && groupSize[node.nodeName] > 1 && !i.meta->IsPolyphonicSource())
            name += "_" + IntToText(i.voice);
        expected.instances.insert(instance_key(name, i.meta->GetMomName(), i.voice > 0 ? -1 : i.commit, i.args));
    }
    // Text name to the name expected in the written text, used for both the wires and the copies'
    // rows.
    std::map<std::string, std::string> renamed;
    for (const Instance& i : instances) {
        const Instance& node = i.voice > 0 ? instances[size_t(i.master)] : i;
        renamed[i.name] = node.nodeName +
                          (i.voice >= 0 && groupSize[node.nodeName] > 1 ? "_" + IntToText(i.voice) : std::string());
    }
    // All wires of the text are expected, including those skipped in step 4, so the wiring of the
    // later voices is checked too.
    for (const TextWire& w : wires)
        expected.wires.insert(wire_key(renamed[w.from], w.output, renamed[w.to], w.input));
    std::string bad;
    const std::string writtenText = written.str();
    if (!read_body(writtenText, actual, bad)) {
        graph.Clear();
        return std::make_unique<_class_error>("The bench cannot write this text back (" + bad + ").");
    }
    // The copies' rows: the bench gives them none; the text's are not compared.
    std::multiset<std::string> actualInstances;
    // Taken by value because the elements of a set cannot be changed. The space after the name in
    // the test below keeps "osc_1" from matching "osc_10".
    for (std::string key : actual.instances) {
        for (const Instance& i : instances)
            if (i.voice > 0 && key.rfind(renamed[i.name] + " ", 0) == 0) {
                const size_t open = key.find(" (");
                const size_t close = key.find(')', open);
                // Masks the row as instance_key does for the expected copies: "osc_1 sine (5) 0.5"
                // becomes "osc_1 sine (-) 0.5". Rows of the first voice are still compared.
                key = key.substr(0, open) + " (-" + key.substr(close);
                break;
            }
        actualInstances.insert(key);
    }
    if (actualInstances != expected.instances || actual.wires != expected.wires) {
        // Picks one difference for the message: a lost wire, then an extra wire, then a lost
        // module. It stays empty when the sets differ only in repeats or by an extra module, and
        // the message then says "its modules".
        std::string what;
        for (const std::string& k : expected.wires)
            if (!actual.wires.count(k)) {
                what = "wire(" + k + ")";
                break;
            }
        if (what.empty())
            for (const std::string& k : actual.wires)
                if (!expected.wires.count(k)) {
                    what = "an extra wire(" + k + ")";
                    break;
                }
        if (what.empty())
            for (const std::string& k : expected.instances)
                if (!actualInstances.count(k)) {
                    what = "module " + k;
                    break;
                }
        graph.Clear();
        return std::make_unique<_class_error>(
            "The bench cannot show this text without changing its sound: it would not keep " +
            (what.empty() ? std::string("its modules") : what) +
            ". Keep each voice alike and wire every voice as the first.");
    }
    return nullptr;
}

// Makes the modules declared in the text usable as sub-patch types. The optional map collects the
// source of just those types added by this call. A second call with the same cache finds them
// already there and collects nothing, so a caller that wants the sources must pass the map the
// first time.
void RegisterDeclaredSubPatches(UserMetaTypeCache& cache, std::string_view text,
                                std::map<std::string, std::string>* declarations)
{
    const MomOutline outline = mom_outline(text);
    for (const MomDeclaration& d : outline.declarations) {
        if (d.kind != MomDeclaration::kModule)
            continue;
        std::string spaced = d.name;
        KytUnderscoresToSpaces(spaced);
        // The library's own sub-patch of that name wins.
        if (cache.Find(spaced) || cache.Load(spaced))
            continue;
        cache.Put(spaced, std::make_unique<UserMetaType>(d.name, "", d.inputs, d.outputs, 0));
        // The key is the normalised name, the form that InlineDeclaredSubPatches looks up.
        if (declarations)
            (*declarations)[mom_type_key(d.name)] = std::string(text.substr(d.begin, d.end - d.begin));
    }
}

// Replaces an include line that names a collected declaration with that declaration's source. The
// quoted name must equal the map key exactly. Inserted source is not scanned for further includes.
std::string InlineDeclaredSubPatches(const std::string& text, const std::map<std::string, std::string>& declarations)
{
    if (declarations.empty())
        return text;
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        // The newline belongs to the line, so lines that are not replaced are copied unchanged,
        // including a last one without a newline.
        eol = eol == std::string::npos ? text.size() : eol + 1;
        const std::string_view line(text.data() + pos, eol - pos);
        bool replaced = false;
        if (line.rfind("#include \"", 0) == 0) {
            // The opening text up to and including the first quote is 10 characters long, so the
            // name starts at index 10.
            const size_t close = line.find('"', 10);
            if (close != std::string_view::npos) {
                const auto found = declarations.find(std::string(line.substr(10, close - 10)));
                if (found != declarations.end()) {
                    out += found->second + "\n";
                    replaced = true;
                }
            }
        }
        if (!replaced)
            out.append(line);
        pos = eol;
    }
    return out;
}

// Builds the layout in a graph of its own, without a bench. On success only comment is set, on
// failure only error.
bool MakeLayoutComment(CTypeRepository* repository, std::string_view text, std::string& comment, std::string& error)
{
    // The graph keeps references to these three tables, so they must be declared before it and
    // outlive it.
    MetaTypeTable metaTypes(repository);
    // There is no library here, so the only sub-patches that can be resolved are those the text
    // itself declares.
    UserMetaTypeCache userTypes(nullptr);
    MissingTypeList missing;
    Graph graph("no_name", metaTypes, userTypes, missing);
    if (BuilderError e = LayOutMomText(graph, text)) {
        error = e->GetText();
        return false;
    }
    std::ostringstream out;
    out << "/* Corvbuilder information \n";
    graph.WriteLayout(out);
    out << "End of Corvbuilder */\n";
    comment = out.str();
    return true;
}
