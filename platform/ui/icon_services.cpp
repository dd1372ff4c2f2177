// Icon references: counted heap records naming their image file.
#include "platform/ui/icon_services.h"

#include <sys/stat.h>

// Keeps each icon as a heap record of an image path and a reference count, with a tally of living
// records beside them. New icons start at count 1; the release that reaches 0 frees the record and
// lowers the tally.
struct OpaqueIconRef {
    int count;
    std::string path;
};

namespace {
int gLive = 0;
}

OSErr GetIconRefFromPath(const char* imagePath, IconRef* out)
{
    if (!out || !imagePath)
        return paramErr;
    *out = nullptr;
    struct stat st;
    // Only a regular file passes, so a directory gives fnfErr; the image itself is not opened
    // here.
    if (stat(imagePath, &st) != 0 || !S_ISREG(st.st_mode))
        return fnfErr;
    *out = new OpaqueIconRef{1, imagePath};
    ++gLive;
    return noErr;
}

OSErr AcquireIconRef(IconRef icon)
{
    if (!icon)
        return paramErr;
    ++icon->count;
    return noErr;
}

OSErr ReleaseIconRef(IconRef icon)
{
    if (!icon)
        return paramErr;
    if (--icon->count <= 0) {
        delete icon;
        --gLive;
    }
    return noErr;
}

std::string IconRefImagePath(IconRef icon) { return icon ? icon->path : std::string(); }

IconRef IconServicesNewTestIcon()
{
    ++gLive;
    return new OpaqueIconRef{1, std::string()};
}

int IconServicesLiveCount() { return gLive; }
