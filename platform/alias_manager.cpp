// Alias records holding a tagged path.
#include "platform/alias_manager.h"

#include <cstring>

namespace {
const UInt8 kTag[4] = {'a', 'l', 'i', 's'};
}

OSErr FSNewAlias(const FSRef*, const FSRef* target, AliasHandle* alias)
{
    if (!target || !alias || target->path.empty())
        return paramErr;
    auto* record = new AliasRecord(4 + target->path.size());
    memcpy(record->data(), kTag, 4);
    memcpy(record->data() + 4, target->path.data(), target->path.size());
    *alias = record;
    return noErr;
}

void DisposeAlias(AliasHandle alias) { delete alias; }

OSErr FSResolveAliasWithMountFlags(const FSRef*, AliasHandle alias, FSRef* target, Boolean* wasChanged, UInt32)
{
    if (wasChanged)
        *wasChanged = false;
    if (!alias || !target || alias->size() < 5 || memcmp(alias->data(), kTag, 4) != 0)
        return paramErr;
    const std::string path(alias->begin() + 4, alias->end());
    if (path.find('\0') != std::string::npos)
        return paramErr;
    return OSErr(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), target, nullptr));
}
