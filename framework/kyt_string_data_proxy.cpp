// Reference-counted string sources.
#include "framework/kyt_string_data_proxy.h"

std::string KytStringDataProxy::GetValue()
{
    std::string s;
    GetString(s);
    return s;
}

void KytStringDataProxy::Release()
{
    // The last holder's call deletes the proxy here, so refCount must not be touched afterwards.
    if (refCount <= 1) {
        delete this;
        return;
    }
    --refCount;
}
