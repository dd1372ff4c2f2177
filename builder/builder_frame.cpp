// The builder frame: loading and writing the bench for the document, reports
// and the view state.
#include "builder/builder_frame.h"

#include "builder/layout_maker.h"
#include "mom/mom_outline.h"

#include "builder/section_reader.h"
#include "database/plx_db.h"
#include "database/plx_db_patch.h"
#include "framework/kyt_names.h"
#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"
#include "database/plx_db_tree.h"
#include "app/plx_browser.h"

#include <algorithm>
#include <sstream>

namespace {

constexpr int kDefaultHelpHeight = 100;
const char* const kBuilderVersion = "4.1.8";

}  // namespace

BuilderViewState::BuilderViewState()
{
    // The registry value counts only when GetHSplitter returns true; otherwise both heights start
    // at 100. Starting them equal means that "ShHe" has a height to bring back even if
    // SaveViewState never fills this state.
    int position = 0;
    helpHeight = BuilderRegistry::GetHSplitter(position) ? position : kDefaultHelpHeight;
    savedHelpHeight = helpHeight;
}

// The tables the bench is built over, then the bench (destroyed first).
struct CBuilder::Owned {
    // The bench's constructor receives all three tables, so they must be declared ahead of it:
    // members are built in declaration order, whatever the initializer list says, and destroyed in
    // reverse.
    Owned(CBuilder* frame, PlxDb* library, CTypeRepository* repository)
        : metaTypes(repository), userTypes(library), bench(frame, metaTypes, userTypes, missing)
    {
    }
    MetaTypeTable metaTypes;
    UserMetaTypeCache userTypes;
    MissingTypeList missing;
    CBenchWnd bench;
};

CBuilder::CBuilder() = default;

// The class declares owned before bench, so the tables and the bench exist when the pointer to the
// bench is taken. While Owned is being built, this frame's own bench and document pointers are not
// set yet, so the bench's constructor must not reach for them.
CBuilder::CBuilder(KytCommandHandler* window, KytActiveRect* synthPanel, PlxDb* library, CTypeRepository* repository,
                   KytSubject* browserSubject, BuilderDocument* document)
    : window(window), synthPanel(synthPanel), browserSubject(browserSubject), library(library),
      owned(std::make_unique<Owned>(this, library, repository)), bench(&owned->bench), document(document)
{
    if (browserSubject)
        browserSubject->Attach(this);
    if (library && library->treeTable)
        library->treeTable->Attach(this);
    if (library && library->patchTable)
        library->patchTable->Attach(this);
}

CBuilder::~CBuilder()
{
    // The same three conditions as in the constructor, so each Attach is paired with one Detach.
    // The browser subject and the library must therefore still be alive when the frame is
    // destroyed.
    if (browserSubject)
        browserSubject->Detach(this);
    if (library && library->treeTable)
        library->treeTable->Detach(this);
    if (library && library->patchTable)
        library->patchTable->Detach(this);
    // The views go before the bench they split.
    splitter.reset();
    helpPane.reset();
    // For a frame with a lent bench this pointer is empty, and the bench is left to whoever lent
    // it.
    owned.reset();
}

void CBuilder::Show(bool visible)
{
    SetVisible(visible);
    if (visible && bench)
        bench->BecomeTarget();
}

bool CBuilder::IsSubPatch() const { return bench && bench->IsSubPatch(); }

void CBuilder::ClearTypeCaches()
{
    if (!bench)
        return;
    // Nodes hold plain pointers to these types, so clearing them under a filled bench would leave
    // the nodes dangling. LoadPatch resets the bench first for that reason.
    bench->GetUserTypes().Clear();
    bench->GetMissingTypes().clear();
}

bool CBuilder::CreatePanes(KytActiveRect* panel)
{
    const KytPoint origin(0, 0);
    const KytSize size = panel ? panel->GetSize() : KytSize(0, 0);
    // The frame is created first because the panes take it as their parent, and the splitter last
    // because it takes both panes. Without a panel everything starts at size 0 by 0.
    KytActiveRect::Create(panel, &origin, &size, nullptr, nullptr, -1, nullptr, nullptr);
    helpPane = std::make_unique<KytRicheditText>();
    helpPane->Create(this, &origin, &size, 1000, "CorvBuilder Help Window");
    if (bench)
        bench->Create(this, origin, size, nullptr);
    int position = kDefaultHelpHeight;
    // The default is set again on failure, so nothing depends on what a failed read leaves in
    // position.
    if (!BuilderRegistry::GetHSplitter(position))
        position = kDefaultHelpHeight;
    savedHelpHeight = position;
    splitter = std::make_unique<KytSplitter>();
    splitter->Create(this, true, helpPane.get(), bench, position, origin, size, 40, 80, 6, -1, "KytSplitter");
    return true;
}

