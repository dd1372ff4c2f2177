/*
 * Puts up the open, save, choose-folder and save-changes dialogs and turns their answers into
 * plain paths, a filter index or a small number. Each function fills in the creation options,
 * creates the dialog, runs it and only then reads the user's action, and for the file dialogs the
 * reply. The file dialogs also hand a KytFileDialogState to their callbacks, which holds the
 * filters and the current choice while the dialog runs. Strings and dialog belong to a local Made,
 * and Check turns a bad status into an exception, so an early exit releases them too. The caller's
 * path and filter index are written only after an accepted dialog.
 */
#include "toolkit/kyt_nav_dialogs.h"

#include "framework/kyt_file_utils.h"
#include "framework/kyt_fs_refs.h"
#include "framework/kyt_registry.h"
#include "toolkit/kyt_window.h"
#include "platform/text_encoding.h"

#include <cctype>
#include <memory>

namespace {

// Releases the CF objects and the dialog made for one dialog run, in every case.
struct Made {
    ~Made()
    {
        // The dialog goes before the strings it was created from. It is null if creation was never
        // reached or gave none.
        if (dialog)
            NavDialogDispose(dialog);
        for (CFTypeRef r : refs)
            CFRelease(r);
    }
    // The string belongs to this object and must not be released by the caller. The result is null
    // when the bytes are not valid in the given encoding, and a null is not recorded because
    // CFRelease does not accept one.
    CFStringRef Text(const std::string& text, CFStringEncoding encoding)
    {
        CFStringRef s = CFStringCreateWithCString(nullptr, text.c_str(), encoding);
        if (s)
            refs.push_back(s);
        return s;
    }
    NavDialogRef dialog = nullptr;
    std::vector<CFTypeRef> refs;
};

// The options every dialog starts from; open and save also keep the typed extension.
NavDialogCreationOptions CommonOptions(bool openOrSave)
{
    NavDialogCreationOptions o;
    NavGetDefaultDialogCreationOptions(&o);
    // The defaults may have these bits set, so they are cleared here; show_open_file_dialog sets
    // the multiple-files bit again when its caller asks for it.
    o.optionFlags &= ~(kNavAllowPreviews | kNavAllowStationery | kNavAllowMultipleFiles);
    o.optionFlags |= kNavDontAutoTranslate | kNavDontAddTranslateItems;
    // The package bits depend on the library's version: 0x02008000 passes this test, 0x02007FFF
    // does not.
    if (NavLibraryVersion() > 0x02007FFF) {
        o.optionFlags |= kNavSupportPackages;
        o.optionFlags &= ~kNavAllowOpenPackages;
    }
    if (openOrSave && NavLibraryVersion() >= 0x03008000)
        o.optionFlags |= kNavPreserveSaveFileExtension;
    return o;
}

CFStringEncoding AppEncoding() { return CFStringEncoding(GetApplicationTextEncoding()); }

// The pop-up entries: optionally "All Readable Documents" and "-", then each filter's description.
CFArrayRef PopupEntries(Made& made, const KytFileFilter* filters, int count, bool allTypes)
{
    // The two extra places are for the "All Readable Documents" entry and its separator. With them
    // filter 0 is entry 2 of the pop-up, without them entry 0.
    CFMutableArrayRef a = CFArrayCreateMutable(nullptr, count + 2, &kCFTypeArrayCallBacks);
    if (!a)
        throw memFullErr;
    // Recorded before it is filled, so the array is released even if making an entry throws.
    made.refs.push_back(a);
    if (allTypes) {
        CFArrayAppendValue(a, made.Text(kKytAllReadableDocuments, kCFStringEncodingUTF8));
        CFArrayAppendValue(a, made.Text("-", kCFStringEncodingUTF8));
    }
    for (int i = 0; i < count; ++i)
        CFArrayAppendValue(a, made.Text(filters[i].description, kCFStringEncodingUTF8));
    return a;
}

// Throws the bare status, which ends up in the calling function's catch (...); the value itself is
// not passed on to the program.
void Check(OSStatus s)
{
    if (s != noErr)
        throw s;
}

void CancelTracking(KytWindow* window)
{
    if (window)
        window->CancelTracking();
}

// Each index gets its own key, so dialogs opened with different indexes keep separate remembered
// folders.
UInt32 PreferenceKey(int keyIndex) { return kKytNavPreferenceKeyBase + UInt32(keyIndex); }

}  // namespace

