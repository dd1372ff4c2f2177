// Names in the folder tree: the check a new name must pass, renaming a node,
// and rewriting the patch sources that name a renamed sub-patch.
#include <sqlite3.h>

#include "database/plx_db.h"
#include "framework/kyt_names.h"
#include "framework/kyt_report.h"
#include "framework/kyt_utf8_converter.h"

namespace {

// A refusal, shown as composed: a name's "%" means nothing here.
bool Refuse(const std::string& message)
{
    KytReportWarningText(__FILE__, __LINE__, message);
    return false;
}

}  // namespace

// Runs the checks from narrow to wide: the folder's own children first, then, for instruments and
// sub-patches, reserved names, and for sub-patches also spelling and the whole tree. Only presets
// and MIDI link maps can reach the replacement, and they skip the later checks, so nothing is
// deleted for a name that is then refused.
bool PlxDbTree::CheckChildName(const std::string& newName, EType itemType)
{
    PlxDb* library = treeTable->GetLibrary();
    // The first child of that name, by its id and type only: a node still
    // held here would leave SQL only with its last reference, after the
    // replacement's transaction.
    int32_t namesakeId = 0, namesakeItem = 0;
    EType namesakeType = EType(0);
    {
        std::list<TKytRowRef<PlxDbTree>> children;
        GetChildren(children);
        for (const auto& child : children)
            if (child->IsNamed(newName)) {
                namesakeId = child->id;
                namesakeItem = child->item;
                namesakeType = child->type;
                break;
            }
    }
    // Id 0 means that no child matched.
    if (namesakeId != 0) {
        if ((itemType == Preset || itemType == MidiLink) && namesakeType == itemType) {
            std::string question;
            const auto hidden = treeTable->GetHiddenPresetsRoot();
            if (hidden && hidden->id == id)
                question = "There is already an effect stage preset named \"" + newName + "\".";
            else
                question = std::string(itemType == Preset ? "There is already a preset named \""
                                                          : "There is already a midi link map named \"") +
                           newName + "\" in \"" + GetName() + "\".";
            if (!KytAskYesNoText("Confirm replace", question + "\nDo you want to replace it?"))
                return false;
            // The replaced item's row and node go together.
            KytDbTransaction transaction(*treeTable->GetDb());
            // The two types are equal here, so itemType also tells which table holds the
            // namesake's row.
            if (itemType == Preset)
                library->presetTable->DeleteRow(namesakeItem);
            else
                library->midiLinkTable->DeleteRow(namesakeItem);
            treeTable->DeleteRow(namesakeId);
            transaction.Commit();
        } else {
            return Refuse(PlxDbNameTakenMessage(newName, GetName()));
        }
    }
    // Other types need only be unique within their folder.
    if (itemType != Instrument && itemType != Library)
        return true;

    std::string moduleForm = newName;
    KytToLowerAscii(moduleForm);
    KytMakeIdentifier(moduleForm);
    if (library->moduleTable->GetByInternalName(moduleForm) || KytIsReservedWord(newName))
        return Refuse(newName + " is a reserved name. Please choose another name for your " +
                      (itemType == Library ? "sub-patch." : "instrument."));
    if (itemType == Instrument)
        return true;

    // Spaces are turned into underscores first so that they pass the identifier test. A typed
    // underscore must then be refused separately: "my synth" and "my_synth" would both be written
    // as "my_synth" in patch text.
    std::string identifier = newName;
    KytSpacesToUnderscores(identifier);
    if (!KytIsIdentifier(identifier) || newName.find('_') != std::string::npos)
        return Refuse("A sub-patch name must begin with a letter or a space and can only contain non-accented "
                      "letters, numbers and spaces.");
    // The search covers the whole tree, not this folder alone, because include lines name a
    // sub-patch without its folder.
    PlxDbTreeTable::NodeList namesakes;
    treeTable->GetByTypeAndName(Library, newName, namesakes);
    if (!namesakes.empty())
        return Refuse("Another sub-patch is called \"" + newName + "\". Sub-patch names must be unique.\n" +
                      "Please choose another name.");
    return true;
}

