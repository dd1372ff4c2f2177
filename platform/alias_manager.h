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

// Alias files are symbolic links here. Any thread.
// aliasFileFlag: the item is a symbolic link; folderFlag: it is a folder (not
// following the link). -43 when the item does not exist.
OSErr FSIsAliasFile(const FSRef* fileRef, Boolean* aliasFileFlag, Boolean* folderFlag);
OSErr IsAliasFile(const FSSpec* fileFSSpec, Boolean* aliasFileFlag, Boolean* folderFlag);
// Replaces the item by the target of its link: the final target with
// resolveAliasChains, else the link's own target. wasAliased tells whether it
// was a link; -43 when the target does not exist. An item that is no link is
// left as it is (noErr).
OSErr FSResolveAliasFileWithMountFlags(FSRef* theRef, Boolean resolveAliasChains, Boolean* targetIsFolder,
                                       Boolean* wasAliased, unsigned long mountFlags);
OSErr ResolveAliasFileWithMountFlags(FSSpec* theSpec, Boolean resolveAliasChains, Boolean* targetIsFolder,
                                     Boolean* wasAliased, unsigned long mountFlags);