void CBuilder::Detach()
{
    // The bar goes first, then the panes, then the frame that holds them. Only the views are
    // detached; the objects stay alive until CreatePanes replaces the help pane and the splitter.
    // The bench object is kept throughout.
    if (splitter)
        splitter->Detach();
    if (bench)
        bench->Detach();
    if (helpPane)
        helpPane->Detach();
    KytActiveRect::Detach();
}

bool CBuilder::OnResize(bool invalidate)
{
    if (splitter)
        splitter->Relayout(invalidate);
    return true;
}

bool CBuilder::HandleNotification(KytNotification* record)
{
    if (record && record->code == kKytNotifySplitterDone && splitter) {
        BuilderRegistry::SetHSplitter(splitter->GetSplitPosition());
        KytRegistry::Synchronize();
    }
    return true;
}

bool CBuilder::GetCommandStatus(unsigned commandId, std::string& text, bool& usesMark, bool& checked)
{
    // The command shows its state through its text alone, so usesMark and checked keep the
    // caller's values.
    if (commandId != FourCC("ShHe"))
        return KytActiveRect::GetCommandStatus(commandId, text, usesMark, checked);
    text = HelpShown() ? "Hide Description" : "Show Description";
    return true;
}

bool CBuilder::ProcessCommand(unsigned commandId)
{
    if (commandId != FourCC("ShHe"))
        return KytActiveRect::ProcessCommand(commandId);
    if (!splitter)
        return true;
    if (HelpShown()) {
        // The height has to be read before the bar moves to 0. With the bar at 140, hiding stores
        // 140 and the next "ShHe" puts the bar back at 140.
        savedHelpHeight = splitter->GetSplitPosition();
        splitter->SetPosition(0, true);
    } else {
        splitter->SetPosition(savedHelpHeight, true);
    }
    return true;
}

bool CBuilder::HelpShown() const { return splitter && (splitter->GetShown() & KytSplitter::kFirstShown); }

void CBuilder::ShowHelp(const std::string& richText)
{
    // The text is kept even when there is no pane, so GetHelpText answers for a frame whose views
    // were never created.
    helpText = richText;
    if (helpPane)
        helpPane->SetName(richText.c_str());
}

void CBuilder::ShowTitledHelp(const std::string& title, const std::string& text)
{
    helpText = title + "\n" + text;
    if (helpPane)
        KytRicheditText::SetTitledText(helpPane.get(), title.c_str(), text.c_str());
}

bool CBuilder::Report(BuilderError error)
{
    if (!error)
        return true;
    // The text is data (names, paths), never a format.
    if (dynamic_cast<const _class_warning*>(error.get()))
        KytReportWarningText("", 0, error->GetText());
    else
        KytReportWarningText(__FILE__, __LINE__, error->GetText());
    return false;
}

void CBuilder::ReportWarning(BuilderError error) { Report(std::move(error)); }

// With a document its flag is the one that counts; the frame's own copy is read only when there is
// none.
bool CBuilder::IsInstrumentDirty() const { return document ? document->IsInstrumentModified() : instrumentDirty; }

void CBuilder::SetInstrumentDirty(bool dirty)
{
    instrumentDirty = dirty;
    if (document)
        document->SetInstrumentModified(dirty);
    // Counts calls, not changes of state: marking an already modified instrument twice adds 2.
    if (dirty)
        ++dirtyMarks;
}

void CBuilder::LoadPatch(std::istream& in)
{
    if (!bench)
        return;
    bench->Reset(true);
    // No module refers to the cached or missing types any more.
    ClearTypeCaches();
    // The stream is read to its end at once because the text is needed several times: for the
    // declared sub-patches, for the layout test and for the load itself.
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    // These belong to one text only. They are registered after the caches were cleared, which
    // would otherwise drop them, and before the load, which looks up types by name.
    declaredSubPatches.clear();
    RegisterDeclaredSubPatches(bench->GetUserTypes(), text, &declaredSubPatches);
    if (!HasBuilderLayout(text) && mom_outline(text).Main()) {
        // An instrument written by hand or by a tool: the bench lays it out
        // itself. (A sub-patch's text without a layout still loads empty.)
        if (BuilderError error = LayOutMomText(*bench, text))
            ReportWarning(std::make_unique<_class_warning>(
                error->GetText() + "\nThe instrument still plays from its text in the Player; its modules are not "
                                   "shown on the bench."));
    } else {
        std::istringstream layout(text);
        ReportError(bench->LoadLayout(layout));
    }
    // AddNode and Connect mark the graph as modified, so the flag is cleared only after the load.
    bench->SetModified(false);
    bench->OwnType().SetName("no_name");
    for (Node& node : bench->Nodes())
        node.AttachToBench(node.type->GetPicture(), bench);
    bench->Invalidate(nullptr);
}

