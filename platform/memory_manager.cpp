// Relocatable blocks: the handle is the address of a record whose first
// member is the master pointer.
#include "platform/memory_manager.h"

#include <cstdlib>
#include <cstring>

namespace {

// Keeps resizable blocks behind a fixed record. The handle is the address of the record's data
// member, so BlockOf can cast it back, and data must stay first. SetHandleSize may replace data
// but not the record, so the handle stays valid while pointers to the bytes do not.
struct Block {
    Ptr data;  // first: a Handle is &Block::data
    Size size;
    bool locked;
};

// Successful calls set this too, so MemError must be read before the thread's next handle call.
thread_local OSErr lastError = noErr;

Block* BlockOf(Handle h) { return reinterpret_cast<Block*>(h); }

}  // namespace

Handle NewHandle(Size size)
{
    if (size < 0) {
        lastError = paramErr;
        return nullptr;
    }
    Block* b = static_cast<Block*>(std::malloc(sizeof(Block)));
    Ptr data = static_cast<Ptr>(std::calloc(size_t(size) + 1, 1));  // +1: a zero-sized block still has an address
    if (!b || !data) {
        // Either allocation may have succeeded; free ignores the null one.
        std::free(b);
        std::free(data);
        lastError = memFullErr;
        return nullptr;
    }
    *b = Block{data, size, false};
    lastError = noErr;
    return &b->data;
}

void DisposeHandle(Handle h)
{
    if (!h) {
        lastError = nilHandleErr;
        return;
    }
    Block* b = BlockOf(h);
    std::free(b->data);
    std::free(b);
    lastError = noErr;
}

Size GetHandleSize(Handle h)
{
    if (!h) {
        lastError = nilHandleErr;
        return 0;
    }
    lastError = noErr;
    return BlockOf(h)->size;
}

void SetHandleSize(Handle h, Size newSize)
{
    if (!h || newSize < 0) {
        lastError = h ? OSErr(paramErr) : OSErr(nilHandleErr);
        return;
    }
    Block* b = BlockOf(h);
    // Shrinking a locked block is allowed because its bytes stay in place.
    if (newSize > b->size && b->locked) {
        lastError = memLockedErr;  // a locked block cannot move
        return;
    }
    if (newSize > b->size) {
        Ptr grown = static_cast<Ptr>(std::realloc(b->data, size_t(newSize) + 1));
        if (!grown) {
            lastError = memFullErr;
            return;
        }
        // Growing from 4 to 10 clears bytes 4 to 10, including the spare byte and anything an
        // earlier shrink left behind.
        std::memset(grown + b->size, 0, size_t(newSize - b->size) + 1);
        b->data = grown;
    }
    b->size = newSize;
    lastError = noErr;
}

void HLock(Handle h)
{
    if (h)
        BlockOf(h)->locked = true;
    lastError = h ? OSErr(noErr) : OSErr(nilHandleErr);
}

void HUnlock(Handle h)
{
    if (h)
        BlockOf(h)->locked = false;
    lastError = h ? OSErr(noErr) : OSErr(nilHandleErr);
}

OSErr MemError() { return lastError; }
