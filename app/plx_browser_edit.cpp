// The library browser's renaming, clipboard and drag and drop: the library
// items travel as a list of tree ids ('CvDB', private to the program) and,
// in a drag, also as exchange XML ('TXML') for the views outside the tree.
#include "app/plx_browser.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <streambuf>
#include <string>
#include <vector>

#include "framework/kyt_report.h"
#include "framework/kyt_temp_file.h"
#include "toolkit/kyt_data_object.h"

namespace {

// The most a library-item list is read from a clipboard or a drag: a list of
// every node of a large library is well under a megabyte.
constexpr Size kItemListLimit = 16 * 1024 * 1024;

// Writes a stream into an open file.
class FileBuffer : public std::streambuf {
public:
    explicit FileBuffer(FILE* file) : file(file) {}

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        return std::fputc(c, file) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* bytes, std::streamsize count) override
    {
        return std::streamsize(std::fwrite(bytes, 1, size_t(count), file));
    }

private:
    FILE* file;
};

// The whole file from its start; false on a read error.
bool ReadBack(FILE* file, std::string& out)
{
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0)
        return false;
    out.clear();
    char block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;)
        out.append(block, n);
    return !std::ferror(file);
}

bool ReadItemListText(KytDataObject* data, int item, std::string& text)
{
    return data->HasFormat(item, kKytFormatDatabase) &&
           data->GetStringLimited(item, kKytFormatDatabase, kItemListLimit, text);
}

}  // namespace

// ---- renaming

bool PlxBrowserItem::RenameTo(const std::string& newName, bool refreshRow)
{
    if (!row)
        return false;
    const std::string current = row->GetName();
    if (newName.empty() || newName == current)
        return true;
    if (!row->IsNamed(newName)) {  // a change of letter case only needs no check
        const NodeRef parent = row->GetParent();
        if (parent && !parent->CheckChildName(newName, row->type))
            return false;
    }
    // The reveal below can list the tree anew and so delete this item: what
    // follows works on copies and asks whether the item still lives.
    PlxBrowser* const owner = browser;
    const NodeRef node = row;
    const DataBrowserItemID self = GetItemId();
    const auto alive = [&] { return KytTreeViewItem::FromItemId(self) == this; };
    try {
        node->Rename(newName);
        if (owner && node->GetName() != newName)
            owner->RefreshChildren(this);
        if (owner)
            owner->RevealItem(node);
        if (refreshRow && alive())
            Refresh();
        return true;
    } catch (const std::exception&) {
        if (owner && alive())
            owner->RefreshChildren(this);
        return false;
    }
}

void PlxBrowserItem::Rename(const char* text)
{
    if (text && IsOpenable())
        RenameTo(text, false);
}

// ---- library-item lists

void PlxBrowser::WriteItemList(const NodeList& nodes, std::string& text)
{
    text.clear();
    for (const NodeRef& node : nodes)
        if (node)
            text += std::to_string(node->id) + ' ';
}

void PlxBrowser::ReadItemList(PlxDbTreeTable* table, const std::string& text, NodeList& nodes)
{
    nodes.clear();
    size_t at = 0;
    while (table) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        // One integer: an optional sign and digits, within 32 bits.
        size_t end = at;
        if (end < text.size() && (text[end] == '-' || text[end] == '+'))
            ++end;
        const size_t digits = end;
        int64_t value = 0;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) && value <= INT32_MAX + 1LL)
            value = value * 10 + (text[end++] - '0');
        if (end == digits)
            return;  // no number here: the list ends
        if (text[at] == '-')
            value = -value;
        if (value < INT32_MIN || value > INT32_MAX)
            return;
        if (const NodeRef node = table->GetRow(int32_t(value)))
            nodes.push_back(node);
        at = end;
    }
}

void PlxBrowser::ReadItemList(const std::string& text, NodeList& nodes) { ReadItemList(treeTable, text, nodes); }

// ---- clipboard

void PlxBrowser::CopyToClipboard(KytDataObject* clipboard)
{
    if (!clipboard)
        return;
    NodeList nodes;
    for (PlxBrowserItem* item : GetSelectedBrowserItems())
        nodes.push_back(item->GetRow());
    std::string text;
    WriteItemList(nodes, text);
    clipboard->PutString(0, kKytFormatDatabase, text);
}

