// Clipboard and drag data objects and their conversions.
#include "toolkit/kyt_data_object.h"

#include "toolkit/kyt_active_rect.h"
#include "framework/kyt_file_utils.h"
#include "framework/kyt_fs_refs.h"
#include "toolkit/kyt_window.h"
#include "platform/alias_manager.h"
#include "platform/cf_url.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Export takes a URL only when it is shorter than this, so 16383 bytes is the longest that passes.
constexpr CFIndex kUrlBufferSize = 16384;
// 4 + 4 + 2 bytes precede the FSSpec, which is why it is read and written at offset 10 and has 70
// bytes.
constexpr Size kHfsFlavorSize = 80;  // type, creator, Finder flags, then the FSSpec
constexpr OSStatus coreFoundationUnknownErr = -4960;

// Disposes a handle at scope exit unless released.
struct HandleHolder {
    Handle h = nullptr;
    ~HandleHolder() { DisposeHandle(h); }
    // Hands the handle to the caller and forgets it, so that the destructor does not dispose what
    // the caller now owns.
    Handle Release()
    {
        Handle out = h;
        h = nullptr;
        return out;
    }
};

// A new handle holding bytes; null when memory runs out.
Handle NewHandleWith(const void* bytes, size_t length)
{
    Handle h = NewHandle(Size(length));
    // A length of 0 still gives a real, empty handle, so callers can take null to mean that memory
    // ran out.
    if (h && length)
        std::memcpy(*h, bytes, length);
    return h;
}

// Copies the bytes out, which lets the import code resize and overwrite the same handle while
// still working from the old content.
std::string HandleText(Handle h) { return std::string(*h, size_t(GetHandleSize(h))); }

// Replaces the handle's content with text; false when it cannot grow.
bool SetHandleText(Handle h, const std::string& text)
{
    // The size is set before the copy, so the handle ends exactly as long as the text, with no
    // terminator. MemError must be read straight away, because it reports on the latest Memory
    // Manager call.
    SetHandleSize(h, Size(text.size()));
    if (MemError() != noErr)
        return false;
    if (!text.empty())
        std::memcpy(*h, text.data(), text.size());
    return true;
}

// Replaces every CR LF pair and every other `lone` character by `to`, left to right.
std::string ConvertLineEnds(const std::string& in, char lone, char to)
{
    // For export (lone LF, to CR) "a\r\nb\nc" becomes "a\rb\rc", and a CR standing alone is copied
    // as it is. For import (lone CR, to LF) "\r\r\n" becomes two line ends: the first CR has no LF
    // behind it, the second forms a pair.
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // The pair is tested before the lone character; otherwise an imported CR LF would give two
        // line ends. The index test keeps a CR at the very end from looking past the text.
        if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') {
            out += to;  // a CR LF pair becomes one line end
            ++i;
        } else {
            out += in[i] == lone ? to : in[i];
        }
    }
    return out;
}

// 'furl' import: URL bytes to the UTF-8 POSIX path of the item, aliases resolved.
OSStatus UrlToPath(const std::string& bytes, std::string& path)
{
    // Bytes that do not form a URL give null here, and a URL without an existing item fails in
    // CFURLGetFSRef; both end in the same error below.
    CFURLRef url = CFURLCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()),
                                        kCFStringEncodingUTF8, nullptr);
    FSRef ref;
    const bool found = url && CFURLGetFSRef(url, &ref);
    if (url)
        CFRelease(url);
    if (!found)
        return coreFoundationUnknownErr;
    Boolean alias = false, folder = false;
    // When the alias test itself fails, the reference is used as it stands. Resolving runs without
    // user interaction, and a failure there fails the import.
    if (FSIsAliasFile(&ref, &alias, &folder) == noErr && alias) {
        Boolean wasAliased = false;
        if (const OSErr e = FSResolveAliasFileWithMountFlags(&ref, true, &folder, &wasAliased, kResolveAliasFileNoUI);
            e != noErr)
            return e;
    }
    return KytFSRefToPath(ref, path);
}

