// The toolbar base: item list, border rows, creation and teardown.
#include "toolkit/kyt_toolbar.h"

#include "toolkit/kyt_bmp_menu_button.h"

#include "toolkit/kyt_bmp_button.h"
#include "toolkit/kyt_splitter.h"
#include "toolkit/kyt_text_controls.h"
#include "toolkit/kyt_native_controls.h"

#include <new>

// Builds and tears down a set of child controls that the toolbar owns. Each adder allocates its
// control, lets it create itself with the toolbar as parent and hands the outcome to Keep, which
// lists a good control or undoes a failed one. The toolbar's own Create therefore comes before the
// adders. The destructor deletes no items, so Detach has to run first.
KytToolbar::~KytToolbar() = default;

bool KytToolbar::Create(void* newOwner, KytActiveRect* newParent, const KytPoint* pos, const KytSize* sz)
{
    owner = newOwner;
    return KytActiveRect::Create(newParent, pos, sz, nullptr, nullptr, -1, nullptr, kToolbarBackground);
}

void KytToolbar::Detach()
{
    // The items go while the toolbar's own view is still attached. Clearing the list afterwards
    // means a second Detach finds nothing to delete.
    for (int i = 0; i < items.Count(); ++i) {
        KytActiveRect* item = items.Get(i);
        item->Detach();
        delete item;
    }
    items.Clear();
    owner = nullptr;
    KytActiveRect::Detach();
}

bool KytToolbar::Draw(const KytRectangle& update)
{
    KytActiveRect::Draw(update);
    // The border rows go on last, or the background would paint over them.
    KytDrawEdgeLines(this, update, true);
    return true;
}

template <typename T>
T* KytToolbar::Keep(T* item, bool created)
{
    // The adders allocate with nothrow, so running out of memory arrives here as null.
    if (!item)
        return nullptr;
    if (!created) {
        // A control that failed half-way may already sit in the view tree.
        item->Detach();
        delete item;
        return nullptr;
    }
    // From here on the list owns the item, and the returned pointer is only borrowed.
    items.Add(item);
    return item;
}

KytComboBox* KytToolbar::AddComboBox(const KytPoint* pos, const KytSize* sz, int itemId)
{
    auto* item = new (std::nothrow) KytComboBox;
    return Keep(item, item && item->Create(this, pos, sz, itemId, "KytComboBox"));
}

KytButton* KytToolbar::AddButton(const KytPoint* pos, const KytSize* sz, int itemId, const char* title)
{
    auto* item = new (std::nothrow) KytButton;
    return Keep(item, item && item->Create(this, pos, sz, itemId, title));
}

KytStaticText* KytToolbar::AddStaticText(const KytPoint* pos, const KytSize* sz, int itemId, const char* text)
{
    auto* item = new (std::nothrow) KytStaticText;
    return Keep(item, item && item->Create(this, pos, sz, itemId, text));
}

KytLed* KytToolbar::AddLed(const KytPoint* pos, KytSprite* sprite, int itemId)
{
    auto* item = new (std::nothrow) KytLed;
    return Keep(item, item && item->Create(this, pos, sprite, itemId, "KytLed", nullptr));
}

KytBmpMenuButton* KytToolbar::AddMenuButton(const KytPoint* pos, KytSprite* sprite, KytMenu* menu)
{
    auto* item = new (std::nothrow) KytBmpMenuButton;
    return Keep(item, item && item->Create(this, pos, sprite, menu, -1));
}

KytNotifyActiveRect* KytToolbar::AddNotifyRect(const KytPoint* pos, KytSprite* sprite)
{
    auto* item = new (std::nothrow) KytNotifyActiveRect;
    return Keep(item, item && item->Create(this, pos, sprite));
}
