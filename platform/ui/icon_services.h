// Icon references with the Icon Services signatures: counted references to an
// icon image. The fake backend counts live icons so tests can prove releases.
#pragma once
#include "platform/mac_types.h"

#include <string>

struct OpaqueIconRef;
typedef OpaqueIconRef* IconRef;

// UI thread. Makes an icon from an image file (PNG); the new reference has a
// count of 1. fnfErr when the file does not exist, paramErr for a null output.
OSErr GetIconRefFromPath(const char* imagePath, IconRef* out);
// Adds one to the count; paramErr for null.
OSErr AcquireIconRef(IconRef icon);
// Subtracts one from the count and frees the icon at 0; paramErr for null.
OSErr ReleaseIconRef(IconRef icon);
// The image file an icon was made from ("" for null).
std::string IconRefImagePath(IconRef icon);

// Fake backend: a new icon with no image (count 1), and the number of live icons.
IconRef IconServicesNewTestIcon();
int IconServicesLiveCount();
