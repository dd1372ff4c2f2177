// KytApplication: the base of every application object. It owns the
// process-wide start-up services (the application pointer, the log file, the
// random seed, the thread key), runs start-up, the event loop and exit, and
// decides whether a quit may end the loop. KytHandledClass: objects that
// native callbacks name by a 32-bit handle. UI (main) thread only.
#pragma once
#include "framework/kyt_timer_callback.h"

#include <cstdint>

class KytWindow;

class KytApplication : public KytTimerClient {
public:
    // Becomes the process's application; opens the log file, seeds rand, makes the thread key.
    KytApplication();
    // Closes the log file and releases the thread key.
    ~KytApplication() override;
    KytApplication(const KytApplication&) = delete;
    KytApplication& operator=(const KytApplication&) = delete;

    // The whole life: keeps the command line (empty when null), OnInit (false
    // ends here with false), Run, OnExit; true.
    virtual bool Init(const char* commandLine);
    virtual void Cleanup();  // frees the command line
    virtual void RequestQuit() { quitRequested = true; }
    virtual KytWindow* GetMainWindow() = 0;  // null before it exists
    virtual void OnIdle() {}
    virtual bool OnInit() { return true; }
    // Runs the event loop while there is a main window; returns at once without one.
    virtual void Run();
    virtual void OnExit() {}

    // False without a main window or when the main window refuses (unless
    // forced); otherwise ends the event loop and answers true.
    bool Quit(bool force);

    static KytApplication* GetApplication();
    const char* GetCommandLine() const { return commandLine; }
    bool IsQuitRequested() const { return quitRequested; }

private:
    char* commandLine = nullptr;  // owned
    bool quitRequested = false;
};

// An object native callbacks refer to by handle: a 32-bit id that resolves to
// the object while it lives and to null after (ids are not reused).
class KytHandledClass {
public:
    KytHandledClass();
    virtual ~KytHandledClass();
    KytHandledClass(const KytHandledClass&) = delete;
    KytHandledClass& operator=(const KytHandledClass&) = delete;

    uint32_t GetHandle() const { return handle; }
    // The live object of that handle, or null.
    static KytHandledClass* FromHandle(uint32_t handle);

private:
    uint32_t handle;
};