// 'hfs ' import: the record's FSSpec, aliases resolved, to its POSIX path (also for a missing file).
OSStatus HfsToPath(const std::string& bytes, std::string& path)
{
    // The zeroed buffer takes data of any length: a shorter record is padded with zeros, a longer
    // one is cut to 80 bytes.
    UInt8 record[kHfsFlavorSize] = {};
    std::memcpy(record, bytes.data(), std::min(bytes.size(), size_t(kHfsFlavorSize)));
    FSSpec spec;
    if (const OSErr e = FSSpecFromRecord(record + 10, &spec); e != noErr)
        return e;
    Boolean alias = false, folder = false;
    // For a missing file the alias test fails and the step is skipped, so the path is still built
    // from the FSSpec.
    if (IsAliasFile(&spec, &alias, &folder) == noErr && alias) {
        Boolean wasAliased = false;
        if (const OSErr e = ResolveAliasFileWithMountFlags(&spec, true, &folder, &wasAliased, kResolveAliasFileNoUI);
            e != noErr)
            return e;
    }
    const OSStatus s = KytFSSpecToPath(spec, path);
    return s == fnfErr ? OSStatus(noErr) : s;  // a file that is gone still has its path
}

}  // namespace

bool KytTextToPlatform(const std::string& in, std::string& out)
{
    // A CR LF pair also contains a LF, so this one search finds both forms that need converting.
    // Text with CR alone already has the platform's form, and out is then left untouched.
    if (in.find('\n') == std::string::npos)
        return false;
    out = ConvertLineEnds(in, '\n', '\r');
    return true;
}

bool KytTextFromPlatform(const std::string& in, std::string& out)
{
    // Finds both CR and CR LF; text with LF alone is already in the program's form.
    if (in.find('\r') == std::string::npos)
        return false;
    out = ConvertLineEnds(in, '\r', '\n');
    return true;
}

// ---- the shared reads and writes

template <typename Container>
bool KytDataObject::Read(int item, const KytDataFormat& format, Size limit, Container& out)
{
    // Every typed read comes through here: raw bytes from GetData, conversion in place by Import,
    // then a cut to the limit. The limit counts twice, so a result can be shorter than it: with
    // limit 5, "ab\r\ncdef" is fetched as "ab\r\nc" and returned as the 4 bytes "ab\nc".
    try {
        HandleHolder data;
        if (!GetData(item, format, limit, &data.h) || !data.h)
            return false;
        // Only a real failure stops the read; kUnchanged means the raw bytes are already the
        // result.
        if (Import(format, data.h) == Conversion::kFailed)
            return false;
        // Conversion can change the length, a file URL into a path for example, so the size is
        // taken anew from the handle. A negative limit counts as 0.
        const Size n = std::min(std::max<Size>(limit, 0), GetHandleSize(data.h));
        SetHandleSize(data.h, n);
        if (MemError() != noErr)
            return false;
        // Both container types used here have one-byte elements, so n serves as a byte count and
        // an element count.
        out.assign(reinterpret_cast<const typename Container::value_type*>(*data.h),
                   reinterpret_cast<const typename Container::value_type*>(*data.h) + n);
        return true;
    } catch (...) {
        return false;
    }
}

bool KytDataObject::Write(int item, const KytDataFormat& format, const void* bytes, Size length)
{
    // Every typed write comes through here. Export decides which bytes go to SetData: its
    // converted copy, or the caller's own bytes when nothing needs converting. A failed conversion
    // writes nothing.
    try {
        HandleHolder copy;
        const Conversion c = Export(format, bytes, length, &copy.h);
        if (c == Conversion::kFailed)
            return false;
        if (c == Conversion::kConverted) {
            // SetData gets a plain pointer into the handle, and the block could move during the
            // system call if it were not locked.
            HLock(copy.h);
            const bool ok = SetData(item, format, *copy.h, GetHandleSize(copy.h));
            HUnlock(copy.h);
            return ok;
        }
        return SetData(item, format, bytes, length);
    } catch (...) {
        return false;  // ClipboardData::SetData throws its status
    }
}

bool KytDataObject::GetString(int item, const KytDataFormat& format, std::string& out)
{
    return Read(item, format, kNoLimit, out);
}

bool KytDataObject::GetBytes(int item, const KytDataFormat& format, std::vector<UInt8>& out)
{
    return Read(item, format, kNoLimit, out);
}

bool KytDataObject::GetStringLimited(int item, const KytDataFormat& format, Size limit, std::string& out)
{
    return Read(item, format, limit, out);
}

bool KytDataObject::GetBytesLimited(int item, const KytDataFormat& format, Size limit, std::vector<UInt8>& out)
{
    return Read(item, format, limit, out);
}

bool KytDataObject::PutString(int item, const KytDataFormat& format, const std::string& text)
{
    return Write(item, format, text.data(), Size(text.size()));
}

