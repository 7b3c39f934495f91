#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace simkit {

// Blocks of one size kept for reuse, taken and given back from any thread.
// What is made on one thread and dropped on another (a sweep, a cut's
// owners' count) goes back to malloc's other per-thread cache, which does
// not hand it out again; here it is, behind a lock held for a few
// instructions. It never holds more than were live at once, and at most kKeep.
// Constant-initialised and never torn down, as a global: a block given back
// during exit still finds its store.
template <std::size_t kKeep>
class KeptBlocks {
public:
    void* take()
    {
        lock();
        void* const p = m_count != 0 ? m_free[--m_count] : nullptr;
        m_busy.store(false, std::memory_order_release);
        return p;
    }
    bool keep(void* p)
    {
        lock();
        bool const kept = m_count < kKeep;
        if (kept)
            m_free[m_count++] = p;
        m_busy.store(false, std::memory_order_release);
        return kept;
    }
    // For an operator new and delete or an allocator: blocks of the kept
    // size are reused, others (a derived class's, an array) go to the heap.
    void* allocate(std::size_t size, std::size_t blockSize)
    {
        if (size == blockSize)
            if (void* const p = take())
                return p;
        return ::operator new(size);
    }
    void release(void* p, std::size_t size, std::size_t blockSize) noexcept
    {
        if (p && size == blockSize && keep(p))
            return;
        ::operator delete(p);
    }

private:
    void lock()
    {
        while (m_busy.exchange(true, std::memory_order_acquire))
            while (m_busy.load(std::memory_order_relaxed)) {
#if defined(__x86_64__) || defined(__i386__)
                _mm_pause();
#endif
            }
    }
    std::atomic<bool> m_busy{false};
    std::size_t m_count = 0;
    void* m_free[kKeep] = {};
};

}  // namespace simkit