void PlxDbTree::Rename(const std::string& newName)
{
    KytUTF8Converter& converter = KytUTF8Converter::Instance();
    std::string utf8, lower;
    converter.ToUtf8(newName, utf8);
    converter.ToLowerUtf8(newName, lower);
    // An empty result from a non-empty name is taken as a failed conversion. Throwing here, before
    // any field is changed, leaves nothing to restore.
    if (!newName.empty() && (utf8.empty() || lower.empty()))
        throw KytDbException::Format(SQLITE_MISUSE, "The name of a library item must be valid text.");
    const std::string oldUtf8 = name.utf8;
    const std::string oldDisplay = GetName();
    const TreeName oldName = name;
    const std::string oldLower = lowerName;
    // The fields are set before the UPDATE, which names only the columns to write, so both
    // handlers below must put the old values back.
    name.utf8 = utf8;
    name.display = newName;
    name.displayValid = true;
    lowerName = lower;
    // The name and every source that names the sub-patch change together.
    try {
        KytDbTransaction transaction(*treeTable->GetDb());
        UpdateColumns2("nom", "nom_minuscule");
        // For a Library node, item is the id of its patch row.
        if (type == Library)
            RenameSubPatchReferences(item, oldUtf8, utf8);
        transaction.Commit();
    } catch (const KytDbException& e) {
        name = oldName;  // the row keeps what the file holds
        lowerName = oldLower;
        // A constraint failure is reported as a name already taken in the parent folder; other
        // database errors pass through unchanged.
        if (e.PrimaryCode() == SQLITE_CONSTRAINT)
            throw treeTable->NameTakenError(newName, parent);
        throw;
    } catch (...) {
        name = oldName;
        lowerName = oldLower;
        throw;
    }
    PlxDbTreeTable* table = treeTable;
    const PlxDbRenameMsg msg(oldUtf8, utf8, oldDisplay, newName, type, id, item);
    // The table and message are captured by value, so the callback does not need this node. The
    // captured message is const inside the lambda, hence the local copy for Notify.
    table->GetDb()->AfterCommit([table, msg] {
        PlxDbRenameMsg sent = msg;
        table->Notify(&sent);
    });
}

// "Low Pass 2" gives "low_pass_2".
std::string PlxDbTree::IdentifierForm(const std::string& name)
{
    std::string form = name;
    KytSpacesToUnderscores(form);
    KytToLowerAscii(form);
    return form;
}

void PlxDbTree::RenameSubPatchReferences(int32_t patchId, const std::string& oldName, const std::string& newName)
{
    const std::string from = IdentifierForm(oldName), to = IdentifierForm(newName);
    PlxDb* library = treeTable->GetLibrary();
    const auto subPatch = library->patchTable->GetRow(patchId);
    if (!subPatch)
        return;
    std::string source, rewritten, pass;
    subPatch->GetSource(source);
    // The "(" closes the name: renaming "Low Pass" changes "module low_pass(" but leaves "module
    // low_pass2(" alone.
    ReplaceLineStarts("module " + from + "(", "module " + to + "(", source, rewritten);
    subPatch->SetSource(rewritten);

    PlxDbPatchLinkTable::RowList links;
    library->patchLinkTable->GetBySubPatch(patchId, links);
    for (const auto& link : links) {
        const auto includer = library->patchTable->GetRow(link->id_patch);
        if (!includer)
            continue;
        // Each rewriter clears its output before reading its input, so the two must be different
        // strings. The text goes from source to pass, to rewritten, and back to pass, which holds
        // the final result.
        includer->GetSource(source);
        ReplaceWholeLines("#include \"" + from + "\"", "#include \"" + to + "\"", source, pass);
        // The tab ends the name here, as "(" does above. The include and type lines have no such
        // need, since they are compared whole.
        ReplaceLineStarts("  " + from + "\t", "  " + to + "\t", pass, rewritten);
        ReplaceWholeLines("type=" + from, "type=" + to, rewritten, pass);
        includer->SetSource(pass);
    }
}

void PlxDbTree::ReplaceWholeLines(const std::string& pattern, const std::string& replacement,
                                  const std::string& input, std::string& output)
{
    output.clear();
    // The extra byte is for a newline added after an unterminated last line: "a\nb" becomes
    // "a\nb\n", 4 bytes from 3. A longer replacement just makes the string grow.
    output.reserve(input.size() + 1);
    PlxDbForEachLine(input, [&](std::string_view line) {
        if (line == pattern)
            output += replacement;
        else
            output += line;
        output += '\n';
    });
}

void PlxDbTree::ReplaceLineStarts(const std::string& pattern, const std::string& replacement,
                                  const std::string& input, std::string& output)
{
    output.clear();
    output.reserve(input.size() + 1);
    PlxDbForEachLine(input, [&](std::string_view line) {
        // On a line shorter than the pattern, substr returns what there is, so the comparison
        // fails without reading past the end. After a match, the rest of the line is kept as it
        // was.
        if (line.substr(0, pattern.size()) == pattern) {
            output += replacement;
            output += line.substr(pattern.size());
        } else {
            output += line;
        }
        output += '\n';
    });
}