bool KytDataObject::PutBytes(int item, const KytDataFormat& format, const void* bytes, Size length)
{
    // A null pointer is accepted only with length 0.
    if (length < 0 || (length > 0 && !bytes))
        return false;
    return Write(item, format, bytes, length);
}

bool KytDataObject::ImportData(const KytDataFormat& format, Handle data)
{
    // Import is virtual, so on a drag object this also converts file URLs and HFS records.
    return Import(format, data) == Conversion::kConverted;
}

bool KytDataObject::ExportData(const KytDataFormat& format, const void* bytes, Size length, Handle* out)
{
    return Export(format, bytes, length, out) == Conversion::kConverted;
}

KytDataObject::Conversion KytDataObject::Import(const KytDataFormat& format, Handle data)
{
    // Only text is converted at this level; the file formats come back unchanged unless a derived
    // class handles them, as KytDataObjectMac does.
    if (format.type != kKytFormatText.type || !data)
        return Conversion::kUnchanged;
    std::string converted;
    if (!KytTextFromPlatform(HandleText(data), converted))
        return Conversion::kUnchanged;
    return SetHandleText(data, converted) ? Conversion::kConverted : Conversion::kFailed;
}

KytDataObject::Conversion KytDataObject::Export(const KytDataFormat& format, const void* bytes, Size length, Handle* out)
{
    if (!out)
        return Conversion::kFailed;
    *out = nullptr;
    // Checked again although PutBytes does so too, since ExportData reaches this point directly.
    if (length < 0 || (length > 0 && !bytes))
        return Conversion::kFailed;
    const std::string in(static_cast<const char*>(bytes), size_t(length));
    std::string converted;
    if (format.type == kKytFormatText.type) {
        if (!KytTextToPlatform(in, converted))
            return Conversion::kUnchanged;
    } else if (format.type == kKytFormatFileUrl.type) {
        // Text that is not valid UTF-8 gives a null string, which leaves the URL null as well.
        // Each Core Foundation object created here is released here, the string as soon as the URL
        // exists.
        CFStringRef path = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(in.data()),
                                                   CFIndex(in.size()), kCFStringEncodingUTF8, false);
        CFURLRef url = path ? CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, false) : nullptr;
        if (path)
            CFRelease(path);
        if (!url)
            return Conversion::kFailed;  // not UTF-8, or no path
        std::vector<UInt8> buffer(kUrlBufferSize);
        // Gives the URL in its escaped form, where a space in the path appears as %20. A negative
        // count means the buffer was too small.
        const CFIndex n = CFURLGetBytes(url, buffer.data(), kUrlBufferSize);
        CFRelease(url);
        if (n < 0 || n >= kUrlBufferSize)
            return Conversion::kFailed;
        converted.assign(reinterpret_cast<const char*>(buffer.data()), size_t(n));
    } else if (format.type == kKytFormatHfs.type) {
        // The path ends at its terminator or at the end of the bytes given, whichever comes first.
        const std::string path = in.substr(0, in.find('\0'));
        FSSpec spec;
        // Zeroed first, so that bytes 8 and 9, the Finder flags, stay 0 when the other fields are
        // filled in. The FSSpec goes to offset 10, where HfsToPath looks for it.
        UInt8 record[kHfsFlavorSize] = {};
        if (KytPathToFSSpec(path.c_str(), &spec, nullptr) != noErr || FSSpecToRecord(spec, record + 10) != noErr)
            return Conversion::kFailed;
        std::memset(record, ' ', 8);  // file type and creator '    '; Finder flags 0
        converted.assign(reinterpret_cast<const char*>(record), sizeof record);
    } else {
        return Conversion::kUnchanged;
    }
    *out = NewHandleWith(converted.data(), converted.size());
    return *out ? Conversion::kConverted : Conversion::kFailed;
}

// ---- ClipboardData

bool ClipboardData::HasFormat(int item, const KytDataFormat& format)
{
    ScrapRef scrap = nullptr;
    ScrapFlavorFlags flags = 0;
    // Tests presence only: a flavour of size 0 counts here, while GetData refuses it.
    return item == 0 && GetCurrentScrap(&scrap) == noErr && GetScrapFlavorFlags(scrap, format.type, &flags) == noErr;
}

