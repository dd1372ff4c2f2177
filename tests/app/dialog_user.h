// A scripted user of modal dialogs: steps that run one after the other inside
// the dialog's modal loop, each on the window of that loop. A step may click
// controls and type, which goes into the input queue before the next step.
#pragma once
#include "platform/ui/carbon_events.h"
#include "platform/ui/hiview.h"
#include "platform/ui/system_controls.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DialogUser {
public:
    using Step = std::function<void(WindowRef)>;

    // Posts the first step; the rest follow, each posted by the one before.
    // A script not yet played out (its dialog never ran) is dropped.
    void Start(std::vector<Step> script)
    {
        Cancel();
        steps = std::make_shared<Script>();
        steps->steps = std::move(script);
        Post(steps, 0);
    }
    // The steps still queued do nothing: what they refer to may be gone.
    void Cancel()
    {
        if (steps)
            steps->cancelled = true;
    }
    ~DialogUser() { Cancel(); }

    static ControlRef Find(WindowRef w, SInt32 id)
    {
        const ControlID cid{FourCC("KYTc"), id};
        ControlRef c = nullptr;
        GetControlByID(w, &cid, &c);
        return c;
    }
    // A real click at the centre of the control.
    static void Click(WindowRef w, SInt32 id)
    {
        ControlRef c = Find(w, id);
        HIRect frame{};
        HIViewGetFrame(c, &frame);
        HIPoint p{frame.size.width / 2, frame.size.height / 2};
        HIViewConvertPoint(&p, c, nullptr);
        const CGPoint origin = HIToolboxGlobalPoint(w, CGPoint{0, 0});
        UIInput in;
        in.kind = UIInput::kMouseDown;
        in.where = CGPoint{p.x + origin.x, p.y - kWindowTitleBarHeight + origin.y};
        UIQueuePost(in);
        in.kind = UIInput::kMouseUp;
        UIQueuePost(in);
    }
    // Typed text replaces the selection of the focused field.
    static void Type(const std::string& text)
    {
        UIInput in;
        in.kind = UIInput::kKeyDown;
        in.text = text;
        in.charCode = static_cast<unsigned char>(text.empty() ? 0 : text[0]);
        UIQueuePost(in);
    }
    static std::string Text(WindowRef w, SInt32 id) { return HIToolboxControlText(Find(w, id)); }
    static std::string Title(WindowRef w, SInt32 id)
    {
        CFStringRef s = nullptr;
        std::string text;
        if (CopyControlTitleAsCFString(Find(w, id), &s) == noErr && s) {
            CFStringCopyUtf8(s, text);
            CFRelease(s);
        }
        return text;
    }
    static std::string WindowTitle(WindowRef w)
    {
        CFStringRef s = nullptr;
        std::string text;
        if (CopyWindowTitleAsCFString(w, &s) == noErr && s) {
            CFStringCopyUtf8(s, text);
            CFRelease(s);
        }
        return text;
    }

private:
    struct Script {
        std::vector<Step> steps;
        bool cancelled = false;
    };
    static void Post(std::shared_ptr<Script> script, size_t i)
    {
        if (i >= script->steps.size())
            return;
        UIInput in;
        in.kind = UIInput::kCall;
        in.call = [script, i] {
            if (script->cancelled)
                return;
            script->steps[i](HIToolboxModalWindow());
            Post(script, i + 1);
        };
        UIQueuePost(in);
    }

    std::shared_ptr<Script> steps;
};
