// Fuzzes what other applications hand the program as drag and clipboard data:
// the first byte picks the flavour ('TEXT', 'furl' or 'hfs '), the rest is its
// bytes. Imported text holds no carriage return and is never longer than its
// source; a limited read never answers more than its limit; file flavours
// either fail or give an absolute path.
#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/kyt_data_object.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const KytDataFormat* formats[] = {&kKytFormatText, &kKytFormatFileUrl, &kKytFormatHfs};
    const KytDataFormat& format = *formats[data[0] % 3];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    KytDataObjectMac* drag = KytDataObjectMac::CreateDrag();
    AddDragItemFlavor(drag->GetDrag(), 1, format.type, bytes.data(), Size(bytes.size()), 0);
    std::string out;
    const bool read = drag->GetString(0, format, out);
    if (format.type == kKytFormatText.type) {
        Check(read);
        Check(out.find('\r') == std::string::npos && out.size() <= bytes.size());
        std::string limited;
        Check(drag->GetStringLimited(0, format, 3, limited) && limited.size() <= 3);
        // The text goes back out with CR line ends and comes in again unchanged.
        std::string platform;
        if (KytTextToPlatform(out, platform)) {
            std::string back;
            Check(KytTextFromPlatform(platform, back) && back == out);
        }
    } else if (read) {
        Check(!out.empty() && out[0] == '/');
    }
    KytDataObjectMac::DisposeDrag(drag);

    // The clipboard reads the same text another application left there.
    ScrapRef scrap = nullptr;
    ClearScrap(&scrap);
    PutScrapFlavor(scrap, format.type, 0, Size(bytes.size()), bytes.data());
    std::string pasted;
    KytClipboard::Instance().BeginRead()->GetString(0, format, pasted);
    if (format.type == kKytFormatText.type && !bytes.empty())
        Check(pasted == out);
    return 0;
}
