// Launch Services: finding an application by its creator code, bundle
// identifier or name.
#pragma once
#include "platform/cf_url.h"
#include "platform/launch_services.h"

constexpr OSType kLSUnknownCreator = 0;

// UI thread. The application's reference (and URL, a new one the caller
// releases) when one is installed. This platform has no application bundles:
// nothing installed answers to a Mac bundle identifier, so the answer is
// kLSApplicationNotFoundErr, with outAppRef emptied and *outAppURL null.
OSStatus LSFindApplicationForInfo(OSType creator, CFStringRef bundleId, CFStringRef name, FSRef* outAppRef,
                                  CFURLRef* outAppURL);

// UI thread. The sound settings program this system has, looked for on PATH
// in this order: QjackCtl (JACK), Cadence (JACK), PulseAudio Volume Control
// (PulseAudio, also over PipeWire). True with its program name and the title a
// button opening it shows ("JACK Settings...", "Sound Settings..."); false
// when none is installed.
bool LSFindSoundSettingsProgram(std::string& program, std::string& title);

// UI thread. Starts PROGRAM (a name looked up on PATH) without arguments and
// without waiting for it: noErr once it runs, kLSApplicationNotFoundErr when
// it cannot be started.
OSStatus LSLaunchProgram(const std::string& program);
