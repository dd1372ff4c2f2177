// The application's messages: what the application object tells the main
// window, the toolbar and the MIDI light, and what the toolbar tells the
// application. Each is sent as a local object through KytSubject::Notify and
// lives only during the call; receivers test the dynamic type and copy what
// they keep. Documents travel as plain pointers the message does not own.
//
// Threads: the UI thread. PlxMidiReceivedMsg too: Render only flags the
// activity, and Plx::TakeMidiActivity sends the message from the window's tick.
#pragma once
#include "framework/kyt_subject.h"

#include <cstdint>
#include <string>
#include <utility>

class SynthDocument;

// A document was added to the list (new, replacement, opened instrument, startup).
class PlxNewDocumentMsg : public KytMsg {
public:
    explicit PlxNewDocumentMsg(SynthDocument* document) : document(document) {}
    SynthDocument* GetDocument() const { return document; }

private:
    SynthDocument* document;
};

// The current document changed; previous is null when there was none.
class PlxCurrentDocChangedMsg : public KytMsg {
public:
    PlxCurrentDocChangedMsg(SynthDocument* previous, SynthDocument* current) : previous(previous), current(current) {}
    SynthDocument* GetPrevious() const { return previous; }
    SynthDocument* GetCurrent() const { return current; }

private:
    SynthDocument* previous;
    SynthDocument* current;
};

// The document is about to be closed and deleted; observers drop it now.
class PlxForceCloseDocumentMsg : public KytMsg {
public:
    explicit PlxForceCloseDocumentMsg(SynthDocument* document) : document(document) {}
    SynthDocument* GetDocument() const { return document; }

private:
    SynthDocument* document;
};

// A block handed channel events to the MIDI state. Audio thread.
class PlxMidiReceivedMsg : public KytMsg {};

// The load figure changed (percent, 0 to 100).
class PlxCpuUsageChangedMsg : public KytMsg {
public:
    explicit PlxCpuUsageChangedMsg(float usage) : usage(usage) {}
    float GetCpuUsage() const { return usage; }

private:
    float usage;
};

// Toolbar to application: the user picked a voice count.
class KytPolyphonyChangedMsg : public KytMsg {
public:
    explicit KytPolyphonyChangedMsg(int32_t voices) : voices(voices) {}
    int32_t GetPolyphony() const { return voices; }

private:
    int32_t voices;
};

// Document to toolbar: the document's voice count changed.
class KytNotifyToolbarPolyphonyChangedMsg : public KytMsg {
public:
    explicit KytNotifyToolbarPolyphonyChangedMsg(int32_t voices) : voices(voices) {}
    int32_t GetPolyphony() const { return voices; }

private:
    int32_t voices;
};

// Toolbar to application: channel 1 to 16, or 0 for omni.
class KytMidiChannelChangedMsg : public KytMsg {
public:
    explicit KytMidiChannelChangedMsg(int32_t channel) : channel(channel) {}
    int32_t GetMidiChannel() const { return channel; }

private:
    int32_t channel;
};

// Application to toolbar: the receive channel to show.
class KytNotifyToolbarMidiChannelChangedMsg : public KytMsg {
public:
    explicit KytNotifyToolbarMidiChannelChangedMsg(int32_t channel) : channel(channel) {}
    int32_t GetMidiChannel() const { return channel; }

private:
    int32_t channel;
};

// The current performance's unsaved-changes flag changed.
class PlxPerformanceDirtyMsg : public KytMsg {
public:
    explicit PlxPerformanceDirtyMsg(bool dirty) : dirty(dirty) {}
    bool IsDirty() const { return dirty; }

private:
    bool dirty;
};

// The application's mode changed: 1 player, 0 builder.
class PlxCurrentModeNotifyMsg : public KytMsg {
public:
    explicit PlxCurrentModeNotifyMsg(int32_t mode) : mode(mode) {}
    int32_t GetMode() const { return mode; }

private:
    int32_t mode;
};

// A performance became current, or the main window starts: its name (the
// message's own copy) and whether it has unsaved changes.
class PlxPerformanceModifyMsg : public KytMsg {
public:
    PlxPerformanceModifyMsg(std::string name, bool dirty) : name(std::move(name)), dirty(dirty) {}
    const std::string& GetName() const { return name; }
    bool IsDirty() const { return dirty; }

private:
    std::string name;
    bool dirty;
};
