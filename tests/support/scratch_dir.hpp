// A fresh short directory under /tmp for one test, removed with everything in it afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace fanfoldr::testing {

// The constructor lets mkdtemp create the directory and keeps its name; the helpers resolve names
// against that path, and the destructor deletes the tree. Copying is deleted because a second
// owner of the same path would remove it while the first still used it.
struct scratch_dir {
    std::filesystem::path path;
    scratch_dir() {
        // mkdtemp overwrites the six X characters in place, so this must be a writable array, not
        // a pointer to a literal.
        char name[] = "/tmp/ffXXXXXX";
        if (!::mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
        path = name;
    }
    ~scratch_dir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path / name; }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    bool exists(const std::string& name) const {
        // symlink_status does not follow links, so a dangling link counts as existing.
        return std::filesystem::exists(std::filesystem::symlink_status(path / name));
    }
};

} // namespace fanfoldr::testing
