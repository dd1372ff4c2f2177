// The command table of corv-libtool and its argument readers.
#include "tools/corv-libtool/libtool_commands.h"

#include <charconv>
#include <iostream>
#include <set>

// Splits a command's words into positional arguments and "--" options, keeps the table of
// commands, and runs the chosen one with or without an open library. LibtoolRun parses the words
// first and resets the label state that LibtoolPrintNode shares with it through two file-level
// variables. The strict readers throw LibtoolUsageError, so bad words can be told from a failed
// operation. For a deletion, a recursive walk lists the subtree as plain values before the first
// row is removed.
LibtoolArgs::LibtoolArgs(const std::vector<std::string>& args)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // "-1" stays positional, so negative numbers can be passed, and so does a bare "--", whose
        // size is 2. An option's value follows the first "=": "--staging=A=B" gives staging the
        // value A=B. An option given twice keeps its last value.
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            const size_t eq = a.find('=');
            if (eq != std::string::npos)
                options[a.substr(2, eq - 2)] = a.substr(eq + 1);
            else
                options[a.substr(2)] = "";
        } else {
            positional.push_back(a);
        }
    }
}

// The reference points into this object and is valid only as long as it lives.
const std::string& LibtoolArgs::Text(size_t i) const
{
    if (i >= positional.size())
        throw LibtoolUsageError("missing argument");
    return positional[i];
}

// "12a" would parse as 12, so the end position is checked too. A leading blank or plus sign and a
// number beyond 32 bits are refused through ec.
int32_t LibtoolArgs::Int(size_t i) const
{
    const std::string& t = Text(i);
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size())
        throw LibtoolUsageError("\"" + t + "\" is not a 32-bit integer");
    return v;
}

// Presence alone counts: --raw and --raw=0 both give true.
bool LibtoolArgs::Flag(const char* name) const
{
    return options.count(name) != 0;
}

