// Parsing and writing text/uri-list file lists.
#include "platform/ui/uri_list.h"

#include "platform/cf_url.h"
#include "platform/cf_url_escapes.h"
#include "platform/ui/rtf_reader.h"

#include <algorithm>

namespace {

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
        // Bytes from 0x80 up are refused whether char is signed or not: as negative values they
        // fail the first test, otherwise the second.
        if (c <= 0x20 || c >= 0x7F)
            return false;  // URIs escape spaces, controls and non-ASCII bytes
        if (c == '%') {
            // Both digits must lie inside the string, so a URI ending in "%4" is refused before
            // anything is read past its end.
            if (i + 2 >= rest.size() || UrlHexDigitValue(rest[i + 1]) < 0 || UrlHexDigitValue(rest[i + 2]) < 0)
                return false;
            // "%41" gives 4 * 16 + 1 = 65, the letter A.
            path += char(UrlHexDigitValue(rest[i + 1]) * 16 + UrlHexDigitValue(rest[i + 2]));
            i += 2;
        } else if (c == '?' || c == '#') {
            return false;  // a query or fragment names no file
        } else {
            path += c;
        }
        if (path.size() > kUriListMaxPath)
            return false;
    }
    // "/a//" becomes "/a/"; doubled slashes inside the path stay.
    while (path.size() > 1 && path.compare(path.size() - 2, 2, "//") == 0)
        path.pop_back();  // a folder keeps one trailing '/'
    // Checked after decoding, because escapes can produce a NUL or broken UTF-8 from plain ASCII.
    // The root "/" alone is refused too.
    return path.size() > 1 && path.find('\0') == std::string::npos && TextIsValidUtf8(path);
}

}  // namespace

bool UriListParse(const std::string& data, std::vector<std::string>& paths)
{
    paths.clear();
    if (data.size() > kUriListMaxBytes)
        return false;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        // The last line may lack its line feed; start then passes the end and the loop stops.
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(start, end - start);
        start = end + 1;
        // Lines ending in a bare LF are accepted as well as CR LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::string path;
        // Comments and blank lines do not count towards the limit. One item too many refuses the
        // list just as a bad URI does, and paths already collected are dropped.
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
    // The same bytes as a file URL of that path, as our drags carry files.
    CFStringRef text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                               CFIndex(path.size()), kCFStringEncodingUTF8, false);
    const bool folder = path.size() > 1 && path.back() == '/';
    CFURLRef url = text ? CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, folder) : nullptr;
    if (text)
        CFRelease(text);
    // A null buffer asks only for the length; -1 stands for no URL and leads to the empty result.
    const CFIndex size = url ? CFURLGetBytes(url, nullptr, 0) : -1;
    std::string bytes(size_t(std::max<CFIndex>(size, 0)), '\0');
    const bool ok = size > 0 && CFURLGetBytes(url, reinterpret_cast<UInt8*>(bytes.data()), size) == size;
    if (url)
        CFRelease(url);
    return ok ? bytes : std::string();
}

std::string UriListFormat(const std::vector<std::string>& paths)
{
    std::string list;
    for (const std::string& p : paths) {
        const std::string uri = UriListFileUri(p);
        if (!uri.empty())
            list += uri + "\r\n";
    }
    return list;
}
