// Random UUIDs from getrandom, with a replaceable source for tests.
#include "platform/cf_uuid.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Makes 16-byte UUIDs and gives them out as raw bytes or text. CFUUIDCreate takes its bytes from
// the installed test source if there is one, otherwise from the kernel. The source pointer is the
// only shared state, and it is atomic so it can be swapped while other threads create UUIDs.
std::atomic<CFUUIDTestSource> test_source{nullptr};

// 16 random bytes; retries short reads and interrupted calls.
bool KernelRandom(UInt8 bytes[16])
{
    size_t got = 0;
    while (got < 16) {
        const ssize_t n = getrandom(bytes + got, 16 - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A short read moves the start on: after 10 bytes, the next call asks for 6.
        got += size_t(n);
    }
    return true;
}

}  // namespace

bool __CFUUID::Equals(const __CFType* other) const
{
    return std::memcmp(bytes, static_cast<const __CFUUID*>(other)->bytes, sizeof bytes) == 0;
}

CFTypeID CFUUIDGetTypeID() { return kCFTypeIDUUID; }

void CFUUIDSetTestSource(CFUUIDTestSource source)
{
    test_source.store(source);
}

CFUUIDRef CFUUIDCreate(CFAllocatorRef)
{
    UInt8 bytes[16];
    // Loaded once, so the pointer tested is the one called. Its bytes are used unchanged, without
    // the version and variant bits set below.
    if (const CFUUIDTestSource source = test_source.load()) {
        if (!source(bytes))
            return nullptr;
    } else {
        if (!KernelRandom(bytes))
            return nullptr;
        // Only the high four bits change: 0xAB becomes 0x4B.
        bytes[6] = UInt8((bytes[6] & 0x0F) | 0x40);  // version 4: random
        bytes[8] = UInt8((bytes[8] & 0x3F) | 0x80);  // variant 1 (RFC 4122)
    }
    __CFUUID* uuid = new (std::nothrow) __CFUUID;
    if (uuid)
        std::memcpy(uuid->bytes, bytes, sizeof bytes);
    return uuid;
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid)
{
    // Zeroed first, so a null uuid yields all zero bytes.
    CFUUIDBytes out{};
    if (uuid)
        std::memcpy(&out, uuid->bytes, sizeof out);
    return out;
}

CFStringRef CFUUIDCreateString(CFAllocatorRef, CFUUIDRef uuid)
{
    if (!uuid)
        return nullptr;
    const UInt8* b = uuid->bytes;
    // 32 digits, 4 hyphens and the terminating zero make 37.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingASCII);
}
