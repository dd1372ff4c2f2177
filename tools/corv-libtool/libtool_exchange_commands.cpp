// corv-libtool commands of exchange files: export of tree items, and the
// reader's tree printed as stable text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "framework/kyt_registry.h"
#include "platform/cf_preferences.h"
#include "exchange/plx_exchange_format.h"
#include "exchange/plx_exchange_writer.h"
#include "exchange/plx_import.h"
#include "exchange/plx_xml_parser.h"
#include "tools/corv-libtool/libtool_commands.h"

namespace {

using Args = LibtoolArgs;

// A process registry over preferences in memory, so the writer reads its
// preference as the program does, and nothing reaches the user's files.
class ScopedRegistry {
public:
    // The memory store is installed before the registry is made, so what the registry reads or
    // writes from its creation on stays in memory. The destructor undoes the two steps in reverse
    // order.
    ScopedRegistry()
    {
        previous = CFPreferencesSetStore(&store);
        registry = new KytRegistry;
        KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.libtool", "Corvane 4", ".cxf",
                          "corvane-exchange-file");
    }
    // The registry is deleted while the memory store is still installed, so nothing it might write
    // on its way out reaches the user's preferences.
    ~ScopedRegistry()
    {
        delete registry;
        CFPreferencesSetStore(previous);
    }
    // Owned by this object; public so that a command can change a preference for its own run, as
    // export does.
    KytRegistry* registry;

private:
    // Installed by its address, so it has to outlive the restore in the destructor. It does, since
    // members are destroyed after the destructor's body.
    CFPreferencesMemoryStore store;
    CFPreferencesStore* previous;
};

// The text as it is, into a new file beside path renamed over it.
void WriteRaw(const std::string& path, const std::string& text)
{
    // The partial file lies in the same folder because rename works only within one file system.
    // There it replaces an old file in one step, so a reader finds the old text or the complete
    // new one.
    std::string partial = path + ".partial-XXXXXX";
    // mkostemp replaces the six X in place, so from here on partial holds the real name that
    // rename and unlink need.
    const int fd = mkostemp(partial.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path);
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done: when 4,096 of 10,000
    // bytes were taken, the next call starts at 4,096. An error ends the loop early, and the size
    // comparison below then fails.
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // The rename comes last, so only a complete and closed file takes the place of path. mkostemp
    // creates files readable by their owner alone, which is why the mode is widened first.
    const bool ok = done == text.size() && fchmod(fd, 0644) == 0 && close(fd) == 0 &&
                    rename(partial.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(partial.c_str());
        throw std::runtime_error("cannot write " + path);
    }
}

// Escaping keeps each value on one line with a single real tab before it, so rows can be split by
// machine. A value of a, tab and b is printed as a, backslash, t and b; bytes other than the four
// escaped ones pass unchanged.
void PrintText(std::ostream& out, const char* name, const std::string& text)
{
    out << name << '\t';
    for (char c : text) {
        if (c == '\\')
            out << "\\\\";
        else if (c == '\n')
            out << "\\n";
        else if (c == '\r')
            out << "\\r";
        else if (c == '\t')
            out << "\\t";
        else
            out << c;
    }
    out << '\n';
}

void PrintDate(std::ostream& out, const char* name, const struct tm& date)
{
    out << name << '\t';
    // tm_year counts from 1900, so 0 is taken as a date that was not set. The line is still
    // printed, with an empty value, so the field is present either way.
    if (date.tm_year != 0) {
        char text[21];
        KytDbFormatDate(date, text);
        out << text;
    }
    out << '\n';
}

// A template because it serves patches, presets and MIDI links, which need to share only the names
// of these six fields.
template <class E>
void PrintDescribed(std::ostream& out, const E& e)
{
    PrintText(out, "author", e.author);
    PrintText(out, "copyright", e.copyright);
    PrintText(out, "comment", e.comment);
    PrintText(out, "source", e.source);
    PrintDate(out, "created", e.creationDate);
    PrintDate(out, "modified", e.modificationDate);
}

// The entity tree, one field a line, each entity opened by "begin KIND" and
// closed by "end KIND", children by list in the lists' order.
void PrintTree(std::ostream& out, const PlxXml& e);

