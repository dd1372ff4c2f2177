// Retain counting shared by every Core Foundation type of the platform layer.
#include "platform/cf_base.h"

CFTypeRef CFRetain(CFTypeRef ref)
{
    if (ref) {
        const __CFType* object = CFObjectFromRef(ref);
        if (!object->immortal)
            object->retain_count.fetch_add(1, std::memory_order_relaxed);
    }
    return ref;
}

void CFRelease(CFTypeRef ref)
{
    if (!ref)
        return;
    const __CFType* object = CFObjectFromRef(ref);
    if (object->immortal)
        return;
    // acq_rel: the deleting thread must see every other holder's writes.
    if (object->retain_count.fetch_sub(1, std::memory_order_acq_rel) > 1)
        return;
    // The count is 0 here. Setting it back to 1 lets WillDeallocate retain and release in balance
    // without starting a second deletion.
    object->retain_count.store(1, std::memory_order_relaxed);
    object->WillDeallocate();
    // If WillDeallocate left an extra reference, the count is 2 here, drops to 1 and the object
    // lives on.
    if (object->retain_count.fetch_sub(1, std::memory_order_acq_rel) <= 1)
        delete object;
}

CFIndex CFGetRetainCount(CFTypeRef ref)
{
    return ref ? CFObjectFromRef(ref)->retain_count.load(std::memory_order_relaxed) : 0;
}

CFTypeID CFGetTypeID(CFTypeRef ref)
{
    return ref ? CFObjectFromRef(ref)->type_id : 0;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    const __CFType* x = CFObjectFromRef(a);
    const __CFType* y = CFObjectFromRef(b);
    // The type ids are compared first, so an Equals override is handed an object with its own type
    // id.
    return x->type_id == y->type_id && x->Equals(y);
}

CFHashCode CFHash(CFTypeRef ref)
{
    return ref ? CFObjectFromRef(ref)->Hash() : 0;
}
