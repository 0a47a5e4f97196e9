// The one loop that hands bytes to a handle until all are taken.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>

namespace fanfoldr {

// Goes on after short writes. False, GetLastError telling why, once the system takes nothing
// more; a write that takes nothing and says nothing counts as a full disk.
inline bool full_write(HANDLE handle, const char* bytes, std::size_t size) noexcept {
    while (size > 0) {
        DWORD put = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
        if (!WriteFile(handle, bytes, ask, &put, nullptr)) return false;
        if (put == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        bytes += put;
        size -= put;
    }
    return true;
}

} // namespace fanfoldr
