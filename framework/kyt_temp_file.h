// A temporary file that removes itself, and the installation of the shipped
// empty library file.
#pragma once
#include <cstdio>
#include <string>

// Any thread. A file in the user's private temporary folder, open for update
// from construction to destruction; destruction closes and deletes it.
class KytTempFile {
public:
    // Opens "w+b" when binary, else "w+"; file stays null when the file cannot
    // be made.
    explicit KytTempFile(bool binary = true);
    ~KytTempFile();
    KytTempFile(const KytTempFile&) = delete;
    KytTempFile& operator=(const KytTempFile&) = delete;

    FILE* file = nullptr;
    std::string path;
};

// Any thread. Copies the shipped "OriginalDatabase.cvl" resource to the
// destination (mode 0644), replacing what is there only when the whole copy
// has reached the disk; false on any failure, leaving the destination as it was.
bool copy_original_database(const char* destination);
// The same; on failure why says what failed, on which file, and the system's
// reason ("cannot write the library /…/x.cvl: No space left on device").
bool copy_original_database(const char* destination, std::string& why);
