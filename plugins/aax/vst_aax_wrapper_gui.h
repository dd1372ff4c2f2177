// The AAX plug-in's GUI object: places the hosted VST's own editor in the
// host's view container, sizes that view, and closes the editor again.
#pragma once
#include "platform/aax_facade.h"

class VSTAAXWrapper;

class VSTAAXWrapperGUI : public AAX_CEffectGUI {
public:
    // UI thread. The VST editor's rectangle as the view size; -20004 without
    // a wrapper, a VST or a rectangle.
    AAX_Result GetViewSize(AAX_Point* size) const override;
    void CreateViewContents() override {}
    // UI thread. effEditOpen into a Cocoa view (1), a Windows window (3) or
    // an X11 window (4) with a native handle; any other container gets none.
    void CreateViewContainer() override;
    // UI thread. effEditClose when the editor was opened.
    void DeleteViewContainer() override;
    // UI thread. The open editor asks for this content size: the host's view
    // container is asked to follow. False without an open view or when the
    // host refuses.
    bool ResizeView(int32_t width, int32_t height);

private:
    VSTAAXWrapper* Wrapper() const;
    bool m_open = false;
};
