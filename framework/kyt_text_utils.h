// Text utilities every layer uses: Core Foundation string conversions, Base64,
// XML escaping and percent-encoding. Strings are byte strings in the
// application text encoding (UTF-8) unless a function says otherwise. All
// functions are re-entrant and never throw; bad input gives the documented
// result, never a crash.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cf_string.h"

// Core Foundation strings ---------------------------------------------------

// Any thread. Compares a and b ignoring case (CFStringCompare with
// kCFCompareCaseInsensitive); -1, 0 or 1. When either is not valid text, the
// two are compared as bytes with only 'A'..'Z' folded.
int KytCompareNoCase(const std::string& a, const std::string& b);
// Any thread. dest = src.
void KytCopyString(std::string& dest, const std::string& src);
// Any thread. New CFString (caller releases) from text in the application
// encoding, up to its first zero byte; null when it is not valid text.
CFStringRef KytCreateCFString(const std::string& text);
// Any thread. As KytCreateCFString, from UTF-8.
CFStringRef KytCreateCFStringUtf8(const std::string& text);
// Any thread. The string's text in the application encoding; empty when it
// cannot be converted (or str is null).
std::string KytStringFromCFString(CFStringRef str);
// Any thread. out = the whole of str in encoding, characters it cannot hold
// written as '?', no byte-order mark. 0; -108 when memory runs out; -50 for a
// null string, an unsupported encoding or any other failure.
OSStatus KytCFStringToString(CFStringRef str, CFStringEncoding encoding, std::string& out);

// Base64 (RFC 4648 alphabet, '=' padding, no line breaks) -------------------

// Any thread. out = the Base64 text of count bytes.
void KytBase64Encode(const void* bytes, size_t count, std::string& out);
// Any thread. KytBase64Encode of all of in's bytes, zero bytes included.
void KytBase64EncodeString(const std::string& in, std::string& out);
// Any thread. Decodes a zero-terminated Base64 text into bytes (replacing its
// contents). False for a malformed text: a length that is not a multiple of 4
// (bytes untouched), a character outside the alphabet, or '=' anywhere but as
// the last one or two characters (bytes keep what was decoded before it).
bool KytBase64Decode(const char* text, std::vector<unsigned char>& bytes);
// Any thread. out = the bytes decoded from in (all of in: a zero byte in it is
// malformed); on failure out is empty and the result false.
bool KytBase64DecodeString(const std::string& in, std::string& out);

// Escaping ------------------------------------------------------------------

// Any thread. out = in with & < > ' " replaced by &amp; &lt; &gt; &apos; &quot;.
// Other characters pass unchanged (text for XML must hold no control
// characters other than tab and line feed; a carriage return reads back as a
// line feed).
void KytXmlEscape(const std::string& in, std::string& out);
// Any thread. out = in (or, unless inIsUtf8, its UTF-8 form) with every byte
// below 0x21, from 0x80 up, and '%' written as '%' and two upper-case hex
// digits. '/', ':', '?', '#' and other printable ASCII pass unchanged.
void KytPercentEncode(const std::string& in, bool inIsUtf8, std::string& out);
// Any thread. Decodes %XX escapes (either case of hex digits) in place. A '%'
// not followed by two hex digits is dropped and the two characters kept; a '%'
// with fewer than two characters after it at the end is dropped with them.
void KytPercentDecode(std::string& text);

// Longest stretch of outside input that a message quotes: a token, a name or
// a line of a file a user handed us can be megabytes long.
constexpr size_t kKytQuotedMax = 64;

// Any thread. The text as a message quotes it: whole when it has at most
// kKytQuotedMax bytes, else its first kKytQuotedMax bytes (cut back to a
// whole UTF-8 character) followed by "…".
std::string KytQuoted(std::string_view text);
