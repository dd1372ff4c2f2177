// Our view component base: the view host hands it the unit to edit, its X11
// window and the pane's rectangle (kAuSelectViewCreate), passes on its window
// and pane events (kAuSelectViewEvent) and may install an event listener for
// mouse events in controls. Main thread only.
#pragma once
#include "platform/au_base.h"

class AUCarbonViewBase : public ComponentBase {
public:
    // interval: seconds between parameter notifications (kept for subclasses).
    explicit AUCarbonViewBase(AudioComponentInstance instance, float notificationInterval = 0.1f)
        : ComponentBase(instance), mNotificationInterval(notificationInterval)
    {
    }

    OSStatus ComponentEntryDispatch(AuCallParams& params) override;

    // The interface inside the pane, whose origin is (x, y) in the host window.
    virtual OSStatus CreateUI(int x, int y) = 0;
    // True when handled.
    virtual bool HandleEvent(const AuViewEvent& event) = 0;

    AudioComponentInstance GetEditAudioUnit() const { return mEditAudioUnit; }
    unsigned long GetCarbonWindow() const { return mCarbonWindow; }
    bool IsCompositing() const { return mCompositing; }
    int PaneX() const { return mPaneX; }
    int PaneY() const { return mPaneY; }
    int PaneWidth() const { return mPaneWidth; }
    int PaneHeight() const { return mPaneHeight; }
    // The pane's new size (reported back to the view host).
    void SizePane(int width, int height)
    {
        mPaneWidth = width;
        mPaneHeight = height;
    }
    AuViewListener GetEventListener() const { return mEventListener; }
    void* GetEventListenerUserData() const { return mEventListenerUserData; }

protected:
    AudioComponentInstance mEditAudioUnit = nullptr;
    unsigned long mCarbonWindow = 0;
    bool mCompositing = true;
    int mPaneX = 0, mPaneY = 0, mPaneWidth = 0, mPaneHeight = 0;
    AuViewListener mEventListener = nullptr;
    void* mEventListenerUserData = nullptr;
    float mNotificationInterval;
};
