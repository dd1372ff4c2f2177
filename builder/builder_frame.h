// The builder frame: the view that holds the bench, its help pane and the
// instrument it edits. Here with what the bench and its commands call of it:
// the help pane, warnings and the instrument's modified mark. UI thread only.
#pragma once
#include "builder/graph.h"
#include "toolkit/kyt_active_rect.h"

#include <string>

class CBuilder : public KytActiveRect {
public:
    CBuilder() = default;

    // Shows a built-in type's help, written in the rich-text subset.
    virtual void ShowHelp(const std::string& richText);
    // Shows a plain text under a bold title (a sub-patch's name and help).
    virtual void ShowTitledHelp(const std::string& title, const std::string& text);
    // Shows the error as a warning alert (logged with it) and deletes it; none shows nothing.
    virtual void ReportWarning(BuilderError error);
    // Marks the document's instrument changed (or not) since it was last taken.
    virtual void SetInstrumentDirty(bool dirty);

    bool IsInstrumentDirty() const { return instrumentDirty; }
    // How often the instrument was marked changed (tools and tests read it).
    int GetDirtyMarks() const { return dirtyMarks; }
    const std::string& GetHelpText() const { return helpText; }

private:
    bool instrumentDirty = false;
    int dirtyMarks = 0;
    std::string helpText;  // what the help pane shows: the rich text, or the title and the text
};
