// Path variables: named standard folders through which stored paths stay
// portable. A path inside one of them is stored as "%name%/relative path" and
// expanded again on load, with a bounded search by file name when the file has
// moved. All strings are UTF-8 POSIX paths.
//
// Variables, in registration order (the folders come from the one folder
// table of platform/folder_manager.cpp, read at each lookup):
//   common_library      local library: first folder of $XDG_DATA_DIRS
//   user_library        user library: $XDG_STATE_HOME/Kytmark Systems
//   user_home           $HOME
//   user_documents      XDG_DOCUMENTS_DIR or ~/Documents
//   user_desktop        XDG_DESKTOP_DIR or ~/Desktop
//   common_application  /opt
//   audio_library       the user's sound folder, once an instrument document registered it
//
// Threads: registration, lookups, abbreviation and expansion run on the UI
// thread (the registry has no lock).
#pragma once
#include "framework/kyt_string_data_proxy.h"

#include <string>

// How long one expansion or tree search may walk folders before it gives up:
// a missing file must not freeze the interface for minutes on a huge tree.
constexpr int kPathSearchMilliseconds = 5000;

// The name's ASCII letters lower-cased, its ASCII digits and its '_', in
// order; every other byte is dropped ("User_Home" -> "user_home").
std::string KytNormalizePathVariableName(const std::string& name);

// UI thread. Registers the proxy under the normalised name (the registry
// keeps one reference). The first registration of a name wins: a later one
// drops its reference (deleting a proxy nobody else holds).
void KytRegisterPathVariable(const std::string& name, const KytStringDataProxyRef& proxy);
// UI thread. Registers "audio_library" (the registry's sound folder, read at
// each lookup) unless it is registered already. Instrument documents call it
// when they are constructed.
void KytRegisterAudioLibraryPathVariable();

// UI thread. The variable's folder without its trailing '/'; "" when no
// variable has the normalised name.
std::string KytGetPathVariable(const std::string& name);

// UI thread. "%name%/relative" for the variable whose folder holds the
// absolute path with the shortest relative part (the earlier variable on a
// tie); the path unchanged when no folder holds it, when it is a folder itself,
// or when it is not an absolute path free of "." and ".." components.
std::string KytAbbreviatePath(const std::string& path);

// UI thread. The full path of the existing file that a stored path (absolute,
// or abbreviated) names, or "". With search set, a missing file is looked for
// by name below the standard folders (depth levels deep), for at most
// kPathSearchMilliseconds. An abbreviated path with a "." or ".." component
// never leaves its variable's folder: it expands to "".
std::string KytExpandPath(const std::string& stored, bool search, int depth);

// UI thread. The full path of the first entry called name (file or folder)
// in folder or, while depth is not 0, in its sub-folders (hidden ones too, in
// listing order, each real folder once, so symbolic-link loops end); "" when
// there is none, when name is not one path component, or when the search ran
// out of time.
std::string KytFindFileInTree(const std::string& folder, const std::string& name, int depth);

// Any thread. The folder part of a path, with its trailing '/': /a/b/c.wav ->
// /a/b/, /a/b/ -> /a/, "c.wav" and "/" -> "".
std::string KytRemoveLastPathComponent(const std::string& path);
