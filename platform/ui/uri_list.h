// Lists of files as other programs hand them over (text/uri-list, one URI a
// line, CR LF between lines, '#' lines are comments). What comes from another
// program is bounded and checked: only local file URIs ("file:///…" or
// "file://localhost/…") of printable ASCII, every '%' followed by two hex
// digits, the decoded path absolute, valid UTF-8, without NUL, at most
// kUriListMaxPath bytes; at most kUriListMaxItems items in kUriListMaxBytes.
// A folder's path keeps one trailing '/'.
// One bad line refuses the whole list: a drop is taken whole or not at all.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

inline constexpr size_t kUriListMaxBytes = 1u << 20;
inline constexpr size_t kUriListMaxItems = 256;
inline constexpr size_t kUriListMaxPath = 4096;

// The local paths the list names, in its order; false (paths empty) when the
// list is refused or names no file.
bool UriListParse(const std::string& data, std::vector<std::string>& paths);
// The file URI of an absolute UTF-8 path ("" when it is none): every byte
// outside the unreserved set and '/' percent-encoded.
std::string UriListFileUri(const std::string& path);
// The list of these paths: each file URI followed by CR LF (paths without one left out).
std::string UriListFormat(const std::vector<std::string>& paths);
