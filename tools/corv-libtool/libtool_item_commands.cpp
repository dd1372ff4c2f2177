// corv-libtool commands on the item tables: create, copy, get and set of
// each, links, help texts, default preset, program map and configuration.
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/corv-libtool/libtool_commands.h"

namespace {

using Args = LibtoolArgs;
using Map = std::map<std::string, LibtoolCommand>;

// Every registered column of a row as "name<TAB>SQL literal", after the key.
template <class Table>
void PrintRow(Table& table, const typename Table::RowRef& row, std::ostream& out)
{
    // Lookups such as `bank`, `module-find` and `config` pass their result straight in, so a null
    // row is a normal answer here: it prints "none" and the command ends without an error.
    // Commands that must have a row go through Row first, which throws.
    if (!row) {
        out << "none\n";
        return;
    }
    out << table.GetKeyColumn() << '\t' << row->id << '\n';
    for (const auto& [name, column] : table.Columns()) {
        out << name << '\t';
        // The literal is written from the row object in memory, so a set command that passes the
        // same object after its setter shows what that object holds now.
        column->ToSql(row.get(), out);
        out << '\n';
    }
}

// ROW arguments are row ids of an item table, never tree-node ids (a node's
// item column holds its row id: `get NODE` prints it).
template <class Table>
typename Table::RowRef Row(Table& table, int32_t id)
{
    typename Table::RowRef row = table.GetRow(id);
    // A wrong id ends the command here, so callers can use the result without a null test, even
    // chained as in Row(...)->GetDefaultPreset(...).
    if (!row)
        throw KytDbException::Format(12, "There is no row %d in %s (a row id, not a tree-node id).", int(id),
                                     table.GetTableName());
    return row;
}

// A row id an item will point at: 0 or below is none; any other id must name
// a row, or the item would point at nothing.
template <class Table>
int32_t Linked(Table& table, int32_t id, const char* argument)
{
    // The sign is tested first, so 0 or a negative id is not looked up and goes back unchanged.
    // With PRESET, 0 returns 0, while 7 without a row throws "PRESET 7 names no row in ...".
    if (id > 0 && !table.GetRow(id))
        throw KytDbException::Format(12, "%s %d names no row in %s (a row id, not a tree-node id).", argument,
                                     int(id), table.GetTableName());
    return id;
}

// Reads the whole file in one go. Binary mode keeps its bytes as they are, with no translation of
// line ends on any platform.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    // An empty file makes this insertion set the fail bit of the text stream, but str() still
    // returns an empty string. An empty file is thus a valid value, and just a file that cannot be
    // opened throws.
    text << in.rdbuf();
    return text.str();
}

// A text argument: "@FILE" reads the file.
std::string TextValue(const std::string& value)
{
    // "@a.txt" gives the content of a.txt, and that content is not expanded again if it starts
    // with '@' itself. A value that really begins with '@' must therefore come from a file. "@"
    // alone asks for a file with an empty name and throws.
    return !value.empty() && value[0] == '@' ? ReadText(value.substr(1)) : value;
}

// The shared options of the create commands. The two dates live in here and are passed on by
// address, so the object has to outlive the create call; each handler keeps it as a local.
struct Texts {
    std::string author, copyright, comment, source;
    struct tm created = {}, modified = {};
};

// An option left out and one given empty look alike: both return the all-zero date, and the create
// call still gets a pointer to it, never null. Text that does not parse is a usage error and does
// not turn into a zero date.
struct tm Date(const Args& a, const char* option)
{
    struct tm date = {};
    const std::string text = a.Option(option, "");
    if (!text.empty() && !KytDbParseDate(text.c_str(), date))
        throw LibtoolUsageError("--" + std::string(option) + " wants a date as YYYY-MM-DDTHH:MM:SSZ");
    return date;
}

// Does all the file reading and date parsing of a create command. The handlers call it before they
// create anything, so an unreadable file or a bad date ends the command with no row made. All four
// texts accept "@FILE", not just the source.
Texts ReadTexts(const Args& a)
{
    Texts t;
    t.author = TextValue(a.Option("author", ""));
    t.copyright = TextValue(a.Option("copyright", ""));
    t.comment = TextValue(a.Option("comment", ""));
    t.source = TextValue(a.Option("source", ""));
    t.created = Date(a, "created");
    t.modified = Date(a, "modified");
    return t;
}

