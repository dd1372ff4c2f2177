// The builder frame: the view that holds the bench, its help pane and the
// instrument it edits. It loads and writes the bench's patch for the
// document, reports builder errors, and keeps the bench's state while the
// document's views are taken down. UI thread only.
#pragma once
#include "builder/bench_window.h"
#include "builder/graph.h"
#include "framework/kyt_subject.h"
#include "toolkit/kyt_active_rect.h"
#include "toolkit/kyt_richedit_text.h"
#include "toolkit/kyt_splitter.h"

#include <iosfwd>
#include <string>

// The document's instrument-modified flag as the frame reaches it; the
// instrument document implements it, so the builder never depends on it.
class BuilderDocument {
public:
    virtual ~BuilderDocument() = default;
    virtual bool IsInstrumentModified() const = 0;
    virtual void SetInstrumentModified(bool modified) = 0;
};

// What the document keeps of a frame while its views are down.
struct BuilderViewState {
    BuilderViewState();
    std::string patchText;  // MOM source with the layout comment
    BenchViewState benchState;
    int helpHeight;         // the "HSplitter" key, 100 without one
    int savedHelpHeight;
};

class CBuilder : public KytActiveRect, public KytObserver {
public:
    CBuilder() = default;
    ~CBuilder() override;

    // The frame over the whole panel: the help pane (id 1000), the bench
    // given by SetBench, and the bar between them at "HSplitter" or 100.
    bool CreatePanes(KytActiveRect* panel);
    // "ShHe": hides the help pane or brings back its height.
    bool GetCommandStatus(unsigned commandId, std::string& text, bool& usesMark, bool& checked) override;
    bool ProcessCommand(unsigned commandId) override;
    void Detach() override;
    bool OnResize(bool invalidate) override;
    // The end of a bar drag stores its place under "HSplitter".
    bool HandleNotification(KytNotification* record) override;
    KytSplitter* GetSplitter() const { return splitter.get(); }

    // The bench the frame loads, writes and keeps (not owned here) and the
    // document whose flag it marks (none: the frame keeps its own flag).
    void SetBench(CBenchWnd* b) { bench = b; }
    CBenchWnd* GetBench() const { return bench; }
    void SetDocument(BuilderDocument* d) { document = d; }

    // Shows a built-in type's help, written in the rich-text subset.
    virtual void ShowHelp(const std::string& richText);
    // Shows a plain text under a bold title (a sub-patch's name and help).
    virtual void ShowTitledHelp(const std::string& title, const std::string& text);
    // Shows the error's text, verbatim, as a warning alert and deletes it:
    // a warning without a source location, any other error with this file's
    // (which only the log shows). True for none, false otherwise.
    bool Report(BuilderError error);
    bool ReportError(BuilderError error) { return Report(std::move(error)); }
    virtual void ReportWarning(BuilderError error);
    // The document's instrument-modified flag.
    bool IsInstrumentDirty() const;
    virtual void SetInstrumentDirty(bool dirty);

    // The bench reset and read from layout text (MOM source before it is
    // skipped); the own type is "no_name" until a write names it.
    void LoadPatch(std::istream& in);
    // The bench as MOM source under the name (blanks as '_'); a sub-patch
    // without a name writes nothing.
    void WriteMom(std::ostream& out, const std::string& name, bool clearModified);
    // The patch text, the help heights and the bench's scroll and undo
    // history move into the state; a sub-patch without a name is kept as
    // "untitled" so that its bench comes back.
    void SaveViewState(const std::string& name, BuilderViewState& state);
    void RestoreViewState(BuilderViewState& state);

    // The library browser's selection shows its help; a sub-patch renamed in
    // the library renames its type on the bench without marking the instrument.
    void Update(KytMsg* msg) override;

    // How often the instrument was marked changed (tools and tests read it).
    int GetDirtyMarks() const { return dirtyMarks; }
    const std::string& GetHelpText() const { return helpText; }

private:
    bool HelpShown() const;

    CBenchWnd* bench = nullptr;
    BuilderDocument* document = nullptr;
    bool instrumentDirty = false;
    int dirtyMarks = 0;
    int savedHelpHeight = 100;
    std::unique_ptr<KytRicheditText> helpPane;
    std::unique_ptr<KytSplitter> splitter;
    std::string helpText;  // what the help pane shows: the rich text, or the title and the text
};
