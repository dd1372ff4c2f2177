// The text input box ("12000 Generic Text"): one line of text under a prompt.
// The window is loaded by Run. UI thread only.
#pragma once
#include "toolkit/kyt_carbon_dialog.h"

#include <string>

class KytWindow;

class DialogGenericTextbox : public KytCarbonDialog {
public:
    explicit DialogGenericTextbox(KytWindow* owner) : owner(owner) {}
    // text carries the initial text in; after OK it holds the entered text
    // and the answer is true. Cancel, a missing bundle or a failure (reported
    // as a warning) answer false and leave text unchanged.
    bool Run(const std::string& title, const std::string& prompt, std::string& text);
    KytWindow* GetOwner() const { return owner; }

private:
    KytWindow* owner;
    KytCarbonControl prompt;
    KytCarbonControl field;
};
