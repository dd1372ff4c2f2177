// Alias Manager stand-in: an alias record remembers a file or folder so it can
// be found again later. Here the record is the tag 'alis' followed by the
// item's absolute POSIX path (UTF-8); it resolves while the item exists there.
#pragma once
#include "platform/file_manager.h"

#include <vector>

typedef std::vector<UInt8> AliasRecord;
typedef AliasRecord* AliasHandle;

// Any thread. A new alias record for target (fromFile, for relative aliases,
// is ignored); the caller frees it with DisposeAlias. paramErr for null arguments.
OSErr FSNewAlias(const FSRef* fromFile, const FSRef* target, AliasHandle* alias);
void DisposeAlias(AliasHandle alias);
// The item the alias names; fnfErr when it is gone, paramErr for a record
// that is not an alias. wasChanged is always false here.
OSErr FSResolveAliasWithMountFlags(const FSRef* fromFile, AliasHandle alias, FSRef* target, Boolean* wasChanged,
                                   UInt32 mountFlags);
constexpr UInt32 kResolveAliasFileNoUI = 0x00000001;
