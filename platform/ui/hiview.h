// HIToolbox subset as an in-process model: windows and HIViews (the HIObject
// subclass mechanism, frames, bounds origins, visibility, activation, control
// ids, data, references and features), the keyboard focus with its parts,
// system scroll bars and push buttons drawn here, theme metrics and cursors,
// help tags, mouse tracking through the one input queue, and drawing: every
// window owns an ARGB32 bitmap and a damage region; invalidation adds to the
// region; a redraw draws only the damaged rectangles, back to front, clipped,
// and clears them. Headless: cursors and help tags are recorded.
// UI thread only.
#pragma once
#include "platform/ui/carbon_events.h"
#include "platform/cf_string.h"
#include "platform/ui/core_graphics.h"
#include "platform/ui/hitheme.h"
#include "platform/ui/hitoolbox_types.h"

#include <functional>
#include <string>
#include <vector>

struct OpaqueWindowPtr;
typedef OpaqueWindowPtr* WindowRef;
struct OpaqueControlRef;
typedef OpaqueControlRef* ControlRef;
typedef ControlRef HIViewRef;
typedef ControlRef HIObjectRef;
struct OpaqueHIObjectClassRef;
typedef OpaqueHIObjectClassRef* HIObjectClassRef;
typedef void* GrafPtr;
typedef SInt16 ControlPartCode;
typedef UInt32 OptionBits;
typedef intptr_t SRefCon;  // pointer-sized reference word
typedef UInt32 HIViewFeatures;
typedef UInt32 WindowAttributes;
typedef UInt16 WindowRegionCode;
typedef SInt16 WindowPartCode;
typedef OSType ResType;

enum : OSStatus {
    errCouldntSetFocus = -30585,
    errControlPropertyNotFound = -5603,
    errUnknownControl = -30584,
    errDataNotSupported = -30583,
    errDataSizeMismatch = -30598,
};

struct ControlID {
    OSType signature;
    SInt32 id;
};

enum : ControlPartCode {
    kControlNoPart = 0,
    kControlFocusNoPart = 0,
    kControlFocusNextPart = -1,
    kControlFocusPrevPart = -2,
    kControlEntireControl = 0,
    kControlButtonPart = 10,
    kControlUpButtonPart = 20,
    kControlDownButtonPart = 21,
    kControlPageUpPart = 22,
    kControlPageDownPart = 23,
    kControlIndicatorPart = 129,
};

enum : WindowRegionCode { kWindowStructureRgn = 32, kWindowContentRgn = 33 };
enum : WindowPartCode { inDesk = 0, inDrag = 4, inContent = 3, inGoAway = 6 };
enum : UInt32 { kWindowConstrainMoveRegardlessOfFit = 1 << 3, kWindowConstrainStandardOptions = 1 << 2 };
constexpr SInt16 kWindowTitleBarHeight = 22;  // the structure reaches this far above the content

enum : HIViewFeatures {
    kHIViewAllowsSubviews = 1u << 1,
    kControlSupportsEmbedding = 1u << 1,
    kControlSupportsFocus = 1u << 2,  // takes part in keyboard navigation (HIViewAdvanceFocus)
};

// Data tags the toolkit and its system controls use.
enum : ResType { kControlOwnerDataTag = FourCC("ARO*") };

// Theme metrics and cursors.
typedef UInt32 ThemeMetric;
enum : ThemeMetric {
    kThemeMetricScrollBarWidth = 0,
    kThemeMetricPushButtonHeight = 19,
    kThemeMetricPopupButtonHeight = 30,
};
typedef UInt32 ThemeCursor;
enum : ThemeCursor {
    kThemeArrowCursor = 0,
    kThemeIBeamCursor = 4,
    kThemeCrossCursor = 5,
    kThemeWatchCursor = 7,
    kThemeResizeUpDownCursor = 19,
    kThemeResizeLeftRightCursor = 18,
};

