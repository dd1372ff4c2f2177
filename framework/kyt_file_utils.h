// Small file utilities: existence and file references, extensions and names,
// sound-file types, reading a text file, temporary files, and opening files,
// folders and URLs in the user's applications.
#pragma once
#include "platform/apple_events.h"

#include <string>

// The application's creator code, set by the program's entry before anything
// else runs; the file dialogs mark their pop-up entries with it.
extern OSType KytCreatorCode;

// Any thread. True when the path names an existing file or folder.
bool KytFileExists(const char* path);
// Any thread. The FSSpec of an existing item and whether it is a folder
// (isFolder may be null); paramErr when spec is null, else the File Manager's error.
OSErr KytPathToFSSpec(const char* path, FSSpec* spec, bool* isFolder);
// Any thread. The FSRef of a file-item descriptor: a typeFSRef one directly or
// by coercion, else through an FSSpec (directly or by coercion); the error of
// the last route tried.
OSErr KytDescToFSRef(FSRef* ref, const AEDesc* desc);

// Any thread. The sound-file type of an extension with its dot, compared
// exactly: ".aif" and ".aiff" 'AIFF', ".aifc" 'AIFC', ".wav" 'WAVE', ".mp3"
// 'MPG3'; anything else 0.
OSType KytSoundFileTypeFromExtension(const char* extension);
// Any thread. remove(); 0 on success.
int KytRemoveFile(const char* path);
// Any thread. Opens the URL in the user's web browser; false for text that
// is not a URL or when the launch fails.
bool KytLaunchUrl(const char* url);
// Any thread. The last '.' of a file name, or its terminating zero.
const char* KytFindExtension(const char* name);
char* KytFindExtension(char* name);
// Any thread. The character after the last '/', or the path itself.
const char* KytFindFileName(const char* path);
char* KytFindFileName(char* path);
// Any thread. Ends the name at its last '.'; answers the cut (the terminating
// zero when there was no '.').
char* KytStripExtension(char* name);
// Any thread. out = name with white space made ' ', other control characters
// removed and '/' made '-'.
void KytMakeSafeFileName(const char* name, std::string& out);
// Any thread. out = the whole file; false when it cannot be opened or read.
bool KytReadTextFile(const char* path, std::string& out);
// Any thread. Creates a new empty file, readable by the user alone, named
// "kyt_temp_" and an eight-digit number from a process-wide counter, in the
// user's private temporary folder (never a shared one), and answers its path;
// numbers whose files exist are skipped. False when the folder cannot be had
// or the file cannot be made.
bool KytMakeTempFilePath(std::string& out);
// Any thread. The same file, made the same way, left open for reading and
// writing: answers its descriptor (the caller closes it), or -1 with out
// untouched.
int KytCreateTempFile(std::string& out);
// Any thread. Opens the file or folder in its default application; false when
// the path names nothing or the launch fails.
bool KytOpenWithDefaultApp(const char* path);
