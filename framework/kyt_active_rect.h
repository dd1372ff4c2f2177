// KytActiveRect: the toolkit's view, a rectangle in its parent with a size, a
// background and children; also a command handler (its super-handler is its
// parent) and a timer client of its window. UI thread only.
#pragma once
#include "framework/kyt_command_handler.h"
#include "framework/kyt_draw_context.h"
#include "framework/kyt_rectangle.h"
#include "framework/kyt_timer_callback.h"

class KytSurface;

class KytActiveRect : public KytCommandHandler, public KytTimerClient {
public:
    KytActiveRect() : KytCommandHandler(nullptr) {}
    ~KytActiveRect() override = default;

    // The surface of the draw event in progress; null outside drawing.
    KytSurface* GetSurface() const { return surface; }
    void SetSurface(KytSurface* current) { surface = current; }
    const KytPoint& GetPosition() const { return position; }
    const KytSize& GetSize() const { return size; }

    // A new draw context on the current surface for the update rectangle; the caller deletes it.
    KytDrawContext* CreateDrawContext(const KytRectangle* update) { return new KytDrawContext(this, update); }
    // Deletes a context made by CreateDrawContext; false for null.
    bool DeleteDrawContext(KytDrawContext* context)
    {
        delete context;
        return context != nullptr;
    }

protected:
    KytPoint position;  // top-left corner in the parent's coordinates
    KytSize size;       // full extent
    KytSurface* surface = nullptr;
};
