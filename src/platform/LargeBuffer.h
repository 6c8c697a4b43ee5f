#pragma once
// File-sized buffers: a fresh one is faulted in page by page as it is first written, and with
// 4 KiB pages that costs more than the copy itself. Asking for huge pages (where the system
// offers them on request) makes it a few faults per 2 MiB instead.
#include <cstddef>
#include <cstdint>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform {

// Advises huge pages for the whole 2 MiB pages inside the string's capacity; a hint only.
inline void AdviseHugePages(std::string& buffer) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (start + buffer.capacity()) & ~(kHuge - 1);
    if (end > first) {
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
#else
    (void)buffer;
#endif
}

}  // namespace platform
