// The eject button of a module panel: a sprite button that asks the user for
// a sound file to load (load mode) or names one to record into, and hands the
// path to its panel as a notification. UI thread only.
#pragma once
#include "toolkit/kyt_bmp_button.h"

class CorvEjectButton : public KytActiveRect {
public:
    // What the button sends its parent: a is the path (const char*), valid
    // during the notification.
    static constexpr int kNotifySoundFileChosen = 542004;
    static constexpr int kNotifyRecordFileChosen = 542005;

    // False without a parent, a position or a sprite. The button takes the
    // sprite's cell size and the id; its embedded push button does the drawing.
    bool Create(KytActiveRect* parent, const KytPoint* position, KytSprite* sprite, bool loadMode, int id,
                const char* name);
    void Detach() override;
    // The embedded button's release (0x400 with a = 0) runs the open or save
    // dialog; a cancelled dialog sends nothing. Other notifications go to
    // the view's own handling.
    bool HandleNotification(KytNotification* record) override;

    bool IsLoadMode() const { return loadMode; }
    KytBmpButton& GetButton() { return button; }

private:
    KytBmpButton button;
    bool loadMode = true;
};
