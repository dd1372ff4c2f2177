// Fuzzes the decoders of stored sound-file locations: the percent-decoded
// pieces of a relative location (none may lead out of its folder), their
// resolution below a real folder (the result stays inside it), and alias data
// (Base64 and PackBits within bounds).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/kyt_sound_location.h"
#include "framework/kyt_text_utils.h"

namespace fs = std::filesystem;

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// A folder with a few items, a file beside it and a link inside it that
// leads out: <root>/base/Kit/a b.wav, <root>/base/x.wav, <root>/secret.txt,
// <root>/base/out -> <root>.
std::string root, base;

void RemoveFolders()
{
    std::error_code ec;
    fs::remove_all(root, ec);
}

void FuzzPieces(const std::string& rest)
{
    std::vector<std::string> pieces;
    if (!KytDecodeLocationPieces(rest, pieces))
        return;
    for (const std::string& piece : pieces)
        Check(!piece.empty() && piece != "." && piece != ".." && piece.find('/') == std::string::npos &&
              piece.find('\0') == std::string::npos);
}

void FuzzResolve(const std::string& rest)
{
    std::string out = "unchanged";
    if (KytResolveRelativeLocation(base, rest, out))
        Check(out.compare(0, base.size() + 1, base + "/") == 0 && out.size() > base.size() + 1);
    else
        Check(out == "unchanged");
}

void FuzzAlias(const std::string& data)
{
    std::string text = data;
    KytPercentDecode(text);
    AliasHandle alias = nullptr;
    const OSStatus status = KytDecodeAliasData(text, &alias);
    if (status == noErr) {
        Check(alias != nullptr && alias->size() <= kAliasRecordMax);
        DisposeAlias(alias);
    } else {
        Check(alias == nullptr);
        Check(status == paramErr || status == kAliasTooLongErr || status == memFullErr);
    }
    // The whole location, as a stored preset would hold it.
    std::string location = "alias://" + data;
    const std::string before = location;
    if (!KytResolveSoundLocation(location))
        Check(location == before);
}

void FuzzUnpack(const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    const size_t length = size_t(data[0]) | size_t(data[1]) << 8;
    std::vector<UInt8> out(length);
    KytUnpackBits(data + 2, size - 2, out.data(), out.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/corv-fuzz-locations-XXXXXX";
    if (!mkdtemp(pattern))
        abort();
    root = fs::canonical(pattern).string();
    base = root + "/base";
    fs::create_directories(base + "/Kit");
    std::ofstream(base + "/Kit/a b.wav") << "RIFF";
    std::ofstream(base + "/x.wav") << "RIFF";
    std::ofstream(root + "/secret.txt") << "secret";
    fs::create_directory_symlink(root, base + "/out");
    atexit(RemoveFolders);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    FuzzPieces(text);
    FuzzResolve(text);
    FuzzAlias(text);
    FuzzUnpack(data, size);
    return 0;
}