// Appends to paths without clearing it and returns true when the user opened at least one file.
// Cancelling and failing both give false.
bool show_open_file_dialog(KytWindow* window, std::vector<std::string>& paths, const char* title,
                           const KytFileFilter* filters, int filterCount, int* filterIndex, const char* startFolder,
                           int keyIndex, bool allowMultiple, bool allTypes)
{
    Made made;
    KytFileDialogState state;
    bool opened = false;
    try {
        NavDialogCreationOptions o = CommonOptions(true);
        if (allowMultiple)
            o.optionFlags |= kNavAllowMultipleFiles;
        o.preferenceKey = PreferenceKey(keyIndex);
        o.modality = kWindowModalityAppModal;
        o.clientName = made.Text(KytRegistry::GetApplicationName(), AppEncoding());
        o.windowTitle = made.Text(title ? title : "", kCFStringEncodingUTF8);
        state.initialFolder = startFolder ? startFolder : "";
        // Without an array the count can't be trusted to index anything, so it is forced to 0.
        if (!filters)
            filterCount = 0;
        // A choice needs at least two filters. A single one gets no pop-up but is still placed in
        // the state for the callbacks.
        if (filterCount < 2) {
            o.optionFlags |= kNavNoTypePopup;
            if (filterCount == 1)
                state.filters.push_back(const_cast<KytFileFilter*>(&filters[0]));
            state.current = 0;
        } else {
            // The state points into the caller's array, so the filters must stay alive until the
            // dialog is done.
            for (int i = 0; i < filterCount; ++i)
                state.filters.push_back(const_cast<KytFileFilter*>(&filters[i]));
            state.allReadable = allTypes;
            // -1 stands for the "All Readable Documents" entry; otherwise the caller's index is
            // the starting filter, or 0 if none is given.
            state.current = allTypes ? -1 : (filterIndex ? *filterIndex : 0);
            o.popupExtension = PopupEntries(made, filters, filterCount, allTypes);
        }
        Check(NavCreateGetFileDialog(&o, nullptr, KytNavOpenEventProc, nullptr, KytNavFilterProc, &state,
                                     &made.dialog));
        const OSStatus ran = NavDialogRun(made.dialog);
        // Done before the status is checked, so that it happens after a failed run as well.
        CancelTracking(window);
        Check(ran);
        // Starts out empty and invalid, because the disposal below is also reached when the user
        // cancelled and no reply was fetched.
        NavReplyRecord reply{false, false, {}, {}};
        if (NavDialogGetUserAction(made.dialog) == kNavUserActionOpen &&
            NavDialogGetReply(made.dialog, &reply) == noErr && reply.validRecord) {
            for (const AEDesc& item : reply.selection) {
                FSRef ref;
                std::string path;
                if (KytDescToFSRef(&ref, &item) != noErr || KytFSRefToPath(ref, path) != noErr) {
                    NavDisposeReply(&reply);
                    return false;  // the paths before it stay appended
                }
                paths.push_back(path);
                opened = true;
                // One path is enough when the caller wants a single file, even if the reply lists
                // more.
                if (!allowMultiple)
                    break;
            }
            if (filterIndex)
                *filterIndex = allTypes ? -1 : state.current;
        }
        NavDisposeReply(&reply);
    } catch (...) {
        return false;
    }
    return opened;
}

bool show_save_file_dialog(KytWindow*, std::string& path, const char* name, const char* title,
                           const KytFileFilter* filters, int filterCount, int* filterIndex, const char*, int keyIndex,
                           NavReplyRecord** replyOut)
{
    Made made;
    KytFileDialogState state;
    // Lives on the heap because an accepted reply can be handed over to the caller through
    // replyOut.
    auto reply = std::make_unique<NavReplyRecord>(NavReplyRecord{false, false, {}, {}});
    bool saved = false;
    try {
        if (!filters)
            filterCount = 0;
        const int index = filterIndex ? *filterIndex : 0;
        NavDialogCreationOptions o = CommonOptions(true);
        o.preferenceKey = PreferenceKey(keyIndex);
        o.modality = kWindowModalityAppModal;
        o.clientName = made.Text(KytRegistry::GetApplicationName(), kCFStringEncodingUTF8);
        o.windowTitle = made.Text(title ? title : "", kCFStringEncodingUTF8);
        std::string proposed;
        KytMakeSafeFileName(name, proposed);
        // The name may be empty after being made safe, and the dialog should still propose
        // something. The extension is added after this test, so it also lands on "untitled".
        if (proposed.empty())
            proposed = "untitled";
        // Nothing is put between name and extension, so the dot must be part of the filter's
        // extension. An index outside the filters adds none.
        if (index >= 0 && index < filterCount)
            proposed += filters[index].extension;
        o.saveFileName = made.Text(proposed, kCFStringEncodingUTF8);
        for (int i = 0; i < filterCount; ++i)
            state.filters.push_back(const_cast<KytFileFilter*>(&filters[i]));
        if (filterCount < 2) {
            o.optionFlags |= kNavNoTypePopup;
            state.current = 0;
        } else {
            o.popupExtension = PopupEntries(made, filters, filterCount, false);
            state.current = index;
        }
        // An index outside the filters, such as -1, gives type 0 instead of reading past the
        // array.
        const OSType type = state.current >= 0 && state.current < filterCount
                                ? KytSoundFileTypeFromExtension(filters[state.current].extension.c_str())
                                : 0;
        Check(NavCreatePutFileDialog(&o, type, FourCC("****"), KytNavSaveEventProc, &state, &made.dialog));
        Check(NavDialogRun(made.dialog));
        if (NavDialogGetUserAction(made.dialog) == kNavUserActionSaveAs &&
            NavDialogGetReply(made.dialog, reply.get()) == noErr && reply->validRecord && !reply->selection.empty()) {
            // The reply's selection holds the folder and saveFileName the bare name. The two are
            // joined here by way of the file system's own name type.
            FSRef folder;
            Check(KytDescToFSRef(&folder, &reply->selection[0]));
            CFStringRef fileName = made.Text(reply->saveFileName, kCFStringEncodingUTF8);
            HFSUniStr255 hfs;
            Check(KytCFStringToHFSName(fileName, &hfs));
            std::string chosen;
            Check(KytGetChildPath(folder, hfs, chosen));
            // Assigned once every step has succeeded, so a failed conversion leaves the caller's
            // path as it was.
            path = chosen;
            if (filterIndex)
                *filterIndex = state.current;
            saved = true;
        }
    } catch (...) {
        saved = false;
    }
    // On success with replyOut set, the caller owns the record and has to dispose of it and delete
    // it. In the other cases its contents are disposed of here and the unique_ptr frees the
    // record.
    if (saved && replyOut)
        *replyOut = reply.release();
    else
        NavDisposeReply(reply.get());
    return saved;
}

