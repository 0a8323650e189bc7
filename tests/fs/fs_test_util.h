// Small helpers of the file-system tests: temporary folders, environment guards, file bytes.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace zntest {

struct TempDir {
    std::string path;
    // mkdtemp creates a new folder under /tmp, named from the template with XXXXXX replaced.
    TempDir() {
        char tmpl[] = "/tmp/zn_fs_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        // The error_code overload makes a failed removal quiet instead of throwing out of a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Restores an environment variable when the test ends.
struct EnvGuard {
    std::string name;
    // The value is left empty when the variable was unset, so the destructor unsets it again
    // rather than setting it to an empty string.
    std::optional<std::string> old;
    explicit EnvGuard(const char* n) : name(n) {
        if (const char* v = getenv(n)) old = v;
    }
    ~EnvGuard() {
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

inline void MakeDirs(const std::string& path) {
    std::filesystem::create_directories(path);
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::path p(path);
    // Missing parent folders are made first. The trunc flag replaces any old content.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // This overload copies the bytes into a string and writes through the string version.
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

inline std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // This returns nullopt when the file does not open, so tests can tell a missing file from an
    // empty one.
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a link counts as existing even when its target is gone.
    return lstat(path.c_str(), &st) == 0;
}

// The names in a folder (hidden ones too), sorted; empty when it does not open.
inline std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error_code overload, a missing folder gives an empty loop instead of an exception.
    // The iterator never yields "." or "..".
    for (const auto& entry : std::filesystem::directory_iterator(path, ec))
        names.push_back(entry.path().filename().string());
    // Sorting makes the result comparable with fixed vectors whatever order the directory lists
    // its names in.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace zntest
