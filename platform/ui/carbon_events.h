// Carbon events subset: events with typed parameters, handlers installed on
// targets (the application, windows, views, menus), dispatch from the newest
// handler down with CallNextEventHandler and the eventNotHandledErr
// fall-through, the application event loop, and the one input queue that
// every loop pumps (tracking, modal and application loops alike). Time is the
// main loop's clock (platform/event_loop.h), virtual in tests.
// UI thread only, but for UIQueuePost.
#pragma once
#include "platform/cf_base.h"
#include "platform/ui/core_graphics.h"
#include "platform/event_loop.h"
#include "platform/mac_types.h"

#include <functional>
#include <string>

typedef OSType EventClass;
typedef UInt32 EventKind;
typedef OSType EventParamName;
typedef OSType EventParamType;
typedef unsigned long ByteCount;
typedef unsigned long ItemCount;
typedef UInt32 EventAttributes;

enum : OSStatus {
    eventParameterNotFoundErr = -9870,
    errEventNotFound = -9860,  // not a Mac code: placeholder for an unknown handler or target
    userCanceledErr = -128,
};

struct EventTypeSpec {
    EventClass eventClass;
    EventKind eventKind;
};

struct OpaqueEventRef;
typedef OpaqueEventRef* EventRef;
struct OpaqueEventHandlerRef;
typedef OpaqueEventHandlerRef* EventHandlerRef;
struct OpaqueEventHandlerCallRef;
typedef OpaqueEventHandlerCallRef* EventHandlerCallRef;
struct OpaqueEventTargetRef;
typedef OpaqueEventTargetRef* EventTargetRef;
typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef next, EventRef event, void* userData);
typedef EventHandlerProcPtr EventHandlerUPP;
inline EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr p) { return p; }
inline void DisposeEventHandlerUPP(EventHandlerUPP) {}

// Event classes.
enum : EventClass {
    kEventClassMouse = FourCC("mous"),
    kEventClassKeyboard = FourCC("keyb"),
    kEventClassTextInput = FourCC("text"),
    kEventClassApplication = FourCC("appl"),
    kEventClassMenu = FourCC("menu"),
    kEventClassWindow = FourCC("wind"),
    kEventClassControl = FourCC("cntl"),
    kEventClassCommand = FourCC("cmds"),
    kEventClassHIObject = FourCC("hiob"),
    kEventClassScrollable = FourCC("scrl"),
};

// Parameter types.
enum : EventParamType {
    typeWildcard = FourCC("****"),
    typeUInt32 = FourCC("magn"),
    typeSInt32 = FourCC("long"),
    typeSInt16 = FourCC("shor"),
    typeUInt16 = FourCC("ushr"),
    typeBoolean = FourCC("bool"),
    typeChar = FourCC("TEXT"),
    typeFloat = FourCC("sing"),
    typeCGFloat = FourCC("cgfl"),
    typeHIPoint = FourCC("hipt"),
    typeHISize = FourCC("hisz"),
    typeHIRect = FourCC("hirc"),
    typeQDPoint = FourCC("QDpt"),
    typeQDRectangle = FourCC("qdrt"),
    typeVoidPtr = FourCC("void"),
    typeHIObjectRef = FourCC("hiob"),
    typeControlRef = FourCC("ctrl"),
    typeWindowRef = FourCC("wind"),
    typeMenuRef = FourCC("menu"),
    typeCGContextRef = FourCC("cntx"),
    typeHICommand = FourCC("hcmd"),
    typeEventRef = FourCC("evnt"),
    typeMouseButton = FourCC("mbtn"),
    typeMouseWheelAxis = FourCC("mwax"),
    typeControlPartCode = FourCC("cprt"),
    typeWindowPartCode = FourCC("wpar"),
    typeDragRef = FourCC("drag"),
    typeCFStringRef = FourCC("cfst"),
    typeEnumeration = FourCC("enum"),
    typePtr = FourCC("ptr "),
};

