// Input for a dialog, queued as its user would give it, so it reaches the
// dialog's modal loop in order: a call, a button's command, the rows left
// selected in a list.
#pragma once
#include "platform/ui/carbon_events.h"
#include "toolkit/kyt_carbon_dialog.h"
#include "toolkit/kyt_carbon_list_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace plxtest {

inline void Call(std::function<void()> f)
{
    UIInput in;
    in.kind = UIInput::kCall;
    in.call = std::move(f);
    UIQueuePost(in);
}

// The command a button of the dialog sends, delivered in queue order.
inline void Command(const KytCarbonDialog& dialog, UInt32 command)
{
    WindowRef window = dialog.GetWindow();
    Call([window, command] {
        EventRef e = nullptr;
        ASSERT_EQ(CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &e), noErr);
        HICommand c{};
        c.commandID = command;
        SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof c, &c);
        SendEventToEventTarget(e, GetWindowEventTarget(window));
        ReleaseEvent(e);
    });
}

// The rows the user leaves selected (assigned, replacing the preselection).
inline void Choose(KytCarbonListView* list, std::set<DataBrowserItemID> rows)
{
    Call([list, rows] {
        for (DataBrowserItemID row : std::set<DataBrowserItemID>(list->GetSelectedRows()))
            list->SelectItem(row, kDataBrowserItemsRemove);
        for (DataBrowserItemID row : rows)
            list->SelectItem(row, kDataBrowserItemsAdd);
    });
}

}  // namespace plxtest
