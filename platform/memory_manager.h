// Memory Manager subset: relocatable blocks ("handles"). A handle points at a
// master pointer that points at the block's bytes, so the block may move when
// it is resized; code that keeps a pointer into it locks the handle first.
// Any thread for distinct handles.
#pragma once
#include "platform/mac_types.h"

typedef char* Ptr;
typedef Ptr* Handle;
typedef long Size;

// A new block of size bytes (zero-filled); null with MemError memFullErr when
// it cannot be had, paramErr for a negative size.
Handle NewHandle(Size size);
// Frees the block and the handle; null is ignored.
void DisposeHandle(Handle h);
// The block's size in bytes; 0 for null.
Size GetHandleSize(Handle h);
// Resizes the block, keeping min(old, new) bytes and zero-filling growth.
// MemError: memLockedErr for a locked handle that must grow, memFullErr, paramErr.
void SetHandleSize(Handle h, Size newSize);
void HLock(Handle h);
void HUnlock(Handle h);
// The status of the calling thread's last Memory Manager call.
OSErr MemError();

enum : OSStatus { memLockedErr = -117, nilHandleErr = -109 };
