// File Manager references over POSIX paths. An FSRef names an existing item by
// its canonical absolute path (symbolic links resolved, no trailing '/' except
// for the root); names are HFS Unicode names of at most 255 UTF-16 units, and
// a name is always one path component: empty, ".", "..", or one holding '/'
// or a zero unit is refused, so a name can never lead out of its folder.
#pragma once
#include <string>

#include "platform/cf_string.h"
#include "platform/mac_types.h"
#include "platform/text_encoding.h"

// Status codes of the File Manager, besides those of mac_types.h.
enum : OSStatus {
    ioErr = -36,             // the file system refused for another reason
    dirNFErr = -120,         // the parent folder does not exist
    afpAccessDenied = -5000, // no permission
};

struct FSRef {
    std::string path;  // canonical path of an existing item; empty for no item
};

struct HFSUniStr255 {
    UInt16 length;         // in UTF-16 units, 0..255
    UniChar unicode[255];
};

// An item by folder and name; the item itself need not exist. Stands in for the
// volume, directory id and name of the original.
struct FSSpec {
    FSRef parent;      // the folder holding the item
    std::string name;  // UTF-8 name, one path component
};

typedef UInt32 FSCatalogInfoBitmap;
enum : FSCatalogInfoBitmap { kFSCatInfoNone = 0, kFSCatInfoNodeFlags = 0x00000002 };
enum : UInt16 { kFSNodeIsDirectoryMask = 0x0010 };

struct FSCatalogInfo {
    UInt16 nodeFlags;  // kFSNodeIsDirectoryMask for a folder
};

// Any thread. Reads what whichInfo asks for into catalogInfo and, when given,
// the item's name, its FSSpec and its parent's FSRef (the root is its own
// parent). -50 for an empty reference, -43 when the item has gone.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef);
// Any thread. The reference of the item called name inside parentRef: -43 when
// it does not exist, -50 for a name that is not one path component or is
// longer than 255 units. The hint is unused: names are Unicode.
OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                         TextEncoding textEncodingHint, FSRef* newRef);
// Any thread. The reference of an existing item from a UTF-8 POSIX path;
// isDirectory (may be null) tells whether it is a folder. -43 when missing.
OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
// Any thread. The reference of the item an FSSpec names; -43 when it does not
// exist, -120 when its folder does not.
OSErr FSpMakeFSRef(const FSSpec* spec, FSRef* newRef);

// The FSSpec as the 70 bytes of the original record, as drag flavours carry
// it: volume reference (16-bit, big-endian; -1, the one volume here), parent
// directory id (32-bit, big-endian), then the name as a Pascal string of at
// most 63 bytes (UTF-8 here) in a 64-byte field. Directory ids are given out
// by this process, one per folder path, never reused (the root is 2); a record
// naming an id this process never gave out does not resolve.
constexpr int kFSSpecRecordSize = 70;
// paramErr for a name longer than 63 bytes or not one path component.
OSErr FSSpecToRecord(const FSSpec& spec, UInt8 record[kFSSpecRecordSize]);
// dirNFErr for an unknown directory id; paramErr for a bad name or volume.
OSErr FSSpecFromRecord(const UInt8 record[kFSSpecRecordSize], FSSpec* spec);

// Platform helper, not a Mac call: true when name is one path component
// (not empty, not "." or "..", no '/' and no zero byte).
bool FSIsSingleComponent(const std::string& name);
// Platform helper: the OS status for an errno value of a failed file call.
OSStatus FSStatusFromErrno(int error);