bool ClipboardData::GetData(int item, const KytDataFormat& format, Size limit, Handle* out)
{
    if (!out)
        return false;
    *out = nullptr;
    if (item != 0)
        return false;
    ScrapRef scrap = nullptr;
    Size size = 0;
    if (GetCurrentScrap(&scrap) != noErr || GetScrapFlavorSize(scrap, format.type, &size) != noErr || size <= 0)
        return false;
    // Limit 10 on 300 bytes gives 10, limit 500 gives 300; a limit of 0 or less fails the read.
    Size n = std::min(std::max<Size>(limit, 0), size);
    if (n <= 0)
        return false;
    HandleHolder data;
    data.h = NewHandle(n);
    if (!data.h)
        return false;
    // n goes in as the room in the handle and comes back as the byte count, to which the handle is
    // then fitted.
    if (GetScrapFlavorData(scrap, format.type, &n, *data.h) != noErr || n <= 0)
        return false;
    SetHandleSize(data.h, n);
    *out = data.Release();
    return true;
}

bool ClipboardData::SetData(int item, const KytDataFormat& format, const void* bytes, Size length)
{
    if (item != 0)
        return false;
    // The first write of a copy empties the clipboard and later ones add their flavours to it,
    // until EndWrite sets the flag again. The flag drops only after a successful clear, so a
    // failed one is tried again at the next write.
    if (clearFirst) {
        if (const OSStatus s = ClearScrap(nullptr); s != noErr)
            throw int(s);
        clearFirst = false;
    }
    // The reference is fetched after the clearing, because that replaces the scrap and makes older
    // references invalid.
    ScrapRef scrap = nullptr;
    OSStatus s = GetCurrentScrap(&scrap);
    if (s == noErr)
        s = PutScrapFlavor(scrap, format.type, format.scrapFlags, length, bytes);
    if (s != noErr)
        throw int(s);
    return true;
}

// ---- KytDataObjectMac

int KytDataObjectMac::GetItemCount()
{
    UInt16 count = 0;
    // A failed count reads as a drag without items.
    return CountDragItems(drag, &count) == noErr ? count : 0;
}

bool KytDataObjectMac::HasFormat(int item, const KytDataFormat& format)
{
    DragItemRef ref = 0;
    Size size = 0;
    // Items count from 0 here but from 1 in the Drag Manager. The upper bound keeps item + 1
    // within 16 bits: 65534 becomes 65535, while 65535 would wrap to 0.
    return item >= 0 && item < 0xFFFF && GetDragItemReferenceNumber(drag, UInt16(item + 1), &ref) == noErr &&
           GetFlavorDataSize(drag, ref, format.type, &size) == noErr;
}

bool KytDataObjectMac::GetData(int item, const KytDataFormat& format, Size limit, Handle* out)
{
    if (!out)
        return false;
    *out = nullptr;
    DragItemRef ref = 0;
    Size size = 0;
    if (item < 0 || item >= 0xFFFF || GetDragItemReferenceNumber(drag, UInt16(item + 1), &ref) != noErr ||
        GetFlavorDataSize(drag, ref, format.type, &size) != noErr)
        return false;
    Size n = std::min(std::max<Size>(limit, 0), size);
    HandleHolder data;
    data.h = NewHandle(n);
    if (!data.h)
        return false;
    // GetFlavorData can call back into the sender for promised data, and memory may move
    // meanwhile, so the block is locked until the call returns.
    HLock(data.h);
    const OSErr e = GetFlavorData(drag, ref, format.type, *data.h, &n, 0);
    HUnlock(data.h);
    if (e != noErr)
        return false;
    SetHandleSize(data.h, n);
    *out = data.Release();
    return true;
}

bool KytDataObjectMac::SetData(int item, const KytDataFormat& format, const void* bytes, Size length)
{
    // The item is used as the reference itself, without the index + 1 step of the reads. A failure
    // is returned as false here, where the clipboard version throws.
    return AddDragItemFlavor(drag, DragItemRef(item), format.type, bytes, length, KytDragFlavorFlags(format)) == noErr;
}

KytDataObject::Conversion KytDataObjectMac::Import(const KytDataFormat& format, Handle data)
{
    // Text and all remaining formats keep the base behaviour; only the two file formats are
    // handled below.
    if (format.type != kKytFormatFileUrl.type && format.type != kKytFormatHfs.type)
        return KytDataObject::Import(format, data);
    if (!data)
        return Conversion::kFailed;
    std::string path;
    // Copied first, because the path replaces these bytes in the same handle: an 80-byte HFS
    // record for /tmp/a ends as 6 bytes.
    const std::string bytes = HandleText(data);
    const OSStatus s = format.type == kKytFormatFileUrl.type ? UrlToPath(bytes, path) : HfsToPath(bytes, path);
    if (s != noErr)
        return Conversion::kFailed;
    return SetHandleText(data, path) ? Conversion::kConverted : Conversion::kFailed;
}

