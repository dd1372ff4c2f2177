// KytToolbar: the base of the strip of controls at the top of a document
// window. It owns its item controls, draws the toolbar background with a grey
// border row at top and bottom, and is both a message subject (announcing
// what was chosen in it) and an observer (following changes made elsewhere).
// Subclasses decide which items exist and where. UI thread only.
#pragma once
#include "toolkit/kyt_active_rect.h"
#include "framework/kyt_subject.h"

class KytSprite;
class KytComboBox;
class KytButton;
class KytStaticText;
class KytLed;
class KytNotifyActiveRect;
class KytBmpMenuButton;
class KytMenu;

class KytToolbar : public KytActiveRect, public KytSubject, public KytObserver {
public:
    KytToolbar() = default;
    // Frees the item list's storage; the items were deleted by Detach.
    ~KytToolbar() override;

    // Creates the items; the base creates none.
    virtual bool CreateControls() { return true; }
    // The subclass's creation entry: prepares its layout and ends in Create.
    virtual bool Setup(void* owner, KytActiveRect* parent, const void* settings) = 0;

    // Detaches and deletes every item in creation order, forgets the owner,
    // then detaches the view.
    void Detach() override;
    // The toolbar background and the border rows at y 0 and height - 1.
    bool Draw(const KytRectangle& update) override;

    // Stores the owner and attaches the view (id -1, no name, toolbar background).
    bool Create(void* owner, KytActiveRect* parent, const KytPoint* position, const KytSize* size);

    // Each adder creates its control in the toolbar and keeps it; null (and
    // nothing kept) when the control cannot be made.
    KytComboBox* AddComboBox(const KytPoint* position, const KytSize* size, int id);
    KytButton* AddButton(const KytPoint* position, const KytSize* size, int id, const char* title);
    KytStaticText* AddStaticText(const KytPoint* position, const KytSize* size, int id, const char* text);
    KytLed* AddLed(const KytPoint* position, KytSprite* sprite, int id);
    KytNotifyActiveRect* AddNotifyRect(const KytPoint* position, KytSprite* sprite);
    // A button that pops menu up (not owned; it must outlive the toolbar's items).
    KytBmpMenuButton* AddMenuButton(const KytPoint* position, KytSprite* sprite, KytMenu* menu);

    int GetItemCount() const { return items.Count(); }
    KytActiveRect* GetItem(int index) const { return items.Get(index); }
    void* GetOwner() const { return owner; }

    // The view's names win over the subject's.
    using KytActiveRect::IsEnabled;
    using KytActiveRect::SetEnabled;
    using KytSubject::Detach;

private:
    // Keeps a created item, or undoes and deletes a failed one; the item or null.
    template <typename T>
    T* Keep(T* item, bool created);

    KytArray<KytActiveRect*> items{10, 10};  // owned, in creation order
    void* owner = nullptr;                   // not owned
};
