// Sound-file locations: stored references to sound files that carry a scheme
// and resolve to a POSIX path on this machine.
//
//   "usersound://" rest            rest is relative to the user's sound folder
//   "installationsound://" rest    relative to the "Sounds" folder installed with the program
//   "alias://" text                percent-encoded Base64 of packed alias data (read, never written)
//
// A relative rest is '/'-separated and each component percent-encoded UTF-8.
// After decoding, a component that is empty, "." or "..", or holds '/' or a
// zero byte is refused, and the item found (links resolved) must lie inside
// the base folder: a stored location cannot name a file elsewhere.
//
// Alias data, after percent-decoding and Base64:
//   offset  size  meaning
//   0       4     L, the unpacked length of the alias record, unsigned little-endian, at most 65535
//   4       ...   the record packed with the PackBits run-length scheme
//
// Threads: UI thread (they touch the file system).
#pragma once
#include "platform/alias_manager.h"

#include <string>
#include <vector>

// Status codes of the alias decoding.
enum : OSStatus {
    kAliasTooLongErr = -1401,  // the stated record length is beyond 65535
};

// The longest unpacked alias record.
constexpr UInt32 kAliasRecordMax = 65535;
// The longest alias text (Base64) accepted: packed data of the longest record,
// at worst one header byte per 128 literal bytes, and the length word.
constexpr size_t kAliasTextMax = 4 * ((4 + kAliasRecordMax + (kAliasRecordMax + 127) / 128 + 2) / 3);

// True, and the location replaced by the POSIX path of the file it names, when
// it resolves; false (the location unchanged) for any other scheme or failure.
// The scheme is compared without regard to case.
bool KytResolveSoundLocation(std::string& location);

// True, and out set to the POSIX path of the item that rest names below the
// folder base, when every component decodes to a name that exists, no
// component leads out of the folder and the item lies inside it.
bool KytResolveRelativeLocation(const std::string& base, const std::string& rest, std::string& out);

// Splits rest at every '/' (empty pieces kept, none after a final '/') and
// percent-decodes each piece. False when a decoded piece is empty, ".", "..",
// or holds '/' or a zero byte.
bool KytDecodeLocationPieces(const std::string& rest, std::vector<std::string>& pieces);

// Expands PackBits data into exactly dstLength bytes. 0; -50 (paramErr) when
// the source runs out first, or a run would pass the end of the destination.
// Bytes left in the source after the destination is full are ignored.
OSStatus KytUnpackBits(const UInt8* src, size_t srcLength, UInt8* dst, size_t dstLength);

// Decodes alias text (Base64, already percent-decoded) into a new alias handle
// that the caller disposes of (DisposeAlias). 0; -50 for text that is not
// Base64, longer than kAliasTextMax, shorter than 5 bytes decoded, or whose
// packed data is truncated or overruns; -1401 for a stated length beyond
// 65535; -108 when memory runs out.
OSStatus KytDecodeAliasData(const std::string& aliasText, AliasHandle* out);
