// KytScrollBar: the system scroll bar beside a scrolling view, turning its
// clicks and thumb moves into the notifications 0x100..0x106 for its owner.
// UI thread only.
#pragma once
#include "toolkit/kyt_control.h"

class KytScrollBar : public KytControl {
public:
    KytScrollBar() = default;

    // A bar of the theme's width (25 when the metric fails) and the given length;
    // the system control stands in for the view; the owner is the parent.
    bool Create(KytActiveRect* parent, const KytPoint* position, int length, bool vertical, int id, const char* name,
                int maximum, int page);
    // Page 0, then the control's detach.
    void Detach() override;
    // Stores the clamped value; when v differs from the old value, moves the
    // system control and reports {bar, 0x106, old, v} to the owner.
    void SetValue(int v) override;
    int GetValue() const override { return value; }
    void SetViewSize(int page);

    void SetOwner(KytActiveRect* newOwner) { owner = newOwner; }
    KytActiveRect* GetOwner() const { return owner; }
    int GetPage() const { return page; }

    // The system control's action procedure (arrows 20/21, page 22/23, thumb 129).
    static void Action(ControlRef control, ControlPartCode part);

private:
    int page = 0;
    KytActiveRect* owner = nullptr;  // receives the notifications; not owned
};
