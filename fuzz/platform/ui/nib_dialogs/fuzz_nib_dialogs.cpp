// Reads arbitrary bytes as a NIB document and, when it reads, makes every
// window it defines with all its dialog controls (texts, pop-ups with their
// items, lists with their columns, icons), then reads each control's data
// back and draws the window: the dialog-definition part of the reader.
#include "platform/ui/data_browser.h"
#include "platform/ui/nib.h"
#include "platform/ui/system_controls.h"

namespace {

void Visit(ControlRef view)
{
    for (ControlRef c = HIViewGetFirstSubview(view); c; c = HIViewGetNextView(c)) {
        CFStringRef text = nullptr;
        if (GetControlData(c, 0, kControlStaticTextCFStringTag, sizeof text, &text, nullptr) == noErr && text)
            CFRelease(text);
        SInt16 height = 0;
        GetControlData(c, 0, kControlStaticTextTextHeightTag, sizeof height, &height, nullptr);
        Rect best;
        GetBestControlRect(c, &best, nullptr);
        HIToolboxDataBrowserRows(c);
        Visit(c);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IBNibRef nib = nullptr;
    if (NibCreateFromData(reinterpret_cast<const char*>(data), size, &nib, nullptr) != noErr)
        return 0;
    for (const std::string& name : NibWindowNames(nib)) {
        CFStringRef n = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
        WindowRef window = nullptr;
        if (n && CreateWindowFromNib(nib, n, &window) == noErr) {
            ControlRef root = nullptr;
            GetRootControl(window, &root);
            Visit(root);
            ShowWindow(window);
            HIToolboxRedraw();
            DisposeWindow(window);
        }
        if (n)
            CFRelease(n);
    }
    DisposeNibReference(nib);
    return 0;
}
