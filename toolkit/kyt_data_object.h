// Clipboard and drag data: KytDataObject, a set of numbered items each holding
// data in one or more formats (KytDataFormat), over the system clipboard
// (ClipboardData, always one item) or a Carbon drag (KytDataObjectMac, any
// number of drag items). The read and write operations convert between the
// program's forms and the platform's: text line ends (LF inside, CR outside)
// and files (POSIX paths inside, file URLs or HFS records outside).
// KytClipboard holds the application's one clipboard object.
// UI thread only.
#pragma once
#include "toolkit/kyt_data_format.h"
#include "platform/ui/drag_manager.h"
#include "platform/ui/scrap_manager.h"

#include <cstdint>
#include <string>
#include <vector>

class KytActiveRect;
struct KytRectangle;

class KytDataObject {
public:
    // The limit of the unlimited reads.
    static constexpr Size kNoLimit = 0x7FFFFFFF;

    virtual ~KytDataObject() = default;

    virtual int GetItemCount() = 0;
    virtual bool HasFormat(int item, const KytDataFormat& format) = 0;
    // Reads the item's data of the format, imported, at most limit bytes.
    // False leaves the output as it was or partly filled.
    virtual bool GetString(int item, const KytDataFormat& format, std::string& out);
    virtual bool GetBytes(int item, const KytDataFormat& format, std::vector<UInt8>& out);
    virtual bool GetStringLimited(int item, const KytDataFormat& format, Size limit, std::string& out);
    virtual bool GetBytesLimited(int item, const KytDataFormat& format, Size limit, std::vector<UInt8>& out);
    // Writes the bytes (a string without terminator), exported. Never throws.
    virtual bool PutString(int item, const KytDataFormat& format, const std::string& text);
    virtual bool PutBytes(int item, const KytDataFormat& format, const void* bytes, Size length);
    // Raw read into a new handle of at most limit bytes (*out null on false).
    virtual bool GetData(int item, const KytDataFormat& format, Size limit, Handle* out) = 0;
    // Raw write.
    virtual bool SetData(int item, const KytDataFormat& format, const void* bytes, Size length) = 0;
    // Converts data just read from the platform's form in place; false when
    // nothing was converted (no conversion applies, or it failed).
    virtual bool ImportData(const KytDataFormat& format, Handle data);
    // A converted copy for the platform in *out; false when the data needs no
    // conversion or the conversion failed (*out null).
    virtual bool ExportData(const KytDataFormat& format, const void* bytes, Size length, Handle* out);

protected:
    enum class Conversion { kConverted, kUnchanged, kFailed };
    // What ImportData and ExportData answer, with failure told apart from "no
    // conversion" so that a failed conversion fails the read or the write.
    virtual Conversion Import(const KytDataFormat& format, Handle data);
    Conversion Export(const KytDataFormat& format, const void* bytes, Size length, Handle* out);

private:
    template <typename Container>
    bool Read(int item, const KytDataFormat& format, Size limit, Container& out);
    bool Write(int item, const KytDataFormat& format, const void* bytes, Size length);
};

// The system clipboard as a data object of one item.
class ClipboardData : public KytDataObject {
public:
    int GetItemCount() override { return 1; }
    // Item 0 only: the current scrap has the flavour.
    bool HasFormat(int item, const KytDataFormat& format) override;
    bool GetData(int item, const KytDataFormat& format, Size limit, Handle* out) override;
    // Item 0 only. Empties the clipboard first when clear-first is set (and
    // clears the flag). A Scrap Manager failure is thrown as a plain int status.
    bool SetData(int item, const KytDataFormat& format, const void* bytes, Size length) override;

    void SetClearFirst(bool clear) { clearFirst = clear; }
    bool GetClearFirst() const { return clearFirst; }

private:
    bool clearFirst = true;
};

// A Carbon drag as a data object; the drag is not owned (see DisposeDrag).
class KytDataObjectMac : public KytDataObject {
public:
    explicit KytDataObjectMac(DragRef drag) : drag(drag) {}

    int GetItemCount() override;
    bool HasFormat(int item, const KytDataFormat& format) override;
    bool GetData(int item, const KytDataFormat& format, Size limit, Handle* out) override;
    // item is the drag item reference the caller chooses: flavours written with
    // one reference form one drag item. Not-saved formats get flavorNotSaved.
    bool SetData(int item, const KytDataFormat& format, const void* bytes, Size length) override;

    DragRef GetDrag() const { return drag; }

    // A new object on a new drag; a Drag Manager failure is thrown as its OSErr.
    static KytDataObjectMac* CreateDrag();
    // Runs the drag: 0 dropped, 2 refused or cancelled, 3 anything else (also
    // for a data object that is not a drag). The outline is rect moved into
    // the view's window (both given), else a 20 x 20 frame around the mouse.
    static int TrackDrag(KytActiveRect* view, KytDataObject* object, const KytRectangle* rect);
    // Disposes the object's drag and deletes the object; null is ignored.
    static void DisposeDrag(KytDataObjectMac* object);

protected:
    // Text, file URLs and HFS records.
    Conversion Import(const KytDataFormat& format, Handle data) override;

private:
    DragRef drag;
};

// The holder of the application's clipboard object.
class KytClipboard {
public:
    static KytClipboard& Instance();

    // The clipboard object, written with PutString and PutBytes (item 0, one
    // call per flavour).
    KytDataObject* BeginWrite();
    // The next copy replaces the clipboard; false for any object but the clipboard's.
    bool EndWrite(KytDataObject* object);
    KytDataObject* BeginRead();
    void EndRead(KytDataObject*) {}
    bool HasFormat(const KytDataFormat& format);
    // The current scrap reference: it changes whenever the clipboard is replaced.
    uintptr_t GetChangeStamp();

private:
    KytClipboard() = default;
};

// The 'TEXT' conversions, exposed for the fuzzer and the tests: LF and CR LF
// to CR (export, only when the text holds a LF), CR LF and CR to LF (import,
// only when it holds a CR). False when the text needs no conversion.
bool KytTextToPlatform(const std::string& in, std::string& out);
bool KytTextFromPlatform(const std::string& in, std::string& out);
