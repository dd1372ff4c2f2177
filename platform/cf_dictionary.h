// Core Foundation dictionaries of CF objects keyed by strings: a dictionary
// retains its keys and values and releases them when it goes. Key order is
// the keys' UTF-16 order, so two dictionaries of equal entries list alike.
#pragma once
#include "platform/cf_string.h"

#include <map>
#include <string>

struct __CFDictionary : __CFType {
    __CFDictionary() : __CFType(kCFTypeIDDictionary) {}
    ~__CFDictionary() override;
    bool Equals(const __CFType* other) const override;
    // key text -> (key, value), both retained.
    std::map<std::u16string, std::pair<CFStringRef, CFTypeRef>> entries;
};
typedef const struct __CFDictionary* CFDictionaryRef;
typedef struct __CFDictionary* CFMutableDictionaryRef;

// Stand for the callbacks that retain and release CF objects, the only kind held here.
struct CFDictionaryKeyCallBacks {
    int unused;
};
struct CFDictionaryValueCallBacks {
    int unused;
};
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

CFTypeID CFDictionaryGetTypeID();
// Any thread. A new empty dictionary (caller releases); capacity is a hint.
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks);
// A new dictionary holding the entries of dict (values shared, retained).
CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity, CFDictionaryRef dict);
// Sets key to value, both retained (a previous value is released). A key
// that is not a string, a null key or a null value is ignored.
void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value);
void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key);
// The value of key, not retained; null when absent, for a null dictionary or
// a key that is not a string.
const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key);
Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key);
CFIndex CFDictionaryGetCount(CFDictionaryRef dict);
// The keys and values in key order into the arrays (each may be null; each
// holds GetCount entries), not retained.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values);
