#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>

namespace simkit {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Room of `bytes` (a multiple of kHugePage) aligned to kHugePage and marked
// for huge pages, where the kernel has them: a large array reached all
// over then takes few of the processor's address translations. nullptr if
// it cannot be had; give it back with munmap.
inline void* mapHuge(std::size_t bytes)
{
    std::size_t const span = bytes + kHugePage;
    void* const m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        return nullptr;
    std::uintptr_t const lo = reinterpret_cast<std::uintptr_t>(m);
    std::uintptr_t const at = (lo + kHugePage - 1) & ~(kHugePage - 1);
    if (at != lo)
        munmap(m, at - lo);
    if (std::size_t const tail = lo + span - (at + bytes))
        munmap(reinterpret_cast<void*>(at + bytes), tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(at), bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(at);
}

}  // namespace simkit
