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
