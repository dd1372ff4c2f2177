// Parsing and writing text/uri-list file lists.
#include "platform/uri_list.h"

#include "platform/rtf_reader.h"

namespace {

// The digit's value, or -1 for anything else, which lets PathOf tell a bad escape from a real
// zero: 'b' gives 1 + 10 = 11.
int Hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The decoded path of one file URI, or false.
bool PathOf(const std::string& uri, std::string& path)
{
    std::string rest;
    if (uri.rfind("file:///", 0) == 0)
        rest = uri.substr(7);
    else if (uri.rfind("file://localhost/", 0) == 0)
        rest = uri.substr(16);
    else
        return false;  // another scheme, or a file on another host
    path.clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c <= 0x20 || c >= 0x7F)
            return false;  // URIs escape spaces, controls and non-ASCII bytes
        if (c == '%') {
            if (i + 2 >= rest.size() || Hex(rest[i + 1]) < 0 || Hex(rest[i + 2]) < 0)
                return false;
            path += char(Hex(rest[i + 1]) * 16 + Hex(rest[i + 2]));
            i += 2;
        } else if (c == '?' || c == '#') {
            return false;  // a query or fragment names no file
        } else {
            path += c;
        }
        if (path.size() > kUriListMaxPath)
            return false;
    }
    // Checked after decoding, since escapes can bring in what the raw line may not hold: "%00"
    // would cut the name short as a C string. A bare "/" is refused too.
    return path.size() > 1 && path.find('\0') == std::string::npos && TextIsValidUtf8(path);
}

}  // namespace

// All or nothing: one bad line, one file too many or too much data leaves paths empty and fails.
// So does a list that names no file, such as comments alone.
bool UriListParse(const std::string& data, std::vector<std::string>& paths)
{
    paths.clear();
    if (data.size() > kUriListMaxBytes)
        return false;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::string path;
        if (paths.size() == kUriListMaxItems || !PathOf(line, path)) {
            paths.clear();
            return false;
        }
        paths.push_back(path);
    }
    return !paths.empty();
}

std::string UriListFileUri(const std::string& path)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        // Unsigned, or a byte from 0x80 up could be negative and index before digits: 0xC3 takes
        // digits[12] and digits[3], giving "%C3".
        const unsigned char u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                           u == '.' || u == '_' || u == '~' || u == '/';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += digits[u >> 4];
            uri += digits[u & 15];
        }
    }
    return uri;
}

std::string UriListFormat(const std::vector<std::string>& paths)
{
    std::string list;
    for (const std::string& p : paths)
        list += UriListFileUri(p) + "\r\n";
    return list;
}