bool PlxBrowser::PasteFromClipboard(KytDataObject* clipboard)
{
    std::string text;
    if (!clipboard || !ReadItemListText(clipboard, 0, text))
        return false;
    NodeList nodes;
    ReadItemList(text, nodes);
    if (nodes.empty()) {
        KytReportWarning(GetWindow(), __FILE__, __LINE__, "Paste error : The copied item was deleted.");
        return true;
    }
    if (!importer)
        return true;
    const std::vector<PlxBrowserItem*> selected = GetSelectedBrowserItems();
    if (selected.empty()) {
        importer->DuplicateItems(nodes, this);
    } else if (selected.size() == 1) {
        const NodeRef target = selected[0]->GetRow();
        if (importer->CanPaste(nodes, target, true))
            importer->CopyItemsToFolder(nodes, target);
        else if (KytAskYesNo(GetWindow(), "Paste",
                             "Can not paste under selected item. Do you want to paste under Imports folder ?"))
            importer->DuplicateItems(nodes, this);
    }
    return true;
}

// ---- drag and drop

bool PlxBrowser::AddDragData(KytDataObject* drag, PlxBrowserItem* item, int itemsInDrag)
{
    if (itemsInDrag != 0)
        return true;  // the first drag item carries the whole selection
    if (!drag || !item)
        return false;
    try {
        dragItems.clear();
        NodeList nodes;
        std::vector<const PlxExchangeItem*> selection;
        for (PlxBrowserItem* selected : GetSelectedBrowserItems()) {
            dragItems.push_back(selected);
            nodes.push_back(selected->GetRow());
            selection.push_back(selected);
        }
        // Both formats under one reference form one drag item.
        const int reference = int(item->GetItemId());
        std::string list;
        WriteItemList(nodes, list);
        drag->PutString(reference, kKytFormatDatabase, list);

        // The exchange text goes through a private temporary file, written
        // and read back through the one open descriptor, removed at the end.
        KytTempFile temp;
        if (!temp.file)
            return false;
        {
            FileBuffer buffer(temp.file);
            std::ostream out(&buffer);
            exchangeWriter.Write(library, selection, out);
            if (!out)
                return false;
        }
        std::string text;
        return ReadBack(temp.file, text) && drag->PutString(reference, kKytFormatXml, text);
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// The files of a drag from a file manager, when every item is one the
// importer takes; empty otherwise.
std::vector<std::string> ImportableFiles(KytDataObject* drag, const PlxImport* importer)
{
    std::vector<std::string> paths;
    const int count = drag && importer ? drag->GetItemCount() : 0;
    for (int i = 0; i < count; ++i) {
        std::string path;
        if (!drag->HasFormat(i, kKytFormatFileUrl) || !drag->GetString(i, kKytFormatFileUrl, path) ||
            !importer->IsImportablePath(path))
            return {};
        paths.push_back(path);
    }
    return paths;
}

}  // namespace

int PlxBrowserItem::AcceptDrag(KytDataObject* drag)
{
    int answer = PlxBrowser::kDragRefused;
    if (!ImportableFiles(drag, importer).empty())
        return PlxBrowser::kDragAccepted;
    const int count = drag ? drag->GetItemCount() : 0;
    for (int i = 0; i < count; ++i) {
        std::string text;
        if (!ReadItemListText(drag, i, text))
            return PlxBrowser::kDragRefused;  // a drag from another program
        NodeList nodes;
        PlxBrowser::ReadItemList(library ? library->treeTable : nullptr, text, nodes);
        if (HasTopLevelNode(nodes))
            return PlxBrowser::kDragRefused;  // top-level nodes never move
        if (!importer || !importer->CanPaste(nodes, row, false))
            return PlxBrowser::kDragRefused;
        answer = PlxBrowser::kDragAccepted;
    }
    return answer;
}

int PlxBrowserItem::ReceiveDrop(KytDataObject* drag)
{
    // The relisting at the end deletes this item: nothing of it is used after.
    PlxBrowser* const owner = browser;
    try {
        // Files from a file manager import as the Import command imports them,
        // each into a staging folder of its own.
        const std::vector<std::string> files = ImportableFiles(drag, importer);
        if (!files.empty()) {
            PlxImport* const fileImporter = importer;
            bool all = true;
            for (const std::string& path : files)
                if (!fileImporter->ImportFileToNewFolder(path, owner)) {
                    all = false;
                    break;
                }
            return all ? PlxBrowser::kDragAccepted : PlxBrowser::kDragRefused;
        }
        int answer = AcceptDrag(drag);
        if (answer == PlxBrowser::kDragAccepted) {
            const NodeRef target = row;
            for (int i = 0; i < drag->GetItemCount(); ++i) {
                std::string text;
                ReadItemListText(drag, i, text);
                NodeList nodes;
                PlxBrowser::ReadItemList(library->treeTable, text, nodes);
                const int moved = importer->MoveItems(nodes, target);
                answer = moved == 0 ? PlxBrowser::kDragRefused : PlxBrowser::kDragAccepted;
                if (moved <= 0)
                    break;  // nothing moved, or a name clash stopped the move after its warning
            }
        }
        if (owner)
            owner->RefreshChildren(nullptr);
        return answer;
    } catch (const std::exception&) {
        return 0;
    }
}
