// The bench: the view on which a patch is built, and the patch itself. Mouse,
// key and menu events become bench events that an interaction state machine
// turns into selection changes, wire drawing, drags, a rubber band, edge
// scrolling and builder commands, which its undo handler performs and keeps.
// Coordinates are bench coordinates (the view's scroll origin included),
// 2048 × 1560 units. UI thread only.
#pragma once
#include "builder/graph.h"
#include "app/plx_window_commands.h"
#include "toolkit/kyt_active_rect.h"
#include "toolkit/kyt_control.h"
#include "toolkit/kyt_undo_handler.h"

#include <list>
#include <memory>
#include <string>

class CBuilder;
class KytDataObject;
class KytSurface;

// Bench events fed to HandleMouseEvent.
enum BenchEvent {
    kBenchPress = 0,
    kBenchRelease = 1,
    kBenchDoubleClick = 2,
    kBenchMiddlePress = 3,
    kBenchDrag = 4,
    kBenchDelete = 5,
    kBenchCut = 6,
    kBenchUp = 7,
    kBenchDown = 8,
    kBenchRight = 9,
    kBenchLeft = 10,
    kBenchOpen = 12,
    kBenchCancel = 13,
};

// Interaction states.
enum BenchState {
    kBenchIdle = 0,
    kBenchWiring = 1,
    kBenchDraggingModules = 2,
    kBenchDraggingSegment = 3,
    kBenchRubberBand = 4,
};

// Edge-scroll directions.
enum : unsigned {
    kEdgeLeft = 0x100,
    kEdgeRight = 0x1000,
    kEdgeUp = 0x1,
    kEdgeDown = 0x10,
};

constexpr int kBenchWidth = 2048;
constexpr int kBenchHeight = 1560;

// What the builder frame keeps of a bench while it is taken down.
struct BenchViewState {
    KytPoint origin;
    KytUndoHistory history;
};

class CBenchWnd : public KytActiveRect, public Graph {
public:
    CBenchWnd(CBuilder* builder, MetaTypeTable& metaTypes, UserMetaTypeCache& userTypes, MissingTypeList& missing);
    ~CBenchWnd() override;

    // Id -1, "Bench", two scroll bars over 2048 × 1560, the "ModuleError"
    // bitmap, focusable. KytActiveRect::Create's answer.
    bool Create(KytActiveRect* parent, const KytPoint& position, const KytSize& size, KytSprite* sprite);

    // ---- view operations
    void Detach() override;
    bool Draw(const KytRectangle& update) override;
    bool OnLeftMouseDown(const KytPoint& point, int modifiers) override;
    bool OnMouseDrag(const KytPoint& point, int modifiers) override;
    bool OnLeftMouseUp(const KytPoint& point, int modifiers) override;
    bool OnLeftDoubleClick(const KytPoint& point, int modifiers) override;
    bool OnMiddleMouseDown(const KytPoint& point, int modifiers) override;
    bool OnResize(bool invalidate) override;
    bool UpdateCursor(const KytPoint& point, const KytRectangle& area) override;
    void OnEnterTargetChain(KytCommandHandler* target) override;
    void OnLeaveTargetChain() override;
    // Builder commands (every KytCommand) go to the undo handler; others up the chain.
    bool HandleCustomCommand(KytCustomCommand* command) override;
    // The edge-scroll timer.
    void OnTimer() override;

    // ---- commands, keys and data exchange
    bool GetCommandStatus(unsigned commandId, std::string& text, bool& usesMark, bool& checked) override;
    bool ProcessCommand(unsigned commandId) override;
    // Arrows, Escape, Backspace and Delete become bench events.
    bool HandleKeyDown(int key, int modifiers) override;
    // No menu while a wire is drawn; else the module's commands (a right
    // click on a module selects it unless several are selected).
    bool HasContextMenu(const KytPoint& point) override;
    bool GetContextMenuCommands(const KytPoint& point, std::vector<UInt32>& commands) override;
    // A module's long name, or a pin's help, cut to the buffer.
    bool GetHelpTag(const KytPoint& point, char* buffer, int capacity, KytRectangle* rect) override;
    // 2 when every item carries exchange text of sub-patches and module
    // types only, else 1.
    int OnDragEnter(const KytPoint& point, KytDataObject* data) override;
    bool OnDragWithin(const KytPoint& point, KytDataObject* data) override;
    // True when the items were accepted and a Drop submitted.
    bool OnDragReceive(const KytPoint& point, KytDataObject* data) override;

    // ---- events
    void HandleMouseEvent(int x, int y, int event);
    void PostEvent(int event);

    // ---- selection
    bool SelectNode(Node* node);
    bool DeselectNode(Node* node);
    bool IsNodeSelected(const Node* node) const { return node->selected; }
    void DeselectAll();
    void DeselectWire();
    void SelectAll();
    // The modules become the selection (paste, drop, duplicate, undo).
    void SelectNodes(const std::list<Node*>& nodes);
    void InvalidateSelection(bool refresh);

