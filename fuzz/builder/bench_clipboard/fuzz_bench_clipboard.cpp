// Fuzzes the bench's paste of builder data that another program left on the
// clipboard: the bytes are one "BLDR" item. An item is read only when its
// length covers itself and stays within the item; otherwise nothing changes.
// Whatever is pasted is selected, and undoing the paste command gives the
// bench back byte for byte, as redoing it gives the pasted state.
#include "builder/bench_window.h"
#include "builder/builder_commands.h"
#include "catalogue/module_catalogue.h"
#include "synth/type_repository.h"
#include "toolkit/kyt_data_object.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

CTypeRepository& Repository() { return builtin_type_repository(); }

// The layout text less the modified mark, which every command sets.
std::string Layout(CBenchWnd& bench)
{
    std::ostringstream out;
    bench.WriteLayout(out);
    std::string text = out.str();
    const size_t mark = text.find("changed_state=");
    if (mark != std::string::npos)
        text.erase(mark, text.find('\n', mark) - mark);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MetaTypeTable* metaTypes = new MetaTypeTable(&Repository());
    UserMetaTypeCache userTypes(nullptr);
    MissingTypeList missing;
    CBenchWnd bench(nullptr, *metaTypes, userTypes, missing);
    std::istringstream seed("[Node]\nname=a\nid_number=0\npos=(10, 10)\ntype=vca\n\n");
    bench.LoadLayout(seed);

    uint32_t length = 0;
    if (size >= 4)
        std::memcpy(&length, data, 4);
    const bool valid = size >= 4 && length >= 4 && length <= size;

    // From a drag item.
    KytDataObjectMac* drag = KytDataObjectMac::CreateDrag();
    AddDragItemFlavor(drag->GetDrag(), 1, kKytFormatBuilder.type, data, Size(size), 0);
    const std::string before = Layout(bench);
    std::list<Node*> added;
    Check(bench.PasteFrom(0, drag, added) == valid);
    KytDataObjectMac::DisposeDrag(drag);
    if (!valid)
        Check(Layout(bench) == before && added.empty());
    Check(bench.GetSelection().size() == added.size());
    for (const Node* node : added)
        Check(node->selected);

    // From the clipboard, as the paste command reads it.
    ScrapRef scrap = nullptr;
    ClearScrap(&scrap);
    PutScrapFlavor(scrap, kKytFormatBuilder.type, 0, Size(size), data);
    const std::string undone = Layout(bench);
    bench.SubmitCommand(new BuilderCmd::Paste(&bench));
    const std::string done = Layout(bench);
    bench.Undo();
    Check(Layout(bench) == undone);
    bench.Redo();
    Check(Layout(bench) == done);
    return 0;
}