// ---- HIObject subclasses.
// Registers classID: instances are views whose events of the listed kinds go
// to handler, with userData the instance data the construct event stored.
OSStatus HIObjectRegisterSubclass(CFStringRef classID, CFStringRef baseClassID, OptionBits options,
                                  EventHandlerUPP handler, UInt32 numEvents, const EventTypeSpec* events,
                                  void* constructData, HIObjectClassRef* outClass);
// Creates an instance of a registered class: the construct event, then initEvent
// (kind 'hiob' 2) with its parameters. The caller owns one reference.
OSStatus HIObjectCreate(CFStringRef classID, EventRef initEvent, HIObjectRef* outObject);
// The stand-in's view base class id.
extern const CFStringRef kHIViewClassID;

// ---- Views.
OSStatus HIViewAddSubview(HIViewRef parent, HIViewRef child);  // on top; the parent takes a reference
OSStatus HIViewRemoveFromSuperview(HIViewRef view);             // drops the parent's reference
HIViewRef HIViewGetSuperview(HIViewRef view);
// The backmost subview, and the view in front of a view among its siblings (null at the end).
HIViewRef HIViewGetFirstSubview(HIViewRef view);
HIViewRef HIViewGetNextView(HIViewRef view);
WindowRef HIViewGetWindow(HIViewRef view);
// The window's structure root (its coordinates are the structure's).
HIViewRef HIViewGetRoot(WindowRef window);
OSStatus HIViewSetFrame(HIViewRef view, const HIRect* frame);
OSStatus HIViewGetFrame(HIViewRef view, HIRect* frame);
OSStatus HIViewGetBounds(HIViewRef view, HIRect* bounds);  // origin = the bounds origin, size = the frame's
OSStatus HIViewSetBoundsOrigin(HIViewRef view, CGFloat x, CGFloat y);
OSStatus HIViewMoveBy(HIViewRef view, CGFloat dx, CGFloat dy);
OSStatus HIViewPlaceInSuperviewAt(HIViewRef view, CGFloat x, CGFloat y);
OSStatus HIViewSetVisible(HIViewRef view, Boolean visible);
Boolean HIViewIsVisible(HIViewRef view);  // the view and all its superviews
OSStatus HIViewSetNeedsDisplay(HIViewRef view, Boolean needs);
OSStatus HIViewSetNeedsDisplayInRect(HIViewRef view, const HIRect* rect, Boolean needs);
// Moves the drawn content of rect (null: the whole view) by (dx, dy): here the rectangle is redrawn.
OSStatus HIViewScrollRect(HIViewRef view, const HIRect* rect, CGFloat dx, CGFloat dy);
// Converts a point from one view's coordinates to another's (null: the window's structure).
OSStatus HIViewConvertPoint(HIPoint* point, HIViewRef source, HIViewRef destination);
OSStatus HIViewChangeFeatures(HIViewRef view, HIViewFeatures set, HIViewFeatures clear);
// The deepest visible view under the mouse event's window location, starting at view.
OSStatus HIViewGetViewForMouseEvent(HIViewRef view, EventRef event, HIViewRef* outView);
Boolean HIViewSubtreeContainsFocus(HIViewRef view);
// Moves the focus to the next view after the focused one (shiftKey: the
// previous one), in drawing order within root and wrapping, that carries
// kControlSupportsFocus, is visible and enabled, and takes it; clears the
// focus when none does.
OSStatus HIViewAdvanceFocus(HIViewRef root, UInt32 modifiers);
OSStatus HIViewSuspendLayout(HIViewRef view);
EventTargetRef GetControlEventTarget(ControlRef control);
// The standard control hierarchy: a root control in the window's content.
OSStatus CreateRootControl(WindowRef window, ControlRef* outControl);
OSStatus GetRootControl(WindowRef window, ControlRef* outControl);
OSStatus SetControlID(ControlRef control, const ControlID* id);
OSStatus GetControlID(ControlRef control, ControlID* id);
OSStatus ActivateControl(ControlRef control);
OSStatus DeactivateControl(ControlRef control);
Boolean IsControlActive(ControlRef control);
OSStatus SetControlCommandID(ControlRef control, UInt32 commandID);
OSStatus GetControlCommandID(ControlRef control, UInt32* commandID);
void SetControlReference(ControlRef control, SRefCon data);
SRefCon GetControlReference(ControlRef control);
// Asks the control's handlers for tagged data ('cntl' 104).
OSStatus GetControlData(ControlRef control, ControlPartCode part, ResType tag, ByteCount bufferSize, void* buffer,
                        ByteCount* actualSize);