void CBuilder::WriteMom(std::ostream& out, const std::string& name, bool clearModified)
{
    if (!bench || (bench->IsSubPatch() && name.empty()))
        return;
    // Writing also renames the bench's own type, and the name stays after the call: "my pad"
    // leaves it called "my_pad".
    std::string typeName = name;
    KytSpacesToUnderscores(typeName);
    bench->OwnType().SetName(typeName);
    if (clearModified)
        SetInstrumentDirty(false);
    if (declaredSubPatches.empty()) {
        ReportError(bench->Graph::WriteMom(out, kBuilderVersion));
        return;
    }
    // The include lines are replaced in the finished text, so the source is written to a buffer
    // first.
    std::ostringstream text;
    BuilderError error = bench->Graph::WriteMom(text, kBuilderVersion);
    out << InlineDeclaredSubPatches(text.str(), declaredSubPatches);
    ReportError(std::move(error));
}

void CBuilder::SaveViewState(const std::string& name, BuilderViewState& state)
{
    if (!bench)
        return;
    std::ostringstream text;
    WriteMom(text, name.empty() && bench->IsSubPatch() ? "untitled" : name, false);
    state.patchText = text.str();
    if (splitter)
        state.helpHeight = splitter->GetSplitPosition();
    state.savedHelpHeight = savedHelpHeight;
    bench->SaveViewState(state.benchState);
}

void CBuilder::RestoreViewState(BuilderViewState& state)
{
    if (!bench)
        return;
    std::istringstream text(state.patchText);
    // LoadPatch comes first because it resets the bench, which would undo a scroll position or
    // undo history restored earlier. CreatePanes must also have run before this, since it sets
    // savedHelpHeight from the registry.
    LoadPatch(text);
    savedHelpHeight = state.savedHelpHeight;
    if (splitter)
        splitter->SetPosition(state.helpHeight, false);
    bench->RestoreViewState(state.benchState);
}

void CBuilder::Update(KytMsg* msg)
{
    if (auto* selected = dynamic_cast<BrowserSelChangedMsg*>(msg)) {
        if (selected->kind == PlxDbTree::Module) {
            if (MetaType* type = bench ? bench->GetMetaTypes().Find(selected->name) : nullptr)
                ShowHelp(type->GetHelp());
        } else if (selected->kind == PlxDbTree::Library) {
            ShowTitledHelp(selected->name, selected->text);
        }
        return;
    }
    if (auto* updated = dynamic_cast<TKytRowUpdateMsg<PlxDbPatch>*>(msg)) {
        const TKytRowRef<PlxDbPatch>& row = updated->row;
        const std::list<std::string>* changed = updated->changedColumns;
        // Only a changed source of a live sub-patch row matters here; a change to other columns,
        // or a message without a column list, leaves the bench alone.
        if (!bench || !row || row->deleted || !row->subpatch || !changed ||
            std::find(changed->begin(), changed->end(), "source") == changed->end())
            return;
        std::string name;
        row->GetName(name);
        // The cache holds the sub-patch types loaded for this bench, so a name missing from it
        // needs no rebuild.
        if (!bench->GetUserTypes().Find(name))
            return;
        // Rebuilt from its own text, the bench loads every sub-patch type
        // again, so the new pins and help take effect.
        const bool modified = IsInstrumentDirty();
        std::ostringstream text;
        // The own name is passed on because WriteMom writes nothing for a sub-patch with an empty
        // name.
        WriteMom(text, bench->OwnType().GetName(), false);
        std::istringstream in(text.str());
        LoadPatch(in);
        SetInstrumentDirty(modified);
        return;
    }
    auto* renamed = dynamic_cast<PlxDbRenameMsg*>(msg);
    if (!renamed || renamed->type != PlxDbTree::Library || !bench)
        return;
    UserMetaTypeCache& cache = bench->GetUserTypes();
    UserMetaType* type = cache.Find(renamed->oldName);
    // The name alone is not enough: the cached type must also come from the renamed library item.
    if (!type || type->GetId() != renamed->itemId)
        return;
    UserMetaType* holder = cache.Find(renamed->newName);
    // The test against type covers a rename that changes only the case. "Pad" and "PAD" share one
    // cache key, so both lookups find the same type, and taking it here would wrongly treat it as
    // displaced.
    if (std::unique_ptr<UserMetaType> displaced = holder && holder != type ? cache.Take(renamed->newName) : nullptr) {
        // Modules may still use the type that held the new name.
        SetInstrumentDirty(true);
        bench->GetMissingTypes().push_back(std::move(displaced));
    }
    // Take and Put move the same object, so the pointers held by nodes stay valid. The key keeps
    // the library's blanks while the type carries the MOM form: "Soft Pad" is filed as "soft pad"
    // and named "Soft_Pad".
    std::unique_ptr<UserMetaType> moved = cache.Take(renamed->oldName);
    std::string name = renamed->newName;
    KytSpacesToUnderscores(name);
    moved->SetName(name);
    cache.Put(renamed->newName, std::move(moved));
}
