// The builder's commands: the snapshot exchange and each command's edit.
#include "builder/builder_commands.h"

#include "builder/bench_window.h"
#include "builder/builder_frame.h"
#include "framework/kyt_names.h"
#include "exchange/plx_xml_parser.h"
#include "toolkit/kyt_data_object.h"

#include <sstream>

namespace BuilderCmd {

// ---------------------------------------------------------------- the snapshot mechanism

Command::Command(const char* name, CBenchWnd* b, bool recheck)
    : KytCommand(name, false), bench(b), builder(b ? b->GetBuilder() : nullptr), recheckPolyphony(recheck)
{
}

bool Command::Redo()
{
    if (!first)
        return Undo();
    // Taken before the edit, so the snapshot holds the state that the first undo brings back.
    SaveSnapshot(snapshot);
    Perform();
    Refresh();
    // Cleared last: if Perform throws, the command still counts as not yet executed.
    first = false;
    return true;
}

// Undo and redo are the same exchange. With A before the edit and B after it, the snapshot holds
// A; undo saves B, restores A and keeps B; the next call saves A, restores B and keeps A again.
bool Command::Undo()
{
    BuilderSnapshot current;
    // The current state must be written out before the restore, which empties the graph.
    SaveSnapshot(current);
    RestoreSnapshot(snapshot);
    snapshot = std::move(current);
    return true;
}

void Command::SetBench(CBenchWnd* b)
{
    bench = b;
    // The frame is derived from the bench, so the two change together. A null bench is accepted
    // here, but one must be bound again before the next undo or redo, which use it unchecked.
    builder = b ? b->GetBuilder() : nullptr;
}

// The selection is stored by name and index rather than by pointer, because a restore builds new
// nodes and wires from the text. Modules take precedence: a selected wire is recorded only when no
// module is selected.
void Command::SaveSnapshot(BuilderSnapshot& target)
{
    std::ostringstream out;
    bench->WriteLayout(out);
    target.layout = out.str();
    target.selectedModules.clear();
    target.wireModule.clear();
    target.wireInput = 0;
    if (!bench->GetSelection().empty()) {
        for (const Node* node : bench->GetSelection())
            target.selectedModules.push_back(node->name);
    } else if (!bench->GetSelectedWires().empty()) {
        const Wire* wire = bench->GetSelectedWires().front();
        target.wireModule = wire->GetDestination()->name;
        // Destination module and input index are enough to find the wire again, as an input is
        // asked for a single wire.
        target.wireInput = uint16_t(wire->to->index);
    }
}

void Command::RestoreSnapshot(const BuilderSnapshot& source)
{
    // From here on, pointers to the old nodes and wires are dead. That is why commands drop the
    // nodes they were given once performed, and why undo works from the snapshot alone. The scroll
    // position is left as it is.
    bench->Reset(false);
    std::istringstream in(source.layout);
    bench->RestoreLayout(in);  // the program's own text of a moment before
    // The nodes were just rebuilt from text, so each must be given its picture and tied to the
    // bench again.
    for (Node& node : bench->Nodes())
        node.AttachToBench(node.type->GetPicture(), bench);
    bench->SetState(kBenchIdle);
    if (!source.selectedModules.empty()) {
        // Selecting puts each module in front: the last name goes first, so
        // that the selection comes back in its saved order.
        std::list<Node*> found;
        // A name that is no longer found is skipped. For a saved order A, B, C the list becomes C,
        // B, A, and selecting in that order leaves A in front.
        for (const std::string& name : source.selectedModules)
            if (Node* node = bench->FindNodeByName(name))
                found.push_front(node);
        bench->SelectNodes(found);
    } else if (!source.wireModule.empty()) {
        Node* node = bench->FindNodeByName(source.wireModule);
        // The index is checked before the input is read, and an unconnected input simply leaves
        // nothing selected.
        if (node && source.wireInput < node->GetInputCount() && node->GetInput(source.wireInput).IsConnected()) {
            Wire* wire = node->GetInput(source.wireInput).GetWire();
            // A selected wire goes with a grabbed segment on its path, so both are set together.
            // The snapshot doesn't record which segment was grabbed, so the first one is taken.
            bench->GrabbedSegment() = std::make_unique<GZoneLine::PSegment>(wire->path, 0);
            bench->GetSelectedWires().push_back(wire);
        }
    }
    Refresh();
}

// Runs after the first execution and after each exchange, so an undo also marks the instrument and
// the graph as changed, even when it returns to an earlier state.
void Command::Refresh()
{
    if (recheckPolyphony)
        bench->CheckPolyphony();
    if (builder)
        builder->SetInstrumentDirty(true);
    bench->SetModified(true);
    bench->Invalidate(nullptr);
}

// ---------------------------------------------------------------- settings and rows

LetModuleSettings::LetModuleSettings(CBenchWnd* b, UserMetaType* patch, _MetaType* module,
                                     const std::vector<std::string>* texts)
    : Command("Inlet/Outlet Module Settings", b, false), patchType(patch), moduleType(module), helps(texts)
{
}

void LetModuleSettings::Perform()
{
    if (patchType && moduleType && helps) {
        // Seen from inside the patch the direction flips: output i of an inlet module describes
        // input i of the patch, and input i of an outlet describes output i. The shorter of pin
        // count and text list ends the loop.
        const bool inlet = moduleType->IsInlet();
        const int count = inlet ? moduleType->GetOutputCount() : moduleType->GetInputCount();
        for (int i = 0; i < count && size_t(i) < helps->size(); ++i)
            inlet ? patchType->SetInputHelp(i, (*helps)[size_t(i)]) : patchType->SetOutputHelp(i, (*helps)[size_t(i)]);
    }
    // The pointers are borrowed for this one call. Later undos and redos never come back to
    // Perform, so nothing needs them afterwards.
    patchType = nullptr;
    moduleType = nullptr;
    helps = nullptr;
}

ModulesCommitRow::ModulesCommitRow(CBenchWnd* b, const std::list<Node*>* list, int r)
    : Command("Set Module Row", b, false), modules(list), row(r)
{
}

void ModulesCommitRow::Perform()
{
    // Rows 0 to 16 are accepted. Any other row changes nothing, and modules without a panel keep
    // the row they have.
    if (modules && row >= 0 && row <= 16)
        for (Node* node : *modules)
            if (node->type->HasPanel())
                node->commit = int16_t(row);
    modules = nullptr;
}

ModuleSettings::ModuleSettings(CBenchWnd* b, Node* node, const std::string& newName, int r,
                               const ArgumentList* list, _MetaType* t)
    : Command("Module Settings", b, t && t->IsPolyphonicSource()), module(node), name(newName), row(r), values(list),
      type(t)
{
}

void ModuleSettings::Perform()
{
    if (module) {
        bool changed = false;
        if (values)
            for (size_t i = 0; i < module->arguments.size() && i < values->size(); ++i) {
                // Compared before the copy on the next line, which would make the two equal. One
                // differing argument is enough to set the flag for the whole module.
                changed = changed || module->arguments[i].value.i != (*values)[i].value.i;
                CopyArgument(module->arguments[i], (*values)[i]);
            }
        // An empty name keeps the old one; a name the MOM text could not hold,
        // or another module's, becomes a fresh one of the type.
        if (!name.empty() && name != KytStripUniquePrefix(module->name)) {
            if (KytIsIdentifier(name) && !bench->IsNameTaken(name))
                module->name = KytGetUniquePrefix(module->name) + name;
            else
                bench->MakeUniqueName(*module->type, module->name);
        }
        if (type && type->HasPanel() && row >= 0 && row <= 16)
            module->commit = int16_t(row);
        // The player's carried-over state would put the old values back.
        if (changed)
            bench->NoteSettingsChanged(module->name);
    }
    module = nullptr;
    values = nullptr;
    type = nullptr;
}

// ---------------------------------------------------------------- wires

SimplifyWire::SimplifyWire(CBenchWnd* b) : Command("Simplify Wire", b, false) {}

void SimplifyWire::Perform()
{
    if (bench->GetSelectedWires().empty())
        return;
    GLine& path = bench->GetSelectedWires().front()->path;
    // The first segment that is neither the first nor followed by the last is
    // segment 1 while more than three remain; each removal takes two.
    while (path.SegmentCount() > 3) {
        const int before = path.SegmentCount();
        path.RemoveSegment(GZoneLine::PSegment(path, 1), nullptr);
        // A removal that takes nothing away would otherwise repeat forever.
        if (path.SegmentCount() == before)
            break;
    }
    // The earlier grabbed segment may name a position that the shortened path no longer has, so
    // the first segment is grabbed instead.
    bench->GrabbedSegment() = std::make_unique<GZoneLine::PSegment>(path, 0);
}

SplitWire::SplitWire(CBenchWnd* b, const KytPoint& p) : Command("Split Wire", b, false), point(p) {}

void SplitWire::Perform()
{
    GZoneLine::PSegment* segment = bench->GrabbedSegment().get();
    if (!segment || segment->IsEmpty())
        return;
    GZoneLine& line = *segment->GetLine();
    // A segment with another after it is split behind the new vertex, and the piece before the
    // vertex becomes the grabbed one. The last segment is split the other way round, and the piece
    // after the vertex is grabbed. A path of one segment is both first and last, so it is not
    // split.
    if (!segment->IsLast()) {
        GZoneLine::PPoint vertex = line.SplitAfter(*segment, point);
        vertex.Move(point - vertex.Position(), nullptr);
        bench->GrabbedSegment() = std::make_unique<GZoneLine::PSegment>(vertex.first);
    } else if (segment->Index() != 0) {
        GZoneLine::PPoint vertex = line.SplitBefore(*segment, point);
        vertex.Move(point - vertex.Position(), nullptr);
        bench->GrabbedSegment() = std::make_unique<GZoneLine::PSegment>(vertex.second);
    }
}

MoveWire::MoveWire(CBenchWnd* b, const KytPoint& p, const KytPoint& v) : Command("Move Wire", b, false), point(p), vector(v)
{
}

// The first step arrives through Perform, after the snapshot was taken; further steps of the drag
// come here directly. One undo therefore takes back the whole drag. Each vector is the distance of
// a single step, not the total.
void MoveWire::Apply(const KytPoint& p, const KytPoint& v)
{
    GZoneLine::PSegment* segment = bench->GrabbedSegment().get();
    // The first and last segments hold the ends at the pins, so they are not moved.
    if (segment && segment->Index() != 0 && !segment->IsLast()) {
        DamageList damage;
        segment->Move(v, &damage);
        bench->UpdateEdgeScroll(p.x, p.y);
        bench->InvalidateDamage(damage, true);
    }
    bench->SetState(kBenchDraggingSegment);
}

Connect::Connect(CBenchWnd* b, Node* node, const KytPoint& pin, int i)
    : Command("Wire", b, true), target(node), anchor(pin), input(i)
{
}

void Connect::Perform()
{
    GLine* rubber = bench->RubberWire().get();
    Node* source = bench->GetWireSource();
    if (!rubber || !source || !target)
        return;
    std::unique_ptr<GZoneLine::PPoint>& freeEnd = bench->FreeEnd();
    // The free end is built for the segment count at that moment, so it has to be made anew after
    // each extension of the path.
    auto renewFreeEnd = [&] {
        freeEnd = std::make_unique<GZoneLine::PPoint>(*rubber, rubber->SegmentCount());
        freeEnd->atEnd = true;
    };
    if (!freeEnd)
        renewFreeEnd();
    // Measured from where the free end is, not from the last pointer event:
    // a bend placed by a click leaves the end off the pointer, and the wire
    // would stop short of the pin.
    const KytPoint from = freeEnd->Position();
    const KytPoint toPin = anchor - from;
    const KytPoint lead(10, 0);
    const int n = rubber->SegmentCount();
    // The path enters the pin horizontally: a new last segment of 10 units,
    // or (odd count) the last one stretched.
    if (n == 1) {
        // For an end at (100, 50) and a pin at (200, 80), the first move is (90, 30) and reaches
        // (190, 80); the second is (10, 0) and lands on the pin. The extra extension at the start
        // keeps the original segment from being the one that is bent.
        freeEnd.reset();
        rubber->ExtendTo(from);
        renewFreeEnd();
        freeEnd->Move(toPin - lead, nullptr);
        rubber->ExtendTo(freeEnd->Position());
        renewFreeEnd();
        freeEnd->Move(lead, nullptr);
    } else if (n % 2 == 1) {
        freeEnd->Move(toPin, nullptr);
    } else {
        freeEnd->Move(toPin - lead, nullptr);
        rubber->ExtendTo(freeEnd->Position());
        renewFreeEnd();
        freeEnd->Move(lead, nullptr);
    }
    Wire* wire = bench->Graph::Connect(source, bench->GetWireSourceOutput(), target, input);
    wire->path.origin = rubber->origin;
    wire->path.end = rubber->end;
    wire->path.path = rubber->path;
    // The free end refers to the rubber line, so it goes before the line does.
    freeEnd.reset();
    bench->RubberWire().reset();
    bench->SetState(kBenchIdle);
}

DeleteWire::DeleteWire(CBenchWnd* b) : Command("Clear", b, true) {}

void DeleteWire::Perform()
{
    if (bench->GetSelectedWires().empty())
        return;
    Wire* wire = bench->GetSelectedWires().front();
    // The wire is taken off the selection and its grabbed segment dropped while the wire still
    // exists, since the segment refers to its path.
    bench->GetSelectedWires().pop_front();
    bench->GrabbedSegment().reset();
    bench->RemoveWire(wire);
    bench->SetState(kBenchIdle);
}

// ---------------------------------------------------------------- modules

MoveModule::MoveModule(CBenchWnd* b, const KytPoint& p, const KytPoint& v, bool key)
    : Command("Move", b, false), point(p), vector(v), keyboard(key)
{
}

void MoveModule::Apply(const KytPoint& p, const KytPoint& v)
{
    bench->MoveSelectionBy(v, true);
    // A nudge has no pointer: its (0, 0) would read as a point past the edge
    // of a scrolled bench and scroll it.
    if (!keyboard)
        bench->UpdateEdgeScroll(p.x, p.y);
    // A nudge is complete at once and has no button release to end it, so it must not leave the
    // bench in the dragging state.
    bench->SetState(keyboard ? kBenchIdle : kBenchDraggingModules);
}

Align::Align(CBenchWnd* b, int m, bool h) : Command("Align", b, false), mode(m), horizontal(h) {}

void Align::Perform()
{
    std::list<Node*>& selection = bench->GetSelection();
    if (selection.size() < 2)
        return;
    KytPoint low = CBenchWnd::BodyRect(*selection.front()).corner1, high = CBenchWnd::BodyRect(*selection.front()).corner2;
    for (const Node* node : selection) {
        const GZoneRect r = CBenchWnd::BodyRect(*node);
        low = KytPoint(std::min(low.x, r.corner1.x), std::min(low.y, r.corner1.y));
        high = KytPoint(std::max(high.x, r.corner2.x), std::max(high.y, r.corner2.y));
    }
    // Bodies spanning x 0 to 40 and 100 to 160 give low 0 and high 160. Mode 0 shifts them by 0
    // and -100, mode 2 by 120 and 0. Mode 1 aims at 80, the middle of the common box rather than
    // the average of the centres, and shifts them by 60 and -50.
    const KytPoint target = mode == 0 ? low : mode == 1 ? Halve(low + high) : high;
    for (Node* node : selection) {
        const GZoneRect r = CBenchWnd::BodyRect(*node);
        auto delta = [&](int t, int a, int b) { return t - (mode == 0 ? a : mode == 1 ? (a + b) / 2 : b); };
        const KytPoint offset = horizontal ? KytPoint(delta(target.x, r.corner1.x, r.corner2.x), 0)
                                           : KytPoint(0, delta(target.y, r.corner1.y, r.corner2.y));
        // Alone: each module moves by its own offset, so its wires follow
        // it even to a selected module that moves otherwise.
        node->selected = false;
        node->Move(offset, nullptr);
        node->selected = true;
    }
}

Duplicate::Duplicate(CBenchWnd* b) : Command("Duplicate", b, true) {}

void Duplicate::Perform()
{
    // The copy travels through a local text stream, so the clipboard and its paste count are
    // untouched.
    std::ostringstream out;
    bench->WriteSelection(out, bench->GetSelection());
    std::istringstream in(out.str());
    std::list<Node*> added;
    bench->Paste(in, added);
    for (Node* node : added)
        node->AttachToBench(node->type->GetPicture(), bench);
    // The move below acts on the selection, so the copies must be selected first. Duplicating
    // again then starts from these copies and lands another 16 units on.
    bench->SelectNodes(added);
    bench->MoveSelectionBy(KytPoint(16, 16), true);
}

Paste::Paste(CBenchWnd* b) : Command("Paste", b, true) {}

void Paste::Perform()
{
    // Without this, a paste that brings in nothing would leave the old selection to be shifted by
    // the move at the end.
    if (!bench->GetSelection().empty())
        bench->DeselectAll();
    KytClipboard& clipboard = KytClipboard::Instance();
    std::list<Node*> added;
    KytDataObject* data = clipboard.BeginRead();
    bench->PasteFrom(0, data, added);
    clipboard.EndRead(data);
    const uintptr_t stamp = clipboard.GetChangeStamp();
    // New clipboard content restarts the count. The first paste of it is shifted by 16 units, the
    // second by 32, so repeated pastes don't cover each other.
    if (stamp != bench->ClipboardStamp()) {
        bench->ClipboardStamp() = stamp;
        bench->PasteCount() = 0;
    }
    const int n = ++bench->PasteCount();
    bench->MoveSelectionBy(KytPoint(16 * n, 16 * n), true);
}

Drop::Drop(CBenchWnd* b, const KytPoint& p, KytDataObject* object) : Command("Drop", b, true), point(p), data(object) {}

void Drop::Perform()
{
    bench->DeselectAll();
    bench->DeselectWire();
    KytPoint at = point;
    std::list<Node*> added;
    const KytPoint step(16, 16);
    for (int item = 0; data && item < data->GetItemCount(); ++item) {
        std::string text;
        if (!data->GetString(item, kBuilderDropFormat, text))
            continue;
        PlxXmlParser parser;
        std::istringstream in(text);
        parser.Parse(in);
        for (const XmlPatch* patch : parser.patches) {
            // A patch that is no sub-patch or can't be loaded is skipped without using up a
            // position.
            if (!patch->isSubPatch || !bench->GetUserTypes().Load(patch->name))
                continue;
            if (UserMetaType* type = bench->GetUserTypes().Find(patch->name))
                bench->AddModuleAt(at, type, added);
            // The position advances even when the type was not found, leaving a gap. From (100,
            // 100) the next entry goes to (116, 116), and the steps run on across items.
            at += step;
        }
        for (const XmlModule* module : parser.modules) {
            if (MetaType* type = bench->GetMetaTypes().Find(module->name))
                bench->AddModuleAt(at, type, added);
            at += step;
        }
        parser.DeleteChildren();
    }
    bench->SelectNodes(added);
    data = nullptr;
}

DeleteModule::DeleteModule(CBenchWnd* b, bool cut) : Command(cut ? "Cut" : "Clear", b, true) {}

void DeleteModule::Perform()
{
    std::list<Node*> doomed;
    // Removing a node also takes it out of the bench's selection, so the loop below walks a list
    // of its own. The nodes keep their selected flag, which the wire check relies on.
    doomed.swap(bench->GetSelection());
    // A selected wire at a deleted module would outlive it.
    for (const Wire* wire : bench->GetSelectedWires())
        if (wire->GetSource()->selected || wire->GetDestination()->selected) {
            bench->GetSelectedWires().clear();
            bench->GrabbedSegment().reset();
            break;
        }
    for (Node* node : doomed)
        bench->RemoveNode(node);
    bench->SetState(kBenchIdle);
}

}  // namespace BuilderCmd