// An option that is missing or empty yields the fallback, while an explicit 0 is kept:
// "--polyphony=" gives 4 and "--polyphony=0" gives 0.
int32_t IntOption(const Args& a, const char* name, int32_t fallback)
{
    const std::string text = a.Option(name, "");
    if (text.empty())
        return fallback;
    // Wrapping the text as a single argument sends it through the same integer parser as the
    // positional arguments, so both accept and refuse the same input.
    return LibtoolArgs({text}).Int(0);
}

// Sets one of the shared texts of a patch, preset or MIDI link map.
bool SetDescribed(PlxDbDescribedRow& row, const std::string& field, const std::string& value)
{
    // The field name picks one setter. An unknown name returns false with the row untouched, which
    // lets patch-set try its own fields first and leaves the usage error to the caller.
    if (field == "author")
        row.SetAuthor(value);
    else if (field == "copyright")
        row.SetCopyright(value);
    else if (field == "comment")
        row.SetComment(value);
    else if (field == "source")
        row.SetSource(value);
    else
        return false;
    return true;
}

// The name is obtained through the row's GetName and not from its columns, so the get commands
// print it as an extra line after PrintRow.
void PrintName(const std::string& name, std::ostream& out)
{
    out << "name\t" << name << '\n';
}

// Each entry is a usage text, a flag and a handler. The flag is true for every command here
// because the handlers use db without a null test; build-factory passes false and ignores its
// pointer. Keep the flag true for a new command that touches the database.
void AddPatchCommands(Map& c)
{
    c["patch-create"] = {"PARENT NAME [--subpatch] [--inputs=N] [--outputs=N] [--author=T] [--copyright=T] "
                         "[--comment=T] [--source=T|@FILE] [--created=DATE] [--modified=DATE] [--default-preset=ID] "
                         "[--default-midilink=ID] [--utf8] [--links]",
                         true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                             a.Expect(2);
                             // The options are read before the transaction opens, so a bad file or
                             // date fails while nothing is pending.
                             const Texts t = ReadTexts(a);
                             KytDbTransaction transaction(*db);  // the patch with its links, whole
                             auto row = db->patchTable->CreatePatch(
                                 a.Int(0), a.Text(1), t.author, t.copyright, t.comment, t.source, &t.created,
                                 &t.modified, a.Flag("subpatch"), IntOption(a, "inputs", 0), IntOption(a, "outputs", 0),
                                 IntOption(a, "default-preset", 0), IntOption(a, "default-midilink", 0), a.Flag("utf8"));
                             // Sub-patches that are not found do not stop the creation: the list
                             // and the result are dropped here. Run `links` on the new row to see
                             // the missing names.
                             if (a.Flag("links")) {
                                 std::list<std::string> missing;
                                 row->UpdateSubPatchLinks(missing);
                             }
                             // Commit is reached only when both the creation and the optional link
                             // update have returned without throwing. Printing comes after it, so
                             // the id shown belongs to a committed row.
                             transaction.Commit();
                             PrintRow(*db->patchTable, row, out);
                         }};
    c["patch-copy"] = {"PARENT ROW NAME", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                           a.Expect(3);
                           // The copied row goes through Row, so an unknown ROW throws before
                           // CopyPatch is entered.
                           PrintRow(*db->patchTable,
                                    db->patchTable->CopyPatch(a.Int(0), Row(*db->patchTable, a.Int(1)), a.Text(2)), out);
                       }};
    c["patch-get"] = {"ROW", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                          a.Expect(1);
                          const auto row = Row(*db->patchTable, a.Int(0));
                          PrintRow(*db->patchTable, row, out);
                          std::string name;
                          row->GetName(name);
                          PrintName(name, out);
                      }};
    c["patch-set"] = {"ROW author|copyright|comment|source|inputs|outputs|default-preset|default-midilink VALUE", true,
                      [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                          a.Expect(3);
                          // The row is looked up before the field name is examined, so with both
                          // wrong the missing row is the error reported.
                          const auto row = Row(*db->patchTable, a.Int(0));
                          const std::string& field = a.Text(1);
                          // The patch's own fields come first and take VALUE as an integer, so
                          // "@FILE" works for the four shared texts alone. The two default fields
                          // pass VALUE through Linked, and an id above 0 that names no row throws
                          // before the setter is called. In the last test TextValue runs before
                          // the name is judged: an unknown field with an unreadable "@FILE"
                          // reports the file.
                          if (field == "inputs")
                              row->SetNumInputs(a.Int(2));
                          else if (field == "outputs")
                              row->SetNumOutputs(a.Int(2));
                          else if (field == "default-preset")
                              row->SetDefaultPreset(db->presetTable->GetRow(Linked(*db->presetTable, a.Int(2), "VALUE")));
                          else if (field == "default-midilink")
                              row->SetDefaultMidiLink(db->midiLinkTable->GetRow(Linked(*db->midiLinkTable, a.Int(2), "VALUE")));
                          else if (!SetDescribed(*row, field, TextValue(a.Text(2))))
                              throw LibtoolUsageError("unknown field " + field);
                          PrintRow(*db->patchTable, row, out);
                      }};
    c["patch-delete"] = {"ROW   (the row only; its links go with it)", true,
                         [](PlxDb* db, const std::string&, const Args& a, std::ostream&) {
                             a.Expect(1);
                             // The id goes to DeleteRow as typed, without a lookup through Row,
                             // and the command prints nothing.
                             db->patchTable->DeleteRow(a.Int(0));
                         }};
    c["links"] = {"ROW   (rebuilds the patch's sub-patch links from its source)", true,
                  [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                      a.Expect(1);
                      std::list<std::string> missing;
                      // The temporary row returned by Row lives until the end of this statement,
                      // long enough for the update that fills the list of missing names.
                      const bool all = Row(*db->patchTable, a.Int(0))->UpdateSubPatchLinks(missing);
                      for (const auto& name : missing)
                          out << "missing\t" << name << '\n';
                      // Missing sub-patches are not an error of the command. A script has to read
                      // this last line, or the "missing" lines before it, to learn the outcome.
                      out << (all ? "all found\n" : "not all found\n");
                  }};
    c["includes"] = {"ROW", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                         a.Expect(1);
                         PlxDbPatchLinkTable::RowList list;
                         db->patchLinkTable->GetByPatch(a.Int(0), list);
                         // Each line is link id, including patch, included patch: "5 12 30" says
                         // that link 5 makes patch 12 include patch 30. The patch asked for stands
                         // in the second column.
                         for (const auto& l : list)
                             out << l->id << '\t' << l->id_patch << '\t' << l->id_subpatch << '\n';
                     }};
    c["included-by"] = {"ROW", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                            a.Expect(1);
                            PlxDbPatchLinkTable::RowList list;
                            db->patchLinkTable->GetBySubPatch(a.Int(0), list);
                            // The columns keep the order used by `includes`, so here the patch
                            // asked for stands in the third column and its users in the second.
                            for (const auto& l : list)
                                out << l->id << '\t' << l->id_patch << '\t' << l->id_subpatch << '\n';
                        }};
    c["help"] = {"ROW", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                     a.Expect(1);
                     std::vector<std::string> inlets, outlets;
                     Row(*db->patchTable, a.Int(0))->GetPortHelpTexts(inlets, outlets);
                     // Ports are numbered from 0 in each direction separately. Two inlets and one
                     // outlet print as in 0, in 1, out 0; a patch without ports prints nothing.
                     for (size_t i = 0; i < inlets.size(); ++i)
                         out << "in\t" << i << '\t' << inlets[i] << '\n';
                     for (size_t i = 0; i < outlets.size(); ++i)
                         out << "out\t" << i << '\t' << outlets[i] << '\n';
                 }};
    c["default-preset"] = {"ROW [--no-fallback]", true,
                           [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                               a.Expect(1);
                               // The flag is turned round: the argument is true, allowing the
                               // fallback, unless --no-fallback is given.
                               const auto preset = Row(*db->patchTable, a.Int(0))->GetDefaultPreset(!a.Flag("no-fallback"));
                               PrintRow(*db->presetTable, preset, out);
                               // There may be no default preset. PrintRow has then printed "none",
                               // and this test keeps GetName from being called on a null row.
                               if (preset) {
                                   std::string name;
                                   preset->GetName(name);
                                   PrintName(name, out);
                               }
                           }};
    c["default-midilink"] = {"ROW", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                                 a.Expect(1);
                                 // A patch without a default map prints "none". Unlike
                                 // default-preset, this command adds no name line.
                                 PrintRow(*db->midiLinkTable, Row(*db->patchTable, a.Int(0))->GetDefaultMidiLink(), out);
                             }};
}