// PrintEntity and PrintTree call each other, which is why PrintTree is declared ahead: an entity
// prints its own fields, then its child lists, and each child does the same until the lists are
// empty. The begin and end lines keep the nesting readable without indentation.
template <class E>
void PrintEntity(std::ostream& out, const char* kind, const E& e)
{
    out << "begin\t" << kind << '\n';
    // The branches for other types are dropped at compile time; with a plain if, a folder would
    // need fields such as numInputs for this to compile. A type without a branch would print only
    // its begin line, children and end line.
    if constexpr (std::is_same_v<E, XmlPatch>) {
        PrintText(out, "id", e.id);
        PrintText(out, "name", e.name);
        PrintDescribed(out, e);
        out << "subpatch\t" << e.isSubPatch << "\nselected\t" << e.isSelected << "\ncheck\t" << e.checkPresenceOnImport
            << "\ninputs\t" << e.numInputs << "\noutputs\t" << e.numOutputs << "\ndefault-preset\t"
            << e.defaultPresetRef << "\ndefault-midilink\t" << e.defaultMidiLinkRef << '\n';
        // One line for each reference, so a patch that uses none has no such line.
        for (const std::string& ref : e.subPatchRefs)
            PrintText(out, "uses", ref);
    } else if constexpr (std::is_same_v<E, XmlPreset> || std::is_same_v<E, XmlMidiLink>) {
        PrintText(out, "id", e.id);
        PrintText(out, "name", e.name);
        PrintDescribed(out, e);
        PrintText(out, "patch-id", e.patchId);
        PrintText(out, "patch-name", e.patchName);
        out << "selected\t" << e.isSelected << "\ncheck\t" << e.checkPresenceOnImport << '\n';
    } else if constexpr (std::is_same_v<E, XmlPerformance>) {
        PrintText(out, "id", e.id);
        PrintText(out, "name", e.name);
        PrintText(out, "fx-preset-name", e.fxPresetName);
        PrintText(out, "fx-preset-source", e.fxPresetSource);
        PrintText(out, "fx-midi-name", e.fxMidiName);
        PrintText(out, "fx-midi-source", e.fxMidiSource);
        PrintText(out, "instrument", e.instrumentId);
        PrintText(out, "preset", e.presetId);
        PrintText(out, "midilink", e.midiLinkId);
        out << "polyphony\t" << e.polyphony << "\npitch-wheel-range\t" << e.pitchWheelRange << "\nselected\t"
            << e.isSelected << '\n';
    } else if constexpr (std::is_same_v<E, XmlFolder>) {
        PrintText(out, "id", e.id);
        PrintText(out, "name", e.name);
        PrintText(out, "type", e.type);
        out << "selected\t" << e.isSelected << '\n';
    } else if constexpr (std::is_same_v<E, XmlModule>) {
        PrintText(out, "name", e.name);
        PrintText(out, "category", e.category);
        out << "selected\t" << e.isSelected << '\n';
    }
    PrintTree(out, e);
    out << "end\t" << kind << '\n';
}

// The order of these loops is part of the stable output. Children are grouped by kind, so a preset
// that precedes a patch among its siblings is still printed after it.
void PrintTree(std::ostream& out, const PlxXml& e)
{
    for (const auto* c : e.patches)
        PrintEntity(out, "patch", *c);
    for (const auto* c : e.folders)
        PrintEntity(out, "folder", *c);
    for (const auto* c : e.presets)
        PrintEntity(out, "preset", *c);
    for (const auto* c : e.midiLinks)
        PrintEntity(out, "midilink", *c);
    for (const auto* c : e.performances)
        PrintEntity(out, "performance", *c);
    for (const auto* c : e.modules)
        PrintEntity(out, "module", *c);
}

// The tree nodes of the arguments from first on.
// The tree node that argument i names.
PlxImport::NodeList::value_type Node(PlxDb* db, const Args& a, size_t i)
{
    // A word that is no number throws a usage error from Int, while a number without a node throws
    // the database's exception, so the two end differently in main.
    auto node = db->treeTable->GetRow(a.Int(i));
    if (!node)
        throw KytDbException::Format(12, "There is no tree node %d.", int(a.Int(i)));
    return node;
}

// Keeps the order of the arguments and throws at the first id without a node, before the caller
// has a list to work on. When no words are left from first on, the list is empty, so commands
// check the count beforehand.
PlxImport::NodeList Nodes(PlxDb* db, const Args& a, size_t first)
{
    PlxImport::NodeList nodes;
    for (size_t i = first; i < a.Count(); ++i)
        nodes.push_back(Node(db, a, i));
    return nodes;
}

// Runs one operation of a main window's importer with scripted alerts, then
// prints the alerts and the result.
template <class F>
void WithImporter(PlxDb* db, std::ostream& out, F operation)
{
    // Declared ahead of the importer, so it is in place before BeginImport and is removed only
    // after the importer is gone, as locals are destroyed in reverse order.
    LibtoolScopedAlerts scope;
    PlxImport importer(true);
    importer.BeginImport(db);
    // The result is held back so that the alerts raised during the operation are printed ahead of
    // it. An operation that throws prints neither.
    const std::string result = operation(importer);
    LibtoolPrintAlerts(scope.alerts, out);
    out << result;
}

}  // namespace

