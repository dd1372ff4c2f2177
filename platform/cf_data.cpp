// Core Foundation data.
#include "platform/cf_data.h"

#include <cstring>
#include <new>

// The cast checks nothing, so other must already be known to be a data object. Equal means the
// same length and the same bytes.
bool __CFData::Equals(const __CFType* other) const { return bytes == static_cast<const __CFData*>(other)->bytes; }

CFTypeID CFDataGetTypeID() { return kCFTypeIDData; }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length)
{
    if (length < 0 || (length > 0 && !bytes))
        return nullptr;
    __CFData* d = new (std::nothrow) __CFData;
    if (!d)
        return nullptr;
    // The object exists before its bytes are copied, so running out of memory here must delete it;
    // the caller then sees null, not an exception.
    try {
        d->bytes.assign(bytes, bytes + length);
    } catch (...) {
        delete d;
        return nullptr;
    }
    return d;
}

CFIndex CFDataGetLength(CFDataRef data) { return data ? CFIndex(data->bytes.size()) : 0; }

// An empty vector may answer either null or a non-null pointer from data(), so emptiness is tested
// to give one fixed answer.
const UInt8* CFDataGetBytePtr(CFDataRef data) { return data && !data->bytes.empty() ? data->bytes.data() : nullptr; }

void CFDataGetBytes(CFDataRef data, CFRange range, UInt8* buffer)
{
    if (!data || !buffer || range.location < 0 || range.length <= 0 ||
        size_t(range.location + range.length) > data->bytes.size())
        return;
    memcpy(buffer, data->bytes.data() + range.location, size_t(range.length));
}
