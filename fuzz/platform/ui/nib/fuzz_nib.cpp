// Reads arbitrary bytes as a NIB document and, when it reads, makes its menu
// bar, its context menu and its main window from it.
#include "platform/ui/nib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IBNibRef nib = nullptr;
    if (NibCreateFromData(reinterpret_cast<const char*>(data), size, &nib, nullptr) != noErr)
        return 0;
    SetMenuBarFromNib(nib, CFSTR("MenuBar"));
    MenuRef menu = nullptr;
    if (CreateMenuFromNib(nib, CFSTR("ContextualCommands"), &menu) == noErr)
        DisposeMenu(menu);
    WindowRef window = nullptr;
    if (CreateWindowFromNib(nib, CFSTR("MainWindow"), &window) == noErr)
        DisposeWindow(window);
    DisposeNibReference(nib);
    HIToolboxSetMenuBar(nullptr);
    return 0;
}