std::string LibtoolArgs::Option(const char* name, const std::string& fallback) const
{
    const auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

// Options are not counted, so adding --labels does not upset a command that expects one argument.
void LibtoolArgs::Expect(size_t count) const
{
    if (positional.size() != count)
        throw LibtoolUsageError("expected " + std::to_string(count) + " arguments");
}

void LibtoolArgs::ExpectAtLeast(size_t count) const
{
    if (positional.size() < count)
        throw LibtoolUsageError("expected at least " + std::to_string(count) + " arguments");
}

// Built on the first call and kept to the end of the program, so references to its entries, such
// as the one main passes to LibtoolRun, stay valid.
const std::map<std::string, LibtoolCommand>& LibtoolCommands()
{
    static const std::map<std::string, LibtoolCommand> commands = [] {
        std::map<std::string, LibtoolCommand> c;
        LibtoolAddTreeCommands(c);
        LibtoolAddItemCommands(c);
        LibtoolAddNameCommands(c);
        LibtoolAddFactoryCommand(c);
        LibtoolAddExchangeCommands(c);
        return c;
    }();
    return commands;
}

std::vector<std::pair<std::string, std::vector<std::string>>> LibtoolCommandGroups()
{
    using Adder = void (*)(std::map<std::string, LibtoolCommand>&);
    // An area added to LibtoolCommands needs a row here too, or its commands run but are missing
    // from the help.
    const std::pair<const char*, Adder> areas[] = {
        {"The folder tree (NODE, PARENT, FOLDER, TARGET: tree-node ids; ITEM: the row id a node shows)",
         LibtoolAddTreeCommands},
        {"Items (ROW, PATCH, PRESET, MIDILINK: row ids of their tables, not tree-node ids; 0 or -1 is none)",
         LibtoolAddItemCommands},
        {"Names and upgrades", LibtoolAddNameCommands},
        {"Factory library", LibtoolAddFactoryCommand},
        {"Exchange files, paste and move (ID: tree-node ids)", LibtoolAddExchangeCommands},
    };
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (const auto& [title, add] : areas) {
        // A fresh map for each adder shows which names belong to its area; the map also sorts
        // them, so the order of adding is lost.
        std::map<std::string, LibtoolCommand> c;
        add(c);
        std::vector<std::string> names;
        for (const auto& entry : c)
            names.push_back(entry.first);
        groups.emplace_back(title, std::move(names));
    }
    return groups;
}

namespace {
bool g_labels = false;         // --labels: the node lines' labels before the first
bool g_labels_written = false;
}  // namespace

void LibtoolRun(const LibtoolCommand& command, const std::string& lib, const std::vector<std::string>& args)
{
    const LibtoolArgs parsed(args);
    // Both are set anew, so a second run in the same process would print its labels again.
    g_labels = parsed.Flag("labels");
    g_labels_written = false;
    // Set before the library is opened below, so the opening already runs under it. "5s" is
    // refused as a usage error; --busy-ms without a value reads as empty and changes nothing.
    const std::string busy = parsed.Option("busy-ms", "");
    if (!busy.empty())
        KytDb::SetBusyTimeout(LibtoolArgs({busy}).Int(0));
    // Such a command gets a null db and has only the path to work from, as exchange-read does.
    if (!command.opens) {
        command.run(nullptr, lib, parsed, std::cout);
        return;
    }
    PlxDb db(lib);
    command.run(&db, lib, parsed, std::cout);
}

void LibtoolPrintNode(const PlxDbTreeTable::NodeRef& node, std::ostream& out)
{
    // The labels come before the null test, so a command whose first node is none still prints
    // them.
    if (g_labels && !g_labels_written) {
        out << kLibtoolNodeLabels << '\n';
        g_labels_written = true;
    }
    if (!node) {
        out << "none\n";
        return;
    }
    out << node->id << '\t' << node->parent << '\t' << node->item << '\t' << int(node->type) << '\t'
        << (node->open ? 1 : 0) << '\t' << node->GetUtf8Name() << '\n';
}

void LibtoolPrintAlerts(const ScriptedAlertService& alerts, std::ostream& out)
{
    for (const StandardAlertRequest& a : alerts.Shown()) {
        out << "alert\t" << a.title << '\t';
        // Escaping the backslash too keeps the two cases apart: a line break becomes a backslash
        // and n, while a backslash followed by n becomes two backslashes and n.
        for (char c : a.message) {
            if (c == '\\')
                out << "\\\\";
            else if (c == '\n')
                out << "\\n";
            else
                out << c;
        }
        out << '\n';
    }
}

namespace {

struct DoomedNode {
    int32_t id;
    PlxDbTree::EType type;
    int32_t item;
    // Steers only the descent in CollectBelow; the deletion loop does not read it, so the root can
    // be pushed with true whatever its type.
    bool container;
};

// The subtree below id, children before their parent, as plain values: a
// node still held by a reference would leave SQL only at its release.
void CollectBelow(PlxDbTreeTable& tree, int32_t id, std::vector<DoomedNode>& out, std::set<int32_t>& seen)
{
    std::vector<DoomedNode> children;
    {
        // The block releases the list's node references before the walk goes deeper.
        PlxDbTreeTable::NodeList list;
        tree.GetChildren(id, list);
        for (const auto& child : list) {
            // The set spans the whole walk and starts with the root's id, so a node met a second
            // time throws instead of recursing without end.
            if (!seen.insert(child->id).second)
                throw PlxDbTreeCycleError(*child);
            children.push_back({child->id, child->type, child->item, child->IsContainer()});
        }
    }
    // With 2 and 3 below 1, and 4 below the container 2, the list becomes 4, 2, 3; the caller then
    // adds 1 as the last.
    for (const DoomedNode& child : children) {
        if (child.container)
            CollectBelow(tree, child.id, out, seen);
        out.push_back(child);
    }
}

}  // namespace

void LibtoolDeleteItem(PlxDb& db, int32_t nodeId)
{
    // Begun before the tree is read, so the walk and the deletions belong together; a throw on the
    // way leaves Commit uncalled.
    KytDbTransaction transaction(db);
    std::vector<DoomedNode> doomed;
    {
        const PlxDbTreeTable::NodeRef node = db.treeTable->GetRow(nodeId);
        if (!node)
            throw KytDbException::Format(12, "There is no tree node %d.", int(nodeId));
        std::set<int32_t> seen{nodeId};
        CollectBelow(*db.treeTable, nodeId, doomed, seen);
        doomed.push_back({node->id, node->type, node->item, true});
    }
    for (const DoomedNode& n : doomed) {
        // The row goes first, then the tree node that shows it. A type without a case here loses
        // just its tree node.
        switch (n.type) {
        case PlxDbTree::Instrument:
        case PlxDbTree::Library:
            db.patchTable->DeleteRow(n.item);  // its links go with it
            break;
        case PlxDbTree::Preset:
            // Program changes name performances here, never presets: the
            // program rows of a preset's key are another item's.
            db.presetTable->DeleteRow(n.item);
            break;
        case PlxDbTree::MidiLink:
            db.midiLinkTable->DeleteRow(n.item);
            break;
        case PlxDbTree::Performance:
            db.performanceTable->DeleteRow(n.item);  // its program-change entries go with it
            break;
        case PlxDbTree::Module:
            db.moduleTable->DeleteRow(n.item);
            break;
        default:
            break;
        }
        db.treeTable->DeleteRow(n.id);
    }
    transaction.Commit();
}
