// The one plug-in that corvbridge serves: loaded from its shared object,
// opened, given a host callback and a time record, an event block for its
// MIDI, and a window of its own for its editor.
#pragma once
#include "platform/vst2_abi.h"

#include <cstdint>
#include <memory>
#include <string>

class X11EditorWindow;

class VSTWrapper {
public:
    // UI thread. Loads the plug-in at path (a .so, or a folder holding one),
    // sets its resvd1 to this wrapper, sends effOpen and makes the editor
    // window hidden. Without a plug-in (LoadError says why) nothing is sent.
    explicit VSTWrapper(const char* path);
    // UI thread. The same around an effect record already made in this
    // process (fuzzers and tests); the record is not owned.
    explicit VSTWrapper(AEffect* effect);
    // UI thread, once the audio loop has ended. Switches the plug-in off if
    // resumed, sends effClose, frees the event block, closes the window.
    ~VSTWrapper();
    VSTWrapper(const VSTWrapper&) = delete;
    VSTWrapper& operator=(const VSTWrapper&) = delete;

    AEffect* Effect() const { return m_effect; }
    const std::string& LoadError() const { return m_loadError; }

    // Audio thread. Makes the event block hold at least count events, each
    // pointing to a preallocated 32-byte VstMidiEvent; false when memory runs
    // out (the block is gone then and the capacity 0).
    bool ReserveEvents(uint32_t count);
    VstEvents* Events() const { return m_events; }
    uint32_t EventCapacity() const { return m_eventCapacity; }
    // The record audioMasterGetTime hands out.
    VstTimeInfo& TimeInfo() { return m_timeInfo; }

    // UI thread. Control commands 2000 and 2001.
    void ShowEditor();
    void HideEditor();
    bool EditorOpen() const { return m_editorOpen; }
    // UI thread. The window's display connection (-1 without a window), its
    // pending events (the close box hides the window), and the editor's idle
    // call, which Linux editors need to draw and take input.
    int WindowFd() const;
    void PumpWindow();
    void IdleEditor();

    // The host callback given to the plug-in's entry; finds the wrapper
    // through the effect's resvd1. Any thread.
    static intptr_t audioMaster(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                float opt);

    int controlSocket = -1;   // set by main once connected
    bool resumed = false;     // effMainsChanged(1) sent and not undone; audio thread's while it runs

private:
    void Open();
    void FreeEvents();
    void CreateWindow();
    bool CreateEditor();
    // The editor rectangle's size; false when the plug-in gives none.
    bool EditorSize(int* width, int* height);

    AEffect* m_effect = nullptr;
    VstTimeInfo m_timeInfo{};
    VstEvents* m_events = nullptr;        // malloc'd head and pointers
    VstMidiEvent* m_eventRecords = nullptr;  // m_eventCapacity records
    uint32_t m_eventCapacity = 0;
    std::unique_ptr<X11EditorWindow> m_window;   // null without an editor rectangle or a display
    bool m_editorOpen = false;
    std::string m_loadError;
};
