// A folder of its own for one test or benchmark: made fresh under the system's
// temporary folder (its real path, links resolved) and removed with everything
// in it afterwards, also when the test took its permissions away.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace testsupport {

class TempDir {
public:
    // The folder is named "<prefix>-XXXXXX". When it cannot be made, path is
    // "/nonexistent" and operator bool is false, so the test's first file
    // fails rather than landing in the working folder.
    explicit TempDir(const std::string& prefix = "corvane")
    {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / (prefix + "-XXXXXX")).string();
        if (ec || !mkdtemp(pattern.data()))
            return;
        const std::filesystem::path real = std::filesystem::canonical(pattern, ec);
        path = ec ? pattern : real.string();
        made = true;
    }
    ~TempDir()
    {
        if (!made)
            return;
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    explicit operator bool() const { return made; }
    std::string File(const std::string& name) const { return path + "/" + name; }
    // Writes bytes to a file of the folder; its path.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(File(name), std::ios::binary) << bytes;
        return File(name);
    }

    std::string path = "/nonexistent";

private:
    bool made = false;
};

}  // namespace testsupport
