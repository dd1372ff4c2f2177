// Text encodings as the Text Encoding Converter and Core Foundation number them.
// On this platform the application text encoding is UTF-8.
#pragma once
#include "platform/mac_types.h"

typedef UInt32 TextEncoding;
typedef UInt32 TextEncodingBase;
typedef UInt32 TextEncodingVariant;
typedef UInt32 TextEncodingFormat;

enum : TextEncodingBase {
    kTextEncodingMacRoman = 0,
    kTextEncodingISOLatin1 = 0x0201,
    kTextEncodingUS_ASCII = 0x0600,
    kTextEncodingUnicodeDefault = 0x0100,
};
enum : TextEncodingVariant { kTextEncodingDefaultVariant = 0 };
enum : TextEncodingFormat {
    kUnicodeUTF16Format = 0,
    kUnicodeUTF8Format = 2,
    kUnicodeUTF16BEFormat = 4,
    kUnicodeUTF16LEFormat = 5,
};

// Status codes of text conversion.
enum : OSStatus {
    kTextUnsupportedEncodingErr = -8738,  // no converter for this encoding
    kTextMalformedInputErr = -8739,       // the input is not valid text in its encoding
};

// base in bits 0-15, variant in 16-25, format in 26-31.
constexpr TextEncoding CreateTextEncoding(TextEncodingBase base, TextEncodingVariant variant, TextEncodingFormat format)
{
    return (base & 0xFFFF) | ((variant & 0x3FF) << 16) | ((format & 0x3F) << 26);
}

// UTF-8 as a TextEncoding; the same number as kCFStringEncodingUTF8.
constexpr TextEncoding kKytTextEncodingUTF8 =
    CreateTextEncoding(kTextEncodingUnicodeDefault, kTextEncodingDefaultVariant, kUnicodeUTF8Format);

// Any thread. The encoding of text in memory: always UTF-8 here.
inline TextEncoding GetApplicationTextEncoding() { return kKytTextEncodingUTF8; }