// Create, copy, get, set and delete of presets and MIDI link maps, alike.
template <class Table>
void AddDescribedCommands(Map& c, const std::string& prefix, Table* PlxDb::*member)
{
    // Registration runs without a database, so the handlers capture a pointer to the PlxDb member
    // and reach the table through db only when the command runs. PARENT is a tree-node id, as in
    // the factory's calls, whereas PATCH is a row id of the patch table.
    c[prefix + "-create"] = {"PARENT NAME PATCH [--author=T] [--copyright=T] [--comment=T] [--source=T|@FILE] "
                             "[--created=DATE] [--modified=DATE] [--utf8]",
                             true, [member](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                                 a.Expect(3);
                                 const Texts t = ReadTexts(a);
                                 Table& table = *(db->*member);
                                 typename Table::RowRef row;
                                 // The choice has to be made at compile time. A plain if would
                                 // compile both calls for both table types, and each would then
                                 // need the other's create method.
                                 if constexpr (std::is_same_v<Table, PlxDbPresetTable>)
                                     row = table.CreatePreset(a.Int(0), a.Text(1), t.author, t.copyright, t.comment,
                                                              t.source, &t.created, &t.modified, Linked(*db->patchTable, a.Int(2), "PATCH"),
                                                              a.Flag("utf8"));
                                 else
                                     row = table.CreateMidiLink(a.Int(0), a.Text(1), t.author, t.copyright, t.comment,
                                                                t.source, &t.created, &t.modified,
                                                                Linked(*db->patchTable, a.Int(2), "PATCH"),
                                                                a.Flag("utf8"));
                                 PrintRow(table, row, out);
                             }};
    c[prefix + "-copy"] = {"PARENT ROW NAME PATCH", true,
                           [member](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                               a.Expect(4);
                               Table& table = *(db->*member);
                               typename Table::RowRef row;
                               // PATCH is given anew, so a copy can belong to another patch than
                               // its original, or to none with 0. C++ leaves the order of the two
                               // checks open, so with both ids wrong either error may appear, but
                               // both checks finish before the copy starts.
                               if constexpr (std::is_same_v<Table, PlxDbPresetTable>)
                                   row = table.CopyPreset(a.Int(0), Row(table, a.Int(1)), a.Text(2),
                                                          Linked(*db->patchTable, a.Int(3), "PATCH"));
                               else
                                   row = table.CopyMidiLink(a.Int(0), Row(table, a.Int(1)), a.Text(2),
                                                            Linked(*db->patchTable, a.Int(3), "PATCH"));
                               PrintRow(table, row, out);
                           }};
    c[prefix + "-get"] = {"ROW", true, [member](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                              a.Expect(1);
                              Table& table = *(db->*member);
                              // An unknown id throws here, so PrintRow never prints "none" for
                              // this command and GetName has a row to work on.
                              const auto row = Row(table, a.Int(0));
                              PrintRow(table, row, out);
                              std::string name;
                              row->GetName(name);
                              PrintName(name, out);
                          }};
    c[prefix + "-set"] = {"ROW author|copyright|comment|source VALUE", true,
                          [member](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                              a.Expect(3);
                              Table& table = *(db->*member);
                              const auto row = Row(table, a.Int(0));
                              // Only the four shared texts can be set. The patch is not among
                              // them: these commands take it at create or copy.
                              if (!SetDescribed(*row, a.Text(1), TextValue(a.Text(2))))
                                  throw LibtoolUsageError("unknown field " + a.Text(1));
                              PrintRow(table, row, out);
                          }};
    c[prefix + "-delete"] = {"ROW   (the row only)", true,
                             [member](PlxDb* db, const std::string&, const Args& a, std::ostream&) {
                                 // As with patch-delete, the id is passed on without a lookup and
                                 // nothing is printed.
                                 a.Expect(1);
                                 (db->*member)->DeleteRow(a.Int(0));
                             }};
}

