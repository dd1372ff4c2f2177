// The text engine's read-only styled text view and the scroll view that holds
// it: a text view reads a document file (the RTF subset of rtf_reader.h, or
// plain text) into styled runs and lays them out with pango in the theme's
// fonts, wrapped to its width; a scroll view shows it with a vertical system
// scroll bar. UI thread only.
#pragma once
#include "platform/cf_url.h"
#include "platform/ui/hiview.h"
#include "platform/ui/rtf_reader.h"

#include <vector>

struct TextViewState;
typedef TextViewState* TXNObject;
typedef UInt32 TXNOffset;
enum : TXNOffset { kTXNStartOffset = 0, kTXNEndOffset = 0x7FFFFFFF };

// Frame option of a text view: the user cannot change the text.
enum : OptionBits { kTXNReadOnlyMask = 32 };
// Scroll view options: which bars it has (only the vertical one is drawn here).
enum : OptionBits { kHIScrollViewOptionsVertScroll = 1 };
// HIScrollViewNavigate actions.
typedef UInt32 HIScrollViewAction;
enum : HIScrollViewAction { kHIScrollViewScrollToTop = 1 };

// A text view with the bounds as its frame; the caller owns one reference.
OSStatus HITextViewCreate(const HIRect* bounds, OptionBits options, OptionBits frameOptions, HIViewRef* out);
// The text object of a text view; null for any other view.
TXNObject HITextViewGetTXNObject(HIViewRef view);
// Replaces the text from start to end (only the whole text, 0 to 0x7FFFFFFF,
// is supported: paramErr otherwise) by the document of the file url names.
// At most kRtfMaxBytes of the file are read; fnfErr when it cannot be opened.
// readOptions and documentAttributes are not used (the latter is set to null).
OSStatus TXNReadFromCFURL(TXNObject object, TXNOffset start, TXNOffset end, CFTypeRef readOptions, CFURLRef url,
                          CFTypeRef* documentAttributes);

// A scroll view with a zero frame; the caller owns one reference. Its first
// text subview is the document; it scrolls that view's bounds origin.
OSStatus HIScrollViewCreate(OptionBits options, HIViewRef* out);
// Lays the document out again and performs the action (to the top: scroll position 0).
OSStatus HIScrollViewNavigate(HIViewRef scrollView, HIScrollViewAction action);

// ---- Platform helpers, not Mac calls (tests).
// The runs the text view shows (empty for any other view).
std::vector<RtfRun> HITextViewGetRuns(HIViewRef view);
// The height of the laid-out text at the view's width, in pixels.
int HITextViewGetContentHeight(HIViewRef view);
// The scroll view's vertical scroll position and bar, or -1 / null for any other view.
int HIScrollViewGetScrollTop(HIViewRef scrollView);
ControlRef HIScrollViewGetVerticalBar(HIViewRef scrollView);
