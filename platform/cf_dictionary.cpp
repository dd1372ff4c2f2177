/*
 * Maps string keys to CF objects, with the key's UTF-16 text as the map key and the retained key
 * and value objects beside it. Lookups therefore match by text, and any string object with the
 * same characters finds the entry. Each call first passes its key through one type check, so null
 * and non-string keys end there. Setting takes the references that replacing, removing and
 * destroying give back; reading hands out borrowed pointers. There is no lock here, so callers
 * sharing a mutable dictionary must serialize their calls.
 */
#include "platform/cf_dictionary.h"

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks{0};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks{0};

namespace {
CFStringRef AsString(const void* key)
{
    // Null and keys of another type both become null, so callers need a single test.
    return key && CFGetTypeID(key) == kCFTypeIDString ? static_cast<CFStringRef>(key) : nullptr;
}
}  // namespace

__CFDictionary::~__CFDictionary()
{
    for (auto& [text, entry] : entries) {
        CFRelease(entry.first);
        CFRelease(entry.second);
    }
}

bool __CFDictionary::Equals(const __CFType* other) const
{
    const auto& theirs = static_cast<const __CFDictionary*>(other)->entries;
    // Equal sizes let the loop below advance both iterators while testing only one for the end.
    if (theirs.size() != entries.size())
        return false;
    for (auto a = entries.begin(), b = theirs.begin(); a != entries.end(); ++a, ++b)
        if (a->first != b->first || !CFEqual(a->second.second, b->second.second))
            return false;
    return true;
}

CFTypeID CFDictionaryGetTypeID() { return kCFTypeIDDictionary; }

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks*,
                                                 const CFDictionaryValueCallBacks*)
{
    return new __CFDictionary;
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex, CFDictionaryRef dict)
{
    auto* copy = new __CFDictionary;
    // Going through CFDictionarySetValue makes the copy take its own references to each key and
    // value.
    if (dict)
        for (const auto& [text, entry] : dict->entries)
            CFDictionarySetValue(copy, entry.first, entry.second);
    return copy;
}

void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value)
{
    CFStringRef name = AsString(key);
    if (!dict || !name || !value)
        return;
    // Retained before the old value is released: setting the value already stored would otherwise
    // drop what may be its last reference.
    CFRetain(value);
    // An existing entry is left as it is, so the first key object stays and only its value is
    // replaced; a later key of equal text is not retained.
    auto [at, added] = dict->entries.try_emplace(name->chars, name, value);
    if (added) {
        CFRetain(name);
        return;
    }
    CFRelease(at->second.second);
    at->second.second = value;
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key)
{
    CFStringRef name = AsString(key);
    if (!dict || !name)
        return;
    const auto at = dict->entries.find(name->chars);
    if (at == dict->entries.end())
        return;
    // The pair is copied out because erasing destroys it. The releases come last, when the map no
    // longer holds the entry.
    const auto entry = at->second;
    dict->entries.erase(at);
    CFRelease(entry.first);
    CFRelease(entry.second);
}

const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key)
{
    CFStringRef name = AsString(key);
    if (!dict || !name)
        return nullptr;
    const auto at = dict->entries.find(name->chars);
    return at == dict->entries.end() ? nullptr : at->second.second;
}

// Null values are never stored, so a null answer can only mean that the key is absent.
Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key) { return CFDictionaryGetValue(dict, key) != nullptr; }

CFIndex CFDictionaryGetCount(CFDictionaryRef dict) { return dict ? CFIndex(dict->entries.size()) : 0; }

void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values)
{
    if (!dict)
        return;
    size_t i = 0;
    for (const auto& [text, entry] : dict->entries) {
        if (keys)
            keys[i] = entry.first;
        if (values)
            values[i] = entry.second;
        ++i;
    }
}
