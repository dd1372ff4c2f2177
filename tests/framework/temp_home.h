// A throw-away home for tests: a fresh folder with the XDG folders, the
// resource folder and the system configuration folder pointed into it, put
// back as they were afterwards.
#pragma once
#include <gtest/gtest.h>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

class TempHome {
public:
    TempHome()
    {
        EXPECT_TRUE(folder);
        Set("HOME", root);
        Set("XDG_CONFIG_HOME", root + "/config");
        Set("XDG_DATA_HOME", root + "/data");
        Set("XDG_STATE_HOME", root + "/state");
        Set("XDG_CACHE_HOME", root + "/cache");
        Set("XDG_CONFIG_DIRS", root + "/etc-xdg");
        Set("CORVANE_RESOURCES", root + "/resources");
        Unset("XDG_RUNTIME_DIR");
        Unset("XDG_MUSIC_DIR");
    }
    ~TempHome()
    {
        for (auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    void Set(const std::string& name, const std::string& value)
    {
        Remember(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name)
    {
        Remember(name);
        unsetenv(name.c_str());
    }

    // Writes a file, making its folders.
    static void Write(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs a shell command line of the test's own making; its standard output.
    static std::string Run(const std::string& command, int* status = nullptr)
    {
        return testsupport::RunCommand(command, status);
    }

private:
    testsupport::TempDir folder{"corvane-home"};

public:
    const std::string root = folder.path;

private:
    void Remember(const std::string& name)
    {
        if (saved.count(name))
            return;
        const char* v = getenv(name.c_str());
        saved[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved;
};