void AddPerformanceCommands(Map& c)
{
    c["performance-create"] = {"PARENT NAME PATCH PRESET MIDILINK [--fx-preset-name=T] [--fx-preset-source=T] "
                               "[--fx-midi-name=T] [--fx-midi-source=T] [--polyphony=N] [--pitch-wheel-range=N] [--utf8]",
                               true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                                   a.Expect(5);
                                   // The three linked ids are checked under their own argument
                                   // names, so the error tells which one is wrong; 0 stands for
                                   // none. All checks finish before CreatePerformance is entered,
                                   // so a bad id leaves no row behind. Without options the
                                   // polyphony is 4 and the pitch wheel range 200, while the
                                   // factory passes 8 and 200.
                                   PrintRow(*db->performanceTable,
                                            db->performanceTable->CreatePerformance(
                                                a.Int(0), a.Text(1), Linked(*db->patchTable, a.Int(2), "PATCH"),
                                                Linked(*db->presetTable, a.Int(3), "PRESET"),
                                                Linked(*db->midiLinkTable, a.Int(4), "MIDILINK"),
                                                TextValue(a.Option("fx-preset-name", "")),
                                                TextValue(a.Option("fx-preset-source", "")),
                                                TextValue(a.Option("fx-midi-name", "")),
                                                TextValue(a.Option("fx-midi-source", "")), IntOption(a, "polyphony", 4),
                                                IntOption(a, "pitch-wheel-range", 200), a.Flag("utf8")),
                                            out);
                               }};
    c["performance-copy"] = {"PARENT ROW NAME", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                                 a.Expect(3);
                                 PlxDbPerformanceTable& t = *db->performanceTable;
                                 // The copy takes no new patch, preset or map, unlike preset-copy;
                                 // use performance-set on the printed row to point it elsewhere.
                                 PrintRow(t, t.CopyPerformance(a.Int(0), Row(t, a.Int(1)), a.Text(2)), out);
                             }};
    c["performance-get"] = {"ROW", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                                a.Expect(1);
                                const auto row = Row(*db->performanceTable, a.Int(0));
                                PrintRow(*db->performanceTable, row, out);
                                std::string name;
                                row->GetName(name);
                                PrintName(name, out);
                            }};
    c["performance-set"] = {"ROW patch|preset|midilink|polyphony|fx-preset-name|fx-preset-source|fx-midi-source VALUE",
                            true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                                a.Expect(3);
                                const auto row = Row(*db->performanceTable, a.Int(0));
                                const std::string& f = a.Text(1);
                                // One call sets one field, so moving a performance to another
                                // patch with its own preset and MIDI link takes three calls. The
                                // three ids are checked by Linked, polyphony is a plain integer,
                                // and the fx texts accept "@FILE". The fx MIDI name and the pitch
                                // wheel range can be given at creation but have no field here.
                                if (f == "patch")
                                    row->SetPatchId(Linked(*db->patchTable, a.Int(2), "VALUE"));
                                else if (f == "preset")
                                    row->SetPresetId(Linked(*db->presetTable, a.Int(2), "VALUE"));
                                else if (f == "midilink")
                                    row->SetMidiLinkId(Linked(*db->midiLinkTable, a.Int(2), "VALUE"));
                                else if (f == "polyphony")
                                    row->SetPolyphony(a.Int(2));
                                else if (f == "fx-preset-name")
                                    row->SetFxPresetName(TextValue(a.Text(2)));
                                else if (f == "fx-preset-source")
                                    row->SetFxPresetSource(TextValue(a.Text(2)));
                                else if (f == "fx-midi-source")
                                    row->SetFxMidiSource(TextValue(a.Text(2)));
                                else
                                    throw LibtoolUsageError("unknown field " + f);
                                PrintRow(*db->performanceTable, row, out);
                            }};
    c["performance-delete"] = {"ROW   (the row only)", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream&) {
                                   a.Expect(1);
                                   db->performanceTable->DeleteRow(a.Int(0));
                               }};
}