bool show_choose_folder_dialog(KytWindow* window, std::string& path, const char* title, const char* startFolder,
                               int keyIndex)
{
    Made made;
    KytFileDialogState state;
    state.current = 0;
    state.allReadable = true;
    state.initialFolder = startFolder ? startFolder : "";
    try {
        NavDialogCreationOptions o = CommonOptions(false);
        o.preferenceKey = PreferenceKey(keyIndex);
        o.clientName = made.Text(KytRegistry::GetApplicationName(), kCFStringEncodingUTF8);
        o.windowTitle = made.Text(title ? title : "", kCFStringEncodingUTF8);
        Check(NavCreateChooseFolderDialog(&o, KytNavOpenEventProc, nullptr, &state, &made.dialog));
        const OSStatus ran = NavDialogRun(made.dialog);
        CancelTracking(window);
        Check(ran);
        NavReplyRecord reply{false, false, {}, {}};
        bool chosen = false;
        // Exactly one folder is expected; an empty or longer selection counts as nothing chosen.
        if (NavDialogGetUserAction(made.dialog) == kNavUserActionChoose &&
            NavDialogGetReply(made.dialog, &reply) == noErr && reply.validRecord && reply.selection.size() == 1) {
            AEDesc asSpec;
            FSSpec spec;
            std::string folder;
            // The item goes from descriptor to FSSpec to path, each step running only if the one
            // before it worked. If one fails, path is untouched and the result is false, as for a
            // cancel.
            if (AECoerceDesc(&reply.selection[0], typeFSS, &asSpec) == noErr && AEGetFSSpec(&asSpec, &spec) == noErr &&
                KytFSSpecToPath(spec, folder) == noErr) {
                path = folder;
                chosen = true;
            }
        }
        NavDisposeReply(&reply);
        return chosen;
    } catch (...) {
        return false;
    }
}

int ask_save_changes(KytWindow* window, const char* name, const char* kind)
{
    Made made;
    try {
        // The kind is lowercased because it stands in mid-sentence: kind "Song" and name "Demo"
        // ask about the changes made to the song "Demo".
        std::string lower = kind ? kind : "";
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const std::string question = "Do you want to save the changes you made to the " + lower + " \"" +
                                     std::string(name ? name : "") + "\"?";
        NavDialogCreationOptions o;
        Check(NavGetDefaultDialogCreationOptions(&o));
        o.preferenceKey = kKytNavSaveChangesKey;
        o.modality = kWindowModalityAppModal;
        const char* app = KytRegistry::GetApplicationName();
        o.clientName = made.Text(app, AppEncoding());
        o.windowTitle = made.Text(app, AppEncoding());
        o.saveFileName = made.Text(name ? name : "", AppEncoding());
        o.message = made.Text(question, AppEncoding());
        Check(NavCreateAskSaveChangesDialog(&o, kNavSaveChangesClosingDocument, nullptr, nullptr, &made.dialog));
        const OSStatus ran = NavDialogRun(made.dialog);
        CancelTracking(window);
        Check(ran);
        // 1 is save, 2 is don't save, and any other action, cancel included, is 3.
        switch (NavDialogGetUserAction(made.dialog)) {
        case kNavUserActionSaveChanges: return 1;
        case kNavUserActionDontSaveChanges: return 2;
        default: return 3;
        }
    } catch (...) {
        return 2;
    }
}