// Parameter names.
enum : EventParamName {
    kEventParamDirectObject = FourCC("----"),
    kEventParamKeyModifiers = FourCC("kmod"),
    kEventParamKeyMacCharCodes = FourCC("kchr"),
    kEventParamKeyCode = FourCC("kcod"),
    kEventParamMouseLocation = FourCC("mloc"),
    kEventParamWindowMouseLocation = FourCC("wmou"),
    kEventParamMouseButton = FourCC("mbtn"),
    kEventParamClickCount = FourCC("ccnt"),
    kEventParamMouseWheelAxis = FourCC("mwax"),
    kEventParamMouseWheelDelta = FourCC("mwdl"),
    kEventParamMouseWheelSmoothHorizontalDelta = FourCC("saxx"),
    kEventParamMouseWheelSmoothVerticalDelta = FourCC("saxy"),
    kEventParamHIObjectInstance = FourCC("hioi"),
    kEventParamControlPart = FourCC("cprt"),
    kEventParamControlFeatures = FourCC("cftr"),
    kEventParamControlDataTag = FourCC("cdtg"),
    kEventParamControlDataBuffer = FourCC("cdbf"),
    kEventParamControlDataBufferSize = FourCC("cdbs"),
    kEventParamControlWouldAcceptDrop = FourCC("cldg"),
    kEventParamCGContextRef = FourCC("cntx"),
    kEventParamDragRef = FourCC("drag"),
    kEventParamWindowPartCode = FourCC("wpar"),
    kEventParamCurrentBounds = FourCC("crct"),
    kEventParamImageSize = FourCC("imsz"),
    kEventParamLineSize = FourCC("lnsz"),
    kEventParamViewSize = FourCC("vwsz"),
    kEventParamOrigin = FourCC("orgn"),
    kEventParamWindowRef = FourCC("wind"),
    kEventParamKeyUnicodes = FourCC("kuni"),  // here: the UTF-8 text of the key (typeChar)
    kEventParamControlOptimalBounds = FourCC("cobn"),
    kEventParamControlOptimalBaselineOffset = FourCC("cobo"),
};

// Mouse buttons and wheel axes.
enum : UInt16 { kEventMouseButtonPrimary = 1, kEventMouseButtonSecondary = 2, kEventMouseButtonTertiary = 3 };
enum : UInt16 { kEventMouseWheelAxisX = 0, kEventMouseWheelAxisY = 1 };

// Carbon modifier bits.
enum : UInt32 {
    cmdKey = 0x0100,
    shiftKey = 0x0200,
    alphaLock = 0x0400,
    optionKey = 0x0800,
    controlKey = 0x1000,
};

// Kinds used here.
enum : EventKind {
    kEventMouseDown = 1,
    kEventMouseUp = 2,
    kEventMouseMoved = 5,
    kEventMouseDragged = 6,
    kEventMouseWheelMoved = 10,
    kEventMouseScroll = 11,
    kEventRawKeyDown = 1,
    kEventRawKeyRepeat = 2,
    kEventRawKeyUp = 3,
    kEventCommandProcess = 1,
    kEventCommandUpdateStatus = 2,
    kEventWindowActivated = 5,
    kEventWindowDeactivated = 6,
    kEventWindowBoundsChanged = 27,
    kEventWindowClose = 72,
    kEventHIObjectConstruct = 1,
    kEventHIObjectInitialize = 2,
    kEventHIObjectDestruct = 3,
    kEventScrollableGetInfo = 1,
    kEventScrollableScrollTo = 10,
    kEventControlInitialize = 1000,
    kEventControlDispose = 1001,
    kEventControlBoundsChanged = 154,  // the frame's size changed
    kEventControlDraw = 4,
    kEventControlHitTest = 3,
    kEventControlSetFocusPart = 7,
    kEventControlGetFocusPart = 8,
    kEventControlClick = 13,
    kEventControlTrack = 51,
    kEventControlContextualMenuClick = 12,
    kEventControlGetData = 104,
    kEventControlSetData = 103,
    kEventControlGetOptimalBounds = 106,
    kEventControlDragEnter = 18,
    kEventControlDragWithin = 19,
    kEventControlDragLeave = 20,
    kEventControlDragReceive = 21,
};

// A menu or control command.
struct HICommand {
    UInt32 attributes;  // kHICommandFromMenu when it came from a menu
    UInt32 commandID;
    struct {
        struct OpaqueMenuRef* menuRef;
        UInt16 menuItemIndex;
    } menu;
};
enum : UInt32 { kHICommandFromMenu = 1, kHICommandFromControl = 2 };
// Standard commands: the OK and Cancel buttons of dialogs.
enum : UInt32 { kHICommandOK = FourCC("ok  "), kHICommandCancel = FourCC("not!") };

OSStatus CreateEvent(CFAllocatorRef, EventClass eventClass, EventKind kind, EventTime when, EventAttributes flags,
                     EventRef* outEvent);