// Runs more than once: on the real table, and on a scratch map whenever LibtoolCommandGroups
// collects names for the help. It must therefore do nothing but fill the map; work belongs inside
// the lambdas. Each usage text is shown after the command's name, both in the help and after a
// usage error.
void LibtoolAddExchangeCommands(std::map<std::string, LibtoolCommand>& c)
{
    c["export"] = {"OUT.cxf [--raw] [--no-sub-items] ID...   (tree ids, in selection order; --raw: uncompressed)",
                   true, [](PlxDb* db, const std::string&, const Args& a, std::ostream&) {
                       a.ExpectAtLeast(1);
                       std::vector<int32_t> ids;
                       // Word 0 is the output file, so the ids start at 1, and their order is kept
                       // as the selection order.
                       for (size_t i = 1; i < a.Count(); ++i)
                           ids.push_back(a.Int(i));
                       // Has to exist before the writer runs, since the writer reads its
                       // preference through the registry. --no-sub-items changes that preference
                       // in the memory store, so for this run alone.
                       ScopedRegistry scope;
                       if (a.Flag("no-sub-items"))
                           scope.registry->SetBool(false, "Export_Sub_Items", false);
                       PlxExchangeTreeSelection selection(*db, ids);
                       PlxExchangeWriter writer;
                       // The whole text is built in memory first, so an export that throws while
                       // writing it has not touched OUT yet.
                       std::ostringstream text;
                       writer.Write(db, selection.Items(), text);
                       if (a.Flag("raw"))
                           WriteRaw(a.Text(0), text.str());
                       else if (!PlxWriteExchangeFile(a.Text(0), text.str()))
                           throw std::runtime_error("the export failed");
                   }};
    c["import"] = {"FILE FOLDER|--staging=NAME [--no]   (imports into the folder, or a new staging folder; answers the "
                   "Import Patch? question Yes, or No; prints every alert and the count; exit 1 when nothing was "
                   "imported)",
                   true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                       // With --staging the file is the only positional word. The name has to be
                       // joined by "=": in "F --staging NAME" the name counts as a second
                       // positional word and Expect refuses it.
                       const bool staging = a.Flag("staging");
                       a.Expect(staging ? 1 : 2);
                       LibtoolScopedAlerts scope;
                       // The answers are queued ahead because the questions come up inside
                       // ImportFile, where the command has no say.
                       if (a.Flag("no"))
                           for (int i = 0; i < 1000; ++i)  // notes take an answer too; No is Cancel
                               scope.alerts.Answer(kAlertStdAlertCancelButton);
                       PlxImport importer(true);
                       importer.BeginImport(db);
                       const auto target = staging ? importer.MakeStagingFolder(a.Option("staging", ""))
                                                   : db->treeTable->GetRow(a.Int(1));
                       // A folder id without a node is a usage error here, whereas Node would
                       // throw the database's exception.
                       if (!target)
                           throw LibtoolUsageError("no such folder");
                       // The outcome is kept until the alerts, folder and count are printed, so a
                       // run that imports nothing still shows why before it fails.
                       const bool imported = importer.ImportFile(a.Text(0), target);
                       LibtoolPrintAlerts(scope.alerts, out);
                       out << "folder\t" << target->id << "\ncount\t" << importer.count << '\n';
                       if (!imported)
                           throw std::runtime_error("nothing was imported");
                   }};
    c["import-new"] = {"FILE...   (as the Import command without its dialog: each file into a new folder under the "
                       "import root named after it; prints the alerts and, per file, its folder's id and name; stops "
                       "and exits 1 at the first file that imports nothing)",
                       true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                           a.ExpectAtLeast(1);
                           LibtoolScopedAlerts scope;
                           PlxImport importer(true);
                           importer.BeginImport(db);
                           // Folder lines are gathered here so that the alerts of all files can be
                           // printed ahead of them, on both ways out.
                           std::ostringstream folders;
                           for (size_t i = 0; i < a.Count(); ++i) {
                               // With files A, B and C, a B that imports nothing still gets A's
                               // folder line printed before the throw, and C is not tried. The
                               // output thus shows how far the run came.
                               if (!importer.ImportFileToNewFolder(a.Text(i), nullptr)) {
                                   LibtoolPrintAlerts(scope.alerts, out);
                                   out << folders.str();
                                   throw std::runtime_error("nothing was imported from " + a.Text(i));
                               }
                               // Read inside the loop because the importer holds one staging
                               // folder id, which the next file's folder replaces.
                               const auto folder = db->treeTable->GetRow(importer.stagingFolderId);
                               folders << "folder\t" << folder->id << '\t' << folder->GetUtf8Name() << '\n';
                           }
                           LibtoolPrintAlerts(scope.alerts, out);
                           out << folders.str();
                       }};
    c["can-paste"] = {"TARGET copy|move ID...", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                          // Three words are the least: the target, copy or move, and one id.
                          a.ExpectAtLeast(3);
                          // Without this test a mistyped word would pass as move, since the call
                          // below only compares it with copy.
                          if (a.Text(1) != "copy" && a.Text(1) != "move")
                              throw LibtoolUsageError("copy or move");
                          // The target alone: the word after it is no node.
                          const auto target = Node(db, a, 0);
                          PlxImport importer(true);
                          importer.BeginImport(db);
                          out << (importer.CanPaste(Nodes(db, a, 2), target, a.Text(1) == "copy") ? "yes\n" : "no\n");
                      }};
    c["paste"] = {"TARGET ID...   (as the browser: refused unless the paste rules allow it; prints the alerts and the "
                  "count)",
                  true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                      a.ExpectAtLeast(2);
                      WithImporter(db, out, [&](PlxImport& importer) {
                          // This reads the target and every id after it, then keeps the first, so
                          // an id without a node throws before the paste rules are asked.
                          const auto target = Nodes(db, a, 0).front();
                          const auto items = Nodes(db, a, 1);
                          // The last argument asks for the copy rules, as "copy" does in
                          // can-paste. A refusal is a printed result and not an exception, so the
                          // exit code stays 0.
                          if (!importer.CanPaste(items, target, true))
                              return std::string("refused\n");
                          return "count\t" + std::to_string(importer.CopyItemsToFolder(items, target)) + "\n";
                      });
                  }};
    c["duplicate"] = {"ID...   (into a new folder under the import root; prints the alerts, the folder and the count)",
                      true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                          a.ExpectAtLeast(1);
                          WithImporter(db, out, [&](PlxImport& importer) {
                              // The call has to finish before the folder id and the count are
                              // read, hence the named result. When it is false, the folder prints
                              // as none but the count is still shown.
                              const bool kept = importer.DuplicateItems(Nodes(db, a, 0), nullptr);
                              return "folder\t" + (kept ? std::to_string(importer.stagingFolderId) : "none") +
                                     "\ncount\t" + std::to_string(importer.count) + "\n";
                          });
                      }};
    c["move"] = {"TARGET ID...   (prints the alerts and the count, -1 when refused)", true,
                 [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                     a.ExpectAtLeast(2);
                     // CanPaste is not asked here; a refusal comes back from MoveItems as the
                     // count -1 and is printed like any other, with exit code 0.
                     WithImporter(db, out, [&](PlxImport& importer) {
                         return "count\t" +
                                std::to_string(importer.MoveItems(Nodes(db, a, 1), Nodes(db, a, 0).front())) + "\n";
                     });
                 }};
    c["resolve"] = {"TEXT   (the tree node an item id text names)", true,
                    [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                        a.Expect(1);
                        PlxImport importer(false);
                        importer.BeginImport(db);
                        // A null result is printed as none and is not an error.
                        LibtoolPrintNode(importer.ResolveItemRef(a.Text(0)), out);
                    }};
    c["kind-name"] = {"TEXT   (the label of the owner of the item an id text names)", true,
                      [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                          a.Expect(1);
                          PlxImport importer(false);
                          importer.BeginImport(db);
                          out << importer.GetItemKindName(a.Text(0)) << '\n';
                      }};
    c["exchange-read"] = {"  (LIB is an exchange file: prints the reader's tree and whether the whole text parsed)", false,
                          [](PlxDb*, const std::string& lib, const Args& a, std::ostream& out) {
                              a.Expect(0);
                              std::string text;
                              // Both failures throw before anything is printed. The db parameter
                              // has no name because this command has opens set to false and gets
                              // null.
                              switch (PlxReadExchangeFile(lib, text)) {
                              case PlxExchangeReadResult::CannotOpen: throw std::runtime_error("cannot read");
                              case PlxExchangeReadResult::TooLarge: throw std::runtime_error("the file is too large");
                              case PlxExchangeReadResult::Ok: break;
                              }
                              PlxXmlParser parser;
                              // Kept for the last line: entities read before a parse error are
                              // printed all the same, followed by the parser's message. A text
                              // that does not parse leaves the exit code at 0, so a caller has to
                              // look at that line.
                              const bool whole = parser.Parse(text);
                              out << "version\t" << parser.version << "\napp\t" << parser.appVersionMajor << '.'
                                  << parser.appVersionMinor << '.' << parser.appVersionRevision << '\n';
                              PrintTree(out, parser);
                              out << (whole ? "parsed\n" : "not parsed: " + parser.error + "\n");
                              // Comes after PrintTree, which walks the parser's children through
                              // pointers.
                              parser.DeleteChildren();
                          }};
}
