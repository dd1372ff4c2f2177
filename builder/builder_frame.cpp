// The builder frame: loading and writing the bench for the document, reports
// and the view state.
#include "builder/builder_frame.h"

#include "builder/section_reader.h"
#include "framework/kyt_names.h"
#include "framework/kyt_report.h"

#include <sstream>

namespace {

constexpr int kDefaultHelpHeight = 100;
const char* const kBuilderVersion = "4.1.8";

}  // namespace

BuilderViewState::BuilderViewState()
{
    int position = 0;
    helpHeight = BuilderRegistry::GetHSplitter(position) ? position : kDefaultHelpHeight;
    savedHelpHeight = helpHeight;
}

void CBuilder::ShowHelp(const std::string& richText) { helpText = richText; }

void CBuilder::ShowTitledHelp(const std::string& title, const std::string& text) { helpText = title + "\n" + text; }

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

bool CBuilder::IsInstrumentDirty() const { return document ? document->IsInstrumentModified() : instrumentDirty; }

void CBuilder::SetInstrumentDirty(bool dirty)
{
    instrumentDirty = dirty;
    if (document)
        document->SetInstrumentModified(dirty);
    if (dirty)
        ++dirtyMarks;
}

void CBuilder::LoadPatch(std::istream& in)
{
    if (!bench)
        return;
    bench->Reset(true);
    // No module refers to the cached or missing types any more.
    bench->GetUserTypes().Clear();
    bench->GetMissingTypes().clear();
    ReportError(bench->LoadLayout(in));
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
    std::string typeName = name;
    KytSpacesToUnderscores(typeName);
    bench->OwnType().SetName(typeName);
    if (clearModified)
        SetInstrumentDirty(false);
    ReportError(bench->Graph::WriteMom(out, kBuilderVersion));
}

void CBuilder::SaveViewState(const std::string& name, BuilderViewState& state)
{
    if (!bench)
        return;
    std::ostringstream text;
    WriteMom(text, name.empty() && bench->IsSubPatch() ? "untitled" : name, false);
    state.patchText = text.str();
    state.savedHelpHeight = savedHelpHeight;
    bench->SaveViewState(state.benchState);
}

void CBuilder::RestoreViewState(BuilderViewState& state)
{
    if (!bench)
        return;
    std::istringstream text(state.patchText);
    LoadPatch(text);
    savedHelpHeight = state.savedHelpHeight;
    bench->RestoreViewState(state.benchState);
}
