/*
 * Answers the view host's create, event and listener selectors and passes other selectors to
 * ComponentBase. Creation stores the unit, window and pane rectangle that the getters serve; later
 * events go to the subclass's HandleEvent.
 */
#include "platform/au_carbon_view.h"

OSStatus AUCarbonViewBase::ComponentEntryDispatch(AuCallParams& p)
{
    switch (p.selector) {
    case kAuSelectViewCreate: {
        auto* host = reinterpret_cast<AuViewHost*>(p.args[0]);
        if (!host || !host->editUnit)
            return kAuErrParam;
        mEditAudioUnit = host->editUnit;
        mCarbonWindow = host->hostWindow;
        mCompositing = host->compositing;
        mPaneX = host->x;
        mPaneY = host->y;
        mPaneWidth = host->width;
        mPaneHeight = host->height;
        // The fields are filled first so that CreateUI can read them. It may also call SizePane,
        // so the size is copied back afterwards, even when the status is an error.
        const OSStatus status = CreateUI(mPaneX, mPaneY);
        host->width = mPaneWidth;
        host->height = mPaneHeight;
        return status;
    }
    case kAuSelectViewEvent: {
        const auto* event = reinterpret_cast<const AuViewEvent*>(p.args[0]);
        return event && HandleEvent(*event) ? 1 : 0;
    }
    case kAuSelectViewSetListener:
        mEventListener = reinterpret_cast<AuViewListener>(p.args[0]);
        mEventListenerUserData = reinterpret_cast<void*>(p.args[1]);
        return kAuNoErr;
    default:
        return ComponentBase::ComponentEntryDispatch(p);
    }
}
