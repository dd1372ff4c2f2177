// The system controls of dialogs, drawn here with the theme (cairo and pango):
// static text, edit text (caret, selection, key filter, UTF-8 input), check
// box, radio button, slider with live action, icon and image views and the
// pop-up button, whose menu pops up through the one input queue. They are
// HIViews of classes of their own; their data goes through Get/SetControlData
// with the Control Manager's tags. The data browser is in data_browser.h.
// UI thread only.
#pragma once
#include "platform/folder_manager.h"
#include "platform/ui/hiview.h"
#include "platform/ui/icon_services.h"
#include "platform/ui/menus.h"

// Control data tags.
enum : ResType {
    kControlStaticTextCFStringTag = FourCC("cfst"),    // CFStringRef (get: a new reference for the caller)
    kControlStaticTextTextHeightTag = FourCC("thei"),  // SInt16: the height the text needs at the control's width
    kControlEditTextCFStringTag = FourCC("cfst"),
    kControlEditTextSelectionTag = FourCC("sele"),     // ControlEditTextSelectionRec
    kControlEditTextKeyFilterTag = FourCC("fltr"),     // ControlKeyFilterUPP
    kControlFontStyleTag = FourCC("font"),             // ControlFontStyleRec
    kControlIconContentTag = FourCC("cont"),           // ControlButtonContentInfo
    kControlPopupButtonMenuRefTag = FourCC("mhan"),    // MenuRef (set: retained by the control)
    kControlPopupButtonExtraHeightTag = FourCC("exht"),  // SInt16
};

// Which fields of a ControlFontStyleRec apply.
enum : SInt16 {
    kControlUseFontMask = 0x01,
    kControlUseFaceMask = 0x02,
    kControlUseSizeMask = 0x04,
    kControlUseForeColorMask = 0x08,
    kControlUseBackColorMask = 0x10,
    kControlUseModeMask = 0x20,
    kControlUseJustMask = 0x40,
};
// Fonts: the system font and its small and small bold forms.
enum : SInt16 { kControlFontBigSystemFont = -1, kControlFontSmallSystemFont = -2, kControlFontSmallBoldSystemFont = -3 };
// Face bits.
enum : SInt16 { bold = 1, italic = 2, underline = 4 };
// Justification.
enum : SInt16 { teFlushDefault = 0, teCenter = 1, teFlushRight = -1, teFlushLeft = -2 };

struct ControlFontStyleRec {
    SInt16 flags;
    SInt16 font;
    SInt16 size;
    SInt16 style;
    SInt16 mode;
    SInt16 just;
    RGBColor foreColor;
    RGBColor backColor;
};
static_assert(sizeof(ControlFontStyleRec) == 24);

struct ControlEditTextSelectionRec {
    SInt16 selStart;  // in characters
    SInt16 selEnd;
};

typedef SInt16 ControlKeyFilterResult;
enum : ControlKeyFilterResult { kControlKeyFilterBlockKey = 0, kControlKeyFilterPassKey = 1 };
typedef ControlKeyFilterResult (*ControlKeyFilterProcPtr)(ControlRef control, SInt16* keyCode, SInt16* charCode,
                                                         UInt32* modifiers);
typedef ControlKeyFilterProcPtr ControlKeyFilterUPP;
inline ControlKeyFilterUPP NewControlKeyFilterUPP(ControlKeyFilterProcPtr p) { return p; }

typedef SInt16 ControlContentType;
enum : ControlContentType { kControlNoContent = 0, kControlContentIconRef = 132, kControlContentCGImageRef = 134 };
struct ControlButtonContentInfo {
    ControlContentType contentType;
    union {
        IconRef iconRef;
        CGImageRef imageRef;
    } u;
};

// Slider orientation: by the bounds' longer side.
enum : UInt16 { kControlSliderPointsDownOrRight = 0 };

OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds, CFStringRef text,
                                 const ControlFontStyleRec* style, ControlRef* out);
OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* bounds, CFStringRef text, Boolean isPassword,
                                      const ControlFontStyleRec* style, ControlRef* out);
// A click toggles a check box (auto toggle) and sets a radio button, clearing
// the radio buttons beside it; then the control's command is sent.
OSStatus CreateCheckBoxControl(WindowRef window, const Rect* bounds, CFStringRef title, SInt32 initialValue,
                               Boolean autoToggle, ControlRef* out);
OSStatus CreateRadioButtonControl(WindowRef window, const Rect* bounds, CFStringRef title, SInt32 initialValue,
                                  Boolean autoToggle, ControlRef* out);
// Dragging the thumb calls the action with kControlIndicatorPart on every change when live.
OSStatus CreateSliderControl(WindowRef window, const Rect* bounds, SInt32 value, SInt32 minimum, SInt32 maximum,
                             UInt16 orientation, UInt16 numTickMarks, Boolean liveTracking, ControlActionUPP action,
                             ControlRef* out);
OSStatus CreateIconControl(WindowRef window, const Rect* bounds, const ControlButtonContentInfo* content,
                           Boolean dontTrack, ControlRef* out);
// The value is the 1-based item shown; a click pops the menu up and a choice
// sets the value and sends the item's command to the control (from the control).
// menuID -12345 means no resource menu; the title is not shown.
OSStatus CreatePopupButtonControl(WindowRef window, const Rect* bounds, CFStringRef title, SInt16 menuID,
                                  Boolean variableWidth, SInt16 titleWidth, SInt16 titleJustification, UInt8 titleStyle,
                                  ControlRef* out);
OSStatus SetControlPopupMenuHandle(ControlRef control, MenuRef menu);
MenuRef GetControlPopupMenuHandle(ControlRef control);
OSStatus HIImageViewCreate(CGImageRef image, ControlRef* out);
OSStatus HIImageViewSetImage(ControlRef view, CGImageRef image);
// Control data 'font'.
OSStatus SetControlFontStyle(ControlRef control, const ControlFontStyleRec* style);

// System icons: the alert icons of the installed resources' "Icons" folder.
enum : OSType {
    kSystemIconsCreator = FourCC("macs"),
    kAlertStopIcon = FourCC("stop"),
    kAlertNoteIcon = FourCC("note"),
    kAlertCautionIcon = FourCC("caut"),
};
// fnfErr when the icon is not installed; paramErr for another creator.
OSErr GetIconRef(SInt16 vRefNum, OSType creator, OSType iconType, IconRef* out);

// ---- Platform helpers, not Mac calls (tests).
// The text of a static or edit text control, UTF-8 ("" for other controls).
std::string HIToolboxControlText(ControlRef control);
// The image file of the icon an icon control shows ("" when none).
std::string HIToolboxControlIconPath(ControlRef control);
// The face bits a text control draws with now.
SInt16 HIToolboxControlFace(ControlRef control);