    // ---- redraw
    void InvalidateZone(const GZoneRect& rect);
    void InvalidateDamage(const DamageList& damage, bool refresh);

    // ---- gestures and edits
    void CancelWire();
    bool ConnectTo(Node* node, const NodeHit& hit);
    void MoveSelectionBy(const KytPoint& offset, bool refresh);
    void UpdateEdgeScroll(int x, int y);
    void EditModule(Node* node);
    void OpenSubpatch(Node* node);
    void Nudge(int event);
    // Clears selections and gestures, state 0, optionally scrolls home, then clears the graph.
    void Reset(bool scrollHome);
    // The graph's removals, which first drop what the bench keeps of the
    // nodes and wires that go (the selection, the selected wire and its
    // grabbed segment, a wire being drawn from a removed module), so that
    // nothing on the bench names a node or wire that is gone.
    void RemoveNode(Node* node) override;
    void RemoveWire(Wire* wire) override;
    void Clear() override;
    void Undo();
    void Redo();
    // Item's "BLDR" text read into the graph; the new modules bound, selected
    // and appended to newNodes. False when the item holds no valid BLDR data.
    bool PasteFrom(int item, KytDataObject* data, std::list<Node*>& newNodes);
    // A module of the type at point - (23, 23); refusals go to the frame as warnings.
    void AddModuleAt(const KytPoint& point, _MetaType* type, std::list<Node*>& newNodes);
    // Item 0 of the clipboard as "BLDR": the selection's layout text.
    void CopySelection(KytDataObject* data);
    void Copy();
    void Cut();
    void SubmitPaste();
    void SubmitDuplicate();

    // ---- view state
    void SaveViewState(BenchViewState& state);
    bool RestoreViewState(BenchViewState& state);
    bool IsSubPatch() const;

    // ---- what the commands and the frame read and change
    int GetState() const { return state; }
    void SetState(int s) { state = s; }
    CBuilder* GetBuilder() const { return builder; }
    KytUndoHandler& GetUndoHandler() { return undoHandler; }
    std::list<Node*>& GetSelection() { return selection; }
    std::list<Wire*>& GetSelectedWires() { return selectedWires; }
    std::unique_ptr<GZoneLine::PSegment>& GrabbedSegment() { return grabbedSegment; }
    std::unique_ptr<GLine>& RubberWire() { return rubberWire; }
    std::unique_ptr<GZoneLine::PPoint>& FreeEnd() { return freeEnd; }
    Node* GetWireSource() const { return wireSource; }
    int GetWireSourceOutput() const { return wireSourceOutput; }
    const KytPoint& GetLastPoint() const { return lastPoint; }
    void SetLastPoint(const KytPoint& p) { lastPoint = p; }
    const GZoneRect& GetBand() const { return band; }
    unsigned GetEdgeDirection() const { return edgeDirection; }
    bool IsEdgeScrolling() const { return edgeScrolling; }
    uintptr_t& ClipboardStamp() { return clipboardStamp; }
    int& PasteCount() { return pasteCount; }
    // The module box narrowed by 5 units left and right.
    static GZoneRect BodyRect(const Node& node);
    // The topmost module at p (hit filled), or null.
    Node* HitModule(const KytPoint& p, NodeHit& hit);

private:
    // Submits a command on the bench; an exception abandons it.
    void Submit(KytCustomCommand* command);
    void HandleIdleEvent(int x, int y, const KytPoint& p, int event);
    void HandleWiringEvent(int x, int y, const KytPoint& p, int event);
    void HandleModuleDragEvent(int x, int y, const KytPoint& p, int event);
    void HandleSegmentDragEvent(int x, int y, const KytPoint& p, int event);
    void HandleRubberBandEvent(int x, int y, const KytPoint& p, int event);
    void ShowModuleHelp(const Node& node);
    // Release of a drag: edge scrolling stops.
    void StopEdgeScrollAtRelease();
    void SetBandFromStart(const KytPoint& p, DamageList& damage);
    void ScrollTo(const KytPoint& origin);
    void AlignSelection(unsigned code);
    void SimplifySelectedWire();
    void EditSelectedModule();

    int state = kBenchIdle;
    KytCursor wiringCursor;
    KytCursor normalCursor;
    uintptr_t clipboardStamp = 0;  // the clipboard content the last paste saw
    int pasteCount = 0;            // pastes of that content
    CBuilder* builder;             // not owned
    KytUndoHandler undoHandler;
    std::unique_ptr<KytSurface> errorBitmap;
    KytPoint bandStart;
    GZoneRect band;
    Node* wireSource = nullptr;
    int wireSourceOutput = 0;
    std::unique_ptr<GLine> rubberWire;
    std::unique_ptr<GZoneLine::PPoint> freeEnd;
    std::list<Wire*> selectedWires;  // at most one
    std::unique_ptr<GZoneLine::PSegment> grabbedSegment;
    std::list<Node*> selection;      // most recently selected first
    KytPoint lastPoint;
    bool edgeScrolling = false;
    unsigned edgeDirection = 0;
    bool buttonDown = false;
    int pressModifiers = 0;
};
