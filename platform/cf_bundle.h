// Core Foundation bundle subset: the main bundle and its name. On Linux the
// main bundle is the running program; its name is the program's file name
// unless the program sets another.
#pragma once
#include "platform/cf_string.h"
#include "platform/cf_url.h"

struct __CFBundle;
typedef const struct __CFBundle* CFBundleRef;

// "CFBundleName".
extern const CFStringRef kCFBundleNameKey;

// Any thread. The process's bundle; never released by the caller.
CFBundleRef CFBundleGetMainBundle();
// Any thread. The bundle's value for key (kCFBundleNameKey only), owned by
// the bundle; null when it has none.
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
// Any thread. A bundle for the folder url names (caller releases); null when
// it names no folder. Resource bundles are plain folders here.
CFBundleRef CFBundleCreate(CFAllocatorRef alloc, CFURLRef url);
// The bundle's folder (caller releases); null for the main bundle.
CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
// Any thread. The URL of the existing file name.type in the bundle's
// resources (caller releases): for the main bundle the installed resource
// folder, for another bundle its folder; inside subDirName when given. Null
// when there is no such file, or a name or folder that is not one path component.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName);
// Any thread. The bundle's package type and creator codes (either pointer
// may be null): the first eight bytes of its "PkgInfo" resource, as a Mac
// bundle keeps them; '????' for each when the bundle has none.
void CFBundleGetPackageInfo(CFBundleRef bundle, UInt32* packageType, UInt32* packageCreator);
// Platform helper, not a Mac call. UI thread, at start-up: the main bundle's
// name from now on (null or "": the bundle has no name).
void CFBundleSetMainBundleName(const char* name);
