// The builder frame: the view that holds the bench, its help pane and the
// instrument it edits. It loads and writes the bench's patch for the
// document, reports builder errors, and keeps the bench's state while the
// document's views are taken down. UI thread only.
#pragma once
#include "builder/bench_window.h"
#include "builder/builder_document.h"
#include "builder/graph.h"
#include "framework/kyt_subject.h"
#include "toolkit/kyt_active_rect.h"
#include "toolkit/kyt_richedit_text.h"
#include "toolkit/kyt_splitter.h"

#include <iosfwd>
#include <map>
#include <memory>
#include <string>

class CTypeRepository;
class PlxDb;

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
    // A frame without tables or bench of its own: SetBench lends it one.
    CBuilder();
    // The document's frame: it owns the type tables (the repository's types,
    // the library's sub-patches, the missing ones) and a bench over them, and
    // observes the browser's selection (subject may be null), the library's
    // tree and patch tables. window and synthPanel are not owned.
    CBuilder(KytCommandHandler* window, KytActiveRect* synthPanel, PlxDb* library, CTypeRepository* repository,
             KytSubject* browserSubject, BuilderDocument* document);
    // Stops observing; the bench goes before the tables it uses.
    ~CBuilder() override;

    // The frame over the whole panel: the help pane (id 1000), the bench
    // given by SetBench, and the bar between them at "HSplitter" or 100.
    bool CreatePanes(KytActiveRect* panel);
    // The same over the synth panel given at construction.
    bool CreatePanes() { return CreatePanes(synthPanel); }
    // Shows or hides the frame; shown, the bench becomes the command target
    // so that the builder's menu commands reach it.
    void Show(bool visible);
    // The bench holds a sub-patch (it has an inlet or an outlet).
    bool IsSubPatch() const;
    // The types no module refers to any more once the bench is reset: the
    // cached sub-patch types and the missing ones.
    void ClearTypeCaches();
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
    // The main window the frame was made for (null for a lent bench's frame).
    KytCommandHandler* GetMainWindow() const { return window; }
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
    // the library renames its type on the bench without marking the
    // instrument; a new source of a sub-patch the bench uses rebuilds the
    // bench from its own text, keeping the instrument's flag.
    void Update(KytMsg* msg) override;

    // How often the instrument was marked changed (tools and tests read it).
    int GetDirtyMarks() const { return dirtyMarks; }
    const std::string& GetHelpText() const { return helpText; }

private:
    bool HelpShown() const;

    KytCommandHandler* window = nullptr;
    KytActiveRect* synthPanel = nullptr;
    KytSubject* browserSubject = nullptr;
    PlxDb* library = nullptr;
    // The tables and the bench of a frame that owns them (the document's).
    struct Owned;
    std::unique_ptr<Owned> owned;
    CBenchWnd* bench = nullptr;
    BuilderDocument* document = nullptr;
    bool instrumentDirty = false;
    int dirtyMarks = 0;
    int savedHelpHeight = 100;
    std::unique_ptr<KytRicheditText> helpPane;
    std::unique_ptr<KytSplitter> splitter;
    // The sub-patches the loaded text declares itself, by MOM name: written
    // back in place of their include lines, since the library lacks them.
    std::map<std::string, std::string> declaredSubPatches;
    std::string helpText;  // what the help pane shows: the rich text, or the title and the text
};
