// The text engine's reader of styled text documents: the small RTF subset our
// own writer produces (header words skipped, \b \b0 \i \i0, \par and the
// escaped line break, \\ \{ \}, \uN with its one-character fallback), read
// into runs of one style each. Anything else never fails the read: unknown
// control words are skipped, text that is not RTF is shown as it stands,
// nesting deeper than the limit is shown plain. Bounded in length. Any thread.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct RtfRun {
    std::string text;  // UTF-8; line breaks as '\n'
    bool bold = false;
    bool italic = false;
    bool operator==(const RtfRun&) const = default;
};

constexpr size_t kRtfMaxBytes = size_t(1) << 20;  // read at most this much of a document
constexpr int kRtfMaxDepth = 32;                  // groups nested deeper are shown as text

// A document starting with "{\rtf" is read as RTF; anything else as plain
// text (CR LF and CR become LF). Adjacent runs of one style are merged;
// invalid UTF-8 bytes become U+FFFD.
std::vector<RtfRun> RtfReadRuns(std::string_view document);

// True when s is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool TextIsValidUtf8(std::string_view s);

// The runs' text, concatenated.
std::string RtfPlainText(const std::vector<RtfRun>& runs);