void AddOtherCommands(Map& c)
{
    c["module-create"] = {"PARENT NAME INTERNAL CATEGORY [--utf8]", true,
                          [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                              a.Expect(4);
                              // The names are taken literally: a leading '@' does not read a file
                              // here.
                              PrintRow(*db->moduleTable,
                                       db->moduleTable->CreateModule(a.Int(0), a.Text(1), a.Text(2), a.Text(3),
                                                                     a.Flag("utf8")),
                                       out);
                          }};
    c["module-find"] = {"INTERNAL", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                            a.Expect(1);
                            // A module that is not found prints "none" and is no error, so a
                            // script can use this as a test for existence.
                            PrintRow(*db->moduleTable, db->moduleTable->GetByInternalName(a.Text(0)), out);
                        }};
    c["bank"] = {"NUMBER", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                     a.Expect(1);
                     PrintRow(*db->midiBankTable, db->midiBankTable->GetByNumber(a.Int(0)), out);
                 }};
    c["programs"] = {"BANKKEY [PROGRAM]", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                         PlxDbMidiProgramTable::RowList list;
                         // Expect takes one exact number, so the optional PROGRAM is handled by
                         // counting the arguments here. With it the list is narrowed to that
                         // program of the bank; none or more than two arguments are a usage error.
                         if (a.Count() == 2)
                             db->midiProgramTable->GetByBankAndNumber(a.Int(0), a.Int(1), list);
                         else if (a.Count() == 1)
                             db->midiProgramTable->GetByBank(a.Int(0), list);
                         else
                             throw LibtoolUsageError("expected 1 or 2 arguments");
                         // The columns are key, bank, item, program, so the program number comes
                         // last although it is the second argument. An empty list prints nothing,
                         // not "none".
                         for (const auto& p : list)
                             out << p->id << '\t' << p->id_banque << '\t' << p->id_preset << '\t' << p->num_programme
                                 << '\n';
                     }};
    c["program-add"] = {"BANKKEY ITEM PROGRAM", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                            a.Expect(3);
                            // The arguments follow the order of the last three columns that
                            // `programs` prints.
                            PrintRow(*db->midiProgramTable, db->midiProgramTable->AddProgram(a.Int(0), a.Int(1), a.Int(2)),
                                     out);
                        }};
    c["programs-delete-bank"] = {"BANKKEY", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream&) {
                                     a.Expect(1);
                                     // Selects by bank key, whatever the item;
                                     // programs-delete-item below selects by item, whatever the
                                     // bank. Neither prints what it removed.
                                     db->midiProgramTable->DeleteByBank(a.Int(0));
                                 }};
    c["programs-delete-item"] = {"ITEM", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream&) {
                                     a.Expect(1);
                                     db->midiProgramTable->DeleteByPreset(a.Int(0));
                                 }};
    c["config"] = {"TYPE SUBTYPE", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                       a.Expect(2);
                       // A pair without an entry prints "none", while config-set throws for the
                       // same pair.
                       PrintRow(*db->userConfigTable, db->userConfigTable->GetEntry(a.Int(0), a.Int(1)), out);
                   }};
    c["config-add"] = {"TYPE SUBTYPE TEXT", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                           a.Expect(3);
                           // This adds without looking for an entry of the same pair first; use
                           // config-set to change one that exists. TEXT is stored literally, with
                           // no "@FILE" reading.
                           PrintRow(*db->userConfigTable, db->userConfigTable->AddEntry(a.Int(0), a.Int(1), a.Text(2)),
                                    out);
                       }};
    c["config-set"] = {"TYPE SUBTYPE TEXT", true, [](PlxDb* db, const std::string&, const Args& a, std::ostream& out) {
                           a.Expect(3);
                           const auto row = db->userConfigTable->GetEntry(a.Int(0), a.Int(1));
                           // Changing needs an existing entry. The error names the pair, for
                           // instance "There is no configuration 3/1.", and no entry is created in
                           // its place.
                           if (!row)
                               throw KytDbException::Format(12, "There is no configuration %d/%d.", int(a.Int(0)),
                                                            int(a.Int(1)));
                           row->SetData(a.Text(2));
                           PrintRow(*db->userConfigTable, row, out);
                       }};
}

}  // namespace

// Fills the map shared with the other command groups. Assigning to a name already in the map would
// replace that command silently, so a new name must be unique; those registered here are distinct,
// and the order of the calls does not matter.
void LibtoolAddItemCommands(std::map<std::string, LibtoolCommand>& commands)
{
    AddPatchCommands(commands);
    // The table type is deduced from the member pointer, and the prefix keeps the two sets apart:
    // preset-create here, midilink-create in the next call.
    AddDescribedCommands(commands, "preset", &PlxDb::presetTable);
    AddDescribedCommands(commands, "midilink", &PlxDb::midiLinkTable);
    AddPerformanceCommands(commands);
    AddOtherCommands(commands);
}
