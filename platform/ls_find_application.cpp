// Launch Services: finding applications.
#include "platform/ls_find_application.h"

OSStatus LSFindApplicationForInfo(OSType, CFStringRef, CFStringRef, FSRef* outAppRef, CFURLRef* outAppURL)
{
    if (outAppRef)
        *outAppRef = FSRef();
    if (outAppURL)
        *outAppURL = nullptr;
    return kLSApplicationNotFoundErr;
}
