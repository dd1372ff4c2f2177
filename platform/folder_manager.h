// Folder Manager stand-in: the Mac standard folders mapped onto the user's
// XDG folders (one table in folder_manager.cpp, because abbreviated paths
// stored in presets depend on it), and the File Manager calls that make
// folders and paths, over POSIX.
#pragma once
#include "platform/file_manager.h"

#include <string>

enum : OSStatus {
    dupFNErr = -48,  // an item of that name exists (a file where a folder should be)
};

// Any thread. The POSIX path of a reference into a buffer of maxPathSize
// bytes; paramErr when it does not fit, fnfErr when the item has gone.
OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);
// Any thread. Makes the folder name (one path component) inside parent and
// answers its reference; an existing folder is answered as it is, a file of
// that name gives dupFNErr.
OSErr FSCreateFolderChild(const FSRef* parent, const std::string& name, FSRef* child);

// Folder Manager. Domains and folder types that the program asks for.
enum : SInt16 {
    kOnSystemDisk = -32768,
    kOnAppropriateDisk = -32767,
    kSystemDomain = -32766,
    kLocalDomain = -32765,
    kUserDomain = -32763,
};
constexpr OSType kApplicationSupportFolderType = FourCC("asup");
constexpr OSType kDomainLibraryFolderType = FourCC("dlib");
constexpr OSType kPreferencesFolderType = FourCC("pref");
constexpr OSType kTemporaryFolderType = FourCC("temp");
constexpr OSType kMusicDocumentsFolderType = 0xB5646F63;  // '\xB5doc'
constexpr OSType kInstalledResourcesFolderType = FourCC("kres");  // ours: the product's installed resources
constexpr OSType kCurrentUserFolderType = FourCC("cusr");
constexpr OSType kDocumentsFolderType = FourCC("docs");
constexpr OSType kDesktopFolderType = FourCC("desk");
constexpr OSType kApplicationsFolderType = FourCC("apps");

// Where each standard folder lies here:
//   user   'asup'  $XDG_DATA_HOME (~/.local/share)
//   user   'dlib'  $XDG_STATE_HOME (~/.local/state)/Kytmark Systems ("Logs" inside)
//   user   'pref'  $XDG_CONFIG_HOME (~/.config)
//   local  'pref'  the first folder of $XDG_CONFIG_DIRS (/etc/xdg), read only
//   local  'kres'  the installed resources (what the local Application Support
//                  product folder held): $CORVANE_RESOURCES, else the folder
//                  "resources" beside the binary or shared object holding this code
//   user   '\xB5doc' XDG_MUSIC_DIR of user-dirs.dirs (as xdg-user-dir MUSIC reads it), else ~/Music
//   user   'cusr'  the home folder: $HOME, else the password database's entry
//   user   'docs'  XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents
//   user   'desk'  XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop
//   local  'dlib'  the first folder of $XDG_DATA_DIRS (/usr/local/share), read only
//   local  'apps'  /opt, where self-contained applications are installed, read only
//   any    'temp'  a per-user folder of mode 0700: $XDG_RUNTIME_DIR/corvane, else
//                  $XDG_CACHE_HOME (~/.cache)/Kytmark Systems/tmp; refused when
//                  another user owns it or others may write it
// createFolder makes missing levels (not for the read-only and resource folders).
OSErr FSFindFolder(SInt16 domain, OSType folderType, Boolean createFolder, FSRef* found);
// The same as a path, without requiring it to exist when createFolder is false
// (then fnfErr comes with the path filled in).
OSErr FSFindFolderPath(SInt16 domain, OSType folderType, Boolean createFolder, std::string* path);

// The maker's folder inside the user's support and library folders.
inline constexpr const char* kMakerFolderName = "Kytmark Systems";
