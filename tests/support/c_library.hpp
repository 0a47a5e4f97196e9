// A shared library that is surely there and loaded already, and no plugin of the program: the C
// library's file, found by a function of its own, which no sanitizer stands in for.
#pragma once

#include <dlfcn.h>
#include <gnu/libc-version.h>

#include <string>

namespace fanfoldr::testing {

inline std::string c_library() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&::gnu_get_libc_version), &info) == 0 ||
        info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

} // namespace fanfoldr::testing
