// Conversions between UTF-8 POSIX paths, File Manager references and HFS
// names. Status results: 0 for success, else a Mac OS error code.
#pragma once
#include <string>

#include "platform/file_manager.h"

// Any thread. ref = the item at path (which must exist); 0, or -50 when the
// string, the URL or the reference cannot be made.
OSStatus KytPathToFSRef(const std::string& path, FSRef* ref);
// Any thread. path = the POSIX path of ref, ending in '/' for a folder; 0, the
// catalog error (-43 when the item has gone), -108 when memory runs out, -50
// on any other failure.
OSStatus KytFSRefToPath(const FSRef& ref, std::string& path);
// Any thread. path = the POSIX path of the item spec names. When only the item
// is missing, path is still set (folder path, '/', name) and the result is -43;
// otherwise the first error met.
OSStatus KytFSSpecToPath(const FSSpec& spec, std::string& path);
// Any thread. path = the POSIX path of the item called name in folder, whether
// or not it exists (an existing folder gets its '/'). 0, -108, or -50 (also for
// a name that is not one path component: empty, ".", "..", or holding '/').
OSStatus KytGetChildPath(const FSRef& folder, const HFSUniStr255& name, std::string& path);
// Any thread. name = the UTF-16 units of str; 0, or -50 for a null string or
// one of 256 units or more.
OSStatus KytCFStringToHFSName(CFStringRef str, HFSUniStr255* name);
// Any thread. name = text (all its bytes) converted from encoding to UTF-16.
// 0; -50 when the name has more than 255 units; kTextMalformedInputErr when
// text is not valid in encoding; kTextUnsupportedEncodingErr for an encoding
// with no converter.
OSStatus KytStringToHFSName(const std::string& text, TextEncoding encoding, HFSUniStr255* name);
