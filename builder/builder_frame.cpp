// The builder frame: what the bench calls of it.
#include "builder/builder_frame.h"

#include "framework/kyt_report.h"

void CBuilder::ShowHelp(const std::string& richText) { helpText = richText; }

void CBuilder::ShowTitledHelp(const std::string& title, const std::string& text) { helpText = title + "\n" + text; }

void CBuilder::ReportWarning(BuilderError error)
{
    if (error)
        KytReportWarningText(__FILE__, __LINE__, error->GetText());
}

void CBuilder::SetInstrumentDirty(bool dirty)
{
    instrumentDirty = dirty;
    if (dirty)
        ++dirtyMarks;
}