KytDataObjectMac* KytDataObjectMac::CreateDrag()
{
    // The caller must give the result to DisposeDrag; deleting the object alone leaves the
    // system's drag in place.
    DragRef drag = nullptr;
    if (const OSErr e = NewDrag(&drag); e != noErr)
        throw OSErr(e);
    return new KytDataObjectMac(drag);
}

int KytDataObjectMac::TrackDrag(KytActiveRect* view, KytDataObject* object, const KytRectangle* rect)
{
    // The cast also yields null for a null object, so that case answers 3 too, before any drag
    // starts.
    auto* mac = dynamic_cast<KytDataObjectMac*>(object);
    if (!mac)
        return 3;
    // TrackDrag wants a mouse-down event, so one is put together from the present mouse position
    // and modifier keys.
    EventRecord event{};
    event.what = mouseDown;
    GetGlobalMouse(&event.where);
    event.modifiers = EventModifiers(GetCurrentKeyModifiers());

    // Rect lists top, left, bottom, right, so v comes before h: a mouse at h 100, v 50 gives 40,
    // 90, 60, 110.
    Rect outline{SInt16(event.where.v - 10), SInt16(event.where.h - 10), SInt16(event.where.v + 10),
                 SInt16(event.where.h + 10)};
    if (view && rect) {
        // The rectangle is relative to the view: left 5, top 8 in a view at (20, 30) gives (25,
        // 38) in the window, which is then turned into screen coordinates. Without a window that
        // second step is skipped.
        const KytPoint at = view->GetWindowPosition();
        CGPoint origin{double(rect->left + at.x), double(rect->top + at.y)};
        if (view->GetWindow() && view->GetWindow()->GetWindowRef())
            origin = HIToolboxGlobalPoint(view->GetWindow()->GetWindowRef(), origin);
        outline = Rect{SInt16(origin.y), SInt16(origin.x), SInt16(origin.y + rect->Height()),
                       SInt16(origin.x + rect->Width())};
    }
    RgnHandle region = NewRgn();
    RgnHandle inner = NewRgn();
    RectRgn(region, &outline);
    // The copy is made before the inset, so the outer region keeps its full size for the
    // subtraction; a 20 x 20 outline loses its inner 18 x 18.
    CopyRgn(region, inner);
    InsetRgn(inner, 1, 1);
    DiffRgn(region, inner, region);  // the one-pixel frame
    // Returns only when the drag has ended, so the regions can be disposed right after it.
    const OSErr e = ::TrackDrag(mac->drag, &event, region);
    DisposeRgn(inner);
    DisposeRgn(region);
    if (e == noErr)
        return 0;
    return e == userCanceledErr || e == dragNotAcceptedErr ? 2 : 3;
}

void KytDataObjectMac::DisposeDrag(KytDataObjectMac* object)
{
    if (!object)
        return;
    ::DisposeDrag(object->drag);
    delete object;
}

// ---- KytClipboard

namespace {
ClipboardData& TheClipboardData()
{
    // Lives until the program ends and is shared by reads and writes; callers get a pointer to it
    // but must not delete it.
    static ClipboardData data;  // made with clear-first set
    return data;
}
}  // namespace

KytClipboard& KytClipboard::Instance()
{
    static KytClipboard holder;
    TheClipboardData();
    return holder;
}

// Clears nothing by itself: the old content stays until the first successful write, so a copy that
// writes nothing leaves the clipboard alone.
KytDataObject* KytClipboard::BeginWrite() { return &TheClipboardData(); }

bool KytClipboard::EndWrite(KytDataObject* object)
{
    if (object != &TheClipboardData())
        return false;
    // Without this call the next copy would add its flavours to the present content instead of
    // replacing it.
    TheClipboardData().SetClearFirst(true);
    return true;
}

KytDataObject* KytClipboard::BeginRead() { return &TheClipboardData(); }

bool KytClipboard::HasFormat(const KytDataFormat& format) { return TheClipboardData().HasFormat(0, format); }

uintptr_t KytClipboard::GetChangeStamp()
{
    // Meant for comparing with an earlier stamp; the number is just the scrap reference as an
    // integer.
    ScrapRef scrap = nullptr;
    GetCurrentScrap(&scrap);
    return reinterpret_cast<uintptr_t>(scrap);
}
