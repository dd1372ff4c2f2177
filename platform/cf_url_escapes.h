// Percent escapes of Core Foundation URL strings, over UTF-8.
#pragma once
#include "platform/cf_string.h"

// Any thread. A new string (caller releases): the text's UTF-8 bytes with every
// byte that is not a legal URL character written as '%' and two upper-case hex
// digits. Legal and kept: letters, digits and ! # $ & ' ( ) * + , - . / : ; = ?
// @ _ ~. '%' itself is escaped too, so any text comes back unchanged through
// CFURLCreateStringByReplacingPercentEscapes. Characters in leaveUnescaped stay
// as they are; those in toBeEscaped are escaped even when legal. Only UTF-8 is
// supported; null for another encoding or a null text.
CFStringRef CFURLCreateStringByAddingPercentEscapes(CFAllocatorRef alloc, CFStringRef original,
                                                    CFStringRef leaveUnescaped, CFStringRef toBeEscaped,
                                                    CFStringEncoding encoding);
// Any thread. A new string with every %XX escape decoded, except those
// decoding to a character of leaveEscaped (null: decode none). Null when an
// escape is malformed or the decoded bytes are not UTF-8.
CFStringRef CFURLCreateStringByReplacingPercentEscapes(CFAllocatorRef alloc, CFStringRef original,
                                                       CFStringRef leaveEscaped);

// ---- Platform helper, not a Mac call: the value of a hex digit, or -1.
int UrlHexDigitValue(char c);
