// Conversion between the application text encoding and UTF-8, the encoding of
// all text that leaves the process. Here the application encoding is UTF-8
// itself, so a conversion is a validated copy: invalid input is refused.
#pragma once
#include <cstddef>
#include <string>

class KytUTF8Converter {
public:
    virtual ~KytUTF8Converter() = default;

    // Any thread. The process-wide converter, made on first use.
    static KytUTF8Converter& Instance();

    // Any thread. Whether the n bytes at in are all below 0x80 (such a text
    // converts to itself both ways).
    static bool IsAscii(const char* in, size_t n);
    // Any thread. out = in converted from the application encoding to UTF-8.
    // Pure ASCII is copied as it is. Otherwise the text up to the first zero
    // byte is converted; when it is not valid text, out keeps its contents.
    void ToUtf8(const std::string& in, std::string& out) const;
    // Any thread. out = in converted from UTF-8 to the application encoding;
    // the same rules as ToUtf8.
    void FromUtf8(const std::string& in, std::string& out) const;
    // Any thread. Appends the n bytes at in converted as FromUtf8 converts
    // them; nothing when they are not valid text. Pure ASCII is appended
    // with no copy between (a parser's text arrives in many pieces).
    void AppendFromUtf8(const char* in, size_t n, std::string& out) const;
    // Any thread. out = in: paths go to the file system unconverted.
    void ToFileSystem(const std::string& in, std::string& out) const;
    // Any thread. The lower-case key of a name, as the library stores it: bytes
    // 'A'..'Z' become 'a'..'z', the second bytes of the UTF-8 capitals
    // ÀÈÌÒÙÁÉÍÓÚÂÊÎÔÛÄËÏÖÜÇÑÃÕ (each C3 xx) gain 0x20 (making the small
    // letters; no other multi-byte sequence changes), then the
    // result goes through ToUtf8. The byte mapping is part of stored data:
    // it must not change.
    void ToLowerUtf8(const std::string& in, std::string& out) const;

private:
    KytUTF8Converter() = default;
    KytUTF8Converter(const KytUTF8Converter&) = delete;
    KytUTF8Converter& operator=(const KytUTF8Converter&) = delete;
};
