// The hosted VST's editor inside the AAX host's view.
#include "plugins/aax/vst_aax_wrapper_gui.h"

#include "plugins/aax/vst_aax_wrapper.h"
#include "platform/vst2_module.h"

VSTAAXWrapper* VSTAAXWrapperGUI::Wrapper() const
{
    return dynamic_cast<VSTAAXWrapper*>(GetEffectParameters());
}

AAX_Result VSTAAXWrapperGUI::GetViewSize(AAX_Point* size) const
{
    VSTAAXWrapper* wrapper = Wrapper();
    if (!wrapper || !wrapper->Effect() || !size)
        return AAX_ERROR_NULL_OBJECT;
    ERect* rect = nullptr;
    Vst2Dispatch(wrapper->Effect(), effEditGetRect, 0, 0, &rect);
    if (!rect)
        return AAX_ERROR_NULL_OBJECT;
    size->horz = float(rect->right - rect->left);
    size->vert = float(rect->bottom - rect->top);
    return AAX_SUCCESS;
}

void VSTAAXWrapperGUI::CreateViewContainer()
{
    VSTAAXWrapper* wrapper = Wrapper();
    AAX_IViewContainer* container = GetViewContainer();
    if (!wrapper || !wrapper->Effect() || !container)
        return;
    const int32_t type = container->GetType();
    void* native = container->GetPtr();
    // Mac and Windows handles cannot exist here; an X11 window id is this
    // platform's native view and is treated as they are.
    const bool usable = type == AAX_eViewContainer_Type_NSView || type == AAX_eViewContainer_Type_HWND ||
                        type == AAX_eViewContainer_Type_X11Window;
    if (!usable || !native)
        return;
    // Set before the editor opens: it asks for its size while it opens.
    wrapper->SetOpenGui(this);
    Vst2Dispatch(wrapper->Effect(), effEditOpen, 0, 0, native);
    m_open = true;
}

bool VSTAAXWrapperGUI::ResizeView(int32_t width, int32_t height)
{
    AAX_IViewContainer* container = GetViewContainer();
    if (!container || width < 1 || height < 1)
        return false;
    AAX_Point size{float(height), float(width)};
    return container->SetViewSize(size) == AAX_SUCCESS;
}

void VSTAAXWrapperGUI::DeleteViewContainer()
{
    VSTAAXWrapper* wrapper = Wrapper();
    if (!wrapper || !wrapper->Effect())
        return;
    Vst2Dispatch(wrapper->Effect(), effEditClose);
    m_open = false;
    wrapper->SetOpenGui(nullptr);
}
