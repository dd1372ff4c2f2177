// Apple Event descriptor stand-in, as far as file items travel in them (drag
// items and file-dialog entries): a type code and its bytes, with coercion
// between the file forms.
#pragma once
#include "platform/file_manager.h"

#include <vector>

typedef OSType DescType;
constexpr DescType typeNull = FourCC("null");
constexpr DescType typeFSRef = FourCC("fsrf");    // data: the item's path (UTF-8)
constexpr DescType typeFSS = FourCC("fss ");      // data: parent path, a zero byte, the name
constexpr DescType typeFileURL = FourCC("furl");  // data: "file://" and the percent-encoded path

enum : OSErr {
    errAECoercionFail = -1700,
    errAEWrongDataType = -1703,
};

struct AEDesc {
    DescType descriptorType = typeNull;
    std::vector<UInt8> data;
};

OSErr AECreateDesc(DescType type, const void* data, size_t size, AEDesc* result);
OSErr AEDisposeDesc(AEDesc* desc);
// Descriptors of the file forms.
OSErr AECreateFSRefDesc(const FSRef& ref, AEDesc* result);
OSErr AECreateFSSpecDesc(const FSSpec& spec, AEDesc* result);
OSErr AECreateFileURLDesc(const std::string& path, AEDesc* result);
// The typed contents of a typeFSRef or typeFSS descriptor; errAEWrongDataType for another type.
OSErr AEGetFSRef(const AEDesc* desc, FSRef* ref);
OSErr AEGetFSSpec(const AEDesc* desc, FSSpec* spec);
// Converts between the file forms (a typeFSRef result requires the item to
// exist); errAECoercionFail when no conversion applies.
OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result);