EventRef RetainEvent(EventRef event);
void ReleaseEvent(EventRef event);
EventClass GetEventClass(EventRef event);
EventKind GetEventKind(EventRef event);
// Stores a copy of size bytes under name.
OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, ByteCount size, const void* data);
// eventParameterNotFoundErr when the event has no such parameter (of that type, unless typeWildcard);
// copies at most bufferSize bytes.
OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* actualType, ByteCount bufferSize, ByteCount* actualSize, void* data);

EventTargetRef GetApplicationEventTarget();
// Handlers of one target run newest first; CallNextEventHandler passes the event
// to the next one, then up the target's containment (view, superview, window,
// application) for the classes that travel ('cmds', 'keyb', 'mous', 'text',
// 'wind' stops at its window), then to the target's standard behaviour.
OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, ItemCount numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef);
OSStatus RemoveEventHandler(EventHandlerRef handler);
OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target);
OSStatus CallNextEventHandler(EventHandlerCallRef next, EventRef event);

// The application loop: runs until QuitApplicationEventLoop, pumping the input
// queue, posted calls and timers. Nested calls nest. With the virtual clock
// (headless runs) it also ends when the input queue is empty.
void RunApplicationEventLoop();
void QuitApplicationEventLoop();
// The state of the first three mouse buttons as the queue last delivered it (bit 0 left).
UInt32 GetCurrentEventButtonState();
UInt32 GetCurrentKeyModifiers();

// ---- Platform helpers, not Mac calls: the input queue and its pump.

// The modifier keys held before any input arrived (a presenter reads them
// when it starts, so keys held at launch count).
void UISeedKeyModifiers(UInt32 modifiers);

// One piece of input as a presenter or a test script delivers it.
struct UIInput {
    enum Kind { kMouseDown, kMouseUp, kMouseMoved, kWheel, kKeyDown, kKeyUp, kMenuChoice, kCall } kind;
    CGPoint where{0, 0};         // global (screen) coordinates
    UInt32 modifiers = 0;        // Carbon modifier bits
    UInt16 button = 1;           // 1 left, 2 right, 3 middle
    UInt32 clickCount = 1;
    bool released = false;       // kMouseDown: the button was up again before the press was handled (a quick click)
    UInt16 wheelAxis = kEventMouseWheelAxisY;
    SInt32 wheelDelta = 0;
    UInt8 charCode = 0;          // Mac character
    UInt32 keyCode = 0;          // virtual key code
    UInt32 commandID = 0;        // kMenuChoice: the command of the item chosen in the menu bar or a pop-up
    UInt16 menuItem = 0;         // kMenuChoice with no command: the 1-based item of the pop-up shown now
    struct OpaqueMenuRef* submenu = nullptr;  // kMenuChoice by place: the submenu of the pop-up it is in (null: the pop-up)
    std::string text;            // kKeyDown: the UTF-8 text the key types (empty: the Mac character alone)
    struct OpaqueWindowPtr* window = nullptr;  // mouse and wheel: the window the input arrived in (null: the one under where)
    std::function<void()> call;  // kCall: runs on the UI thread in queue order
};

// Any thread. Appends input to the queue.
void UIQueuePost(const UIInput& input);
// UI thread. Takes the next input, or false when the queue is empty.
bool UIQueueTake(UIInput& out);
int UIQueueCount();
// UI thread. Delivers one input (the window system's dispatch). Set by the
// HIToolbox stand-in; loops call it for every input they take.
void UIQueueSetDispatcher(void (*dispatch)(const UIInput&));
// UI thread. Runs one turn: every queued input (each dispatched), posted calls,
// due timers, then the redraw of damaged windows. True when anything ran.
bool UIQueuePumpOnce();
// UI thread. Called after each pump turn (the HIToolbox redraws damaged windows there).
void UIQueueSetIdleHook(void (*hook)());
// The idle hook set now (presenters chain theirs after it).
using UIQueueIdleHook = void (*)();
UIQueueIdleHook UIQueueGetIdleHook();
// Depth of nested application and modal loops now running.
int UIRunningLoopDepth();
// UI thread. Input comes from a live window system (a presenter): loops that
// track the mouse (pop-up menus, drags) wait for more instead of ending when
// the queue runs empty.
void UIQueueSetLiveInput(bool live);
// UI thread. As UIQueueTake, but with live input waits (running timers, so the
// presenter reads its events) until input arrives.
bool UIQueueTakeWaiting(UIInput& out);