OSStatus SetControlDragTrackingEnabled(ControlRef control, Boolean tracks);
OSStatus SetAutomaticControlDragTrackingEnabledForWindow(WindowRef window, Boolean tracks);
OSStatus IsControlDragTrackingEnabled(ControlRef control, Boolean* tracks);
// Named data on a control, by creator and tag (copied).
OSStatus SetControlProperty(ControlRef control, OSType creator, OSType tag, ByteCount size, const void* data);
// errControlPropertyNotFound when the control has no such property; the
// size must match (errDataSizeMismatch otherwise).
OSStatus GetControlProperty(ControlRef control, OSType creator, OSType tag, ByteCount bufferSize, ByteCount* actualSize,
                            void* buffer);
OSStatus RemoveControlProperty(ControlRef control, OSType creator, OSType tag);
// The mouse position (global) as the input queue last delivered it.
void GetGlobalMouse(Point* globalMouse);
void DisposeControl(ControlRef control);  // removes it from its superview and drops the caller's reference

// System controls, drawn by the stand-in with the theme.
typedef void (*ControlActionProcPtr)(ControlRef control, ControlPartCode part);
typedef ControlActionProcPtr ControlActionUPP;
inline ControlActionUPP NewControlActionUPP(ControlActionProcPtr p) { return p; }
OSStatus CreateScrollBarControl(WindowRef window, const Rect* bounds, SInt32 value, SInt32 minimum, SInt32 maximum,
                                SInt32 viewSize, Boolean liveTracking, ControlActionUPP action, ControlRef* out);
OSStatus CreatePushButtonControl(WindowRef window, const Rect* bounds, CFStringRef title, ControlRef* out);
void SetControl32BitValue(ControlRef control, SInt32 value);
SInt32 GetControl32BitValue(ControlRef control);
void SetControl32BitMinimum(ControlRef control, SInt32 minimum);
SInt32 GetControl32BitMinimum(ControlRef control);
void SetControl32BitMaximum(ControlRef control, SInt32 maximum);
SInt32 GetControl32BitMaximum(ControlRef control);
void SetControlViewSize(ControlRef control, SInt32 viewSize);
SInt32 GetControlViewSize(ControlRef control);
OSStatus SetControlTitleWithCFString(ControlRef control, CFStringRef title);
void Draw1Control(ControlRef control);

