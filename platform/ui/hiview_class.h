// What the stand-in's own view classes (system controls, the data browser)
// share: an HIObject class whose instances carry a C++ object, made and freed
// with the view, found again through a private data tag; and the title of a
// control as UTF-8. UI thread only.
#pragma once
#include "platform/ui/hiview.h"

#include <cstring>
#include <string>

// The handler of a class whose instances are T: T(view, class data) on
// construct, deleted on destruct, every other event to Body. Body answers
// the instance's data tag with the object's address (HIViewClassAnswer).
template <typename T, OSStatus (*Body)(T&, EventRef)>
OSStatus HIViewClassHandler(EventHandlerCallRef, EventRef e, void* data)
{
    if (GetEventClass(e) == kEventClassHIObject) {
        if (GetEventKind(e) == kEventHIObjectConstruct) {
            HIViewRef view = nullptr;
            GetEventParameter(e, kEventParamHIObjectInstance, typeHIObjectRef, nullptr, sizeof view, nullptr, &view);
            T* made = new T(view, data);
            SetEventParameter(e, kEventParamHIObjectInstance, typeVoidPtr, sizeof made, &made);
            return noErr;
        }
        if (GetEventKind(e) == kEventHIObjectDestruct) {
            delete static_cast<T*>(data);
            return noErr;
        }
        return eventNotHandledErr;
    }
    return data ? Body(*static_cast<T*>(data), e) : eventNotHandledErr;
}

// Inside Body, for a get-data event: answers the object's address for tag; false for other tags.
template <typename T>
bool HIViewClassAnswer(T& object, EventRef e, ResType tag)
{
    ResType asked = 0;
    GetEventParameter(e, kEventParamControlDataTag, typeEnumeration, nullptr, sizeof asked, nullptr, &asked);
    if (GetEventKind(e) != kEventControlGetData || asked != tag)
        return false;
    void* buffer = nullptr;
    ByteCount size = 0;
    GetEventParameter(e, kEventParamControlDataBuffer, typePtr, nullptr, sizeof buffer, nullptr, &buffer);
    GetEventParameter(e, kEventParamControlDataBufferSize, typeUInt32, nullptr, sizeof size, nullptr, &size);
    T* self = &object;
    if (buffer && size >= sizeof self)
        std::memcpy(buffer, &self, sizeof self);
    return true;
}

// The object of one of the class's views, or null for any other view.
template <typename T>
T* HIViewClassInstance(ControlRef view, ResType tag)
{
    T* object = nullptr;
    if (!view || GetControlData(view, 0, tag, sizeof object, &object, nullptr) != noErr)
        return nullptr;
    return object;
}

// Registers the class once (later calls do nothing) and makes a view of it with the bounds as its frame.
OSStatus HIViewClassCreate(const char* classId, EventHandlerUPP handler, const EventTypeSpec* events, UInt32 count,
                           void* classData, const Rect* bounds, HIViewRef* out);

// The control's title as UTF-8 ("" when it has none).
std::string HIViewClassTitle(ControlRef control);
