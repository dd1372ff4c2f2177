// Appearance subset of the HIToolbox: theme text measured and drawn with pango,
// and theme brushes. Theme fonts are DejaVu Sans at one pixel size, regular
// for the small system font and bold for the small emphasized one, rendered
// with grey antialiasing and neither hinting nor hinted metrics, from a font
// set of its own: the same pixels on every machine.
#pragma once
#include "platform/cf_string.h"
#include "platform/ui/core_graphics.h"

typedef UInt16 ThemeFontID;
enum : ThemeFontID {
    kThemeSystemFont = 0,
    kThemeSmallSystemFont = 1,            // regular
    kThemeSmallEmphasizedSystemFont = 2,  // bold
};
constexpr double kThemeFontPixelSize = 11.0;  // every theme font
// Platform extension: a font id's high byte carries QuickDraw face bits
// (1 bold, 2 italic, 4 underline) that dialog controls draw with.
constexpr ThemeFontID ThemeFontWithFace(ThemeFontID font, unsigned face) { return ThemeFontID(font | ((face & 7) << 8)); }

// Platform extension. UI thread, once before any theme text: starts making
// the theme fonts (fontconfig reads its configuration and caches to find
// them) on a thread of its own; the first text measured or drawn waits for
// them. Without it the first text makes them.
void HIThemePrepareFonts();

typedef UInt32 ThemeDrawState;
enum : ThemeDrawState { kThemeStateInactive = 0, kThemeStateActive = 1, kThemeStatePressed = 2 };

typedef SInt16 ThemeBrush;
enum : ThemeBrush {
    kThemeBrushDocumentWindowBackground = 15,
    kThemeBrushToolbarBackground = 52,
};

typedef UInt32 HIThemeOrientation;
enum : HIThemeOrientation { kHIThemeOrientationNormal = 0, kHIThemeOrientationInverted = 1 };

typedef UInt32 HIThemeTextHorizontalFlush;
typedef UInt32 HIThemeTextVerticalFlush;
typedef UInt32 HIThemeTextBoxOptions;
typedef UInt32 HIThemeTextTruncation;
enum : HIThemeTextTruncation { kHIThemeTextTruncationNone = 0 };

// What theme text looks like. Flushness 0 is left and top; options are kept,
// not interpreted; text is wrapped at the box width when there is no truncation.
struct HIThemeTextInfo {
    UInt32 version;
    ThemeDrawState state;
    ThemeFontID fontID;
    HIThemeTextHorizontalFlush horizontalFlushness;
    HIThemeTextVerticalFlush verticalFlushness;
    HIThemeTextBoxOptions options;
    HIThemeTextTruncation truncationPosition;
    UInt32 truncationMaxLines;
    Boolean truncationHappened;
};

// UI thread. Size of the text laid out in the info's font, wrapped at
// width when width > 0, in (fractional) pixels; the baseline is the distance
// from the top to the first line's baseline, negated. paramErr for a null
// string or info, or an unknown font.
OSStatus HIThemeGetTextDimensions(CFTypeRef string, CGFloat width, HIThemeTextInfo* info, CGFloat* outWidth,
                                  CGFloat* outHeight, CGFloat* outBaseline);
// UI thread. Draws the text with its top-left corner at the box's, in the
// context's fill colour, wrapped at the box width. paramErr as above.
// Theme text colours: the text of dialogs and windows, active or not.
typedef SInt16 ThemeTextColor;
enum : ThemeTextColor { kThemeTextColorDialogActive = 1, kThemeTextColorDialogInactive = 2 };
// Makes the theme's colour for that text the context's fill, which
// HIThemeDrawTextBox draws with.
OSStatus HIThemeSetTextFill(ThemeTextColor color, void* info, CGContextRef context, HIThemeOrientation orientation);
OSStatus HIThemeDrawTextBox(CFTypeRef string, const HIRect* bounds, HIThemeTextInfo* info, CGContextRef context,
                            HIThemeOrientation orientation);
// UI thread. Makes the brush's colour the context's fill colour; paramErr for a null context.
OSStatus HIThemeSetFill(ThemeBrush brush, void* info, CGContextRef context, HIThemeOrientation orientation);

// The colour of a brush: RGB, 0..255 each (white for brushes without a colour of their own).
void HIThemeBrushColour(ThemeBrush brush, UInt8 rgb[3]);

// UI thread. Draws the whole image upright into bounds (HIView contexts are
// flipped, so this is how views draw images); paramErr for a null context or image.
OSStatus HIViewDrawCGImage(CGContextRef context, const HIRect* bounds, CGImageRef image);