// ---- Control Manager calls that dialogs use. Bounds are the frame in the
// superview's coordinates. Enabling is activation here: one state, drawn and
// tracked alike.
OSStatus GetControlByID(WindowRef window, const ControlID* id, ControlRef* out);  // errUnknownControl when none
OSStatus EnableControl(ControlRef control);
OSStatus DisableControl(ControlRef control);
Boolean IsControlEnabled(ControlRef control);
OSStatus SetControlVisibility(ControlRef control, Boolean visible, Boolean draw);
Rect* GetControlBounds(ControlRef control, Rect* bounds);
void SetControlBounds(ControlRef control, const Rect* bounds);
// Asks the control's handlers to take tagged data ('cntl' 103); errDataNotSupported when none does.
OSStatus SetControlData(ControlRef control, ControlPartCode part, ResType tag, ByteCount size, const void* data);
// The control's best size at its place ('cntl' 106); errDataNotSupported when it has none.
OSStatus GetBestControlRect(ControlRef control, Rect* best, SInt16* baselineOffset);
OSStatus CopyControlTitleAsCFString(ControlRef control, CFStringRef* title);
void SetControlAction(ControlRef control, ControlActionUPP action);
ControlActionUPP GetControlAction(ControlRef control);
// The 16-bit forms of value and range.
void SetControlValue(ControlRef control, SInt16 value);
SInt16 GetControlValue(ControlRef control);
void SetControlMinimum(ControlRef control, SInt16 minimum);
void SetControlMaximum(ControlRef control, SInt16 maximum);
// Return and Enter press the default button, Escape the cancel button (the window's standard behaviour).
OSStatus SetWindowDefaultButton(WindowRef window, ControlRef control);
OSStatus SetWindowCancelButton(WindowRef window, ControlRef control);
OSStatus GetWindowDefaultButton(WindowRef window, ControlRef* control);
OSStatus GetWindowCancelButton(WindowRef window, ControlRef* control);
// App-modal loop: runs the one input queue (timers and redraws go on) until
// QuitAppModalLoopForWindow; clicks in other windows are dropped meanwhile.
// With the virtual clock (headless runs) it also ends when the input runs out.
OSStatus RunAppModalLoopForWindow(WindowRef window);
OSStatus QuitAppModalLoopForWindow(WindowRef window);
// The window of the innermost app-modal loop running now, or null.
WindowRef HIToolboxModalWindow();
// Platform helper: asks every running app-modal loop to end, as if each
// window's own code had quit it (the dialogs keep the answer they had, none
// when nothing was chosen); the number of loops asked. A quit of the whole
// program (a signal) must not wait for the user to answer a dialog.
int HIToolboxEndModalLoops();

// ---- Keyboard focus.
OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, ControlPartCode part);
OSStatus GetKeyboardFocus(WindowRef window, ControlRef* control);
OSStatus ClearKeyboardFocus(WindowRef window);

// ---- Windows.
// Creates a hidden window with a content rectangle in global coordinates.
OSStatus CreateNewWindow(UInt32 windowClass, WindowAttributes attributes, const Rect* contentBounds, WindowRef* out);
void DisposeWindow(WindowRef window);
void ShowWindow(WindowRef window);
void HideWindow(WindowRef window);
Boolean IsWindowVisible(WindowRef window);
// The window's opacity, 0 (clear) to 1 (opaque, the start); paramErr outside that range.
OSStatus SetWindowAlpha(WindowRef window, CGFloat alpha);
OSStatus GetWindowAlpha(WindowRef window, CGFloat* alpha);
// Platform helper: a visible window comes to the front of the model (the
// window system activated it), so keys go to it.
void HIToolboxSelectWindow(WindowRef window);
OSStatus CollapseWindow(WindowRef window, Boolean collapse);
Boolean IsWindowCollapsed(WindowRef window);
OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* attributes);
Boolean IsWindowCollapsable(WindowRef window);
Boolean IsWindowInStandardState(WindowRef window, Point* idealSize, Rect* idealStandardState);
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode region, Rect* bounds);
// Resizes or moves the content; a new size sends ('wind', 27) with the new bounds.
OSStatus SetWindowBounds(WindowRef window, WindowRegionCode region, const Rect* bounds);
OSStatus MoveWindowStructure(WindowRef window, SInt16 h, SInt16 v);
OSStatus ConstrainWindowToScreen(WindowRef window, WindowRegionCode region, UInt32 options, const Rect* screenRect,
                                 Rect* structure);
typedef UInt32 WindowPositionMethod;
constexpr WindowPositionMethod kWindowCenterOnMainScreen = 1;
// Centres the window's structure on the main screen (the only method here;
// paramErr for others). The window remembers it: a window system that knows
// its frame and its panels centres it there again when it first shows it.
OSStatus RepositionWindow(WindowRef window, WindowRef parent, WindowPositionMethod method);
// Platform helper for the window system, once, when it first shows the
// window: true when RepositionWindow centred it since (the request is taken).
bool HIToolboxTakeWindowCentre(WindowRef window);
// Feature bits: 0x2, 0x4 (close box), 0x8 (collapse box), 0x10 (zoom box), as the window's style sets them.
OSStatus HIWindowChangeFeatures(WindowRef window, UInt64 set, UInt64 clear);
UInt64 HIWindowGetFeatures(WindowRef window);
OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title);
OSStatus CopyWindowTitleAsCFString(WindowRef window, CFStringRef* title);
EventTargetRef GetWindowEventTarget(WindowRef window);
// Follows the mouse in the close box until the release; true when it is released inside.
Boolean TrackGoAway(WindowRef window, Point where);

// ---- Mouse tracking: takes the next mouse input from the queue (other input
// runs or is dropped); with the queue empty on the virtual clock, the release
// at the last point.
typedef UInt16 MouseTrackingResult;
enum : MouseTrackingResult {
    kMouseTrackingMouseDown = 1,
    kMouseTrackingMouseUp = 2,
    kMouseTrackingMouseDragged = 6,
    kMouseTrackingMouseMoved = 8,
};
OSStatus TrackMouseLocation(GrafPtr port, Point* outPoint, MouseTrackingResult* outResult);

// ---- Theme.
OSStatus GetThemeMetric(ThemeMetric metric, SInt32* outValue);
OSStatus SetThemeCursor(ThemeCursor cursor);

// ---- Help tags.
enum : SInt16 { kHMContentProvided = 1, kHMContentNotProvided = 0 };
enum : SInt16 { kHMSupplyContent = 0, kHMDisposeContent = 1 };
enum : OSType { kHMNoContent = FourCC("none"), kHMCFStringContent = FourCC("cfst") };
enum : SInt32 { kMacHelpVersion = 3 };
struct HMHelpContent {
    OSType contentType;
    CFStringRef tagCFString;  // for kHMCFStringContent
};
struct HMHelpContentRec {
    SInt32 version;
    Rect absHotRect;
    SInt16 tagSide;
    HMHelpContent content[2];
};
typedef OSStatus (*HMControlContentProcPtr)(ControlRef control, Point globalMouse, SInt16 inRequest,
                                            SInt16* outContentProvided, HMHelpContentRec* ioHelpContent);
typedef HMControlContentProcPtr HMControlContentUPP;
inline HMControlContentUPP NewHMControlContentUPP(HMControlContentProcPtr p) { return p; }
OSStatus HMInstallControlContentCallback(ControlRef control, HMControlContentUPP proc);
OSStatus HMSetHelpTagsDisplayed(Boolean displayTags);
Boolean HMAreHelpTagsDisplayed();

// ---- Platform helpers, not Mac calls (presenters, tools and tests).
// UI thread. Redraws the damaged rectangles of every window now.
void HIToolboxRedraw();
// Installs the toolkit's dispatcher and idle redraw now rather than with the
// first window, so a presenter started before any window chains to them.
void HIToolboxInstall();
// The window's bitmap (content size), for presenters and tests.
CGContextRef HIToolboxCopyWindowContext(WindowRef window);  // caller releases
bool HIToolboxWriteWindowPNG(WindowRef window, const char* path);
// The damaged rectangles (content coordinates) not yet redrawn.
std::vector<CGRect> HIToolboxGetDamage(WindowRef window);
// Windows, front first.
std::vector<WindowRef> HIToolboxWindows();
// The theme cursor shown last, and the help tag text shown now ("" when none).
ThemeCursor HIToolboxCurrentCursor();
std::string HIToolboxCurrentHelpTag();
// Called when the cursor or the help tag changes (text "" = hidden).
void HIToolboxSetObservers(std::function<void(ThemeCursor)> cursor, std::function<void(const std::string&)> tag);
// Makes GetThemeMetric fail (true) or answer again.
void HIToolboxFailThemeMetrics(bool fail);
// The global point of a window's content-local point.
CGPoint HIToolboxGlobalPoint(WindowRef window, CGPoint local);
// The view that takes drag events at a global point: the deepest visible view
// there, or its nearest ancestor, that tracks drags in a window with automatic
// drag tracking; null when none does. Not retained.
HIViewRef HIToolboxDragTargetAt(CGPoint global);
// Moves the mouse position GetGlobalMouse answers (drag tracking).
void HIToolboxNoteMouse(CGPoint global);
// Forgets every window (tests): disposes them.
void HIToolboxReset();
