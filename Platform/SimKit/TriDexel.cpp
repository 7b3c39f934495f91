#include "Platform/SimKit/TriDexel.h"

#include "GeomImpl/ZGrid.h"
#include "Platform/SimKit/HugePages.h"
#include "Platform/SimKit/LatticeSpan.h"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace simkit {

namespace {

// So that cuts meeting a face again at (nearly) the same place do not split
// lines into crumbs.
constexpr double kSliver = kDexelSliver;

// The float next to f downward or upward, as std::nextafter gives it, by
// its bits: summaries round every changed line, and the library call
// showed in profiles. f is not NaN.
inline float floatStep(float f, bool up)
{
    if (f == 0)
        return up ? std::numeric_limits<float>::denorm_min() : -std::numeric_limits<float>::denorm_min();
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    b += (f > 0) == up ? 1u : ~0u;
    std::memcpy(&f, &b, sizeof b);
    return f;
}

inline float floatBelow(double x)
{
    float f = static_cast<float>(x);
    return static_cast<double>(f) > x ? floatStep(f, false) : f;
}

inline float floatAbove(double x)
{
    float f = static_cast<float>(x);
    return static_cast<double>(f) < x ? floatStep(f, true) : f;
}

// The short lines' blocks of one model. A cut that splits a line moves it
// off its inline segment or grows its block by a segment, and lines grow
// far more than they shrink, so the allocator's small-block caches miss
// nearly every time. Lines of up to kMost segments take blocks from large
// chunks instead, of the size asked or kLeast (its capacity in the 8 bytes
// before it), and give them back to free lists by size; longer lines stay with
// the allocator. Each thread keeps lists of its own; one holding many free
// blocks of a size passes some on to the others. Blocks of sizes no longer
// asked for (lines of a plate with many holes grow a segment a hole, all
// alike) are won back by renew(). The chunks go back when the model dies,
// whichever thread it dies on.
class SegmentStore {
public:
    static constexpr std::uint32_t kMost = 8;

    SegmentStore() : m_id(++s_ids) {}
    ~SegmentStore() { freeChunks(m_locals); }
    SegmentStore(SegmentStore const&) = delete;
    SegmentStore& operator=(SegmentStore const&) = delete;

    // A block's header: its capacity in the low byte, its tag above. Blocks
    // of one non-zero tag hold the same bits (the tag moves with a copy of
    // them, and any other write clears it): a run of alike lines is told by
    // one word a line.
    static std::uint32_t capacity(Segment const* p) { return reinterpret_cast<unsigned char const*>(p)[-kHeader]; }
    static constexpr std::uint64_t kNoTag = ~std::uint64_t(0);  // matches no block
    static std::uint64_t header(Segment const* p)
    {
        std::uint64_t h;
        std::memcpy(&h, reinterpret_cast<char const*>(p) - kHeader, sizeof h);
        return h;
    }
    static std::uint64_t tag(Segment const* p) { return header(p) >> 8; }
    static void setHeader(Segment* p, std::uint64_t h) { std::memcpy(reinterpret_cast<char*>(p) - kHeader, &h, sizeof h); }
    // The tag a run compares with: kNoTag for a block without one.
    static std::uint64_t tagOrNone(Segment const* p)
    {
        std::uint64_t const t = tag(p);
        return t != 0 ? t : kNoTag;
    }
    static void setTag(Segment* p, std::uint64_t t)
    {
        std::uint64_t const h = (t << 8) | capacity(p);
        std::memcpy(reinterpret_cast<char*>(p) - kHeader, &h, sizeof h);
    }
    // Room for cap segments, 2 <= cap <= kMost.
    Segment* take(std::uint32_t cap) { return takeFrom(local(), cap); }
    // A tag no block had before, for what `p` holds now (out of line: once a
    // run).
    __attribute__((noinline)) void tagAnew(Segment* p);
    // Out of line, as are the lines' moves to new blocks: inlined into the
    // passes' loops they cost more there than the calls.
    __attribute__((noinline)) void give(Segment* p) { giveTo(local(), p); }
    std::size_t bytes() const { return m_chunkBytes.load(std::memory_order_relaxed); }
    // Whether the free blocks have grown to more than a quarter of what is
    // in use, and to more than a quarter of the line records renew() reads.
    // No other thread may use the store meanwhile.
    bool wasteful(std::size_t lines) const
    {
        std::size_t idle = 0, tails = 0;
        for (std::unique_ptr<Local> const& l : m_locals) {
            tails += static_cast<std::size_t>(l->end - l->at);
            for (std::uint32_t c = 2; c <= kMost; ++c)
                idle += l->freeCount[c] * blockBytes(c);
        }
        for (std::uint32_t c = 2; c <= kMost; ++c)
            idle += m_shared[c].size() * blockBytes(c);
        std::size_t const all = bytes(), used = all - std::min(all, idle + tails);
        return idle > std::max(used / 4, lines * 8);
    }
    // Moves every block in use to new chunks, tightly: eachBlock(move) calls
    // move(Segment*&, count) on each (the count the block holds). No other
    // thread may use the store meanwhile. Should memory run out, the blocks
    // not moved yet stay where they are, and the old chunks with them.
    template <class F>
    void renew(F&& eachBlock)
    {
        std::vector<std::unique_ptr<Local>> old;
        old.reserve(m_locals.size() + 1);  // room to put them back
        old.swap(m_locals);
        std::size_t const oldBytes = m_chunkBytes.exchange(0, std::memory_order_relaxed);
        m_threads.store(0, std::memory_order_relaxed);  // the old lists are no thread's again
        m_id = ++s_ids;  // the threads' entries for the old lists no longer match
        for (std::uint32_t c = 2; c <= kMost; ++c) {
            std::vector<Segment*>().swap(m_shared[c]);
            m_sharedCount[c].store(0, std::memory_order_relaxed);
        }
        try {
            eachBlock([this](Segment*& p, std::uint32_t count) {
                Segment* q = take(count);
                std::memcpy(q, p, count * sizeof(Segment));
                p = q;
            });
        } catch (...) {
            for (std::unique_ptr<Local>& l : old) {
                l->thread = std::thread::id();  // no thread's: its lists are not used again
                m_locals.push_back(std::move(l));
            }
            m_chunkBytes.fetch_add(oldBytes, std::memory_order_relaxed);
            throw;
        }
        freeChunks(old);
    }

private:
    static constexpr std::size_t kHeader = 8;
    // Lines of two segments take room for three: most grow to three (a
    // pocket's walls and an island or a tooth between) and would leave a
    // block of two idle each, for good.
    static constexpr std::uint32_t kLeast = 3;
    static constexpr std::size_t kSpillAt = 256, kBatch = 128;
    static constexpr std::size_t kFirstChunk = std::size_t(16) << 10, kMaxChunk = std::size_t(256) << 10;

    // A thread's free blocks of a size, last given first taken: each holds
    // the next one in its first word. Threaded through the blocks, the
    // lists need no room of their own (as arrays they grew by copying, and
    // their pages were faulted in as the idle blocks grew).
    struct Local {
        Segment* freeHead[kMost + 1] = {};
        std::size_t freeCount[kMost + 1] = {};
        char* at = nullptr;
        char* end = nullptr;
        std::uint64_t tagAt = 0, tagEnd = 0;  // the thread's share of m_tags
        std::vector<void*> chunks;
        std::thread::id thread;
    };
    // The store a thread used last and its lists there: a thread works on
    // one model at a time, and ids are never used again, so an entry left
    // by a model that died never matches.
    struct Last {
        std::uint64_t id;
        Local* local;
    };
    static thread_local Last t_last;
    static std::atomic<std::uint64_t> s_ids;

    static std::size_t blockBytes(std::uint32_t cap) { return kHeader + std::size_t(cap) * sizeof(Segment); }
    static Segment* nextFree(Segment const* p)
    {
        Segment* n;
        std::memcpy(&n, p, sizeof n);
        return n;
    }
    static void setNextFree(Segment* p, Segment* n) { std::memcpy(p, &n, sizeof n); }
    // Capacity and no tag.
    static Segment* stamp(char* at, std::uint32_t cap)
    {
        std::uint64_t const h = cap;
        std::memcpy(at, &h, sizeof h);
        return reinterpret_cast<Segment*>(at + kHeader);
    }
    // A new chunk's pages in one call: faulted in one at a time as its
    // blocks are handed out, each costs half as much again (most of the
    // kernel's time in a run). Without the call (older kernels) they come
    // as touched.
    static void populate(char* c, std::size_t bytes)
    {
#ifdef MADV_POPULATE_WRITE
        static std::uintptr_t const page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        std::uintptr_t const lo = (reinterpret_cast<std::uintptr_t>(c) + page - 1) & ~(page - 1);
        std::uintptr_t const hi = (reinterpret_cast<std::uintptr_t>(c) + bytes) & ~(page - 1);
        if (lo < hi)
            madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE);
#else
        (void)c, (void)bytes;
#endif
    }
    static void freeChunks(std::vector<std::unique_ptr<Local>> const& locals)
    {
        for (std::unique_ptr<Local> const& l : locals)
            for (void* c : l->chunks)
                std::free(c);
    }

    Local& local()
    {
        Last const& last = t_last;
        if (last.id == m_id)
            return *last.local;
        return find();
    }
    __attribute__((noinline)) Local& find()
    {
        std::thread::id const me = std::this_thread::get_id();
        std::lock_guard<std::mutex> lock(m_mutex);
        Local* l = nullptr;
        for (std::unique_ptr<Local> const& x : m_locals)
            if (x->thread == me)
                l = x.get();
        if (!l) {
            m_locals.push_back(std::make_unique<Local>());
            l = m_locals.back().get();
            l->thread = me;
            m_threads.fetch_add(1, std::memory_order_relaxed);
        }
        t_last = Last{m_id, l};
        return *l;
    }
    // A block of capacity cap, tagged t (0: none).
    __attribute__((always_inline)) Segment* takeFrom(Local& l, std::uint32_t cap, std::uint64_t t = 0)
    {
        cap = cap < kLeast ? kLeast : cap;
        std::uint64_t const h = cap | (t << 8);
        if (Segment* const p = l.freeHead[cap]) {
            l.freeHead[cap] = nextFree(p);
            --l.freeCount[cap];
            std::memcpy(reinterpret_cast<char*>(p) - kHeader, &h, sizeof h);
            return p;
        }
        // Lines grow more than they shrink: most blocks are new ones.
        std::size_t const size = blockBytes(cap);
        if (m_sharedCount[cap].load(std::memory_order_relaxed) == 0 &&
            size <= static_cast<std::size_t>(l.end - l.at)) {
            std::memcpy(l.at, &h, sizeof h);
            Segment* p = reinterpret_cast<Segment*>(l.at + kHeader);
            l.at += size;
            return p;
        }
        Segment* p = fresh(l, cap);
        std::memcpy(reinterpret_cast<char*>(p) - kHeader, &h, sizeof h);
        return p;
    }
    void giveTo(Local& l, Segment* p)
    {
        std::uint32_t const cap = capacity(p);
        setNextFree(p, l.freeHead[cap]);
        l.freeHead[cap] = p;
        // Alone on the store, a thread would only take its blocks back.
        if (++l.freeCount[cap] > kSpillAt && m_threads.load(std::memory_order_relaxed) > 1)
            spill(l, cap);
    }
    // No free block of this size on the thread: some another thread passed
    // on, else a new one from the thread's chunk.
    __attribute__((noinline)) Segment* fresh(Local& l, std::uint32_t cap)
    {
        if (m_sharedCount[cap].load(std::memory_order_relaxed) != 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::vector<Segment*>& s = m_shared[cap];
            std::size_t const k = std::min(s.size(), kBatch);
            // The last passed on is taken first, as from an array.
            Segment* head = l.freeHead[cap];
            for (std::size_t i = s.size() - k; i < s.size(); ++i) {
                setNextFree(s[i], head);
                head = s[i];
            }
            s.resize(s.size() - k);
            m_sharedCount[cap].store(s.size(), std::memory_order_relaxed);
            if (k != 0) {
                l.freeHead[cap] = nextFree(head);
                l.freeCount[cap] += k - 1;
                return head;
            }
        }
        std::size_t const size = blockBytes(cap);
        if (static_cast<std::size_t>(l.end - l.at) < size) {
            std::size_t const want = std::min(kMaxChunk, kFirstChunk << std::min<std::size_t>(l.chunks.size(), 6));
            l.chunks.reserve(l.chunks.size() + 1);
            char* c = static_cast<char*>(std::malloc(want));
            if (!c)
                throw std::bad_alloc();
            populate(c, want);
            l.chunks.push_back(c);
            m_chunkBytes.fetch_add(want, std::memory_order_relaxed);
            l.at = c;
            l.end = c + want;
        }
        Segment* p = stamp(l.at, cap);
        l.at += size;
        return p;
    }
    // The oldest of the thread's spare blocks of a size, for the others:
    // the list's tail, past the kSpillAt + 1 - kBatch given last.
    __attribute__((noinline)) void spill(Local& l, std::uint32_t cap)
    {
        Segment* keepEnd = l.freeHead[cap];
        for (std::size_t i = 1; i < l.freeCount[cap] - kBatch; ++i)
            keepEnd = nextFree(keepEnd);
        Segment* p = nextFree(keepEnd);
        setNextFree(keepEnd, nullptr);
        l.freeCount[cap] -= kBatch;
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Segment*>& s = m_shared[cap];
        std::size_t const at = s.size();
        s.resize(at + kBatch);
        // Oldest first, as an array's front.
        for (std::size_t i = kBatch; i-- > 0; p = nextFree(p))
            s[at + i] = p;
        m_sharedCount[cap].store(s.size(), std::memory_order_relaxed);
    }

    std::uint64_t m_id;
    std::mutex m_mutex;  // the threads' lists and the shared lists
    std::vector<std::unique_ptr<Local>> m_locals;
    std::vector<Segment*> m_shared[kMost + 1];
    std::atomic<std::size_t> m_sharedCount[kMost + 1] = {};
    std::atomic<std::size_t> m_chunkBytes{0};
    std::atomic<std::size_t> m_threads{0};  // lists of a thread in m_locals
    // Tags handed out, in shares of kTagShare a thread: never twice, up to
    // 2^56 (then blocks go without).
    static constexpr std::uint64_t kTagShare = std::uint64_t(1) << 16, kTagEnd = std::uint64_t(1) << 56;
    std::atomic<std::uint64_t> m_tags{1};

public:
    // take() and give() for a run of lines on this thread: its lists looked
    // up once (the same blocks, in the same order).
    class Hand {
    public:
        explicit Hand(SegmentStore& st) : m_st(st), m_local(st.local()) {}
        __attribute__((always_inline)) Segment* take(std::uint32_t cap, std::uint64_t t = 0)
        {
            return m_st.takeFrom(m_local, cap, t);
        }
        __attribute__((always_inline)) void give(Segment* p) { m_st.giveTo(m_local, p); }
        // A tag no block had before, for what `p` holds now.
        void tagAnew(Segment* p)
        {
            Local& l = m_local;
            if (l.tagAt == l.tagEnd) {
                l.tagAt = m_st.m_tags.fetch_add(kTagShare, std::memory_order_relaxed);
                l.tagEnd = l.tagAt + kTagShare;
                if (l.tagEnd > kTagEnd) {
                    l.tagAt = l.tagEnd = 0;
                    return;
                }
            }
            setTag(p, l.tagAt++);
        }

    private:
        SegmentStore& m_st;
        Local& m_local;
    };
};

thread_local SegmentStore::Last SegmentStore::t_last = {0, nullptr};

void SegmentStore::tagAnew(Segment* p) { Hand(*this).tagAnew(p); }
std::atomic<std::uint64_t> SegmentStore::s_ids{0};

// Lines on the heap mostly hold a few segments: copied in place, without
// the library call (all read before any is written: `from` may overlap
// `to`). Only two inline: more there cost the passes' loops more than the
// call.
__attribute__((noinline)) void copyMore(Segment* to, Segment const* from, std::size_t count)
{
    if (count == 3) {
        Segment const a = from[0], b = from[1], c = from[2];
        to[0] = a, to[1] = b, to[2] = c;
    } else if (count == 4) {
        Segment const a = from[0], b = from[1], c = from[2], d = from[3];
        to[0] = a, to[1] = b, to[2] = c, to[3] = d;
    } else
        std::memmove(to, from, count * sizeof(Segment));
}

inline void copySegments(Segment* to, Segment const* from, std::size_t count)
{
    if (count == 2) {
        Segment const a = from[0], b = from[1];
        to[0] = a, to[1] = b;
    } else
        copyMore(to, from, count);
}

// One line: a single segment inline (most lines hold no more), the rest on
// the heap (up to SegmentStore::kMost in a block of the model's store).
// 32 bytes, so 8M lines stay at 256 MB. A line on the heap keeps its
// extent (rounded outward) and its two widest gaps (rounded inward)
// beside the pointer: most lines a shape's bounds reach are turned away on
// them, without a cache miss (the x and y lines of a pocket hold its two
// walls, and the tool runs between them; an island or a tooth adds a gap).
struct Line {
    union {
        Segment one;
        struct {
            Segment* ptr;
            float lo, hi;
            float gapLo, gapHi;
        } ext;
    };
    std::uint32_t n = 0;  // >= 2: the segments are in ext
    // The second widest gap in steps of the extent / kGapSteps (none when
    // gap2Lo >= gap2Hi), where the heap block's capacity stood: the
    // allocator knows that.
    std::uint16_t gap2Lo = 0, gap2Hi = 0;

    static constexpr int kGapSteps = 65535;

    Line() : one{0, 0, 0, 0} {}
    Segment const* data() const { return n >= 2 ? ext.ptr : &one; }
    // Where step k of the second gap stands; set() rounds each end inward
    // against this very sum.
    double gap2At(int k) const
    {
        double const lo = ext.lo, hi = ext.hi;
        return lo + k * ((hi - lo) * (1.0 / kGapSteps));
    }
    // With material: whether some of it may lie strictly within (lo, hi).
    bool mayMeet(double lo, double hi) const
    {
        if (n < 2)
            return one.lo < hi && one.hi > lo;
        return ext.lo < hi && ext.hi > lo && !(lo >= ext.gapLo && hi <= ext.gapHi) &&
               !(gap2Lo < gap2Hi && lo >= gap2At(gap2Lo) && hi <= gap2At(gap2Hi));
    }
    // Where material may lie, from the record alone (no heap read): none,
    // one or two stretches into lo/hi, their count returned. mayMeet() is
    // false for any stretch off them.
    int mayHold(double* lo, double* hi) const
    {
        if (n < 2) {
            lo[0] = one.lo, hi[0] = one.hi;
            return n;
        }
        if (!(ext.gapLo < ext.gapHi)) {
            lo[0] = ext.lo, hi[0] = ext.hi;
            return 1;
        }
        lo[0] = ext.lo, hi[0] = ext.gapLo;
        lo[1] = ext.gapHi, hi[1] = ext.hi;
        return 2;
    }
    // Heap blocks lie scattered: fetching a few lines ahead hides the miss
    // behind the work on the lines between.
    void prefetch() const
    {
        if (n >= 2)
            __builtin_prefetch(ext.ptr);
    }
    void release(SegmentStore& st)
    {
        if (n > SegmentStore::kMost)
            std::free(ext.ptr);
        else if (n >= 2)
            st.give(ext.ptr);
        n = 0;
    }
    // `s` may point into this line's own segments.
    void set(Segment const* s, std::size_t count, SegmentStore& st)
    {
        if (!store(s, count, st))
            return;
        Segment const* d = ext.ptr;
        ext.lo = floatBelow(d[0].lo);
        ext.hi = floatAbove(d[count - 1].hi);
        std::size_t widest = 0, second = count;
        for (std::size_t i = 1; i + 1 < count; ++i) {
            double const g = d[i + 1].lo - d[i].hi;
            if (g > d[widest + 1].lo - d[widest].hi) {
                second = widest;
                widest = i;
            } else if (second == count || g > d[second + 1].lo - d[second].hi)
                second = i;
        }
        ext.gapLo = floatAbove(d[widest].hi);
        ext.gapHi = floatBelow(d[widest + 1].lo);
        gap2Lo = 1, gap2Hi = 0;
        if (second == count)
            return;
        double const g0 = d[second].hi, g1 = d[second + 1].lo, step = (double(ext.hi) - double(ext.lo)) / kGapSteps;
        if (!(step > 0))
            return;
        // ceil(q0) >= 0, floor(q1) <= kGapSteps and ceil(q0) < floor(q1)
        // hold only when q0 and q1 pass these tests; within them the
        // truncations fit an int and give the same ceil and floor.
        double const q0 = (g0 - ext.lo) / step, q1 = (g1 - ext.lo) / step;
        if (!(q0 > -1 && q0 < q1 && q1 < kGapSteps + 1))
            return;
        int a = static_cast<int>(q0), b = static_cast<int>(q1);
        a += a < q0;
        b -= b > q1;
        if (!(a < b))
            return;
        while (a < b && gap2At(a) < g0)
            ++a;
        while (a < b && gap2At(b) > g1)
            --b;
        if (a < b)
            gap2Lo = static_cast<std::uint16_t>(a), gap2Hi = static_cast<std::uint16_t>(b);
    }
    // What another line holds, its extent and gaps taken as they are.
    void copyFrom(Line const& o, SegmentStore& st)
    {
        if (!store(o.data(), o.n, st))
            return;
        // The same bits: the same tag, so runs after it still tell it by one word.
        if (o.n <= SegmentStore::kMost)
            SegmentStore::setTag(ext.ptr, SegmentStore::tag(o.ext.ptr));
        ext.lo = o.ext.lo;
        ext.hi = o.ext.hi;
        ext.gapLo = o.ext.gapLo;
        ext.gapHi = o.ext.gapHi;
        gap2Lo = o.gap2Lo;
        gap2Hi = o.gap2Hi;
    }
    // Segments the block holds room for.
    std::size_t capacity() const
    {
        if (n < 2)
            return 0;
        return n <= SegmentStore::kMost ? SegmentStore::capacity(ext.ptr)
                                        : malloc_usable_size(ext.ptr) / sizeof(Segment);
    }

private:
    // The segments in place; true when they went to the heap (the extent
    // and gaps are then the caller's to fill in).
    bool store(Segment const* s, std::size_t count, SegmentStore& st)
    {
        if (count <= 1) {
            Segment first = count == 1 ? s[0] : Segment{0, 0, 0, 0};
            release(st);
            one = first;
            n = static_cast<std::uint32_t>(count);
            return false;
        }
        // No fewer segments than now fit without a new block, on the same
        // side of kMost.
        constexpr std::size_t most = SegmentStore::kMost;
        if (n < 2 || (count > most) != (n > most) || (count > n && capacity() < count))
            moveTo(s, count, st);
        else {
            copySegments(ext.ptr, s, count);
            if (count <= most)
                SegmentStore::setTag(ext.ptr, 0);
        }
        n = static_cast<std::uint32_t>(count);
        return true;
    }
    __attribute__((noinline)) void moveTo(Segment const* s, std::size_t count, SegmentStore& st)
    {
        Segment* p;
        if (count <= SegmentStore::kMost)
            p = st.take(static_cast<std::uint32_t>(count));
        else {
            // Exact fit (and what the allocator gives beyond it): lines of
            // a plate with many holes hold dozens of segments each, and
            // their memory is most of the model's.
            p = static_cast<Segment*>(std::malloc(count * sizeof(Segment)));
            if (!p)
                throw std::bad_alloc();
        }
        copySegments(p, s, count);
        release(st);
        ext.ptr = p;
    }
};

// A grid's lines in huge pages where they fill one: the passes reach across
// all of a grid's lines (tens of megabytes), and in small pages most of
// those reaches missed the processor's cache of address translations.
template <class T>
struct GridAllocator {
    using value_type = T;
    GridAllocator() = default;
    template <class U>
    GridAllocator(GridAllocator<U> const&) noexcept
    {
    }
    // The room mapped for n, 0 where the heap holds it.
    static std::size_t mapped(std::size_t n)
    {
        std::size_t const b = n * sizeof(T);
        return b >= kHugePage ? (b + kHugePage - 1) & ~(kHugePage - 1) : 0;
    }
    T* allocate(std::size_t n)
    {
        if (std::size_t const b = mapped(n)) {
            if (void* const p = mapHuge(b))
                return static_cast<T*>(p);
            throw std::bad_alloc();
        }
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (std::size_t const b = mapped(n))
            munmap(p, b);
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(GridAllocator<U> const&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(GridAllocator<U> const&) const noexcept
    {
        return false;
    }
};
using LineGrid = std::vector<Line, GridAllocator<Line>>;
static_assert(sizeof(Line) == 32, "a line should stay small");

// What a block of kBlock neighbouring lines of a row holds, so a cut passes
// by blocks (and empty lines) without loading their records: most lines a
// move's bounds reach are empty or turned away on their extent or gaps.
// Each block is a superset of its lines' material: the union of their
// extents, two gaps each inside a gap of every line, and the lines that
// may hold material. Taking material away keeps that true, so
// a cut one at a time marks the blocks it changed (`dirty`) and makes them
// exact again when the row is done; fast forward leaves them as they were
// (looser, still true). Whatever may add material marks its blocks, made
// exact before the next cut reads them.
constexpr int kBlockShift = 4;
constexpr int kBlock = 1 << kBlockShift;
// How many cells high a shape must stand for the pass across z to read
// and keep the summaries of the columns it reaches.
std::atomic<int> summedReach{24 * kBlock};

struct BlockSum {
    float lo = std::numeric_limits<float>::infinity(), hi = -std::numeric_limits<float>::infinity();
    // Two gaps, each inside a gap of every line (the lines' widest and
    // second widest, matched as they overlap).
    float gapLo[2] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    float gapHi[2] = {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    std::uint64_t live = 0;
    // Whether some line of the block may meet (lo, hi), as Line::mayMeet.
    bool mayMeet(double a, double b) const
    {
        return live != 0 && lo < b && hi > a && !(a >= gapLo[0] && b <= gapHi[0]) &&
               !(a >= gapLo[1] && b <= gapHi[1]);
    }
};

// What `count` lines, `step` apart, hold, as one block.
inline BlockSum sumLines(Line const* first, std::size_t step, int count)
{
    BlockSum s;
    bool anyGap = false;
    // One-segment lines' ends, rounded out once at the end: the rounding
    // keeps order, so the least rounded end is the rounded least end.
    double oneLo = std::numeric_limits<double>::infinity(), oneHi = -oneLo;
    // A line's part in the block's live lines and ends.
    auto addEnds = [&](Line const& l, int p) {
        s.live |= std::uint64_t(1) << p;
        if (l.n == 1) {
            oneLo = std::min(oneLo, l.one.lo);
            oneHi = std::max(oneHi, l.one.hi);
        } else {
            s.lo = std::min(s.lo, l.ext.lo);
            s.hi = std::max(s.hi, l.ext.hi);
        }
    };
    for (int p = 0; p < count; ++p) {
        Line const& l = first[static_cast<std::size_t>(p) * step];
        if (l.n == 0)
            continue;
        addEnds(l, p);
        // Once the block has no gap left, its lines' gaps are not needed:
        // the rest give only their ends, in a tighter loop.
        if (anyGap && !(s.gapLo[0] < s.gapHi[0]) && !(s.gapLo[1] < s.gapHi[1])) {
            for (++p; p < count; ++p) {
                Line const& m = first[static_cast<std::size_t>(p) * step];
                if (m.n != 0)
                    addEnds(m, p);
            }
            break;
        }
        float glo[2] = {1, 1}, ghi[2] = {0, 0};
        if (l.n >= 2)
            glo[0] = l.ext.gapLo, ghi[0] = l.ext.gapHi;
        if (l.n >= 2 && l.gap2Lo < l.gap2Hi)
            glo[1] = floatAbove(l.gap2At(l.gap2Lo)), ghi[1] = floatBelow(l.gap2At(l.gap2Hi));
        if (!anyGap) {
            for (int k = 0; k < 2; ++k)
                s.gapLo[k] = glo[k], s.gapHi[k] = ghi[k];
            anyGap = true;
            continue;
        }
        // Each of the block's gaps keeps what the line's gap it overlaps
        // most leaves of it.
        for (int k = 0; k < 2; ++k) {
            float bestLo = 1, bestHi = 0;
            for (int j = 0; j < 2; ++j) {
                float const x = std::max(s.gapLo[k], glo[j]), y = std::min(s.gapHi[k], ghi[j]);
                if (x < y && (!(bestLo < bestHi) || y - x > bestHi - bestLo))
                    bestLo = x, bestHi = y;
            }
            s.gapLo[k] = bestLo, s.gapHi[k] = bestHi;
        }
    }
    s.lo = std::min(s.lo, floatBelow(oneLo));
    s.hi = std::max(s.hi, floatAbove(oneHi));
    for (int k = 0; k < 2; ++k)
        if (!(s.gapLo[k] < s.gapHi[k]))
            s.gapLo[k] = std::numeric_limits<float>::infinity(), s.gapHi[k] = -std::numeric_limits<float>::infinity();
    return s;
}

struct GridSums {
    int perRow = 0, blocks = 0;
    std::vector<BlockSum> sum;
    std::vector<std::uint8_t> dirty;
    std::atomic<bool> anyDirty{false};  // blocks marked outside a row's own cut

    void reset(int rows, int lines)
    {
        perRow = lines;
        blocks = (lines + kBlock - 1) >> kBlockShift;
        sum.assign(static_cast<std::size_t>(rows) * blocks, BlockSum());
        dirty.assign(sum.size(), 0);
        anyDirty = false;
    }
    BlockSum const& at(int q, int p) const { return sum[static_cast<std::size_t>(q) * blocks + (p >> kBlockShift)]; }
    // Line p of row q changed. Threads may mark one block at once.
    void mark(int q, int p)
    {
        __atomic_store_n(&dirty[static_cast<std::size_t>(q) * blocks + (p >> kBlockShift)], std::uint8_t(1),
                         __ATOMIC_RELAXED);
    }
    void build(Line const* row, int q, int b)
    {
        int const p0 = b << kBlockShift, p1 = std::min(perRow, p0 + kBlock);
        sum[static_cast<std::size_t>(q) * blocks + b] = sumLines(row + p0, 1, p1 - p0);
    }
    // Makes the marked blocks of row q over lines [p0, p1] exact again.
    void settleRow(Line const* row, int q, int p0, int p1)
    {
        std::uint8_t* d = dirty.data() + static_cast<std::size_t>(q) * blocks;
        for (int b = p0 >> kBlockShift; b <= (p1 >> kBlockShift); ++b)
            if (d[b]) {
                d[b] = 0;
                build(row, q, b);
            }
    }
    // All rows (after changes the operations did not settle themselves).
    void settleAll(LineGrid const& lines)
    {
        if (!anyDirty.exchange(false))
            return;
        int const rows = blocks == 0 ? 0 : static_cast<int>(sum.size() / blocks);
        tbb::parallel_for(tbb::blocked_range<int>(0, rows), [&](tbb::blocked_range<int> const& br) {
            for (int q = br.begin(); q != br.end(); ++q)
                settleRow(lines.data() + static_cast<std::size_t>(q) * perRow, q, 0, perRow - 1);
        });
    }
};

inline bool liveAt(GridSums const& g, int q, int p)
{
    return g.at(q, p).live >> (p & (kBlock - 1)) & 1;
}

// The first line in [p, last] that may hold material and whose block may
// meet (lo, hi); last + 1 when none.
inline int nextLive(GridSums const& g, int q, int p, int last, double lo, double hi)
{
    while (p <= last) {
        BlockSum const& s = g.at(q, p);
        int const base = p & ~(kBlock - 1);
        if (s.mayMeet(lo, hi)) {
            std::uint64_t m = s.live >> (p - base);
            if (m != 0)
                return p + __builtin_ctzll(m);
        }
        p = base + kBlock;
    }
    return last + 1;
}

// What each block of kBlock neighbouring heights of a column of lines
// across z holds (the x lines of one y, the y lines of one x): a tool
// reaches hundreds of heights, and where the levels above were cleared
// most of them hold nothing within its reach. Cutting only takes material
// away, so a block's summary stays true after a cut, only looser: the
// across pass sums a block it cut again only when a later visit, not the
// next one, finds the old summary does not pass it by. Most blocks a visit
// cuts the column's next visit cuts again, and reads either way alike.
// Whatever may add material marks its columns stale, summed whole before
// the pass next reads them.
struct HeightSums {
    int blocks = 0;  // per column
    int words = 0;   // of a column's masks
    std::vector<BlockSum> sum;
    std::vector<std::uint8_t> stale;  // by column
    // By column, a bit per block: cut by the column's latest visit (`fresh`),
    // cut before it and not summed since (`loose`).
    std::vector<std::uint64_t> fresh, loose;

    void reset(int columns, int heights)
    {
        blocks = (heights + kBlock - 1) >> kBlockShift;
        words = (blocks + 63) >> 6;
        sum.assign(static_cast<std::size_t>(columns) * blocks, BlockSum());
        stale.assign(static_cast<std::size_t>(columns), 1);
        fresh.assign(static_cast<std::size_t>(columns) * words, 0);
        loose.assign(fresh.size(), 0);
    }
    BlockSum* column(int c) { return sum.data() + static_cast<std::size_t>(c) * blocks; }
    BlockSum const* column(int c) const { return sum.data() + static_cast<std::size_t>(c) * blocks; }
    std::uint64_t* freshOf(int c) { return fresh.data() + static_cast<std::size_t>(c) * words; }
    std::uint64_t* looseOf(int c) { return loose.data() + static_cast<std::size_t>(c) * words; }
    // Threads may mark one column at once.
    void mark(int c) { __atomic_store_n(&stale[static_cast<std::size_t>(c)], std::uint8_t(1), __ATOMIC_RELAXED); }
    void markAll() { std::fill(stale.begin(), stale.end(), std::uint8_t(1)); }
    // Block b of a column whose line at height h is column[h * step].
    // Not inlined: rare next to the reads, and the pass's loops stay small.
    __attribute__((noinline)) void build(Line const* column, std::size_t step, int heights, BlockSum* sums,
                                         int b) const
    {
        int const h0 = b << kBlockShift;
        sums[b] = sumLines(column + static_cast<std::size_t>(h0) * step, step, std::min(kBlock, heights - h0));
    }
    // All of column c's blocks, exact.
    void buildColumn(Line const* column, std::size_t step, int heights, int c)
    {
        for (int b = 0; b < blocks; ++b)
            build(column, step, heights, this->column(c), b);
        std::fill(freshOf(c), freshOf(c) + words, std::uint64_t(0));
        std::fill(looseOf(c), looseOf(c) + words, std::uint64_t(0));
        stale[static_cast<std::size_t>(c)] = 0;
    }
    // The blocks a visit of column c cut (`words` of them).
    void markCut(int c, std::uint64_t const* changed)
    {
        std::uint64_t *const f = freshOf(c), *const l = looseOf(c);
        for (int i = 0; i < words; ++i) {
            l[i] = (l[i] | f[i]) & ~changed[i];
            f[i] = changed[i];
        }
    }
    // One column as a visit reads it, its addresses worked out once.
    struct Column {
        HeightSums const* sums;
        Line const* lines;
        std::size_t step;
        int heights;
        BlockSum* sum;
        std::uint64_t* loose;
        // Whether block b `meets` (a test of a BlockSum); a loose block it
        // would pass is summed first.
        template <class M>
        bool meets(int b, M&& test) const
        {
            if (!test(sum[b]))
                return false;
            std::uint64_t const bit = std::uint64_t(1) << (b & 63);
            if (!(loose[b >> 6] & bit))
                return true;
            loose[b >> 6] &= ~bit;
            sums->build(lines, step, heights, sum, b);
            return test(sum[b]);
        }
    };
    Column at(int c, Line const* lines, std::size_t step, int heights)
    {
        return Column{this, lines, step, heights, column(c), looseOf(c)};
    }
};

// Calls body(h), rising, for the heights in [h0, h1] of a column whose
// line may hold material and whose block of `sums` `meets` (a test of a
// BlockSum); body returns false to stop.
template <class M, class F>
inline void eachHeightWhere(BlockSum const* sums, int h0, int h1, M&& meets, F&& body)
{
    for (int b = h0 >> kBlockShift; b <= (h1 >> kBlockShift); ++b) {
        BlockSum const& s = sums[b];
        if (!meets(s))
            continue;
        int const base = b << kBlockShift;
        std::uint64_t m = s.live;
        if (h0 > base)
            m &= ~std::uint64_t(0) << (h0 - base);
        if (h1 < base + kBlock - 1)
            m &= (std::uint64_t(2) << (h1 - base)) - 1;
        for (; m != 0; m &= m - 1)
            if (!body(base + __builtin_ctzll(m)))
                return;
    }
}

// The same for the blocks that may meet (lo, hi).
template <class F>
inline void eachLiveHeight(BlockSum const* sums, int h0, int h1, double lo, double hi, F&& body)
{
    eachHeightWhere(sums, h0, h1, [lo, hi](BlockSum const& s) { return s.mayMeet(lo, hi); }, body);
}

// The lines of one row as a run found them and left them, by line.
struct RowMemo {
    std::vector<std::int64_t> signature;  // the row's shapes and stretches
    std::uint64_t run = 0;
    int q = -1, base = 0;
    std::vector<std::int32_t> inAt, inCount, outAt, outCount;  // inCount < 0: not kept
    std::vector<Segment> segments;
    void start(int first, int last)
    {
        base = first;
        std::size_t n = static_cast<std::size_t>(last - first + 1);
        inAt.resize(n);
        outAt.resize(n);
        outCount.resize(n);
        inCount.assign(n, -1);
        segments.clear();
    }
    void keep(int p, Segment const* in, std::size_t nIn, Segment const* out, std::size_t nOut)
    {
        std::size_t i = static_cast<std::size_t>(p - base);
        inAt[i] = static_cast<std::int32_t>(segments.size());
        inCount[i] = static_cast<std::int32_t>(nIn);
        segments.insert(segments.end(), in, in + nIn);
        outAt[i] = static_cast<std::int32_t>(segments.size());
        outCount[i] = static_cast<std::int32_t>(nOut);
        segments.insert(segments.end(), out, out + nOut);
    }
};

struct Scratch {
    std::vector<Range> ranges;
    std::vector<Segment> out, cur, in;
    // cutUnion()'s pieces: never shrunk, so that growing it again fills
    // nothing the cut writes over.
    std::vector<Segment> room;
    // A row's ranges asked once per shape: where they lie in `pool`.
    std::vector<int> cacheAt, cacheCount;
    std::vector<Range> pool;
    RowMemo memo[2];  // the row before, this row
};

// Not inlined: the caller then holds one plain reference instead of
// looking the thread's block up again at every use.
__attribute__((noinline)) Scratch& scratch()
{
    thread_local Scratch s;
    return s;
}

bool sameSegments(Segment const* a, std::size_t na, Segment const* b, std::size_t nb)
{
    static_assert(sizeof(Segment) == 2 * sizeof(double) + 2 * sizeof(std::int32_t), "no padding to compare");
    if (na != nb)
        return false;
    // Lines alike are alike to the bit, and past one segment a block
    // compare is quicker than the loop; ends equal in value but not in bits
    // (0 and -0) are left to the loop. No stored end is NaN (a segment
    // holds at least a sliver).
    if (na > 1 && std::memcmp(a, b, na * sizeof(Segment)) == 0)
        return true;
    for (std::size_t i = 0; i < na; ++i)
        if (a[i].lo != b[i].lo || a[i].hi != b[i].hi || a[i].loCut != b[i].loCut || a[i].hiCut != b[i].hiCut)
            return false;
    return true;
}

double length(Segment const* s, std::size_t n)
{
    double l = 0;
    for (std::size_t i = 0; i < n; ++i)
        l += s[i].hi - s[i].lo;
    return l;
}

// Shapes promise sorted disjoint ranges; unions made by hand may not keep
// that promise, so check (cheap) and mend (rare).
__attribute__((noinline)) void tidyRangesSlow(std::vector<Range>& r)
{
    bool ok = true;
    for (std::size_t i = 0; i < r.size() && ok; ++i)
        ok = r[i].lo <= r[i].hi && (i == 0 || r[i - 1].hi < r[i].lo);
    if (ok)
        return;
    std::sort(r.begin(), r.end(), [](Range const& a, Range const& b) { return a.lo < b.lo; });
    std::size_t m = 0;
    for (Range const& x : r) {
        if (!(x.lo <= x.hi))
            continue;
        if (m > 0 && x.lo <= r[m - 1].hi)
            r[m - 1].hi = std::max(r[m - 1].hi, x.hi);
        else
            r[m++] = x;
    }
    r.resize(m);
}

inline void tidyRanges(std::vector<Range>& r)
{
    if (r.size() > 1 || (r.size() == 1 && !(r[0].lo <= r[0].hi)))
        tidyRangesSlow(r);
}

// Drops slivers and closes hairline gaps; returns how many are left.
// A shape's ranges on one line, sorted and joined.
inline void askLine(RayShape const& shape, int a, double u, double v, std::vector<Range>& r)
{
    r.clear();
    shape.ranges(a, u, v, r);
    tidyRanges(r);
}

std::size_t tidySegments(Segment* s, std::size_t n)
{
    // Mostly nothing joins and nothing goes: the segments up to the first
    // that does stay where they are, uncopied.
    std::size_t m = n == 0 ? 0 : 1;
    while (m < n && !(s[m].lo - s[m - 1].hi < kSliver))
        ++m;
    for (std::size_t i = m; i < n; ++i) {
        Segment const x = s[i];
        if (m > 0 && x.lo - s[m - 1].hi < kSliver) {
            if (x.hi > s[m - 1].hi) {
                s[m - 1].hi = x.hi;
                s[m - 1].hiCut = x.hiCut;
            }
            continue;
        }
        s[m++] = x;
    }
    std::size_t k = 0;
    while (k < m && s[k].hi - s[k].lo >= kSliver)
        ++k;
    for (std::size_t i = k; i < m; ++i)
        if (s[i].hi - s[i].lo >= kSliver)
            s[k++] = s[i];
    return k;
}

void tidySegments(std::vector<Segment>& s)
{
    s.resize(tidySegments(s.data(), s.size()));
}

// A range of a union of shapes' ranges, each end with the number of the
// shape (in turn) that put it there and its cut.
struct UnionRange {
    double lo, hi;
    std::uint32_t loK, hiK;
    std::int32_t loCut, hiCut;
};

// The cut numbers of the faces a range makes: one cut's for a shape's own
// ranges, each end's own for a union's.
inline std::int32_t loCutOf(Range const&, std::int32_t cut) { return cut; }
inline std::int32_t hiCutOf(Range const&, std::int32_t cut) { return cut; }
inline std::int32_t loCutOf(UnionRange const& r, std::int32_t) { return r.loCut; }
inline std::int32_t hiCutOf(UnionRange const& r, std::int32_t) { return r.hiCut; }

// The first overlap of the segments and the ranges (both sorted) longer
// than `tolerance`; *at (when given) receives its middle.
template <class R>
inline bool firstOverlap(Segment const* s, std::size_t n, R const* r, std::size_t nr, double tolerance, double* at)
{
    std::size_t i = 0, j = 0;
    while (i < n && j < nr) {
        double const lo = std::max(s[i].lo, r[j].lo), hi = std::min(s[i].hi, r[j].hi);
        if (hi - lo > tolerance) {
            if (at)
                *at = 0.5 * (lo + hi);
            return true;
        }
        if (s[i].hi <= r[j].hi)
            ++i;
        else
            ++j;
    }
    return false;
}

// The first of the segments firstOverlap's walk would not pass by: those
// ending by the first range's start meet no range by more than a tolerance
// of 0 or more. A long line need not be walked up to the shape.
template <class R>
inline std::size_t firstToWalk(Segment const* s, std::size_t n, R const* r, std::size_t nr, double tolerance)
{
    if (n <= 8 || nr == 0 || !(tolerance >= 0))
        return 0;
    double const lo = r[0].lo;
    return static_cast<std::size_t>(std::partition_point(s, s + n, [lo](Segment const& x) { return x.hi <= lo; }) - s);
}

// Whether some range cuts into some segment by more than a sliver: most
// lines a move reaches were cut by the moves before it and do not change.
// firstOverlap's walk, kept apart: this one runs in the passes' inner
// loops, and sharing it cost the z pass 4 % more instructions.
template <class R>
bool cutsInto(Segment const* s, std::size_t ns, R const* r, std::size_t nr)
{
    std::size_t i = 0, j = 0;
    while (i < ns && j < nr) {
        if (std::min(s[i].hi, r[j].hi) - std::max(s[i].lo, r[j].lo) > kSliver)
            return true;
        if (s[i].hi <= r[j].hi)
            ++i;
        else
            ++j;
    }
    return false;
}

template <class R>
void subtractRanges(Segment const* s, std::size_t ns, R const* r, std::size_t nr, std::int32_t cut,
                    std::vector<Segment>& out)
{
    // Each range splits at most one segment in two: room for all at once.
    if (out.capacity() < ns + nr)
        out.reserve(2 * (ns + nr));
    out.resize(ns + nr);
    Segment* o = out.data();
    std::size_t m = 0;
    std::size_t j = 0;
    for (std::size_t i = 0; i < ns; ++i) {
        double lo = s[i].lo, hi = s[i].hi;
        std::int32_t loCut = s[i].loCut;
        while (j < nr && r[j].hi <= lo)
            ++j;
        bool alive = true;
        for (std::size_t k = j; k < nr && r[k].lo < hi; ++k) {
            // A face met again a hair off stays as it was, with its cut number.
            if (std::min(hi, r[k].hi) - std::max(lo, r[k].lo) <= kSliver)
                continue;
            if (r[k].lo > lo)
                o[m++] = Segment{lo, r[k].lo, loCut, loCutOf(r[k], cut)};
            if (r[k].hi >= hi) {
                alive = false;
                break;
            }
            lo = r[k].hi;
            loCut = hiCutOf(r[k], cut);
        }
        if (alive)
            o[m++] = Segment{lo, hi, loCut, s[i].hiCut};
    }
    out.resize(tidySegments(o, m));
}

void addRanges(Segment const* s, std::size_t ns, std::vector<Range> const& r, std::int32_t cut,
               std::vector<Segment>& out)
{
    out.clear();
    std::size_t i = 0, j = 0;
    while (i < ns || j < r.size()) {
        // The existing material first where both start together: its face stays.
        Segment x;
        if (j >= r.size() || (i < ns && s[i].lo <= r[j].lo))
            x = s[i++];
        else {
            x = Segment{r[j].lo, r[j].hi, cut, cut};
            ++j;
        }
        if (!out.empty() && x.lo - out.back().hi < kSliver) {
            // Reaching past a face by no more than a sliver leaves it be.
            if (x.hi - out.back().hi > kSliver) {
                out.back().hi = x.hi;
                out.back().hiCut = x.hiCut;
            }
        } else
            out.push_back(x);
    }
    tidySegments(out);
}

void intersectRanges(Segment const* s, std::size_t ns, std::vector<Range> const& r, std::int32_t cut,
                     std::vector<Segment>& out)
{
    out.clear();
    std::size_t i = 0, j = 0;
    while (i < ns && j < r.size()) {
        double lo = std::max(s[i].lo, r[j].lo), hi = std::min(s[i].hi, r[j].hi);
        if (hi > lo)
            out.push_back(Segment{lo, hi, s[i].lo >= r[j].lo ? s[i].loCut : cut, s[i].hi <= r[j].hi ? s[i].hiCut : cut});
        if (s[i].hi <= r[j].hi)
            ++i;
        else
            ++j;
    }
    tidySegments(out);
}

// A row's lines as they were. A line that held what its neighbour held
// shares the neighbour's copy: `owner` names the row whose segments each
// entry's `first` indexes.
struct RowRecord {
    std::uint32_t index = 0;  // this row's job
    std::vector<Removal::Line> lines;
    std::vector<std::uint32_t> owner;
    std::vector<Segment> segments;
};

// A shape's stretch of lines in one row, cut in turn.
struct Reach {
    int axis, q;
    std::uint32_t k;
    int p0, p1;
    int h0, h1;  // lines passed by (none when h0 > h1)
};

// Leaves what it makes as it finds it: for lists every entry of which is
// written before it is read, so growing one does not zero the new entries
// (and one grown from empty copies nothing either).
template <class T>
struct UnsetAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <class U>
    UnsetAllocator(UnsetAllocator<U> const&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};

using ReachList = std::vector<Reach, UnsetAllocator<Reach>>;
using ChangeList = std::vector<double, UnsetAllocator<double>>;

// The lists of subtractInTurn, kept from one batch to the next: a run
// cuts thousands of batches, and allocating and faulting in their pages
// anew each time was a tenth of a run's wall on many threads.
constexpr std::size_t kKeptInTurnRoom = std::size_t(1) << 21;

// A kept list at `total` entries at the least, grown as before (twice the
// room, at the least) but from empty: nothing it held is copied, as its
// user writes every entry before reading it. A list's first room is twice
// what is asked (up to what is kept): no page of it is touched before an
// entry is written there, while a room made anew for a batch a little
// longer than the first lost the first room's pages.
template <class List>
void growUnset(List& list, std::size_t total)
{
    if (list.size() >= total)
        return;
    if (list.capacity() < total) {
        std::size_t const first = std::max(total, std::min(2 * total, kKeptInTurnRoom));
        std::size_t const room = list.capacity() == 0 ? first : std::max<std::size_t>(2 * list.size(), total);
        list.clear();
        list.reserve(room);
    }
    list.resize(total);
}

struct InTurnLists {
    // Never shrunk within a run (entries past the batch's are not read).
    // Each row's entries are zeroed by the thread cutting it, or (summed in
    // the rows) not read: growing it zeroes nothing.
    ChangeList change;
    // By z row: the lines [lo, hi] fast forward last found empty or one
    // segment topped at or below `top` (none when lo > hi). Cuts leave that
    // true, so a row's next batch starts from it instead of reading the
    // lines again; lines given material (replaceLine, add) mark it stale.
    // [lo2, hi2], topped at or below top2, the same: the stretch last left
    // for another, as shapes often come back to it.
    struct Passed {
        int lo, hi;
        double top;
        int lo2, hi2;
        double top2;
    };
    std::vector<Passed> zPassed;
    std::atomic<bool> zPassedStale{false};
    // By z row, in a batch that records contacts: whether a recording shape
    // reaches it.
    std::vector<char> zRecords;
};

}  // namespace

// A batch of subtractInTurn made ready, its lists kept from one batch to
// the next.
struct TriDexel::InTurnBatch {
    RayShape const* const* shapes = nullptr;
    std::int32_t const* cuts = nullptr;
    std::size_t count = 0;
    bool alongZOnly = false;
    int n[3] = {0, 0, 0};  // the lattice it was made for
    std::vector<Box3> bounds;
    // A shape's entries, written without a test of room for each (room is
    // made for a stretch of rows at once).
    struct ShapeReach {
        std::unique_ptr<Reach[]> at;
        std::size_t room = 0, n = 0;
        Reach* roomFor(std::size_t more)
        {
            if (n + more > room) {
                std::size_t const grown = std::max(n + more, 2 * room);
                std::unique_ptr<Reach[]> to(new Reach[grown]);
                if (n)
                    std::memcpy(to.get(), at.get(), n * sizeof(Reach));
                at = std::move(to);
                room = grown;
            }
            return at.get() + n;
        }
        Reach const* begin() const { return at.get(); }
        Reach const* end() const { return at.get() + n; }
        bool empty() const { return n == 0; }
    };
    std::vector<ShapeReach> byShape;
    // Fast forward's, by shape: the lines p0 .. p1 its bounds reach in the
    // rows q0 .. q1 (none when q0 > q1).
    struct Span {
        int p0, p1, q0, q1;
    };
    std::vector<Span> spans;
    std::vector<std::uint32_t> runAt, rowAt, runSteps;
    // By row reached, where its entries start in `reach`; then their end.
    std::vector<std::size_t> rowStart;
    // By row reached, its axis and index: fast forward's entries hold only
    // their shape and lines.
    struct RowOf {
        int axis, q;
    };
    std::vector<RowOf> rowOf;
    // As InTurnLists::change, never shrunk within a run; each batch
    // writes all of its entries.
    ReachList reach;
    // By shape: whether it answers runs of lines along z at once.
    std::vector<char> lineRuns;
    // Fast forward's, by shape: the capsule its rowFlatHolds() answers
    // from on the z lines (inSq < 0: none given, the shape is asked).
    std::vector<FlatCapsule> capsules;
    // Fast forward's, by shape: its bounds along z, as `bounds` holds them.
    // Every entry of its rows reads the floor; a dense list takes one load
    // where a box takes its index's arithmetic.
    std::vector<double> zLo, zHi;
};

struct TriDexel::Impl {
    SegmentStore store;  // before the lines: they give their blocks back to it
    LineGrid lines[3];
    GridSums sums[3];
    HeightSums heights[2];  // the x lines by y, the y lines by x
    // The rows' records of the latest cut, kept for their room: a move
    // records thousands of rows, and growing each anew cost more than
    // recording them.
    std::vector<RowRecord> records;
    InTurnLists inTurn;
    std::shared_ptr<InTurnBatch> inTurnKept;  // subtractInTurn's own, for its room
    // The lines across z are shared out in the same blocks group after
    // group: alike each time, so a block's lines stay in the cache of the
    // thread that cut them last.
    tbb::affinity_partitioner acrossBlocks;

    Impl() = default;
    Impl(Impl const& o)
    {
        for (int a = 0; a < 3; ++a) {
            lines[a].resize(o.lines[a].size());
            for (std::size_t k = 0; k < lines[a].size(); ++k)
                lines[a][k].set(o.lines[a][k].data(), o.lines[a][k].n, store);
            GridSums& g = sums[a];
            g.perRow = o.sums[a].perRow;
            g.blocks = o.sums[a].blocks;
            g.sum = o.sums[a].sum;
            g.dirty = o.sums[a].dirty;
            g.anyDirty = o.sums[a].anyDirty.load();
        }
        heights[0] = o.heights[0];
        heights[1] = o.heights[1];
    }
    void resetSums(int const n[3])
    {
        for (int a = 0; a < 3; ++a)
            sums[a].reset(n[nextNextAxis(a)], n[nextAxis(a)]);
        for (int a = 0; a < 2; ++a)
            heights[a].reset(n[1 - a], n[2]);
    }
    void settleAll()
    {
        for (int a = 0; a < 3; ++a)
            sums[a].settleAll(lines[a]);
    }
    Impl& operator=(Impl const&) = delete;
    // Short lines' blocks go with the store's chunks.
    ~Impl()
    {
        for (auto& g : lines)
            for (Line& l : g)
                if (l.n > SegmentStore::kMost)
                    l.release(store);
    }
    // After an operation (no other thread at work on the model).
    void tidyStore()
    {
        if (!store.wasteful(lines[0].size() + lines[1].size() + lines[2].size()))
            return;
        // Short of memory, the model stays as it is, its free blocks too.
        try {
            store.renew([this](auto&& move) {
                for (auto& g : lines)
                    for (Line& l : g)
                        if (l.n >= 2 && l.n <= SegmentStore::kMost)
                            move(l.ext.ptr, l.n);
            });
        } catch (std::bad_alloc const&) {
        }
    }
};

namespace {

// The rows (lines of one grid sharing q) a shape reaches, and in each the
// lines it reaches: the unit of parallel work. Results are gathered per row
// and summed in row order, so they do not depend on how rows are shared out.
struct RowJob {
    int axis, q, p0, p1;
    int h0 = 1, h1 = 0;  // lines passed by (none when h0 > h1)
};
// rowEntries() reads the shapes' rows as four doubles each.
static_assert(sizeof(RayShape::RowReach) == 4 * sizeof(double), "a row's reach as four doubles");

// Lines i whose coordinate origin + (i + 0.5) cell lies in [lo, hi], clamped
// to [first, last]: the z grids' one lattice rule.
inline bool lineSpan(double origin, double cell, int first, int last, double lo, double hi, int* i0, int* i1)
{
    return latticeSpan(origin, cell, first, last, lo, hi, i0, i1);
}


// A shape that meets the x and y lines alike over a stretch of heights is
// asked once for it: the x lines of one row of such heights for all rows
// (a table by line), a y row once for its lines there.
struct Heights {
    int z0 = 1, z1 = 0;  // lattice heights in the stretch
    int p0 = 0;          // the table's first x line (by y)
    std::vector<std::uint32_t> at;
    std::vector<Range> ranges;
    // What the table's lines of each block of x lines reach, from block
    // b0 (lo > hi: nothing): a block whose material lies elsewhere is
    // passed by whole.
    int b0 = 0;
    std::vector<Range> blockReach;
    bool covers(int z) const { return z >= z0 && z <= z1; }
    Range const& xBlock(int p) const { return blockReach[static_cast<std::size_t>((p >> kBlockShift) - b0)]; }
    // The x line at y index p, within the shape's bounds.
    Range const* xLine(int p, std::size_t* n) const
    {
        std::size_t i = static_cast<std::size_t>(p - p0);
        *n = at[i + 1] - at[i];
        return ranges.data() + at[i];
    }
    // Nothing when the shape knows no such stretch on the model's heights.
    void build(TriDexel const& m, RayShape const& shape, Box3 const& b, std::vector<Range>& r)
    {
        double zlo, zhi;
        int p1;
        if (b.empty() || !shape.heightSpan(&zlo, &zhi) ||
            !lineSpan(m.origin()[2], m.cell(), 0, m.count(2) - 1, zlo, zhi, &z0, &z1) ||
            !lineSpan(m.origin()[1], m.cell(), 0, m.count(1) - 1, b.lo[1], b.hi[1], &p0, &p1)) {
            z0 = 1, z1 = 0;
            return;
        }
        double const z = m.coord(2, z0);
        at.reserve(static_cast<std::size_t>(p1 - p0 + 2));
        for (int p = p0; p <= p1; ++p) {
            at.push_back(static_cast<std::uint32_t>(ranges.size()));
            r.clear();
            shape.ranges(0, m.coord(1, p), z, r);
            tidyRanges(r);
            ranges.insert(ranges.end(), r.begin(), r.end());
        }
        at.push_back(static_cast<std::uint32_t>(ranges.size()));
        b0 = p0 >> kBlockShift;
        blockReach.assign(static_cast<std::size_t>((p1 >> kBlockShift) - b0 + 1),
                          Range{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()});
        for (int p = p0; p <= p1; ++p) {
            std::size_t const i = static_cast<std::size_t>(p - p0);
            if (at[i + 1] == at[i])
                continue;
            Range& x = blockReach[static_cast<std::size_t>((p >> kBlockShift) - b0)];
            x.lo = std::min(x.lo, ranges[at[i]].lo);
            x.hi = std::max(x.hi, ranges[at[i + 1] - 1].hi);
        }
    }
};

}  // namespace

TriDexel::TriDexel() : m_impl(new Impl) {}
TriDexel::~TriDexel() = default;
TriDexel::TriDexel(TriDexel const& o)
    : m_cell(o.m_cell), m_origin(o.m_origin), m_n{o.m_n[0], o.m_n[1], o.m_n[2]}, m_impl(new Impl(*o.m_impl))
{
}
TriDexel::TriDexel(TriDexel&& o) noexcept
    : m_cell(o.m_cell), m_origin(o.m_origin), m_n{o.m_n[0], o.m_n[1], o.m_n[2]}, m_impl(std::move(o.m_impl))
{
    o.m_impl.reset(new Impl);
    o.m_n[0] = o.m_n[1] = o.m_n[2] = 0;
}
TriDexel& TriDexel::operator=(TriDexel const& o)
{
    if (this != &o) {
        TriDexel c(o);
        *this = std::move(c);
    }
    return *this;
}
TriDexel& TriDexel::operator=(TriDexel&& o) noexcept
{
    if (this != &o) {
        m_cell = o.m_cell;
        m_origin = o.m_origin;
        for (int a = 0; a < 3; ++a)
            m_n[a] = o.m_n[a];
        m_impl = std::move(o.m_impl);
        o.m_impl.reset(new Impl);
        o.m_n[0] = o.m_n[1] = o.m_n[2] = 0;
    }
    return *this;
}

TriDexel::TriDexel(Box3 const& bounds, double cell) : m_cell(cell), m_impl(new Impl)
{
    if (!(cell > 0) || !std::isfinite(cell) || bounds.empty())
        return;
    double lines = 0, cells[3];
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(bounds.lo[a]) || !std::isfinite(bounds.hi[a]))
            throw std::invalid_argument("simulation stock has no finite size");
        cells[a] = std::max(std::ceil((bounds.hi[a] - bounds.lo[a]) / cell - 1e-9), 1.0) + 2;
    }
    for (int a = 0; a < 3; ++a)
        lines += cells[nextAxis(a)] * cells[nextNextAxis(a)];
    // Beyond this the line indices would overflow; far before it memory runs out.
    if (lines > 2e9)
        throw std::length_error("simulation cell too small for the stock: " + std::to_string(lines) + " lines");
    for (int a = 0; a < 3; ++a) {
        m_origin[a] = bounds.lo[a] - cell;
        m_n[a] = static_cast<int>(cells[a]);
    }
    for (int a = 0; a < 3; ++a)
        m_impl->lines[a].resize(lineCount(a));
    m_impl->resetSums(m_n);
}

int TriDexel::nearest(int axis, double c) const
{
    return static_cast<int>(std::floor((c - m_origin[axis]) / m_cell));
}

std::size_t TriDexel::lineCount(int axis) const
{
    return static_cast<std::size_t>(m_n[nextAxis(axis)]) * static_cast<std::size_t>(m_n[nextNextAxis(axis)]);
}

Segment const* TriDexel::segments(int axis, int p, int q, std::size_t* n) const
{
    Line const& l = m_impl->lines[axis][static_cast<std::size_t>(q) * m_n[nextAxis(axis)] + p];
    *n = l.n;
    return l.data();
}

void TriDexel::replaceLine(int axis, int p, int q, Segment const* s, std::size_t n)
{
    m_impl->lines[axis][static_cast<std::size_t>(q) * m_n[nextAxis(axis)] + p].set(s, n, m_impl->store);
    if (axis == 2)
        m_impl->inTurn.zPassedStale.store(true, std::memory_order_relaxed);
    GridSums& g = m_impl->sums[axis];
    g.mark(q, p);
    g.anyDirty.store(true, std::memory_order_relaxed);
    if (axis < 2)
        m_impl->heights[axis].mark(axis == 0 ? p : q);
}

TriDexel TriDexel::emptyLike() const
{
    TriDexel t;
    t.m_cell = m_cell;
    t.m_origin = m_origin;
    for (int a = 0; a < 3; ++a)
        t.m_n[a] = m_n[a];
    for (int a = 0; a < 3; ++a)
        t.m_impl->lines[a].resize(lineCount(a));
    t.m_impl->resetSums(t.m_n);
    return t;
}

namespace {

enum class Op { Add, Subtract, Intersect };

// What one operation needs in its row loop.
struct OpContext {
    RayShape const& shape;
    Box3 b;
    V3 origin;
    double cell;
    int n[3];
    std::int32_t cut;
    LineGrid* grids;
    GridSums* sums;
    Heights const* heights;  // subtract: the shape's stretch of heights
    SegmentStore* store;
};

// Puts the new segments into the line when they differ; returns the change
// of its length (removed: positive).
inline double commitLine(Line& line, std::vector<Segment> const& out, RowJob const& job, int p, RowRecord* rec,
                         GridSums& sums, SegmentStore& store)
{
    Segment const* s = line.data();
    std::size_t n = line.n;
    if (sameSegments(s, n, out.data(), out.size()))
        return 0;
    // Only the z lines measure volume.
    double change = job.axis == 2 ? length(s, n) - length(out.data(), out.size()) : 0.0;
    if (rec) {
        rec->lines.push_back(Removal::Line{static_cast<std::int8_t>(job.axis), p, job.q,
                                           static_cast<std::uint32_t>(rec->segments.size()),
                                           static_cast<std::uint32_t>(n)});
        rec->owner.push_back(rec->index);
        rec->segments.insert(rec->segments.end(), s, s + n);
    }
    line.set(out.data(), out.size(), store);
    sums.mark(job.q, p);
    return change;
}

constexpr int kAhead = 4;

// The first line from `l` on, before `end`, that is not one segment topped
// at or below `floor`: most lines a shape's bounds reach along z were cut
// below it before. Out of line, so that the loop keeps to registers.
__attribute__((noinline)) Line* passBy(Line* l, Line* end, double floor)
{
    auto passes = [floor](Line const& x) { return x.n == 1 && !(x.one.hi > floor); };
    // Four lines a step, with one test of the end for them.
    for (std::ptrdiff_t steps = (end - l) / 4; steps > 0; --steps, l += 4) {
        if (!passes(l[0]))
            return l;
        if (!passes(l[1]))
            return l + 1;
        if (!passes(l[2]))
            return l + 2;
        if (!passes(l[3]))
            return l + 3;
    }
    while (l != end && passes(*l))
        ++l;
    return l;
}

constexpr std::size_t kRowsTogether = 16;
// Segments a row's record keeps room for between cuts.
constexpr std::size_t kKeptRecordRoom = std::size_t(1) << 14;

// One segment less one range, where at most one segment is left: how many
// are left (0 or 1, into `left`), kUntouched when the range cuts no more
// than a sliver into it, kSplit when it would leave two. What is left
// always differs from `g`: a range cutting in by more than a sliver moves
// the end it reaches past.
constexpr int kUntouched = -2, kSplit = -1;
// How: kUntouched, kSplit, kGone, or what is left below the range or above.
constexpr int kGone = 0, kLeftBelow = 1, kLeftAbove = 2;
inline int cutOneSegmentHow(Segment const& g, Range const& r)
{
    double const below = r.lo - g.lo, above = g.hi - r.hi;
    if (below >= kSliver) {
        // The range starts above g.lo, so max(g.lo, r.lo) is r.lo: the
        // common cut from above takes one compare less.
        if (std::min(g.hi, r.hi) - r.lo <= kSliver)
            return kUntouched;
        return above >= kSliver ? kSplit : kLeftBelow;
    }
    if (std::min(g.hi, r.hi) - std::max(g.lo, r.lo) <= kSliver)
        return kUntouched;
    return above >= kSliver ? kLeftAbove : kGone;
}
inline int cutOneSegment(Segment const& g, Range const& r, std::int32_t cut, Segment* left)
{
    int const how = cutOneSegmentHow(g, r);
    if (how == kUntouched || how == kSplit)
        return how;
    *left = how == kLeftBelow ? Segment{g.lo, r.lo, g.loCut, cut} : Segment{r.hi, g.hi, cut, g.hiCut};
    return how == kGone ? 0 : 1;
}
// cutOneSegment() on a line of one segment in place, writing only the end
// that moves, what it loses added to `sum` as length() sums it; the line
// is left be on kUntouched and kSplit.
inline int cutOneInPlace(Line& l, Range const& r, std::int32_t cut, double& sum)
{
    Segment const g = l.one;
    int const how = cutOneSegmentHow(g, r);
    if (how == kLeftBelow) {
        sum += (g.hi - g.lo) - (r.lo - g.lo);
        l.one.hi = r.lo;
        l.one.hiCut = cut;
    } else if (how == kLeftAbove) {
        sum += (g.hi - g.lo) - (g.hi - r.hi);
        l.one.lo = r.hi;
        l.one.loCut = cut;
    } else if (how == kGone) {
        sum += g.hi - g.lo;  // less nothing left
        l.one = Segment{0, 0, 0, 0};
        l.n = 0;
    }
    return how;
}

// The least x from `guess` on either way where `rises` (false below some
// x, true from it on) holds; false when none lies a few steps off.
template <class Rises>
bool leastWhere(double guess, Rises rises, double* at)
{
    double const inf = std::numeric_limits<double>::infinity();
    double x = guess;
    if (!std::isfinite(x))
        return false;
    if (rises(x)) {
        for (int i = 0; i < 64; ++i) {
            double const d = std::nextafter(x, -inf);
            if (!rises(d)) {
                *at = x;
                return true;
            }
            x = d;
        }
    } else {
        for (int i = 0; i < 64; ++i) {
            x = std::nextafter(x, inf);
            if (rises(x)) {
                *at = x;
                return true;
            }
        }
    }
    return false;
}

// Where a flat range `r` leaves a line of one segment [lo, hi] what lies
// below it, as cutOneSegmentHow() finds kLeftBelow: lo <= belowMost (the
// range starts a sliver above lo), hi >= meetsLeast (it cuts in by more
// than a sliver) and hi < aboveLeast (it leaves nothing above). Each bound
// is where its test's answer turns (the tests rise or fall with the one
// end they read), found once for a range: the cut of a level pass's lines
// then takes three compares.
struct FlatSteps {
    double rlo = 0, rhi = 0;
    bool known = false;  // for rlo, rhi
    bool exact = false;  // the bounds were found
    double belowMost = 0, meetsLeast = 0, aboveLeast = 0;
    __attribute__((noinline, cold)) void find(Range const& r)
    {
        rlo = r.lo, rhi = r.hi;
        known = true;
        double const s = kSliver;
        double belowNot;
        // Once r.lo - lo >= s, max(lo, r.lo) is r.lo.
        exact = leastWhere(
                    r.lo - s, [&](double lo) { return !(r.lo - lo >= s); }, &belowNot) &&
                r.hi - r.lo > s &&
                leastWhere(
                    std::min(r.lo + s, r.hi), [&](double hi) { return std::min(hi, r.hi) - r.lo > s; },
                    &meetsLeast) &&
                leastWhere(
                    r.hi + s, [&](double hi) { return hi - r.hi >= s; }, &aboveLeast);
        if (exact)
            belowMost = std::nextafter(belowNot, -std::numeric_limits<double>::infinity());
    }
};

// The lines of a flat stretch from `l` on, before `end`, less its range
// `r` where they hold one segment (a shape's bounds blo, bhi along them),
// what they lose added to *removed in turn: the first line left to cut
// otherwise (more segments, or split). *low: whether the lines before it
// are all left empty or one segment topped at or below max(blo, r.lo), so
// that a shape floored no lower passes them by. Inlined: a call cuts
// about six lines, and passing its nine arguments and setting up cost as
// much as the lines.
__attribute__((always_inline)) inline Line* cutFlat(Line* l, Line* end, double blo, double bhi, Range r,
                                                    std::int32_t cut, double* removed, bool* low, FlatSteps* steps)
{
    double sum = *removed;
    double const top = std::max(blo, r.lo);
    bool under = true;
    if (!steps->known || steps->rlo != r.lo || steps->rhi != r.hi)
        steps->find(r);
    // No line takes the short way where the bounds are not known.
    double const belowMost = steps->exact ? steps->belowMost : std::numeric_limits<double>::quiet_NaN();
    double const meetsLeast = steps->meetsLeast, aboveLeast = steps->aboveLeast;
    // Where the short way's bounds lie within the shape's, a line they take
    // reaches the shape: they are tested first, and the bounds' tests only
    // on the lines they do not take.
    double const firstBelow = meetsLeast > blo && belowMost < bhi ? belowMost : std::numeric_limits<double>::quiet_NaN();
    for (; l != end; ++l) {
        if (l->n == 1) {
            double const hi = l->one.hi;
            if (hi >= meetsLeast && hi < aboveLeast && l->one.lo <= firstBelow) {
                double const lo = l->one.lo;
                double const lost = (hi - lo) - (r.lo - lo);
                sum += lost;
                l->one.hi = r.lo;
                l->one.hiCut = cut;
                // Fresh material comes in runs of lines holding the very same
                // ends: each loses what this one lost, with two compares.
                std::uint64_t loBits, hiBits;
                std::memcpy(&loBits, &lo, sizeof loBits);
                std::memcpy(&hiBits, &hi, sizeof hiBits);
                Line* m = l + 1;
                for (; m != end && m->n == 1; ++m) {
                    std::uint64_t nextLo, nextHi;
                    std::memcpy(&nextHi, &m->one.hi, sizeof nextHi);
                    std::memcpy(&nextLo, &m->one.lo, sizeof nextLo);
                    if (nextHi != hiBits || nextLo != loBits)
                        break;
                    sum += lost;
                    m->one.hi = r.lo;
                    m->one.hiCut = cut;
                }
                l = m - 1;
                continue;
            }
            if (!(hi > blo))
                continue;
            double const lo = l->one.lo;
            if (!(lo < bhi)) {
                under = false;
                continue;
            }
            if (lo <= belowMost && hi >= meetsLeast && hi < aboveLeast) {
                // cutOneInPlace()'s kLeftBelow.
                sum += (hi - lo) - (r.lo - lo);
                l->one.hi = r.lo;
                l->one.hiCut = cut;
                continue;
            }
            int const how = cutOneInPlace(*l, r, cut, sum);
            if (how == kSplit)
                break;
            // Left below the range, or gone, the line is under `top`.
            if (how == kLeftAbove || (how == kUntouched && !(l->one.hi <= top)))
                under = false;
            continue;
        } else if (l->n == 0)
            continue;
        break;
    }
    *removed = sum;
    *low = under;
    return l;
}

// The segments `s` less the ranges (sorted, disjoint) into `out`; false
// when no range cuts into them by more than a sliver.
inline bool cutSegments(Segment const* s, std::size_t n, Range const* r, std::size_t nr, std::int32_t cut,
                        std::vector<Segment>& out)
{
    if (n == 1 && nr == 1) {
        // Most lines: one segment, one range.
        Segment g = s[0];
        if (std::min(g.hi, r->hi) - std::max(g.lo, r->lo) <= kSliver)
            return false;
        out.clear();
        if (r->lo - g.lo >= kSliver)
            out.push_back(Segment{g.lo, r->lo, g.loCut, cut});
        if (g.hi - r->hi >= kSliver)
            out.push_back(Segment{r->hi, g.hi, cut, g.hiCut});
        return true;
    }
    if (!cutsInto(s, n, r, nr))
        return false;
    subtractRanges(s, n, r, nr, cut, out);
    return true;
}

// Subtracts the shape from one line with material that its bounds along
// the line reach; returns the change of its length. `yKnown`: the row's y
// ranges of the stretch of heights are in sc.pool.
inline double subtractOnLine(OpContext const& c, Line& line, int a, double u, double v, double blo, double bhi,
                             RowJob const& job, int p, bool* yKnown, Scratch& sc, RowRecord* rec)
{
    std::size_t n = line.n;
    if (n == 0 || !line.mayMeet(blo, bhi))
        return 0;
    Range const* rg;
    std::size_t nr;
    Heights const* h = c.heights;
    if (h && a == 0 && h->covers(job.q)) {
        rg = h->xLine(p, &nr);
    } else if (h && a == 1 && h->covers(p)) {
        // One y line of the row asks for all of them in the stretch.
        if (!*yKnown) {
            sc.pool.clear();
            c.shape.ranges(a, u, v, sc.pool);
            tidyRanges(sc.pool);
            *yKnown = true;
        }
        rg = sc.pool.data();
        nr = sc.pool.size();
    } else {
        askLine(c.shape, a, u, v, sc.ranges);
        rg = sc.ranges.data();
        nr = sc.ranges.size();
    }
    if (nr == 0)
        return 0;
    // All the shape's reach on the line in a gap or beyond its extent: the segments
    // need not be fetched.
    if (n >= 2 && !line.mayMeet(rg[0].lo, rg[nr - 1].hi))
        return 0;
    if (!cutSegments(line.data(), n, rg, nr, c.cut, sc.out))
        return 0;
    return commitLine(line, sc.out, job, p, rec, c.sums[a], *c.store);
}

// Lines across z that the shape meets alike at every height of its
// stretch take the same steps: one holding what its neighbour held before
// the cut ends as the neighbour did, and its record shares the
// neighbour's copy. Neighbours: for x lines the same line of the row below
// (cut just before on this thread), for y lines the line below in the row.
struct RowBefore {
    RowJob const* job = nullptr;  // x rows: the row below, or none
    RowRecord const* records = nullptr;  // the operation's, by job
};

// Takes the neighbour's result when `line` holds what `from` held (the
// record's entry k of `was`); true when it did.
inline bool takeNeighbour(Line& line, Line const& from, RowRecord const& was, std::size_t k, RowRecord const* records,
                          RowJob const& job, int p, RowRecord* rec, GridSums& sums, SegmentStore& store)
{
    Removal::Line const& e = was.lines[k];
    std::uint32_t const owner = was.owner[k];
    if (!sameSegments(line.data(), line.n, records[owner].segments.data() + e.first, e.count))
        return false;
    rec->lines.push_back(Removal::Line{static_cast<std::int8_t>(job.axis), p, job.q, e.first, e.count});
    rec->owner.push_back(owner);
    line.copyFrom(from, store);
    sums.mark(job.q, p);
    return true;
}

// One row of lines; returns the change of their length.
template <Op op>
double processRow(OpContext const& c, RowJob const& job, Scratch& sc, RowRecord* rec,
                  RowBefore const& before = RowBefore())
{
    int a = job.axis, na = nextAxis(a), nna = nextNextAxis(a);
    double v = c.origin[nna] + (job.q + 0.5) * c.cell;
    Line* row = c.grids[a].data() + static_cast<std::size_t>(job.q) * c.n[na];
    double blo = c.b.lo[a], bhi = c.b.hi[a];
    double const uOrigin = c.origin[na];
    // Intersect also visits lines the shape does not reach: they lose it all.
    bool rowReached = op != Op::Intersect || (!c.b.empty() && v >= c.b.lo[nna] && v <= c.b.hi[nna]);
    double change = 0;
    bool yKnown = false;
    // Neighbour reuse needs the record: it knows which lines changed and
    // what they held.
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    RowRecord const* xBefore = nullptr;
    Line const* xRowBefore = nullptr;
    std::size_t xAt = 0, xLines = 0;
    if (op == Op::Subtract && rec && a == 0 && before.job) {
        xBefore = &before.records[rec->index - 1];
        xLines = xBefore->lines.size();
        xRowBefore = row - c.n[na];
    }
    bool const yRow = op == Op::Subtract && rec && a == 1 && c.heights;
    int yLast = std::numeric_limits<int>::min();
    std::size_t yChanged = kNone;
    // A subtraction passes by the lines its bounds cannot change.
    GridSums const& sums = c.sums[a];
    // Where the shape's ranges are known before the lines are visited (the
    // x lines of the stretch of heights, by block; the y lines there, one
    // set for the row), a block is tested against what they reach.
    Heights const* const h = c.heights;
    bool const xReach = op == Op::Subtract && h && a == 0 && h->covers(job.q);
    bool yReach = false;
    double yLo = 0, yHi = 0;
    if (op == Op::Subtract && h && a == 1 && job.p0 <= h->z1 && job.p1 >= h->z0) {
        sc.pool.clear();
        c.shape.ranges(a, c.origin[na] + (std::max(job.p0, h->z0) + 0.5) * c.cell, v, sc.pool);
        tidyRanges(sc.pool);
        yKnown = yReach = true;
        yLo = sc.pool.empty() ? std::numeric_limits<double>::infinity() : sc.pool.front().lo;
        yHi = sc.pool.empty() ? -std::numeric_limits<double>::infinity() : sc.pool.back().hi;
    }
    // The block the last line came from, tested once for all its lines.
    int liveBlock = -1;
    std::uint64_t liveMask = 0;
    auto next = [&](int p) {
        if (op != Op::Subtract)
            return p;
        if ((p >> kBlockShift) == liveBlock) {
            std::uint64_t const m = liveMask >> (p & (kBlock - 1));
            if (m != 0)
                return p + __builtin_ctzll(m);
            p = (liveBlock + 1) << kBlockShift;
        }
        for (; p <= job.p1; p = (p | (kBlock - 1)) + 1) {
            BlockSum const& s = sums.at(job.q, p);
            double lo = blo, hi = bhi;
            if (xReach) {
                Range const& r = h->xBlock(p);
                lo = r.lo, hi = r.hi;
            } else if (yReach && p >= h->z0 && std::min(p | (kBlock - 1), job.p1) <= h->z1)
                lo = yLo, hi = yHi;
            if (lo < hi && s.mayMeet(lo, hi)) {
                liveBlock = p >> kBlockShift;
                liveMask = s.live;
                std::uint64_t const m = s.live >> (p & (kBlock - 1));
                if (m != 0)
                    return p + __builtin_ctzll(m);
            }
        }
        return p;
    };
    for (int p = next(job.p0); p <= job.p1; p = next(p + 1)) {
        // Only a line that may meet the shape loads its segments.
        if (p + kAhead <= job.p1 &&
            (op != Op::Subtract || (liveAt(sums, job.q, p + kAhead) && row[p + kAhead].mayMeet(blo, bhi))))
            row[p + kAhead].prefetch();
        Line& line = row[p];
        std::size_t n = line.n;
        double u = uOrigin + (p + 0.5) * c.cell;
        if (op == Op::Subtract) {
            if (p >= job.h0 && p <= job.h1)
                continue;
            if (xBefore && n != 0) {
                while (xAt < xLines && xBefore->lines[xAt].p < p)
                    ++xAt;
                if (xAt < xLines && xBefore->lines[xAt].p == p &&
                    takeNeighbour(line, xRowBefore[p], *xBefore, xAt, before.records, job, p, rec, c.sums[a], *c.store))
                    continue;
            }
            bool const yAlike = yRow && c.heights->covers(p);
            if (yAlike && n != 0 && yChanged != kNone && yLast == p - 1 &&
                takeNeighbour(line, row[p - 1], *rec, yChanged, before.records, job, p, rec, c.sums[a], *c.store)) {
                yChanged = rec->lines.size() - 1;
                yLast = p;
                continue;
            }
            std::size_t const had = rec ? rec->lines.size() : 0;
            change += subtractOnLine(c, line, a, u, v, blo, bhi, job, p, &yKnown, sc, rec);
            if (yRow) {
                yLast = yAlike ? p : std::numeric_limits<int>::min();
                yChanged = rec->lines.size() > had ? had : kNone;
            }
            continue;
        }
        if (op != Op::Add) {
            if (n == 0)
                continue;
            bool overlap = line.mayMeet(blo, bhi);
            if (op == Op::Intersect && !(overlap && rowReached && u >= c.b.lo[na] && u <= c.b.hi[na])) {
                sc.out.clear();
                change += commitLine(line, sc.out, job, p, rec, c.sums[a], *c.store);
                continue;
            }
            if (!overlap)
                continue;
        }
        Segment const* s = line.data();
        askLine(c.shape, a, u, v, sc.ranges);
        if (op == Op::Add) {
            // Material stays off the padding.
            double lineLo = c.origin[a] + c.cell, lineHi = c.origin[a] + (c.n[a] - 1) * c.cell;
            std::size_t k = 0;
            for (Range r : sc.ranges) {
                r.lo = std::max(r.lo, lineLo);
                r.hi = std::min(r.hi, lineHi);
                if (r.hi > r.lo)
                    sc.ranges[k++] = r;
            }
            sc.ranges.resize(k);
            if (sc.ranges.empty())
                continue;
            addRanges(s, n, sc.ranges, c.cut, sc.out);
        } else
            intersectRanges(s, n, sc.ranges, c.cut, sc.out);
        change += commitLine(line, sc.out, job, p, rec, c.sums[a], *c.store);
    }
    c.sums[a].settleRow(row, job.q, job.p0, job.p1);
    return change;
}

}  // namespace

// Applies `op` to every line the shape can change; returns the volume
// removed from the z lines.
static double applyOp(TriDexel const& m, LineGrid* grids, GridSums* sums, SegmentStore& store, Op op,
                      RayShape const& shape, std::int32_t cut, Removal* undo, bool startCut = false,
                      std::vector<RowRecord>* pool = nullptr)
{
    if (m.emptyGrid())
        return 0;
    for (int a = 0; a < 3; ++a)
        sums[a].settleAll(grids[a]);
    OpContext c{shape, shape.bounds(), m.origin(), m.cell(), {m.count(0), m.count(1), m.count(2)}, cut, grids,
                sums, nullptr, &store};
    Heights heights;
    if (op == Op::Subtract) {
        std::vector<Range> r;
        heights.build(m, shape, c.b, r);
        if (heights.z0 < heights.z1)
            c.heights = &heights;
    }
    std::vector<RowJob> jobs;
    for (int a = 0; a < 3; ++a) {
        int na = nextAxis(a), nna = nextNextAxis(a);
        // Add keeps to the lines inside the padding.
        int first = op == Op::Add ? 1 : 0;
        int lastP = c.n[na] - 1 - first, lastQ = c.n[nna] - 1 - first;
        int p0 = first, p1 = lastP, q0 = first, q1 = lastQ;
        if (op != Op::Intersect &&
            (c.b.empty() || !lineSpan(c.origin[na], c.cell, first, lastP, c.b.lo[na], c.b.hi[na], &p0, &p1) ||
             !lineSpan(c.origin[nna], c.cell, first, lastQ, c.b.lo[nna], c.b.hi[nna], &q0, &q1)))
            continue;
        if (op == Op::Intersect) {
            for (int q = q0; q <= q1; ++q)
                jobs.push_back(RowJob{a, q, p0, p1});
            continue;
        }
        // A batch of rows asked at once, as the z pass of subtractInTurn
        // asks them: the shape sets the rows up once.
        constexpr int kRows = 64;
        RayShape::RowReach rows[kRows];
        for (int qb = q0; qb <= q1; qb += kRows) {
            int const m = std::min(kRows, q1 - qb + 1);
            shape.rowsReach(a, c.origin[nna], c.cell, qb, m, c.b.lo[na], c.b.hi[na], startCut, rows);
            std::size_t const at = jobs.size();
            jobs.resize(at + static_cast<std::size_t>(m));
            int const kept = rowEntries(c.origin[na], c.cell, p0, p1, reinterpret_cast<double const*>(rows), qb, m,
                                        RowJob{a, 0, 0, 0}, jobs.data() + at);
            jobs.resize(at + static_cast<std::size_t>(kept));
        }
    }
    std::vector<double> rowChange(jobs.size(), 0.0);
    std::vector<RowRecord> own;
    std::vector<RowRecord>& records = pool ? *pool : own;
    if (undo && records.size() < jobs.size())
        records.resize(jobs.size());
    // Rows in runs of a few at least: an x row takes what it can from the
    // row below only when the same thread cut that one.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, jobs.size(), kRowsTogether),
                      [&](tbb::blocked_range<std::size_t> const& br) {
        Scratch& sc = scratch();
        for (std::size_t jb = br.begin(); jb != br.end(); ++jb) {
            RowRecord* rec = undo ? &records[jb] : nullptr;
            RowBefore before;
            if (rec) {
                rec->lines.clear();
                rec->owner.clear();
                rec->segments.clear();
                rec->index = static_cast<std::uint32_t>(jb);
                before.records = records.data();
                // The x row below, done on this thread, in the same stretch.
                RowJob const& j = jobs[jb];
                if (op == Op::Subtract && c.heights && j.axis == 0 && jb > br.begin() && jobs[jb - 1].axis == 0 &&
                    jobs[jb - 1].q + 1 == j.q && c.heights->covers(j.q) && c.heights->covers(j.q - 1))
                    before.job = &jobs[jb - 1];
            }
            double change = op == Op::Add        ? processRow<Op::Add>(c, jobs[jb], sc, rec)
                            : op == Op::Subtract ? processRow<Op::Subtract>(c, jobs[jb], sc, rec, before)
                                                 : processRow<Op::Intersect>(c, jobs[jb], sc, rec);
            if (jobs[jb].axis == 2)
                rowChange[jb] = change;
        }
    });
    double total = 0;
    for (double ch : rowChange)
        total += ch;
    if (undo) {
        // Rows in order, copied in parallel: a long move records megabytes.
        std::size_t const rows = jobs.size();
        std::vector<std::size_t> lineAt(rows + 1), segmentAt(rows + 1);
        lineAt[0] = undo->lines.size();
        segmentAt[0] = undo->segments.size();
        for (std::size_t k = 0; k < rows; ++k) {
            lineAt[k + 1] = lineAt[k] + records[k].lines.size();
            segmentAt[k + 1] = segmentAt[k] + records[k].segments.size();
        }
        undo->lines.resize(lineAt.back());
        undo->segments.resize(segmentAt.back());
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows),
                          [&](tbb::blocked_range<std::size_t> const& br) {
                              for (std::size_t k = br.begin(); k != br.end(); ++k) {
                                  RowRecord& r = records[k];
                                  Removal::Line* to = undo->lines.data() + lineAt[k];
                                  for (std::size_t i = 0; i < r.lines.size(); ++i) {
                                      Removal::Line l = r.lines[i];
                                      l.first += static_cast<std::uint32_t>(segmentAt[r.owner[i]]);
                                      *to++ = l;
                                  }
                                  std::copy(r.segments.begin(), r.segments.end(),
                                            undo->segments.begin() + static_cast<std::ptrdiff_t>(segmentAt[k]));
                                  // The room of an unusually long row goes back.
                                  if (r.segments.capacity() > kKeptRecordRoom)
                                      r = RowRecord();
                              }
                          });
    }
    return total * c.cell * c.cell;
}

void TriDexel::add(RayShape const& shape, std::int32_t cut)
{
    applyOp(*this, m_impl->lines, m_impl->sums, m_impl->store, Op::Add, shape, cut, nullptr);
    m_impl->inTurn.zPassedStale.store(true, std::memory_order_relaxed);
    for (HeightSums& h : m_impl->heights)
        h.markAll();
    m_impl->tidyStore();
}

double TriDexel::subtract(RayShape const& shape, std::int32_t cut, Removal* undo, bool startCut)
{
    double v = applyOp(*this, m_impl->lines, m_impl->sums, m_impl->store, Op::Subtract, shape, cut, undo, startCut,
                       &m_impl->records);
    if (undo)
        undo->volume += v;
    m_impl->tidyStore();
    return v;
}

namespace {

// Whether TBB runs this thread's loops on it alone (a limit of one, or an
// arena of one): an operation then takes its work in turn.
bool oneThreadHere()
{
    return tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism) == 1 ||
           tbb::this_task_arena::max_concurrency() == 1;
}

// A shape's answers on a run of z lines of a row, asked at once of a shape
// that gives them (RayShape::lineRun): lines [from, to).
struct HeldRun {
    int from = 0, to = 0;
    Range r[RayShape::kLineRun];
    int n[RayShape::kLineRun];
    // Asks the run of line p (at u) and the lines after it, up to `last`,
    // that will ask the shape as well: their material reaches the shape's
    // bounds [blo, bhi], and on the floor's lines [g0, g1] ends above
    // floorHi (else the floor answers them). Out of line: the row's loop
    // keeps its registers.
    __attribute__((noinline)) void ask(RayShape const& shape, Line const* row, int p, int last, double u, double v,
                                       double uOrigin, double cell, double blo, double bhi, int g0, int g1,
                                       double floorHi)
    {
        from = to = p;
        double us[RayShape::kLineRun];
        us[0] = u;
        int m = 1;
        for (int i = p + 1; i <= last; ++i, ++m) {
            Line const& l = row[i];
            if (l.n == 1 ? !(l.one.hi > blo && l.one.lo < bhi) : l.n == 0 || !l.mayMeet(blo, bhi))
                break;
            if (i >= g0 && i <= g1 && l.data()[l.n - 1].hi <= floorHi)
                break;
            us[m] = geom::gridCentre(uOrigin, cell, i);
        }
        if (m >= 2 && shape.lineRun(2, v, us, m, r, n))
            to = p + m;
    }
    // Line p's answer, if held; `ask` asks the run from p first where p
    // lies outside the one held.
    template <class Ask>
    bool answer(int p, Range const** rg, std::size_t* nr, Ask&& ask)
    {
        if (p < from || p >= to)
            ask();
        if (p >= to || n[p - from] < 0)
            return false;
        *rg = r + (p - from);
        *nr = static_cast<std::size_t>(n[p - from]);
        return true;
    }
};

}  // namespace

void TriDexel::subtractInTurn(RayShape const* const* shapes, std::int32_t const* cuts, std::size_t count,
                              double* removed, bool const* startCut, bool alongZOnly, LineContacts* const* contacts)
{
    if (contacts && !alongZOnly)
        throw std::logic_error("subtractInTurn: contacts are recorded on the z lines alone");
    std::shared_ptr<InTurnBatch>& kept = m_impl->inTurnKept;
    kept = inTurnBatch(shapes, cuts, count, startCut, alongZOnly, std::move(kept));
    cutInTurn(*kept, removed, contacts);
}

std::shared_ptr<TriDexel::InTurnBatch> TriDexel::inTurnBatch(RayShape const* const* shapes, std::int32_t const* cuts,
                                                            std::size_t count, bool const* startCut, bool alongZOnly,
                                                            std::shared_ptr<InTurnBatch> reuse) const
{
    std::shared_ptr<InTurnBatch> made = reuse ? std::move(reuse) : std::make_shared<InTurnBatch>();
    InTurnBatch& lists = *made;
    lists.shapes = shapes;
    lists.cuts = cuts;
    lists.count = count;
    lists.alongZOnly = alongZOnly;
    for (int a = 0; a < 3; ++a)
        lists.n[a] = m_n[a];
    lists.rowStart.assign(1, 0);
    if (emptyGrid() || count == 0)
        return made;
    // Each shape's rows and the stretch of lines it reaches in each, as
    // subtract() would take them; then by row, and in a row the shapes in
    // their order.
    std::vector<Box3>& bounds = lists.bounds;
    bounds.resize(count);
    // Each shape's rows in parallel (the rows in order), then gathered by
    // row with a counting sort that keeps the shapes' order. Fast forward's
    // shapes reach z rows alone, each a stretch of them: every row of the
    // stretch takes an entry, one of no lines where the shape passes it by,
    // so that the places are counted from the stretches and each entry is
    // made where it goes (gathered after, each was made and copied).
    std::vector<InTurnBatch::ShapeReach>& byShape = lists.byShape;
    std::vector<char>& lineRuns = lists.lineRuns;
    lineRuns.assign(count, 0);
    std::vector<InTurnBatch::Span>& spans = lists.spans;
    if (alongZOnly) {
        spans.resize(count);
        lists.capsules.resize(count);
        lists.zLo.resize(count);
        lists.zHi.resize(count);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count), [&](tbb::blocked_range<std::size_t> const& br) {
            for (std::size_t k = br.begin(); k != br.end(); ++k) {
                InTurnBatch::Span& sp = spans[k];
                sp = InTurnBatch::Span{0, 0, 1, 0};
                lineRuns[k] = shapes[k]->lineRun(2, 0, nullptr, 0, nullptr, nullptr);
                if (!shapes[k]->flatCapsule(2, &lists.capsules[k]))
                    lists.capsules[k].inSq = -1;
                Box3 const& b = bounds[k] = shapes[k]->bounds();
                lists.zLo[k] = b.lo[2], lists.zHi[k] = b.hi[2];
                if (b.empty() ||
                    !lineSpan(m_origin[0], m_cell, 0, m_n[0] - 1, b.lo[0], b.hi[0], &sp.p0, &sp.p1) ||
                    !lineSpan(m_origin[1], m_cell, 0, m_n[1] - 1, b.lo[1], b.hi[1], &sp.q0, &sp.q1))
                    sp.q0 = 1, sp.q1 = 0;
            }
        });
    } else {
        if (byShape.size() < count)
            byShape.resize(count);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count), [&](tbb::blocked_range<std::size_t> const& br) {
            for (std::size_t k = br.begin(); k != br.end(); ++k) {
                InTurnBatch::ShapeReach& reach = byShape[k];
                reach.n = 0;
                Box3 const& b = bounds[k] = shapes[k]->bounds();
                if (b.empty())
                    continue;
                for (int a = 0; a < 3; ++a) {
                    int na = nextAxis(a), nna = nextNextAxis(a);
                    int p0, p1, q0, q1;
                    if (!lineSpan(m_origin[na], m_cell, 0, m_n[na] - 1, b.lo[na], b.hi[na], &p0, &p1) ||
                        !lineSpan(m_origin[nna], m_cell, 0, m_n[nna] - 1, b.lo[nna], b.hi[nna], &q0, &q1))
                        continue;
                    Reach* to = reach.roomFor(static_cast<std::size_t>(q1 - q0 + 1));
                    bool const hole = startCut && startCut[k];
                    // Held apart from the calls: the shape may not be seen to
                    // leave them be, and a V3's index is a chain of tests.
                    double const bLo = b.lo[na], bHi = b.hi[na], uOrigin = m_origin[na], vOrigin = m_origin[nna];
                    double const cell = m_cell;
                    RayShape const& shape = *shapes[k];
                    // The shape answers a batch of rows at a time: one call,
                    // its set-up once; in lanes, as the entries read them.
                    constexpr int kRows = 64;
                    double lanes[4 * kRows];
                    Reach const proto{a, 0, static_cast<std::uint32_t>(k), 0, 0, 1, 0};
                    for (int qb = q0; qb <= q1; qb += kRows) {
                        int const m = std::min(kRows, q1 - qb + 1);
                        shape.rowsReachLanes(a, vOrigin, cell, qb, m, bLo, bHi, hole, lanes);
                        to += rowEntriesLanes(uOrigin, cell, p0, p1, lanes, qb, m, proto, to);
                    }
                    reach.n = static_cast<std::size_t>(to - reach.begin());
                }
            }
        });
    }
    std::size_t const rowBase[4] = {0, static_cast<std::size_t>(m_n[2]), static_cast<std::size_t>(m_n[2] + m_n[0]),
                                    static_cast<std::size_t>(m_n[2] + m_n[0] + m_n[1])};
    auto rowKey = [&](Reach const& x) { return rowBase[x.axis] + static_cast<std::size_t>(x.q); };
    // The counting sort in parallel over runs of shapes: a row takes the
    // first run's entries, then the next run's..., so the shapes stay in
    // turn. Over the rows the shapes reach (each shape's come in order);
    // short runs (a few moves between rapids) in one.
    std::size_t rowLo = rowBase[3], rowHi = 0;
    if (alongZOnly) {
        for (std::size_t k = 0; k < count; ++k)
            if (spans[k].q0 <= spans[k].q1)
                rowLo = std::min(rowLo, rowBase[2] + static_cast<std::size_t>(spans[k].q0)),
                rowHi = std::max(rowHi, rowBase[2] + static_cast<std::size_t>(spans[k].q1) + 1);
    } else {
        for (std::size_t k = 0; k < count; ++k)
            if (!byShape[k].empty())
                rowLo = std::min(rowLo, rowKey(*byShape[k].begin())),
                rowHi = std::max(rowHi, rowKey(byShape[k].end()[-1]) + 1);
    }
    std::size_t const rows = rowHi > rowLo ? rowHi - rowLo : 0;
    // On one thread the runs would only add rows to count and sum.
    bool const oneThread = oneThreadHere();
    std::size_t const runsOf = count >= 256 && !oneThread ? 16 : 1;
    auto runStart = [&](std::size_t r) { return count * r / runsOf; };
    std::vector<std::uint32_t>& runAt = lists.runAt;  // by run, then row: counts, then where they go
    runAt.assign(runsOf * rows, 0);
    // A run's slot of an entry, by axis: the offsets and the array in
    // locals, as the counts' stores could alias them.
    struct Slots {
        std::uint32_t* at;
        std::size_t base[3];
        std::uint32_t& operator()(Reach const& x) const { return at[base[x.axis] + static_cast<std::size_t>(x.q)]; }
    };
    auto slotsOf = [&](std::size_t r) {
        std::size_t const off = r * rows - rowLo;  // wraps back within the run's rows
        return Slots{runAt.data(), {rowBase[0] + off, rowBase[1] + off, rowBase[2] + off}};
    };
    // A shape whose entries fill a stretch of rows (the most, but short
    // moves inside the start's hole leave gaps) counts as a step up at its
    // first and down past its last, summed over the rows once a run.
    std::vector<std::uint32_t>& runSteps = lists.runSteps;
    runSteps.assign(runsOf * (rows + 1), 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, runsOf, 1), [&](tbb::blocked_range<std::size_t> const& br) {
        for (std::size_t r = br.begin(); r != br.end(); ++r) {
            Slots const slot = slotsOf(r);
            std::uint32_t* const counts = runAt.data() + r * rows;
            std::uint32_t* const steps = runSteps.data() + r * (rows + 1);
            for (std::size_t k = runStart(r); k < runStart(r + 1); ++k) {
                if (alongZOnly) {
                    // Every row of the stretch.
                    InTurnBatch::Span const& sp = spans[k];
                    if (sp.q0 <= sp.q1) {
                        std::size_t const first = rowBase[2] + static_cast<std::size_t>(sp.q0) - rowLo;
                        ++steps[first];
                        --steps[first + static_cast<std::size_t>(sp.q1 - sp.q0) + 1];
                    }
                    continue;
                }
                InTurnBatch::ShapeReach const& of = byShape[k];
                if (of.empty())
                    continue;
                std::size_t const first = rowKey(*of.begin()) - rowLo, last = rowKey(of.end()[-1]) - rowLo;
                if (last - first + 1 == of.n) {
                    ++steps[first];
                    --steps[last + 1];
                } else {
                    for (Reach const& x : of)
                        ++slot(x);
                }
            }
            std::uint32_t up = 0;
            for (std::size_t row = 0; row < rows; ++row)
                counts[row] += up += steps[row];
        }
    });
    std::vector<std::size_t>& rowStart = lists.rowStart;
    std::vector<InTurnBatch::RowOf>& rowOf = lists.rowOf;
    rowStart.clear();
    rowOf.clear();
    std::uint32_t total = 0;
    // Each row's count to where its entries start; the rows reached open
    // in rowStart, and are named in rowOf.
    auto placeRows = [&](std::uint32_t* __restrict counts) {
        for (std::size_t row = 0; row < rows; ++row) {
            std::uint32_t const n = counts[row];
            counts[row] = total;
            if (n) {
                rowStart.push_back(total);
                std::size_t const key = rowLo + row;
                int const a = key >= rowBase[2] ? 2 : key >= rowBase[1] ? 1 : 0;
                rowOf.push_back(InTurnBatch::RowOf{a, static_cast<int>(key - rowBase[a])});
            }
            total += n;
        }
    };
    if (runsOf == 1) {
        placeRows(runAt.data());
    } else {
        // The same places with each run's rows taken in a run of their own
        // (row by row across the runs was a serial pass of runs times rows
        // in scattered loads): each row's count, where its entries start,
        // then where each run's go.
        std::vector<std::uint32_t>& rowAt = lists.rowAt;
        rowAt.assign(rows, 0);
        std::uint32_t* __restrict const at = rowAt.data();
        for (std::size_t r = 0; r < runsOf; ++r) {
            std::uint32_t const* __restrict const run = runAt.data() + r * rows;
            for (std::size_t row = 0; row < rows; ++row)
                at[row] += run[row];
        }
        placeRows(at);
        for (std::size_t r = 0; r < runsOf; ++r) {
            std::uint32_t* __restrict const run = runAt.data() + r * rows;
            for (std::size_t row = 0; row < rows; ++row) {
                std::uint32_t const n = run[row];
                run[row] = at[row];
                at[row] += n;
            }
        }
    }
    rowStart.push_back(total);
    ReachList& reach = lists.reach;
    growUnset(reach, total);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, runsOf, 1), [&](tbb::blocked_range<std::size_t> const& br) {
        for (std::size_t r = br.begin(); r != br.end(); ++r) {
            Slots const slot = slotsOf(r);
            Reach* const to = reach.data();
            if (!alongZOnly) {
                for (std::size_t k = runStart(r); k < runStart(r + 1); ++k)
                    for (Reach const& x : byShape[k])
                        to[slot(x)++] = x;
                continue;
            }
            // Held apart from the calls: the shape may not be seen to leave
            // them be.
            double const uOrigin = m_origin[0], vOrigin = m_origin[1], cell = m_cell;
            std::uint32_t* const zSlots = slot.at + slot.base[2];
            for (std::size_t k = runStart(r); k < runStart(r + 1); ++k) {
                InTurnBatch::Span const sp = spans[k];
                if (sp.q0 > sp.q1)
                    continue;
                bool const hole = startCut && startCut[k];
                double const bLo = bounds[k].lo[0], bHi = bounds[k].hi[0];
                RayShape const& shape = *shapes[k];
                // The shape answers a batch of rows at a time: one call, its
                // set-up once; in lanes, as the entries read them.
                constexpr int kRows = 64;
                double lanes[4 * kRows];
                Reach const proto{2, 0, static_cast<std::uint32_t>(k), 0, 0, 1, 0};
                for (int qb = sp.q0; qb <= sp.q1; qb += kRows) {
                    int const m = std::min(kRows, sp.q1 - qb + 1);
                    shape.rowsReachLanes(2, vOrigin, cell, qb, m, bLo, bHi, hole, lanes);
                    rowEntriesPlaced(uOrigin, cell, sp.p0, sp.p1, lanes, m, proto, to,
                                     zSlots + static_cast<std::size_t>(qb));
                }
            }
        }
    });
    return made;
}

void TriDexel::cutInTurn(InTurnBatch& batch, double* removed, LineContacts* const* contacts)
{
    bool const alongZOnly = batch.alongZOnly;
    RayShape const* const* const shapes = batch.shapes;
    std::int32_t const* const cuts = batch.cuts;
    std::size_t const count = batch.count;
    if (contacts && !alongZOnly)
        throw std::logic_error("subtractInTurn: contacts are recorded on the z lines alone");
    if (batch.n[0] != m_n[0] || batch.n[1] != m_n[1] || batch.n[2] != m_n[2])
        throw std::logic_error("cutInTurn: the batch was made for another lattice");
    for (std::size_t k = 0; k < count; ++k)
        removed[k] = 0;
    if (emptyGrid() || count == 0)
        return;
    // Fast forward visits each line once a run: it neither reads the
    // summaries nor keeps them exact (less material leaves them true).
    bool const plain = alongZOnly;
    if (!plain)
        m_impl->settleAll();
    InTurnLists& lists = m_impl->inTurn;
    std::vector<Box3> const& bounds = batch.bounds;
    std::vector<std::size_t> const& rowStart = batch.rowStart;
    std::vector<InTurnBatch::RowOf> const& rowOf = batch.rowOf;
    ReachList const& reach = batch.reach;
    std::vector<char> const& lineRuns = batch.lineRuns;
    std::uint32_t const total = static_cast<std::uint32_t>(rowStart.back());
    std::vector<Heights> heights(alongZOnly ? 0 : count);
    if (!alongZOnly)
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count), [&](tbb::blocked_range<std::size_t> const& br) {
            std::vector<Range> r;
            for (std::size_t k = br.begin(); k != br.end(); ++k)
                heights[k].build(*this, *shapes[k], bounds[k], r);
        });
    // Zeroed row by row by the thread cutting the row.
    ChangeList& change = lists.change;
    growUnset(change, total);
    LineGrid* grids = m_impl->lines;
    GridSums* sums = m_impl->sums;
    SegmentStore& store = m_impl->store;
    std::vector<InTurnLists::Passed>& zPassed = lists.zPassed;
    if (plain && (lists.zPassedStale.exchange(false, std::memory_order_relaxed) ||
                  zPassed.size() != static_cast<std::size_t>(m_n[1])))
        zPassed.assign(static_cast<std::size_t>(m_n[1]), InTurnLists::Passed{1, 0, 0, 1, 0, 0});
    // Tells a thread's row memo of this run from one of an earlier run.
    static std::atomic<std::uint64_t> runs{0};
    std::uint64_t const run = ++runs;
    // Fast forward on one thread cuts the rows in order: each shape's sum
    // runs up straight into `removed`, in the order the pass over the rows'
    // changes below adds them, with no changes to zero and keep nor that
    // pass over every entry. A shape passed by adds nothing there: its
    // change is a zero, and a sum from zero up is never -0.
    bool const sumInRows = plain && oneThreadHere();
    // The rows no recording shape reaches (most of a batch with a rapid's
    // check) take the row's loop without the contacts' form.
    char const* records = nullptr;
    if (contacts) {
        std::vector<char>& zRecords = lists.zRecords;
        zRecords.assign(static_cast<std::size_t>(m_n[1]), 0);
        for (std::size_t k = 0; k < count; ++k) {
            InTurnBatch::Span const& sp = batch.spans[k];
            if (contacts[k] && sp.q0 <= sp.q1)
                std::fill(zRecords.begin() + sp.q0, zRecords.begin() + sp.q1 + 1, 1);
        }
        records = zRecords.data();
    }
    auto cutRows = [&](tbb::blocked_range<std::size_t> const& br) {
        Scratch& sc = scratch();
        std::vector<std::int64_t> edges;
        // The shapes reaching a stretch, in turn, with their bounds along the
        // row's lines beside them: every line asks each one.
        struct Active {
            std::size_t e;
            std::uint32_t k;
            double lo, hi;
        };
        std::vector<Active> active;
        // restLo[i]: the lowest start of the bounds along the lines of
        // active[i..]; material ending there is passed by all of them.
        std::vector<double> restLo;
        // By shape of the row: the lines it meets in `range` alike (none
        // when f0 > f1), asked for once a line of the row needs the shape's
        // range.
        struct Flat {
            int f0, f1;
            bool asked;
            Range range;
            // The lines whose range starts at floor.lo and reaches at least
            // floor.hi (none when g0 > g1).
            int g0, g1;
            Range floor;
            // The range line p (its segments s, n of them) takes without
            // asking the shape: the flat stretch's, or the floor's where the
            // material ends below the floor's top (any range reaching past
            // it cuts it alike).
            bool known(int p, Segment const* s, std::size_t n, Range const** rg, std::size_t* nr) const
            {
                if (p >= f0 && p <= f1)
                    *rg = &range;
                else if (p >= g0 && p <= g1 && s[n - 1].hi <= floor.hi)
                    *rg = &floor;
                else
                    return false;
                *nr = 1;
                return true;
            }
        };
        std::vector<Flat> flats;
        // Level passes of one depth share their flat range row after row.
        FlatSteps steps;
        // Fast forward's z row, shape after shape: each line takes the
        // shapes in turn just as line after line would (the lines do not
        // depend on each other, and each shape's sum runs up the row
        // alike), with no set of shapes to keep along the row and each
        // shape's test on a line a load and a compare.
        // `recording`: whether a shape of the row records contacts; without,
        // their form of a shape is left out of the loop.
        auto cutRowInTurn = [&](Line* row, int q, double v, std::size_t e0, std::size_t e1, Scratch& sc,
                                auto recording) {
            // Fast forward cuts the z lines alone: the axis is known here,
            // and a V3's index by it folds away.
            constexpr int a = 2;
            int const na = nextAxis(a);
            double const uOrigin = m_origin[na], cell = m_cell;
            // Asked shape by shape (not where recording contacts).
            Flat fl{1, 0, false, {0, 0}, 1, 0, {0, 0}};
            char const* const runsOf = lineRuns.data();
            FlatCapsule const* const capsulesOf = batch.capsules.data();
            // Held here, as the loop's below: through the captures each is
            // a load more.
            RayShape const* const* const shapesOf = shapes;
            std::int32_t const* const cutsOf = cuts;
            double* const changeOf = change.data();
            double* const removedOf = removed;
            bool const sumHere = sumInRows;
            // Lines often pass by shape after shape of a batch. The lines
            // [passedLo, passedHi] a shape passed (or a flat end left) hold
            // nothing or one segment topped at or below passedTop: a shape
            // floored no lower leaves them be, so it skips them whole; one
            // floored lower may cut them, and they are forgotten.
            InTurnLists::Passed& kept = zPassed[static_cast<std::size_t>(q)];
            int passedLo = kept.lo, passedHi = kept.hi;
            double passedTop = kept.top;
            int otherLo = kept.lo2, otherHi = kept.hi2;
            double otherTop = kept.top2;
            // One shape's lines of the row. `recording`: the shape's contacts,
            // or a nullptr_t where it cuts, so that the tests of it fold away.
            auto cutShape = [&](Reach const& x, double blo, double bhi, std::size_t e, auto recording)
                                __attribute__((always_inline)) {
                std::uint32_t const k = x.k;
                std::int32_t const cut = cutsOf[k];
                RayShape const& shape = *shapesOf[k];
                LineContacts* const contact = recording;
                double removedHere = 0;
                // Read once: a char's load is not known to stay put across
                // the stores to the lines.
                bool const runs = runsOf[k];
                // Lines [from, last] left one segment topped at or below
                // `top`, or empty, join the stretch passed by when they meet
                // it (and so does the other one, once it meets it), or stand
                // for it when longer (it is then the other stretch); else
                // they join the other one or stand for it.
                auto notePassed = [&](int from, int last, double top) __attribute__((always_inline)) {
                    if (passedLo <= passedHi && from <= passedHi + 1 && last + 1 >= passedLo) {
                        passedLo = std::min(passedLo, from);
                        passedHi = std::max(passedHi, last);
                        passedTop = std::max(passedTop, top);
                        if (otherLo <= otherHi && otherLo <= passedHi + 1 && otherHi + 1 >= passedLo) {
                            passedLo = std::min(passedLo, otherLo);
                            passedHi = std::max(passedHi, otherHi);
                            passedTop = std::max(passedTop, otherTop);
                            otherLo = 1, otherHi = 0;
                        }
                    } else if (last - from > passedHi - passedLo) {
                        otherLo = passedLo, otherHi = passedHi, otherTop = passedTop;
                        passedLo = from, passedHi = last, passedTop = top;
                    } else if (otherLo <= otherHi && from <= otherHi + 1 && last + 1 >= otherLo) {
                        otherLo = std::min(otherLo, from);
                        otherHi = std::max(otherHi, last);
                        otherTop = std::max(otherTop, top);
                    } else
                        otherLo = from, otherHi = last, otherTop = top;
                };
                // A shape that answers a run of lines at once is asked for
                // the lines after this one that will ask it too.
                HeldRun held;
                // The line less the shape's ranges on it.
                auto cutWith = [&](Line& line, Range const* rg, std::size_t nr) __attribute__((always_inline)) {
                    std::size_t const n = line.n;
                    if (nr == 0)
                        return;
                    if (n == 1 && nr == 1) {
                        // cutSegments' one segment, one range, in place
                        // where at most one segment is left.
                        if (cutOneInPlace(line, rg[0], cut, removedHere) != kSplit)
                            return;
                    } else if (n >= 2 && rg[0].lo >= line.ext.gapLo && rg[nr - 1].hi <= line.ext.gapHi)
                        return;
                    Segment const* s = line.data();
                    if (!cutSegments(s, n, rg, nr, cut, sc.out) || sameSegments(s, n, sc.out.data(), sc.out.size()))
                        return;
                    removedHere += length(s, n) - length(sc.out.data(), sc.out.size());
                    line.set(sc.out.data(), sc.out.size(), store);
                };
                auto cutLine = [&](Line& line, int p) __attribute__((always_inline)) {
                    std::size_t const n = line.n;
                    // mayMeet(), the top first: most lines a shape passes
                    // by were cut below it before.
                    if (n == 1) {
                        if (!(line.one.hi > blo && line.one.lo < bhi))
                            return;
                    } else if (n == 0 || !line.mayMeet(blo, bhi))
                        return;
                    Segment const* s = line.data();
                    // Where the line stands, for the asks alone: most lines
                    // take a range held or known.
                    auto u = [&] { return geom::gridCentre(uOrigin, cell, p); };
                    if (contact) {
                        // Cuts nothing: the line as the shapes before it
                        // left it, when they meet.
                        askLine(shape, a, u(), v, sc.ranges);
                        if (firstOverlap(s, n, sc.ranges.data(), sc.ranges.size(), contact->tolerance, nullptr)) {
                            std::lock_guard<std::mutex> lock(contact->mutex);
                            contact->lines.push_back(
                                LineContacts::Line{static_cast<std::int8_t>(a), p, q, std::vector<Segment>(s, s + n)});
                        }
                        return;
                    }
                    Range const* rg;
                    std::size_t nr;
                    // The run's end for a run from p: no line of the
                    // start's hole nor the flat stretch asks.
                    auto runEnd = [&] {
                        int last = std::min(x.p1, p + RayShape::kLineRun - 1);
                        if (p < x.h0 && x.h0 <= x.h1)
                            last = std::min(last, x.h0 - 1);
                        if (p < fl.f0 && fl.f0 <= fl.f1)
                            last = std::min(last, fl.f0 - 1);
                        return last;
                    };
                    if (!fl.known(p, s, n, &rg, &nr) &&
                        !(runs && held.answer(p, &rg, &nr, [&] {
                              held.ask(shape, row, p, runEnd(), u(), v, uOrigin, cell, blo, bhi, fl.g0, fl.g1,
                                       fl.floor.hi);
                          }))) {
                        askLine(shape, a, u(), v, sc.ranges);
                        rg = sc.ranges.data();
                        nr = sc.ranges.size();
                    }
                    cutWith(line, rg, nr);
                };
                // Most lines: one segment topped above the bounds' floor, the
                // flat stretch known and p off it. The range as cutLine()
                // takes it, from the floor, the run held or the shape, in a
                // shorter way; false, with nothing done, where the run is yet
                // to be asked or holds no answer for p.
                auto cutOne = [&](Line& line, int p) __attribute__((always_inline)) -> bool {
                    if (!(line.one.lo < bhi))
                        return true;
                    Range const* rg;
                    std::size_t nr;
                    if (p >= fl.g0 && p <= fl.g1 && line.one.hi <= fl.floor.hi) {
                        rg = &fl.floor;
                        nr = 1;
                    } else if (!runs) {
                        askLine(shape, a, geom::gridCentre(uOrigin, cell, p), v, sc.ranges);
                        rg = sc.ranges.data();
                        nr = sc.ranges.size();
                    } else if (p >= held.from && p < held.to && held.n[p - held.from] >= 0) {
                        rg = held.r + (p - held.from);
                        nr = static_cast<std::size_t>(held.n[p - held.from]);
                    } else
                        return false;
                    cutWith(line, rg, nr);
                    return true;
                };
                // The lines of a flat stretch take its range without asking
                // the shape. Asked before the first line: nearly every shape
                // left to cut meets a line, and the lines then go straight
                // to the loop of their stretch.
                bool flatAll = false;
                if (!contact) {
                    double flo, fhi;
                    // Most rows' stretch holds all their lines: asked first,
                    // as that costs less than the stretch and its lines.
                    // Held, the end lines lie well inside it, so lineSpan()
                    // would find these very lines.
                    // The capsule tested here where the shape gives it.
                    FlatCapsule const& cap = capsulesOf[k];
                    double const ua = geom::gridCentre(uOrigin, cell, x.p0), ub = geom::gridCentre(uOrigin, cell, x.p1);
                    if (cap.inSq >= 0 ? cap.holds(v, ua, ub) && (fl.range = cap.flat, true)
                                      : shape.rowFlatHolds(a, v, ua, ub, &fl.range))
                        fl.f0 = x.p0, fl.f1 = x.p1;
                    else if (!shape.rowFlat(a, v, &flo, &fhi, &fl.range) ||
                             !lineSpan(uOrigin, cell, x.p0, x.p1, flo, fhi, &fl.f0, &fl.f1))
                        fl.f0 = 1, fl.f1 = 0;
                    // Only lines off the flat stretch read the floor: where
                    // it holds them all (most shapes), it is neither asked
                    // nor set.
                    flatAll = fl.f0 == x.p0 && fl.f1 == x.p1;
                    if (!__builtin_expect(flatAll, 1) &&
                        (!shape.rowFloor(a, v, &flo, &fhi, &fl.floor.lo, &fl.floor.hi) ||
                         !lineSpan(uOrigin, cell, x.p0, x.p1, flo, fhi, &fl.g0, &fl.g1)))
                        fl.g0 = 1, fl.g1 = 0;
                }
                // The lines [p, stop] of the flat stretch: what cutFlat()
                // leaves, cutLine() takes, the sum in the same order. Lines
                // passed by before are skipped; those it leaves under its
                // floor noted.
                // Lines from p up to stop that no stretch noted before holds:
                // false with p moved past a noted stretch, true with *until
                // the last line before the next one (or stop).
                auto unnoted = [&](int& p, int stop, int* until) __attribute__((always_inline)) {
                    if (p >= passedLo && p <= passedHi) {
                        p = std::min(passedHi, stop) + 1;
                        return false;
                    }
                    if (p >= otherLo && p <= otherHi) {
                        p = std::min(otherHi, stop) + 1;
                        return false;
                    }
                    *until = passedLo > p && passedLo <= stop ? passedLo - 1 : stop;
                    if (otherLo > p && otherLo <= *until)
                        *until = otherLo - 1;
                    return true;
                };
                auto flatLines = [&](int p, int stop) __attribute__((always_inline)) {
                    while (p <= stop) {
                        int until;
                        if (!unnoted(p, stop, &until))
                            continue;
                        int const from = p;
                        bool low;
                        Line* const l =
                            cutFlat(row + p, row + until + 1, blo, bhi, fl.range, cut, &removedHere, &low, &steps);
                        p = static_cast<int>(l - row);
                        if (low && p > from)
                            notePassed(from, p - 1, std::max(blo, fl.range.lo));
                        if (p > until)
                            continue;
                        cutLine(*l, p);
                        ++p;
                    }
                };
                // The start's hole, when there is one, lies inside the stretch.
                if (__builtin_expect(flatAll, 1)) {
                    // Most shapes: every line flat, straight to their loop.
                    if (x.h0 > x.h1) {
                        flatLines(x.p0, x.p1);
                    } else {
                        flatLines(x.p0, x.h0 - 1);
                        flatLines(x.h1 + 1, x.p1);
                    }
                } else {
                    int const holeLo = x.h0 <= x.h1 ? x.h0 : x.p1 + 1;
                    int const stretches = x.h0 <= x.h1 ? 2 : 1;
                    for (int t = 0; t < stretches; ++t) {
                        int p = t == 0 ? x.p0 : x.h1 + 1;
                        int const to = t == 0 ? holeLo - 1 : x.p1;
                        while (p <= to) {
                            // Up to where the way of cutting changes: the
                            // flat stretch takes its lines of one segment in
                            // a loop of its own.
                            int stop = to;
                            bool flat = false;
                            if (!contact && fl.f0 <= fl.f1) {
                                if (p < fl.f0)
                                    stop = std::min(to, fl.f0 - 1);
                                else if (p <= fl.f1)
                                    stop = std::min(to, fl.f1), flat = true;
                            }
                            if (flat) {
                                flatLines(p, stop);
                                p = stop + 1;
                                continue;
                            }
                            // The flat stretch lies off these lines (they
                            // stop before it).
                            while (p <= stop) {
                                Line& line = row[p];
                                if (line.n == 1 && !contact && line.one.hi > blo && cutOne(line, p)) {
                                    ++p;
                                    continue;
                                }
                                if (line.n == 1 && !(line.one.hi > blo)) {
                                    int until;
                                    if (!unnoted(p, stop, &until))
                                        continue;
                                    int const from = p;
                                    p = static_cast<int>(passBy(row + p + 1, row + until + 1, blo) - row);
                                    notePassed(from, p - 1, blo);
                                    continue;
                                }
                                cutLine(line, p);
                                ++p;
                            }
                        }
                    }
                }
                if (sumHere)
                    removedOf[k] += removedHere;
                else
                    changeOf[e] = removedHere;
            };
            // Held here: read through the captures, they are looked up
            // again after every call out.
            Reach const* const reachOf = reach.data();
            double const* const zLoOf = batch.zLo.data();
            double const* const zHiOf = batch.zHi.data();
            LineContacts* const* const contactsOf = contacts;
            for (Reach const *at = reachOf + e0, *const end = reachOf + e1; at != end; ++at) {
                Reach const& x = *at;
                std::size_t const e = static_cast<std::size_t>(at - reachOf);
                // A row of the shape's stretch that it passes by.
                if (x.p0 > x.p1)
                    continue;
                std::uint32_t const k = x.k;
                double const blo = zLoOf[k];
                // Every line passed by before, and left be by this shape
                // too: its sum stays the zero the row starts with.
                if ((x.p0 >= passedLo && x.p1 <= passedHi && passedTop <= blo) ||
                    (x.p0 >= otherLo && x.p1 <= otherHi && otherTop <= blo))
                    continue;
                // Read past the test: many shapes here are passed by.
                double const bhi = zHiOf[k];
                // A shape floored lower may cut what it meets of a stretch.
                if (x.p0 <= passedHi && x.p1 >= passedLo && !(passedTop <= blo))
                    passedLo = 1, passedHi = 0;
                if (x.p0 <= otherHi && x.p1 >= otherLo && !(otherTop <= blo))
                    otherLo = 1, otherHi = 0;
                if constexpr (decltype(recording)::value) {
                    if (LineContacts* const c = contactsOf ? contactsOf[k] : nullptr)
                        cutShape(x, blo, bhi, e, c);
                    else
                        cutShape(x, blo, bhi, e, nullptr);
                } else
                    cutShape(x, blo, bhi, e, nullptr);
            }
            kept = InTurnLists::Passed{passedLo, passedHi, passedTop, otherLo, otherHi, otherTop};
        };
        for (std::size_t r = br.begin(); r != br.end(); ++r) {
            std::size_t e0 = rowStart[r], e1 = rowStart[r + 1];
            if (!sumInRows)
                std::fill(change.begin() + static_cast<std::ptrdiff_t>(e0),
                          change.begin() + static_cast<std::ptrdiff_t>(e1), 0.0);
            int a = rowOf[r].axis, na = nextAxis(a), nna = nextNextAxis(a), q = rowOf[r].q;
            double v = coord(nna, q);
            Line* row = grids[a].data() + static_cast<std::size_t>(q) * m_n[na];
            if (plain) {
                if (records && records[q])
                    cutRowInTurn(row, q, v, e0, e1, sc, std::true_type{});
                else
                    cutRowInTurn(row, q, v, e0, e1, sc, std::false_type{});
                continue;
            }
            flats.assign(e1 - e0, Flat{1, 0, false, {0, 0}, 1, 0, {0, 0}});
            if (a == 1) {
                sc.cacheAt.assign(e1 - e0, -1);
                sc.cacheCount.resize(e1 - e0);
                sc.pool.clear();
            }
            // Lines across z that every shape of the row meets alike at all
            // heights take the same steps, so a line holding what its
            // neighbour held before ends as that one did: x lines from the
            // row below (the same shapes, asked at the same heights), y
            // lines from the line below in the row.
            bool memoRow = false, memoBefore = false;
            if (a == 0) {
                int first = reach[e0].p0, last = reach[e0].p1;
                memoRow = true;
                for (std::size_t e = e0; e < e1 && memoRow; ++e) {
                    memoRow = heights[reach[e].k].covers(q);
                    first = std::min(first, reach[e].p0);
                    last = std::max(last, reach[e].p1);
                }
                if (memoRow) {
                    RowMemo& now = sc.memo[1];
                    now.signature.clear();
                    for (std::size_t e = e0; e < e1; ++e) {
                        now.signature.push_back(static_cast<std::int64_t>(reach[e].k) << 40 ^
                                                static_cast<std::int64_t>(reach[e].p0) << 20 ^ reach[e].p1);
                        now.signature.push_back(static_cast<std::int64_t>(reach[e].h0) << 32 ^
                                                static_cast<std::uint32_t>(reach[e].h1));
                    }
                    RowMemo const& before = sc.memo[0];
                    memoBefore = before.run == run && before.q == q - 1 && before.signature == now.signature;
                    now.start(first, last);
                    now.run = run;
                    now.q = q;
                }
            }
            // Stretches of the row where the same shapes reach: where one
            // starts or ends the set changes. Events by line (start or end
            // one past), the set kept in shape order.
            edges.clear();
            for (std::size_t e = e0; e < e1; ++e) {
                auto event = [&](int p) {
                    edges.push_back(static_cast<std::int64_t>(p) << 32 | static_cast<std::int64_t>(e - e0));
                };
                event(reach[e].p0);
                event(reach[e].p1 + 1);
                if (reach[e].h0 <= reach[e].h1) {
                    event(reach[e].h0);
                    event(reach[e].h1 + 1);
                }
            }
            std::sort(edges.begin(), edges.end());
            active.clear();
            // What the active shapes' bounds along the lines reach: widened
            // as they join, left as they leave (still holding them all, for
            // a pass by) until as many have left as are left, then made
            // tight again.
            double reachLo = std::numeric_limits<double>::infinity(), reachHi = -reachLo;
            std::size_t left = 0;
            for (std::size_t c = 0; c < edges.size();) {
                int const from = static_cast<int>(edges[c] >> 32);
                for (; c < edges.size() && static_cast<int>(edges[c] >> 32) == from; ++c) {
                    std::size_t e = e0 + static_cast<std::size_t>(edges[c] & 0xffffffff);
                    auto at = std::lower_bound(active.begin(), active.end(), e,
                                               [](Active const& x, std::size_t e) { return x.e < e; });
                    if (at != active.end() && at->e == e) {
                        active.erase(at);
                        ++left;
                    } else {
                        double const lo = bounds[reach[e].k].lo[a], hi = bounds[reach[e].k].hi[a];
                        active.insert(at, Active{e, reach[e].k, lo, hi});
                        reachLo = std::min(reachLo, lo);
                        reachHi = std::max(reachHi, hi);
                    }
                }
                if (active.empty()) {
                    reachLo = std::numeric_limits<double>::infinity(), reachHi = -reachLo;
                    left = 0;
                }
                if (active.empty() || c == edges.size())
                    continue;
                if (left > active.size() || (!plain && left > 0)) {
                    reachLo = std::numeric_limits<double>::infinity(), reachHi = -reachLo;
                    for (Active const& x : active) {
                        reachLo = std::min(reachLo, x.lo);
                        reachHi = std::max(reachHi, x.hi);
                    }
                    left = 0;
                }
                int const to = static_cast<int>(edges[c] >> 32) - 1;
                restLo.resize(active.size());
                double lowest = std::numeric_limits<double>::infinity();
                for (std::size_t i = active.size(); i-- > 0;)
                    restLo[i] = lowest = std::min(lowest, active[i].lo);
                // The shapes in turn on a copy of the line, put back once: what
                // each removes is what it would alone.
                auto subtractShapes = [&](Line& line, int p) __attribute__((always_inline)) {
                    double u = coord(na, p);
                    bool local = false;
                    // While the copy holds at most one segment it stays in
                    // `one` (oneN of them), off the vectors: most lines keep
                    // one segment that each shape cuts from above.
                    bool inOne = false;
                    Segment one{0, 0, 0, 0};
                    std::size_t oneN = 0;
                    int const zi = a == 0 ? q : p;
                    for (std::size_t i = 0; i < active.size(); ++i) {
                        Active const& x = active[i];
                        std::size_t const e = x.e;
                        std::uint32_t const k = x.k;
                        double const blo = x.lo, bhi = x.hi;
                        Segment const* s;
                        std::size_t n;
                        if (local) {
                            if (inOne) {
                                n = oneN;
                                s = &one;
                            } else {
                                n = sc.cur.size();
                                s = sc.cur.data();
                            }
                            if (n == 0 || s[n - 1].hi <= restLo[i])
                                break;
                            if (!(s[0].lo < bhi && s[n - 1].hi > blo))
                                continue;
                        } else {
                            if (!line.mayMeet(blo, bhi))
                                continue;
                            s = line.data();
                            n = line.n;
                        }
                        if (contacts && contacts[k]) {
                            // Cuts nothing: the line as the shapes before
                            // it left it, when they meet.
                            askLine(*shapes[k], a, u, v, sc.ranges);
                            LineContacts& c = *contacts[k];
                            if (firstOverlap(s, n, sc.ranges.data(), sc.ranges.size(), c.tolerance, nullptr)) {
                                std::lock_guard<std::mutex> lock(c.mutex);
                                c.lines.push_back(LineContacts::Line{static_cast<std::int8_t>(a), p, q,
                                                                     std::vector<Segment>(s, s + n)});
                            }
                            continue;
                        }
                        Range const* rg;
                        std::size_t nr;
                        Flat& fl = flats[e - e0];
                        if (a == 2 && !fl.asked) {
                            // Along z the lines of a flat stretch take its
                            // range without asking the shape.
                            double flo, fhi;
                            fl.asked = true;
                            if (!shapes[k]->rowFlat(a, v, &flo, &fhi, &fl.range) ||
                                !lineSpan(m_origin[na], m_cell, reach[e].p0, reach[e].p1, flo, fhi, &fl.f0, &fl.f1))
                                fl.f0 = 1, fl.f1 = 0;
                            if (!shapes[k]->rowFloor(a, v, &flo, &fhi, &fl.floor.lo, &fl.floor.hi) ||
                                !lineSpan(m_origin[na], m_cell, reach[e].p0, reach[e].p1, flo, fhi, &fl.g0, &fl.g1))
                                fl.g0 = 1, fl.g1 = 0;
                        }
                        if (fl.known(p, s, n, &rg, &nr)) {
                            // the flat stretch's or the floor's range
                        } else if (a != 2 && heights[k].covers(zi)) {
                            if (a == 0) {
                                rg = heights[k].xLine(p, &nr);
                            } else {
                                std::size_t i = e - e0;
                                if (sc.cacheAt[i] < 0) {
                                    sc.cacheAt[i] = static_cast<int>(sc.pool.size());
                                    askLine(*shapes[k], a, u, v, sc.ranges);
                                    sc.pool.insert(sc.pool.end(), sc.ranges.begin(), sc.ranges.end());
                                    sc.cacheCount[i] = static_cast<int>(sc.ranges.size());
                                }
                                rg = sc.pool.data() + sc.cacheAt[i];
                                nr = static_cast<std::size_t>(sc.cacheCount[i]);
                            }
                        } else {
                            askLine(*shapes[k], a, u, v, sc.ranges);
                            rg = sc.ranges.data();
                            nr = sc.ranges.size();
                        }
                        if (nr == 0)
                            continue;
                        if (!local && n >= 2 && rg[0].lo >= line.ext.gapLo && rg[nr - 1].hi <= line.ext.gapHi)
                            continue;
                        if (n == 1 && nr == 1) {
                            // cutSegments' one segment, one range, kept in
                            // `one` where at most one segment is left.
                            Segment const g = s[0];
                            Segment o;
                            int const on = cutOneSegment(g, rg[0], cuts[k], &o);
                            if (on == kUntouched)
                                continue;
                            if (on != kSplit) {
                                // As length() sums them.
                                change[e] += (g.hi - g.lo) - (on == 1 ? o.hi - o.lo : 0.0);
                                one = o;
                                oneN = static_cast<std::size_t>(on);
                                inOne = local = true;
                                continue;
                            }
                        }
                        if (!cutSegments(s, n, rg, nr, cuts[k], sc.out) ||
                            sameSegments(s, n, sc.out.data(), sc.out.size()))
                            continue;
                        change[e] += length(s, n) - length(sc.out.data(), sc.out.size());
                        sc.cur.swap(sc.out);
                        inOne = false;
                        local = true;
                    }
                    if (local) {
                        if (inOne && line.n < 2) {
                            // set()'s inline case, in place: most lines cut keep one segment.
                            line.one = oneN == 1 ? one : Segment{0, 0, 0, 0};
                            line.n = static_cast<std::uint32_t>(oneN);
                        } else if (inOne)
                            line.set(&one, oneN, store);
                        else
                            line.set(sc.cur.data(), sc.cur.size(), store);
                        if (!plain)
                            sums[a].mark(q, p);
                    }
                };
                // y lines: the heights every shape of the stretch spans.
                int spanLo = 0, spanHi = -1;
                if (a == 1) {
                    spanLo = std::numeric_limits<int>::min(), spanHi = std::numeric_limits<int>::max();
                    for (Active const& x : active) {
                        spanLo = std::max(spanLo, heights[reach[x.e].k].z0);
                        spanHi = std::min(spanHi, heights[reach[x.e].k].z1);
                    }
                }
                // Lines no shape of the stretch can change are passed by.
                bool lastKept = false;
                auto next = [&](int p) { return plain ? p : nextLive(sums[a], q, p, to, reachLo, reachHi); };
                for (int p = next(from), was = from - 1; p <= to; was = p, p = next(p + 1)) {
                    if (p != was + 1)
                        lastKept = false;
                    if (p + kAhead <= to && (plain || liveAt(sums[a], q, p + kAhead)))
                        row[p + kAhead].prefetch();
                    Line& line = row[p];
                    bool const alike = a == 0 ? memoRow : p >= spanLo && p <= spanHi;
                    if (alike) {
                        // What the line holds now, and what its neighbour
                        // held and was left with.
                        Segment const* in = line.data();
                        std::size_t nIn = line.n;
                        Segment const* was = nullptr;
                        Segment const* left = nullptr;
                        std::size_t nWas = 0, nLeft = 0;
                        bool known = false;
                        if (a == 0 && memoBefore) {
                            RowMemo const& before = sc.memo[0];
                            std::size_t i = static_cast<std::size_t>(p - before.base);
                            if (before.inCount[i] >= 0) {
                                known = true;
                                was = before.segments.data() + before.inAt[i];
                                nWas = static_cast<std::size_t>(before.inCount[i]);
                                left = before.segments.data() + before.outAt[i];
                                nLeft = static_cast<std::size_t>(before.outCount[i]);
                            }
                        } else if (a == 1 && lastKept) {
                            RowMemo const& last = sc.memo[1];
                            known = true;
                            was = last.segments.data() + last.inAt[0];
                            nWas = static_cast<std::size_t>(last.inCount[0]);
                            left = last.segments.data() + last.outAt[0];
                            nLeft = static_cast<std::size_t>(last.outCount[0]);
                        }
                        if (known && sameSegments(in, nIn, was, nWas)) {
                            if (a == 0)
                                sc.memo[1].keep(p, was, nWas, left, nLeft);
                            if (!sameSegments(in, nIn, left, nLeft)) {
                                line.set(left, nLeft, store);
                                if (!plain)
                                    sums[a].mark(q, p);
                            }
                            continue;
                        }
                        sc.in.assign(in, in + nIn);
                    }
                    // Lines along z whose material no shape's bounds reach
                    // stay as they are (every shape would pass them by).
                    if (line.n != 0 && (a != 2 || line.mayMeet(reachLo, reachHi)))
                        subtractShapes(line, p);
                    if (alike) {
                        if (a == 0) {
                            sc.memo[1].keep(p, sc.in.data(), sc.in.size(), line.data(), line.n);
                        } else {
                            sc.memo[1].start(0, 0);
                            sc.memo[1].keep(0, sc.in.data(), sc.in.size(), line.data(), line.n);
                            sc.memo[1].q = -1;  // not a row of x lines
                        }
                    }
                    lastKept = a == 1 && alike;
                }
            }
            if (memoRow)
                std::swap(sc.memo[0], sc.memo[1]);
            else if (a == 0)
                sc.memo[0].q = -1;
            if (!plain) {
                int rowLo = reach[e0].p0, rowHi = reach[e0].p1;
                for (std::size_t e = e0; e < e1; ++e)
                    rowLo = std::min(rowLo, reach[e].p0), rowHi = std::max(rowHi, reach[e].p1);
                sums[a].settleRow(row, q, rowLo, rowHi);
            }
        }
    };
    tbb::blocked_range<std::size_t> const allRows(0, rowStart.size() - 1);
    if (sumInRows)
        cutRows(allRows);
    else
        tbb::parallel_for(allRows, cutRows);

    // Per shape, its z rows in order: the sums subtract() makes. Fast
    // forward's rows are all z rows.
    if (alongZOnly && !sumInRows) {
        std::size_t e = 0;
#if defined(__SSE2__)
        // Most entries change nothing (passed by, or rows of no lines):
        // four at a time are passed over where all four are zero. A zero
        // added leaves a sum as it was (the sums start at +0, so none is
        // ever -0): the sums of adding each.
        __m128d const zero = _mm_setzero_pd();
        for (; e + 4 <= total; e += 4) {
            __m128d const a = _mm_loadu_pd(&change[e]), b = _mm_loadu_pd(&change[e + 2]);
            if (_mm_movemask_pd(_mm_or_pd(_mm_cmpneq_pd(a, zero), _mm_cmpneq_pd(b, zero))) == 0)
                continue;
            for (std::size_t i = e; i < e + 4; ++i)
                removed[reach[i].k] += change[i];
        }
#endif
        for (; e < total; ++e)
            removed[reach[e].k] += change[e];
    } else if (!alongZOnly) {
        for (std::size_t e = 0; e < total; ++e)
            if (reach[e].axis == 2)
                removed[reach[e].k] += change[e];
    }
    for (std::size_t k = 0; k < count; ++k)
        removed[k] = removed[k] * m_cell * m_cell;
    // The room of an unusually long batch goes back.
    if (reach.capacity() > kKeptInTurnRoom) {
        batch.reach = ReachList();
        lists.change = ChangeList();
    }
}

namespace {

// The union of `r`, sorted by lo (and of equal lo by the earlier shape),
// into `out`, sorted and disjoint. An end stays with the shape that would
// have made the face cutting in turn: the farthest, or of ends within a
// sliver of each other the earliest (the later ones cut by no more than a
// sliver and leave the face be).
// Only the ranges `keep` takes (by index) count; with kHold all of them
// hold lo <= hi (no test).
template <bool kHold, class Keep>
__attribute__((noinline)) void joinKept(UnionRange const* r, std::size_t n, std::vector<UnionRange>& out, Keep keep)
{
    out.clear();
    auto takes = [r, keep](std::size_t i) { return keep(i) && (kHold || r[i].lo <= r[i].hi); };
    std::size_t i = 0;
    while (i < n && !takes(i))
        ++i;
    if (i == n)
        return;
    // No more come out than go in: room made once, so that the pushes
    // below never grow the vector.
    if (out.capacity() < n)
        out.reserve(n);
    // The range being joined stays out of the vector until it ends, its end
    // as the value and the range it came from (whose numbers it takes),
    // its end a sliver on kept with it: the loop keeps them in registers.
    double lo = r[i].lo, hi = r[i].hi, reach = hi + kSliver;
    std::uint32_t loK = r[i].loK;
    std::int32_t loCut = r[i].loCut;
    UnionRange const* far = r + i;
    auto put = [&out, &lo, &hi, &loK, &loCut, &far] {
        if (out.size() == out.capacity())
            __builtin_unreachable();
        out.push_back(UnionRange{lo, hi, loK, far->hiK, loCut, far->hiCut});
    };
    auto take = [&](UnionRange const& x) {
        lo = x.lo, hi = x.hi, reach = hi + kSliver, loK = x.loK, loCut = x.loCut, far = &x;
    };
    auto farther = [&hi, &reach, &far](UnionRange const& x) {
        if (x.hi > reach || (x.hi >= hi - kSliver && x.hiK < far->hiK))
            hi = x.hi, reach = hi + kSliver, far = &x;
    };
    for (++i; i < n;) {
        UnionRange const& x = r[i];
        if (!takes(i)) {
            ++i;
            continue;
        }
        if (!(x.lo <= reach)) {
            put();
            take(r[i++]);
            continue;
        }
        if (x.lo - lo <= kSliver) {
            if (x.loK < loK)
                lo = x.lo, loK = x.loK, loCut = x.loCut;
            farther(x);
            ++i;
            continue;
        }
        // The ranges come lo rising: past the first whose lo is more than a
        // sliver on, none can take the union's lo, and the rest of the union
        // only reach on.
        farther(x);
        for (++i; i < n; ++i) {
            UnionRange const& y = r[i];
            if (!takes(i))
                continue;
            if (!(y.lo <= reach))
                break;
            farther(y);
        }
        if (i < n) {
            put();
            take(r[i++]);
        }
    }
    put();
}

// (Inline for one range, the most common; the join's loop is called.)
inline void joinSorted(UnionRange const* r, std::size_t n, std::vector<UnionRange>& out)
{
    if (n == 1) {
        out.clear();
        if (r[0].lo <= r[0].hi)
            out.push_back(r[0]);
        return;
    }
    joinKept<false>(r, n, out, [](std::size_t) { return true; });
}

// joinSorted() of ranges known to hold lo <= hi (as a column's spans do).
inline void joinHeld(UnionRange const* r, std::size_t n, std::vector<UnionRange>& out)
{
    if (n == 1) {
        out.assign(r, r + 1);
        return;
    }
    joinKept<true>(r, n, out, [](std::size_t) { return true; });
}

// joinHeld() of the ranges r[i] whose heights[i] hold h, read in place
// (not copied out first).
void joinSortedAt(UnionRange const* r, std::pair<int, int> const* heights, std::size_t n, int h,
                  std::vector<UnionRange>& out)
{
    joinKept<true>(r, n, out, [heights, h](std::size_t i) { return h >= heights[i].first && h <= heights[i].second; });
}

// An object, not a function, so that sort and merge inline it.
struct LowerFirst {
    bool operator()(UnionRange const& a, UnionRange const& b) const
    {
        return a.lo != b.lo ? a.lo < b.lo : a.loK < b.loK;
    }
};
constexpr LowerFirst lowerFirst{};

// Sorts `r` as lowerFirst does, where `r` comes shape by shape (loK rising)
// and each shape's ranges by lo, by plain integer keys: each range's lo as
// bits that order as the number does, its lowest bits giving way to its
// place in `r` (of equal lo, the earlier shape first). The few ranges whose
// lo ties on the bits kept are put right after, by insertion: the order
// lowerFirst gives is one and the same whichever way it is reached.
void sortByKeys(std::vector<UnionRange>& r, std::vector<UnionRange>& tmp, std::vector<std::uint64_t>& keys)
{
    std::size_t const n = r.size();
    int bits = 1;
    while ((std::size_t(1) << bits) < n)
        ++bits;
    if (bits > 24) {
        std::sort(r.begin(), r.end(), lowerFirst);
        return;
    }
    std::uint64_t const place = (std::uint64_t(1) << bits) - 1;
    keys.resize(n);
    UnionRange const* const u = r.data();
    std::uint64_t* const key = keys.data();
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t b;
        std::memcpy(&b, &u[i].lo, sizeof b);
        // Negative: all bits turned; else the sign bit set (no branch).
        std::uint64_t const flip =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(b) >> 63) | (std::uint64_t(1) << 63);
        key[i] = ((b ^ flip) & ~place) | i;
    }
    std::sort(key, key + n);
    tmp.resize(n);
    UnionRange* const t = tmp.data();
    t[0] = u[key[0] & place];
    for (std::size_t i = 1; i < n; ++i) {
        t[i] = u[key[i] & place];
        if (!lowerFirst(t[i], t[i - 1]))
            continue;
        UnionRange const x = t[i];
        std::size_t j = i;
        for (; j > 0 && lowerFirst(x, t[j - 1]); --j)
            t[j] = t[j - 1];
        t[j] = x;
    }
    r.swap(tmp);
}

// The same, where `r` comes shape by shape (loK rising)
// and each shape's ranges by lo: an earlier range of equal lo is then of an
// earlier shape, so a stable sort by lo alone gives the same order. The
// sweeps of a path come in order along it, so their ranges on a line rise
// or fall in long runs: the runs are found and merged.
void sortByShapes(std::vector<UnionRange>& r, std::vector<UnionRange>& tmp, std::vector<std::size_t>& runs,
                  std::vector<std::uint64_t>& keys)
{
    std::size_t const n = r.size();
    auto byLo = [](UnionRange const& a, UnionRange const& b) { return a.lo < b.lo; };
    runs.clear();
    for (std::size_t i = 0; i < n;) {
        runs.push_back(i);
        std::size_t j = i + 1;
        if (j < n && r[j].lo < r[i].lo) {
            // Falling strictly: turned round, no two of equal lo swap.
            while (j + 1 < n && r[j + 1].lo < r[j].lo)
                ++j;
            std::reverse(r.begin() + static_cast<std::ptrdiff_t>(i), r.begin() + static_cast<std::ptrdiff_t>(j + 1));
            ++j;
        } else {
            while (j < n && !(r[j].lo < r[j - 1].lo))
                ++j;
        }
        i = j;
        // Short runs are not worth merging: the general sort.
        if (runs.size() > 8 && runs.size() * 8 > i) {
            sortByKeys(r, tmp, keys);
            return;
        }
    }
    runs.push_back(n);
    tmp.resize(n);
    while (runs.size() > 2) {
        std::size_t w = 0;
        for (std::size_t k = 0; k + 1 < runs.size(); k += 2) {
            std::size_t const a = runs[k], b = runs[k + 1], c = k + 2 < runs.size() ? runs[k + 2] : b;
            std::merge(r.begin() + static_cast<std::ptrdiff_t>(a), r.begin() + static_cast<std::ptrdiff_t>(b),
                       r.begin() + static_cast<std::ptrdiff_t>(b), r.begin() + static_cast<std::ptrdiff_t>(c),
                       tmp.begin() + static_cast<std::ptrdiff_t>(a), byLo);
            runs[w++] = a;
        }
        runs[w++] = n;
        runs.resize(w);
        r.swap(tmp);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The most sortByRanks() takes.
constexpr std::size_t kMostRanked = 32;

// Lane by lane, as counts to take off: y < x; y <= x; y < x, or y <= x in
// the lanes set in `orEqual`.
__attribute__((target("avx2"), always_inline)) inline __m256i lowerLanes(__m256d y, __m256d x)
{
    return _mm256_castpd_si256(_mm256_cmp_pd(y, x, _CMP_LT_OQ));
}
__attribute__((target("avx2"), always_inline)) inline __m256i notHigherLanes(__m256d y, __m256d x)
{
    return _mm256_castpd_si256(_mm256_cmp_pd(y, x, _CMP_LE_OQ));
}
__attribute__((target("avx2"), always_inline)) inline __m256i mixedLanes(__m256d y, __m256d x,
                                                                       std::int64_t const* orEqual)
{
    return _mm256_castpd_si256(_mm256_blendv_pd(_mm256_cmp_pd(y, x, _CMP_LT_OQ), _mm256_cmp_pd(y, x, _CMP_LE_OQ),
                                                _mm256_load_pd(reinterpret_cast<double const*>(orEqual))));
}

// sortByShapes() of a few ranges that come in no useful order (insertion
// and the runs' merge both pay for that in branches): each one's place is
// counted, those of lower lo and of equal lo before it, for eight at a time
// without a branch. As there, a stable sort by lo alone.
__attribute__((target("avx2"))) void sortByRanks(std::vector<UnionRange>& r, std::vector<UnionRange>& tmp)
{
    std::size_t const n = r.size();
    UnionRange const* const u = r.data();
    // (The lanes past n are counted but not read.)
    alignas(32) double lo[kMostRanked + 8];
    std::fill(lo, lo + kMostRanked + 8, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        lo[i] = u[i].lo;
    // later[k]: the lanes of four after lane k (an equal lo of lane k is
    // before them).
    alignas(32) static constexpr std::int64_t later[4][4] = {{0, -1, -1, -1}, {0, 0, -1, -1}, {0, 0, 0, -1}, {0, 0, 0, 0}};
    alignas(32) std::int64_t place[kMostRanked + 8];
    for (std::size_t g = 0; g < n; g += 8) {
        __m256d const x0 = _mm256_load_pd(lo + g), x1 = _mm256_load_pd(lo + g + 4);
        __m256i a0 = _mm256_setzero_si256(), a1 = _mm256_setzero_si256();
        double const* y = lo;
        double const* const end = lo + n;
        for (; y != lo + g; ++y) {
            __m256d const b = _mm256_broadcast_sd(y);
            a0 = _mm256_sub_epi64(a0, notHigherLanes(b, x0)), a1 = _mm256_sub_epi64(a1, notHigherLanes(b, x1));
        }
        for (int k = 0; k < 4 && y != end; ++k, ++y) {
            __m256d const b = _mm256_broadcast_sd(y);
            a0 = _mm256_sub_epi64(a0, mixedLanes(b, x0, later[k])), a1 = _mm256_sub_epi64(a1, notHigherLanes(b, x1));
        }
        for (int k = 0; k < 4 && y != end; ++k, ++y) {
            __m256d const b = _mm256_broadcast_sd(y);
            a0 = _mm256_sub_epi64(a0, lowerLanes(b, x0)), a1 = _mm256_sub_epi64(a1, mixedLanes(b, x1, later[k]));
        }
        for (; y < end; ++y) {
            __m256d const b = _mm256_broadcast_sd(y);
            a0 = _mm256_sub_epi64(a0, lowerLanes(b, x0)), a1 = _mm256_sub_epi64(a1, lowerLanes(b, x1));
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(place + g), a0);
        _mm256_store_si256(reinterpret_cast<__m256i*>(place + g + 4), a1);
    }
    tmp.resize(n);
    UnionRange* const t = tmp.data();
    for (std::size_t i = 0; i < n; ++i)
        t[place[i]] = u[i];
    r.swap(tmp);
}

inline bool rankable(std::size_t n)
{
    static bool const avx2 = __builtin_cpu_supports("avx2");
    return n <= kMostRanked && avx2;
}
#endif

// sortByShapes() by insertion, giving up (false) once more than `most`
// moves were made: for ranges that come nearly in order.
inline __attribute__((always_inline)) bool sortByInsertion(UnionRange* r, std::size_t n, std::size_t most)
{
    if (n < 2)
        return true;
    std::size_t moved = 0;
    UnionRange* const end = r + n;
    for (UnionRange* q = r + 1; q != end; ++q) {
        double const lo = q->lo;
        // Most lie above the one before: told by one compare (lowerFirst's
        // ties being rare).
        if (__builtin_expect(lo > q[-1].lo, 1) || !lowerFirst(*q, q[-1]))
            continue;
        // The one moved is held as bytes (its keys read once), not field by
        // field.
        std::uint32_t const loK = q->loK;
        unsigned char x[sizeof(UnionRange)];
        std::memcpy(x, q, sizeof x);
        UnionRange* to = q;
        do {
            *to = to[-1];
            --to;
        } while (to != r && (lo < to[-1].lo || (lo == to[-1].lo && loK < to[-1].loK)));
        std::memcpy(to, x, sizeof x);
        moved += static_cast<std::size_t>(q - to);
        if (moved > most)
            return false;
    }
    return true;
}

// sortByShapes() of a few ranges: most come nearly in order.
void sortFew(UnionRange* r, std::size_t n) { sortByInsertion(r, n, std::numeric_limits<std::size_t>::max()); }

// The same for `r` in any order (sorted here).
void uniteRanges(std::vector<UnionRange>& r, std::vector<UnionRange>& out)
{
    if (r.size() > 1)
        std::sort(r.begin(), r.end(), lowerFirst);
    joinSorted(r.data(), r.size(), out);
}

// cutUnion() past its common cases, over the stretch [r, r + nr): as
// cutsInto() then subtractRanges(), in one pass. Up to a segment's first
// cut its ends are as given, so the pass tests the pairs cutsInto() does
// the same way: it cuts somewhere just where cutsInto() finds a cut. The
// pieces are tested as they go for what tidySegments() would change (a
// sliver, a hairline gap), and it runs only if something is found.
__attribute__((noinline)) bool cutUnionMany(Segment const* s, std::size_t ns, UnionRange const* r, std::size_t nr,
                                            std::vector<Segment>& room, std::size_t& got)
{
    // Each range splits at most one segment in two: room for all at once.
    if (room.size() < ns + nr)
        room.resize(2 * (ns + nr));
    Segment* const o = room.data();
    std::size_t m = 0, j = 0;
    bool cut = false, untidy = false;
    double lastHi = -std::numeric_limits<double>::infinity();
    // (Told without branches: tidySegments() joins where the gap is below a
    // sliver and drops a piece not a sliver long at the least.)
    auto put = [&](double lo, double hi, std::int32_t loCut, std::int32_t hiCut) {
        untidy |= (lo - lastHi < kSliver) | !(hi - lo >= kSliver);
        lastHi = hi;
        o[m++] = Segment{lo, hi, loCut, hiCut};
    };
    for (std::size_t i = 0; i < ns; ++i) {
        double lo = s[i].lo, hi = s[i].hi;
        std::int32_t loCut = s[i].loCut;
        while (j < nr && r[j].hi <= lo)
            ++j;
        bool alive = true;
        for (std::size_t k = j; k < nr && r[k].lo < hi; ++k) {
            // A face met again a hair off stays as it was, with its cut number.
            if (std::min(hi, r[k].hi) - std::max(lo, r[k].lo) <= kSliver)
                continue;
            cut = true;
            if (r[k].lo > lo)
                put(lo, r[k].lo, loCut, r[k].loCut);
            if (r[k].hi >= hi) {
                alive = false;
                break;
            }
            lo = r[k].hi;
            loCut = r[k].hiCut;
        }
        if (alive)
            put(lo, hi, loCut, s[i].hiCut);
    }
    if (!cut)
        return false;
    got = untidy ? tidySegments(o, m) : m;
    return true;
}

// The segments `s` less the union `r` into `room` (as subtractRanges, each
// new face with the cut of the range's end), `got` of them; false when
// nothing changes by more than a sliver. Kept inline for the lines it misses and for one range
// over one segment, most of its calls.
inline __attribute__((always_inline)) bool cutUnion(Segment const* s, std::size_t ns, UnionRange const* r,
                                                    std::size_t nr, std::vector<Segment>& room, std::size_t& got)
{
    // The stretch of the union over the line's material.
    double const sLo = s[0].lo, sHi = s[ns - 1].hi;
    UnionRange const* first = r;
    UnionRange const* const end = r + nr;
    if (nr > 4)
        first = std::lower_bound(r, end, sLo, [](UnionRange const& x, double lo) { return x.hi <= lo; });
    else
        while (first != end && first->hi <= sLo)
            ++first;
    UnionRange const* last = first;
    while (last != end && last->lo < sHi)
        ++last;
    std::size_t const m = static_cast<std::size_t>(last - first);
    if (m == 0)
        return false;
    if (ns != 1 || m != 1)
        return cutUnionMany(s, ns, first, m, room, got);
    // subtractRanges() of one range over one segment: at most the two ends
    // are left, kept if no sliver. They lie apart by the range's length,
    // no less than the overlap (over a sliver): the tidy joins nothing.
    Segment const x = s[0];
    UnionRange const q = *first;
    if (!(std::min(x.hi, q.hi) - std::max(x.lo, q.lo) > kSliver))
        return false;
    if (room.size() < 2)
        room.resize(4);
    Segment* const o = room.data();
    std::size_t k = 0;
    if (q.lo > x.lo && q.lo - x.lo >= kSliver)
        o[k++] = Segment{x.lo, q.lo, x.loCut, q.loCut};
    if (!(q.hi >= x.hi) && x.hi - q.hi >= kSliver)
        o[k++] = Segment{q.hi, x.hi, q.hiCut, x.hiCut};
    got = k;
    return true;
}

// Drops from `r` (sorted as lowerFirst) the ranges that lie inside another
// one by more than `margin` at both ends, where the other one's shape
// spans at least the same heights (`within[c]`: the classes of heights
// containing class c, by bit; `classOf`: each shape's class). joinSorted then
// gives the same union over any stretch of heights: the inner range comes
// after the outer one, in its group, and with margin (n + 4) slivers for n
// ranges the group's ends, which drift by no more than a sliver a range,
// stay too far off for it to take either. Most ranges of a column are such
// (the passes of a level overlap), and each stretch joins them again.
constexpr int kClasses = 64;
void dropInner(std::vector<UnionRange>& r, std::uint8_t const* classOf, std::uint64_t const* within, double margin,
               std::vector<UnionRange>& out)
{
    double reach[kClasses];
    std::fill(reach, reach + kClasses, -std::numeric_limits<double>::infinity());
    out.clear();
    std::size_t const n = r.size();
    std::size_t j = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (; j < i && r[j].lo <= r[i].lo - margin; ++j)
            if (r[j].lo <= r[j].hi)
                reach[classOf[r[j].loK]] = std::max(reach[classOf[r[j].loK]], r[j].hi);
        bool inner = false;
        double const need = r[i].hi + margin;
        for (std::uint64_t m = within[classOf[r[i].loK]]; m != 0 && !inner; m &= m - 1)
            inner = reach[__builtin_ctzll(m)] >= need;
        if (!inner)
            out.push_back(r[i]);
    }
    r.swap(out);
}

// The kept are counted in their buckets by their bytes: the sums are then
// where each bucket's go in bytes, not scaled again per range placed.
constexpr std::uint32_t kRangeBytes = sizeof(UnionRange);

// dropInner's test before the sort, for ranges of shapes that all reach the
// same heights, on buckets of lo: a range goes when the ranges of lower
// buckets, wholly below its lo by `margin`, reach past its hi by `margin`.
// Most inner ranges go so, and the sort and the joins are spared them. The
// buckets' bounds are monotone in lo, so no range goes that dropInner would
// keep; the margin is that of all `r`, no less than of any part joined later.
// More than a few kept are then sorted as sortByShapes() does, on the same
// buckets: by bucket (each in the order given), then by insertion within
// them. True when so sorted; `tmp` and `slot` are room for it.
#if defined(__x86_64__) && defined(__GNUC__)
// dropInnerUnsorted()'s two passes over the ranges four at a time, where the
// processor has AVX: the same sums in the same order, so the same buckets
// and tests. Each stops short of the last few, left to the passes after.

// The ends of p[0..3] as two vectors, lo and hi, each in the ranges' order.
__attribute__((target("avx"), always_inline)) inline void endsAvx(UnionRange const* p, __m256d& lo, __m256d& hi)
{
    __m256d const a = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&p[0].lo)), _mm_loadu_pd(&p[2].lo), 1);
    __m256d const b = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&p[1].lo)), _mm_loadu_pd(&p[3].lo), 1);
    lo = _mm256_unpacklo_pd(a, b), hi = _mm256_unpackhi_pd(a, b);
}

// Each range's bucket into `at`, and its hi into its bucket's reach.
__attribute__((target("avx"))) UnionRange const* fillAvx(UnionRange const* p, UnionRange const* end, double lo0,
                                                        double scale, double* reach1, std::uint32_t* at)
{
    __m256d const lo4 = _mm256_set1_pd(lo0), scale4 = _mm256_set1_pd(scale);
    std::uint32_t* a = at;
    for (; end - p >= 4; p += 4, a += 4) {
        __m256d lo, hi;
        endsAvx(p, lo, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a),
                         _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(lo, lo4), scale4)));
        // (Filled one after the other: they may be one bucket.)
        reach1[a[0]] = std::max(reach1[a[0]], p[0].hi);
        reach1[a[1]] = std::max(reach1[a[1]], p[1].hi);
        reach1[a[2]] = std::max(reach1[a[2]], p[2].hi);
        reach1[a[3]] = std::max(reach1[a[3]], p[3].hi);
    }
    return p;
}

// The ones of u[i..i+3] not inner (by bit) onto `k`, each counted in its
// bucket.
inline __attribute__((always_inline)) void keepFour(int inner, std::size_t i, std::uint32_t*& k,
                                                    std::uint32_t* start1, std::uint32_t const* at)
{
    for (std::size_t j = 0; j < 4; ++j)
        if (!(inner & (1 << j)))
            *k++ = static_cast<std::uint32_t>(i + j), start1[at[i + j]] += kRangeBytes;
}

// The kept ones' places onto `kept`, each counted in its bucket; returns
// where it stopped.
__attribute__((target("avx"))) std::size_t keepAvx(UnionRange const* u, std::size_t n, double base, double scale,
                                                   double margin, double const* reach, std::uint32_t const* at,
                                                   std::uint32_t*& kept, std::uint32_t* start1)
{
    __m256d const base4 = _mm256_set1_pd(base), scale4 = _mm256_set1_pd(scale), margin4 = _mm256_set1_pd(margin);
    std::uint32_t* k = kept;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m256d lo, hi;
        endsAvx(u + i, lo, hi);
        alignas(16) std::uint32_t b[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(b),
                        _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(lo, base4), scale4)));
        __m256d const high = _mm256_insertf128_pd(
            _mm256_castpd128_pd256(_mm_loadh_pd(_mm_load_sd(reach + b[0]), reach + b[1])),
            _mm_loadh_pd(_mm_load_sd(reach + b[2]), reach + b[3]), 1);
        int const inner = _mm256_movemask_pd(_mm256_cmp_pd(high, _mm256_add_pd(hi, margin4), _CMP_GE_OS));
        // Most go all four.
        if (inner != 15)
            keepFour(inner, i, k, start1, at);
    }
    kept = k;
    return i;
}

// keepAvx() where the processor has AVX2: the four reaches read by one
// gather (the same values, so the same tests).
__attribute__((target("avx2"))) std::size_t keepAvx2(UnionRange const* u, std::size_t n, double base, double scale,
                                                     double margin, double const* reach, std::uint32_t const* at,
                                                     std::uint32_t*& kept, std::uint32_t* start1)
{
    __m256d const base4 = _mm256_set1_pd(base), scale4 = _mm256_set1_pd(scale), margin4 = _mm256_set1_pd(margin);
    __m256d const all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    std::uint32_t* k = kept;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m256d lo, hi;
        endsAvx(u + i, lo, hi);
        __m128i const b = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(lo, base4), scale4));
        // (All four lanes asked, over zeros: the plain form's undefined
        // start warns.)
        __m256d const high = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), reach, b, all, 8);
        int const inner = _mm256_movemask_pd(_mm256_cmp_pd(high, _mm256_add_pd(hi, margin4), _CMP_GE_OS));
        // Most go all four.
        if (inner != 15)
            keepFour(inner, i, k, start1, at);
    }
    kept = k;
    return i;
}
#endif

__attribute__((noinline)) bool dropInnerMany(std::vector<UnionRange>& r, std::vector<UnionRange>& tmp,
                                             std::vector<std::uint32_t>& slot)
{
    std::size_t const n = r.size();
    // (Past the bytes the counts can hold, the general sort.)
    if (n > std::numeric_limits<std::uint32_t>::max() / kRangeBytes)
        return false;
#if defined(__x86_64__) && defined(__GNUC__)
    static bool const avx = __builtin_cpu_supports("avx");
    static bool const avx2 = __builtin_cpu_supports("avx2");
#endif
    UnionRange* const u = r.data();
    UnionRange const* const end = u + n;
    // (Written so that each is one minsd or maxsd: of equal lo, either one
    // serves, -0 and 0 giving the same buckets.)
    double lo0 = u[0].lo, hi0 = u[0].lo;
#if defined(__SSE2__)
    // Two at a time (the compiler keeps to one, the starts lying apart),
    // two pairs a turn.
    {
        __m128d lo2 = _mm_set1_pd(lo0), hi2 = lo2, loB = lo2, hiB = lo2;
        UnionRange const* p = u + 1;
        for (; p + 3 < end; p += 4) {
            __m128d const x = _mm_loadh_pd(_mm_load_sd(&p->lo), &p[1].lo);
            __m128d const y = _mm_loadh_pd(_mm_load_sd(&p[2].lo), &p[3].lo);
            lo2 = _mm_min_pd(lo2, x), hi2 = _mm_max_pd(hi2, x);
            loB = _mm_min_pd(loB, y), hiB = _mm_max_pd(hiB, y);
        }
        lo2 = _mm_min_pd(lo2, loB), hi2 = _mm_max_pd(hi2, hiB);
        for (; p + 1 < end; p += 2) {
            __m128d const x = _mm_loadh_pd(_mm_load_sd(&p->lo), &p[1].lo);
            lo2 = _mm_min_pd(lo2, x), hi2 = _mm_max_pd(hi2, x);
        }
        if (p != end) {
            __m128d const x = _mm_set1_pd(p->lo);
            lo2 = _mm_min_pd(lo2, x), hi2 = _mm_max_pd(hi2, x);
        }
        lo2 = _mm_min_sd(lo2, _mm_unpackhi_pd(lo2, lo2));
        hi2 = _mm_max_sd(hi2, _mm_unpackhi_pd(hi2, hi2));
        lo0 = _mm_cvtsd_f64(lo2), hi0 = _mm_cvtsd_f64(hi2);
    }
#else
    for (UnionRange const* p = u + 1; p != end; ++p) {
        double const x = p->lo;
        lo0 = lo0 < x ? lo0 : x;
        hi0 = hi0 > x ? hi0 : x;
    }
#endif
    if (!(hi0 - lo0 > 0 && hi0 - lo0 < std::numeric_limits<double>::infinity()))
        return false;
    constexpr int kMostBits = 10;
    int bits = 4;
    while (bits < kMostBits && (std::size_t(1) << bits) < n)
        ++bits;
    int const nb = 1 << bits;
    double const margin = (static_cast<double>(n) + 4) * kSliver;
    // Buckets two margins wide at the least, however close the starts.
    double const scale = std::min((nb - 1) / (hi0 - lo0), 0.5 / margin);
    // reach[b + 1]: the highest hi of the ranges of buckets up to b. A bucket
    // from lo - lo0 >= 0 is 0 to nb - 1; from lo - margin - lo0, no less than
    // half a bucket below 0 (the truncation going to 0), 0 to nb - 1 too.
    double reach[(1 << kMostBits) + 1];
    double* const reach1 = reach + 1;
    // Each range's bucket, then the places of those kept (never shrunk: no
    // filling).
    if (slot.size() < 2 * n)
        slot.resize(2 * n);
    std::uint32_t* const at = slot.data();
    {
        UnionRange const* p = u;
#if defined(__SSE2__)
        // Eight at a time (nb is a power of two of at least 16).
        {
            __m128d const none = _mm_set1_pd(-std::numeric_limits<double>::infinity());
            reach[0] = -std::numeric_limits<double>::infinity();
            for (int b = 0; b < nb; b += 8) {
                _mm_storeu_pd(reach1 + b, none);
                _mm_storeu_pd(reach1 + b + 2, none);
                _mm_storeu_pd(reach1 + b + 4, none);
                _mm_storeu_pd(reach1 + b + 6, none);
            }
        }
        // Two buckets worked out at a time, filled one after the other (they
        // may be one).
        __m128d const lo2 = _mm_set1_pd(lo0), scale2 = _mm_set1_pd(scale);
#if defined(__x86_64__) && defined(__GNUC__)
        if (avx)
            p = fillAvx(p, end, lo0, scale, reach1, at);
#endif
        std::uint32_t* a = at + (p - u);
        for (; p + 1 < end; p += 2, a += 2) {
            __m128d const x = _mm_loadh_pd(_mm_load_sd(&p->lo), &p[1].lo);
            __m128i const b = _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(x, lo2), scale2));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(a), b);
            // (No bucket is negative: as unsigned they index as they are.)
            auto const b0 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(b)),
                       b1 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(b, 1)));
            reach1[b0] = std::max(reach1[b0], p->hi);
            reach1[b1] = std::max(reach1[b1], p[1].hi);
        }
#else
        std::fill(reach, reach + nb + 1, -std::numeric_limits<double>::infinity());
#endif
        for (; p != end; ++p) {
            int const b = static_cast<int>((p->lo - lo0) * scale);
            at[p - u] = static_cast<std::uint32_t>(b);
            reach1[b] = std::max(reach1[b], p->hi);
        }
    }
    // Four at a time (nb is a power of two of at least 16), the running
    // highest kept in a register.
    double high = reach[0];
    for (int b = 1; b <= nb; b += 4) {
        high = std::max(reach[b], high), reach[b] = high;
        high = std::max(reach[b + 1], high), reach[b + 1] = high;
        high = std::max(reach[b + 2], high), reach[b + 2] = high;
        high = std::max(reach[b + 3], high), reach[b + 3] = high;
    }
    // Most go: the places of the ones kept are noted, each counted in its
    // bucket for the sort; they are moved once, sorted or not.
    // start[b + 1]: the bytes of the kept in bucket b, then, summed, where
    // bucket b + 1's go.
    std::uint32_t start[(1 << kMostBits) + 1];
    std::uint32_t* const start1 = start + 1;
    start[0] = 0;
#if defined(__SSE2__)
    // Sixteen at a time (nb is a power of two of at least 16).
    for (int b = 0; b < nb; b += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(start1 + b), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(start1 + b + 4), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(start1 + b + 8), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(start1 + b + 12), _mm_setzero_si128());
    }
#else
    std::fill(start1, start1 + nb, 0);
#endif
    std::uint32_t* const keptAt = at + n;
    std::uint32_t* kept = keptAt;
    double const base = lo0 + margin;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Two at a time: most pairs go both.
    {
#if defined(__x86_64__) && defined(__GNUC__)
        if (avx2)
            i = keepAvx2(u, n, base, scale, margin, reach, at, kept, start1);
        else if (avx)
            i = keepAvx(u, n, base, scale, margin, reach, at, kept, start1);
#endif
        __m128d const base2 = _mm_set1_pd(base), scale2 = _mm_set1_pd(scale), margin2 = _mm_set1_pd(margin);
        for (; i + 1 < n; i += 2) {
            UnionRange const* const p = u + i;
            __m128d const lo = _mm_loadh_pd(_mm_load_sd(&p->lo), &p[1].lo);
            __m128d const hi = _mm_loadh_pd(_mm_load_sd(&p->hi), &p[1].hi);
            __m128i const b = _mm_cvttpd_epi32(_mm_mul_pd(_mm_sub_pd(lo, base2), scale2));
            auto const b0 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(b)),
                       b1 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(b, 1)));
            __m128d const high = _mm_loadh_pd(_mm_load_sd(reach + b0), reach + b1);
            int const inner = _mm_movemask_pd(_mm_cmpge_pd(high, _mm_add_pd(hi, margin2)));
            if (inner == 3)
                continue;
            if (!(inner & 1))
                *kept++ = static_cast<std::uint32_t>(i), start1[at[i]] += kRangeBytes;
            if (!(inner & 2))
                *kept++ = static_cast<std::uint32_t>(i + 1), start1[at[i + 1]] += kRangeBytes;
        }
    }
#endif
    for (; i < n; ++i) {
        UnionRange const& x = u[i];
        if (reach[static_cast<int>((x.lo - base) * scale)] >= x.hi + margin)
            continue;
        *kept++ = static_cast<std::uint32_t>(i), start1[at[i]] += kRangeBytes;
    }
    std::size_t const m = static_cast<std::size_t>(kept - keptAt);
    // The kept in the order given, moved up in place (none before the first
    // gone): for the caller's sort.
    auto keepInOrder = [&] {
        std::size_t j = 0;
        while (j < m && keptAt[j] == j)
            ++j;
        for (; j < m; ++j)
            u[j] = u[keptAt[j]];
        r.resize(m);
    };
    if (m <= 16) {
        keepInOrder();
        return false;
    }
    // Four at a time (nb is a power of two of at least 16). (The drop's own
    // buckets: the finer, the fewer moves by insertion after.)
    std::uint32_t sum = 0;
    for (int b = 1; b <= nb; b += 4) {
        sum += start[b], start[b] = sum;
        sum += start[b + 1], start[b + 1] = sum;
        sum += start[b + 2], start[b + 2] = sum;
        sum += start[b + 3], start[b + 3] = sum;
    }
    tmp.resize(m);
    UnionRange* const t = tmp.data();
    // Each put in its bucket by insertion as it comes: lower buckets hold
    // lower starts, so only ranges of one bucket move (those of a bucket
    // come in the order given, so as sortByInsertion() would place them).
    // Ones crowded into a few are left to the general sort.
    std::uint32_t first[(1 << kMostBits) + 1];
    std::memcpy(first, start, static_cast<std::size_t>(nb) * sizeof first[0]);
    std::size_t moved = 0;
    std::size_t const most = 8 * m + 64;
    char* const tBytes = reinterpret_cast<char*>(t);
    for (std::size_t j = 0; j < m; ++j) {
        std::uint32_t const k = keptAt[j], b = at[k];
        std::uint32_t const place = start[b];
        start[b] = place + kRangeBytes;
        UnionRange* to = reinterpret_cast<UnionRange*>(tBytes + place);
        UnionRange const* const from = reinterpret_cast<UnionRange const*>(tBytes + first[b]);
        double const lo = u[k].lo;
        if (__builtin_expect(to == from || lo > to[-1].lo, 1)) {
            *to = u[k];
            continue;
        }
        std::uint32_t const loK = u[k].loK;
        UnionRange* const q = to;
        while (to != from && (lo < to[-1].lo || (lo == to[-1].lo && loK < to[-1].loK))) {
            *to = to[-1];
            --to;
        }
        *to = u[k];
        moved += static_cast<std::size_t>(q - to);
        if (moved > most) {
            keepInOrder();
            return false;
        }
    }
    r.swap(tmp);
    return true;
}

// (Most columns hold too few ranges to drop any: told inline, before the
// call and its frame.)
inline bool dropInnerUnsorted(std::vector<UnionRange>& r, std::vector<UnionRange>& tmp,
                              std::vector<std::uint32_t>& slot)
{
    return r.size() >= 32 && dropInnerMany(r, tmp, slot);
}

// Whether two lines' records say the same of where their material may lie
// (Line::mayHold alike), by the bits of the ends of the segment or of the
// extent and gap: equal bits are equal ends (no end is NaN), and the few
// ends equal in value only are left to the caller's test.
inline bool sameReach(Line const& a, Line const& b)
{
    if (a.n != b.n)
        return false;
    void const* pa = a.n < 2 ? static_cast<void const*>(&a.one.lo) : static_cast<void const*>(&a.ext.lo);
    void const* pb = a.n < 2 ? static_cast<void const*>(&b.one.lo) : static_cast<void const*>(&b.ext.lo);
    static_assert(sizeof(a.one.lo) + sizeof(a.one.hi) == 16 && 4 * sizeof(a.ext.lo) == 16, "16 bytes each");
    std::uint64_t x[2], y[2];
    std::memcpy(x, pa, sizeof x);
    std::memcpy(y, pb, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The 32-bit lanes of the line at `p` equal to those of `want`.
__attribute__((target("avx2"), always_inline)) inline __m256i sameLanes(char const* p, __m256i want)
{
    return _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<__m256i const*>(p)), want);
}

// How many of the `left` lines after `l` (`step` apart) are alike to it as
// sameReach() takes them, up to the first that is not; with `gap2`, also
// in the second gap (then alike in all mayMeet() reads). A line's 32 bytes
// are one compare, the lanes read (the ends, the count, the second gap)
// picked from its mask: eight lines a test, where the words' loop took
// four with a test of the count each.
__attribute__((target("avx2"))) int alikeAfterAvx2(Line const* l, std::size_t step, int left, bool gap2 = false)
{
    static_assert(sizeof(Line) == 32 && offsetof(Line, one.lo) == 0 && offsetof(Line, ext.lo) == 8 &&
                      offsetof(Line, n) == 24 && offsetof(Line, gap2Lo) == 28,
                  "the lanes picked below");
    __m256i const want = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(l));
    // By 32-bit lane: one's two ends or ext's four floats, n, and the second gap.
    int const pick = l->n < 2 ? 0x4F : gap2 ? 0xFC : 0x7C;
    char const* at = reinterpret_cast<char const*>(l);
    std::size_t const stride = step * sizeof(Line);
    int i = 0;
    for (; i + 8 <= left; i += 8, at += 8 * stride) {
        __m256i all = sameLanes(at + stride, want);
#pragma GCC unroll 8
        for (int k = 2; k <= 8; ++k)
            all = _mm256_and_si256(all, sameLanes(at + k * stride, want));
        if ((_mm256_movemask_ps(_mm256_castsi256_ps(all)) & pick) != pick)
            break;
    }
    for (; i < left; ++i, at += stride)
        if ((_mm256_movemask_ps(_mm256_castsi256_ps(sameLanes(at + stride, want))) & pick) != pick)
            break;
    return i;
}
#endif

// sameSegments() with the first starts compared first: a line that differs
// from the one it is held against mostly differs there (the block compare
// is then spared).
inline bool sameSegmentsFirst(Segment const* a, std::size_t na, Segment const* b, std::size_t nb)
{
    return na == nb && (na == 0 || a[0].lo == b[0].lo) && sameSegments(a, na, b, nb);
}

// sameSegments() of one segment each.
inline bool sameSegment(Segment const& a, Segment const& b)
{
    return a.lo == b.lo && a.hi == b.hi && a.loCut == b.loCut && a.hiCut == b.hiCut;
}

// Whether the kIn segments at `p` have the words `w`, compared in lanes of
// two (the compiler's vectors).
template <std::size_t kIn>
inline __attribute__((always_inline)) bool sameWords(Segment const* p, std::uint64_t const* w)
{
    constexpr std::size_t kWords = sizeof(Segment) / sizeof(std::uint64_t);
    static_assert(sizeof(Segment) == kWords * sizeof(std::uint64_t), "whole words");
    constexpr std::size_t n = kIn * kWords;
    using Lanes = std::uint64_t __attribute__((vector_size(16)));
    Lanes d = {0, 0};
    for (std::size_t j = 0; j + 1 < n; j += 2) {
        Lanes x, y;
        std::memcpy(&x, reinterpret_cast<char const*>(p) + j * 8, sizeof x);
        std::memcpy(&y, w + j, sizeof y);
        d |= x ^ y;
    }
    std::uint64_t r = d[0] | d[1];
    if (n % 2 != 0) {
        std::uint64_t t;
        std::memcpy(&t, reinterpret_cast<char const*>(p) + (n - 1) * 8, sizeof t);
        r |= t ^ w[n - 1];
    }
    return r == 0;
}

// Whether the kIn segments at `p` are those whose words are `w`: the full
// test only where the bits differ (an end 0 one side and -0 the other).
template <std::size_t kIn>
inline __attribute__((always_inline)) bool sameAsWords(Segment const* p, std::uint64_t const* w, Segment const* in)
{
    return sameWords<kIn>(p, w) || sameSegments(p, kIn, in, kIn);
}

// A cut line's record (its bounds and gaps) onto a line given its segments.
inline __attribute__((always_inline)) void takeRecord(Line& l, Line const& rec)
{
    l.ext.lo = rec.ext.lo, l.ext.hi = rec.ext.hi;
    l.ext.gapLo = rec.ext.gapLo, l.ext.gapHi = rec.ext.gapHi;
    l.gap2Lo = rec.gap2Lo, l.gap2Hi = rec.gap2Hi;
}

// pass(line) on the `count` lines from `m` on, `step` apart, up to the
// first it refuses: how many it took. With `fetch`, the lines ahead's
// blocks are fetched without a test a line: a prefetch never faults, so the
// pointer is fetched whatever the line holds (mostly the run's segments).
// The header is fetched: most lines are told by their tag.
template <class Pass>
inline __attribute__((always_inline)) int passEach(Line* m, std::size_t step, int count, bool fetch, Pass&& pass)
{
    // Strides in bytes, worked out once (the loops' registers are few);
    // the loops walk by address alone, the count worked out once at the
    // end.
    std::size_t const stride = step * sizeof(Line), ahead = kAhead * stride;
    char* const first = reinterpret_cast<char*>(m);
    char* at = first;
    char* const end = first + static_cast<std::size_t>(count) * stride;
    if (fetch && count > kAhead)
        for (char* const fetchEnd = end - ahead; at != fetchEnd; at += stride) {
            __builtin_prefetch(reinterpret_cast<char const*>(reinterpret_cast<Line const*>(at + ahead)->ext.ptr) - 8);
            if (!pass(reinterpret_cast<Line*>(at)))
                return static_cast<int>(static_cast<std::size_t>(at - first) / stride);
        }
    for (; at != end; at += stride)
        if (!pass(reinterpret_cast<Line*>(at)))
            break;
    return static_cast<int>(static_cast<std::size_t>(at - first) / stride);
}

// The words of k segments in vectors, so that the runs' loops keep them in
// registers (an array copied with memcpy stays in memory).
template <std::size_t k>
struct HeldWords {
    using Lanes = std::uint64_t __attribute__((vector_size(16)));
    static constexpr std::size_t n = k * (sizeof(Segment) / sizeof(std::uint64_t));
    Lanes v[n / 2 > 0 ? n / 2 : 1] = {};
    std::uint64_t last = 0;
    void load(Segment const* s)
    {
        char const* const from = reinterpret_cast<char const*>(s);
#pragma GCC unroll 16
        for (std::size_t j = 0; j < n / 2; ++j)
            std::memcpy(&v[j], from + 16 * j, sizeof(Lanes));
        if (n % 2 != 0)
            std::memcpy(&last, from + 8 * (n - 1), sizeof last);
    }
    void store(Segment* s) const
    {
        char* const to = reinterpret_cast<char*>(s);
#pragma GCC unroll 16
        for (std::size_t j = 0; j < n / 2; ++j)
            std::memcpy(to + 16 * j, &v[j], sizeof(Lanes));
        if (n % 2 != 0)
            std::memcpy(to + 8 * (n - 1), &last, sizeof last);
    }
};

// How many of the `count` lines from `m` on (`step` apart) hold the kIn
// segments of `in` (whose block's tag is `inTag`, or kNoTag), each given the
// kOut segments, tag and record of `out` on the way (kOut 0: left as they
// are). Both on the heap, no more than kMost and kOut <= kIn: each line's
// block holds the new ones in place.
// Counts known here: the words are compared and written in registers, at
// a few instructions a line (runs of such lines are most of a small tool's
// work across).
// Each count apart: inlined together they outgrow the inliner's budget,
// and the store's hand is then called line by line.
// The header of a line's block `p` (header h) once it takes the run's
// record: a block of the run's tag (the most) by one xor, `swap`; one of
// the run's segments under another tag by out's tag set; false where its
// segments are not the run's (`w`, in's words).
template <std::size_t kIn>
inline __attribute__((always_inline)) bool runHeader(std::uint64_t h, Segment const* p, std::uint64_t const* w,
                                                     Segment const* in, std::uint64_t inTag, std::uint64_t outTag,
                                                     std::uint64_t swap, std::uint64_t* to)
{
    if (__builtin_expect((h >> 8) == inTag, 1))
        *to = h ^ swap;
    else if (sameAsWords<kIn>(p, w, in))
        *to = (h & 0xff) | (outTag << 8);
    else
        return false;
    return true;
}

template <std::size_t kIn, std::size_t kOut>
__attribute__((noinline)) int passAlike(Line* m, std::size_t step, int count, Segment const* in, std::uint64_t inTag,
                                        Line const* out)
{
    static_assert(kIn >= 2 && kIn <= SegmentStore::kMost && (kOut == 0 || (kOut >= 2 && kOut <= kIn)), "in place");
    constexpr std::size_t kWords = sizeof(Segment) / sizeof(std::uint64_t);
    std::uint64_t w[kIn * kWords];
    std::memcpy(w, in, sizeof w);
    HeldWords<kOut> o;
    Line rec;
    std::uint64_t outTag = 0;
    if (kOut != 0) {
        o.load(out->ext.ptr);
        rec = *out;
        outTag = SegmentStore::tag(out->ext.ptr);
    }
    // A block of the run's tag takes out's by one xor of its header.
    std::uint64_t const swap = (inTag ^ outTag) << 8;
    auto pass = [&](Line* l) __attribute__((always_inline)) {
        if (l->n != kIn)
            return false;
        Segment* const p = l->ext.ptr;
        std::uint64_t const h = SegmentStore::header(p);
        std::uint64_t to;
        if (!runHeader<kIn>(h, p, w, in, inTag, outTag, swap, &to))
            return false;
        if (kOut != 0) {
            o.store(p);
            SegmentStore::setHeader(p, to);
            if (kOut != kIn)  // (else the count it was tested on)
                l->n = static_cast<std::uint32_t>(kOut);
            takeRecord(*l, rec);
        }
        return true;
    };
    return passEach(m, step, count, true, pass);
}

// The same where `out` holds more segments than kIn (no more than kMost):
// each line's block takes them where it has room, else a new one does, as
// Line::copyFrom() would, with the store's lists looked up once for all.
// kOut: out's count where known here (one or two more, the most common),
// else 0.
template <std::size_t kIn, std::size_t kOut>
__attribute__((noinline)) int passGrown(Line* m, std::size_t step, int count, Segment const* in, std::uint64_t inTag,
                                        Line const& out, SegmentStore& st)
{
    static_assert(kIn >= 1 && kIn < SegmentStore::kMost && (kOut == 0 || kOut > kIn), "grown on the store");
    constexpr std::size_t kWords = sizeof(Segment) / sizeof(std::uint64_t);
    std::uint32_t const nOut = kOut != 0 ? static_cast<std::uint32_t>(kOut) : out.n;
    Segment const* const o = out.ext.ptr;
    HeldWords<kOut> held;
    if (kOut != 0)
        held.load(o);
    auto put = [&](Segment* to) __attribute__((always_inline)) {
        if (kOut != 0)
            held.store(to);
        else
            copySegments(to, o, nOut);
    };
    std::uint64_t const outTag = SegmentStore::tag(o);
    std::uint64_t const swap = (inTag ^ outTag) << 8;  // as passAlike()'s
    Line const rec = out;
    std::uint64_t w[kIn * kWords];
    std::memcpy(w, in, sizeof w);
    SegmentStore::Hand hand(st);
    auto pass = [&](Line* l) __attribute__((always_inline)) {
        if (l->n != kIn)
            return false;
        if constexpr (kIn == 1) {
            if (!sameSegment(l->one, in[0]))
                return false;
            Segment* const q = hand.take(nOut, outTag);
            put(q);
            l->ext.ptr = q;
        } else {
            Segment* const p = l->ext.ptr;
            std::uint64_t const h = SegmentStore::header(p);
            std::uint64_t to;
            if (!runHeader<kIn>(h, p, w, in, inTag, outTag, swap, &to))
                return false;
            if ((h & 0xff) < nOut) {
                Segment* const q = hand.take(nOut, outTag);
                put(q);
                hand.give(p);
                l->ext.ptr = q;
            } else {
                put(p);
                SegmentStore::setHeader(p, to);
            }
        }
        l->n = nOut;
        takeRecord(*l, rec);
        return true;
    };
    // Lines of one segment have no block to fetch.
    return passEach(m, step, count, kIn >= 2, pass);
}

// passAlike() or passGrown() with kIn and kOut picked from the run's,
// `out` null where the run's lines are left as they are (false: none fits,
// the caller's loop is to pass the run).
inline bool passAlikeFew(Line* m, std::size_t step, int count, std::size_t nIn, Segment const* in, std::uint64_t inTag,
                         Line const* out, SegmentStore& st, int& passed)
{
    if (out && out->n < 2)
        return false;
    std::size_t const nOut = out ? out->n : 0;
    if (nOut > nIn && nOut <= SegmentStore::kMost) {
        switch (nIn) {
        case 1:
            passed = nOut == 2   ? passGrown<1, 2>(m, step, count, in, inTag, *out, st)
                     : nOut == 3 ? passGrown<1, 3>(m, step, count, in, inTag, *out, st)
                                 : passGrown<1, 0>(m, step, count, in, inTag, *out, st);
            return true;
        case 2:
            passed = nOut == 3   ? passGrown<2, 3>(m, step, count, in, inTag, *out, st)
                     : nOut == 4 ? passGrown<2, 4>(m, step, count, in, inTag, *out, st)
                                 : passGrown<2, 0>(m, step, count, in, inTag, *out, st);
            return true;
        case 3:
            passed = nOut == 4 ? passGrown<3, 4>(m, step, count, in, inTag, *out, st)
                                 : passGrown<3, 0>(m, step, count, in, inTag, *out, st);
            return true;
        case 4:
            passed = nOut == 5 ? passGrown<4, 5>(m, step, count, in, inTag, *out, st)
                                 : passGrown<4, 0>(m, step, count, in, inTag, *out, st);
            return true;
        case 5:
            passed = nOut == 6 ? passGrown<5, 6>(m, step, count, in, inTag, *out, st)
                                 : passGrown<5, 0>(m, step, count, in, inTag, *out, st);
            return true;
        default: return false;
        }
    }
    if (nIn > 8 || nOut > nIn)
        return false;
    // Past four segments (the strokes of a drawing), a line mostly keeps
    // its count.
    switch (nIn * 16 + nOut) {
    case 2 * 16 + 0: passed = passAlike<2, 0>(m, step, count, in, inTag, out); return true;
    case 2 * 16 + 2: passed = passAlike<2, 2>(m, step, count, in, inTag, out); return true;
    case 3 * 16 + 0: passed = passAlike<3, 0>(m, step, count, in, inTag, out); return true;
    case 3 * 16 + 2: passed = passAlike<3, 2>(m, step, count, in, inTag, out); return true;
    case 3 * 16 + 3: passed = passAlike<3, 3>(m, step, count, in, inTag, out); return true;
    case 4 * 16 + 0: passed = passAlike<4, 0>(m, step, count, in, inTag, out); return true;
    case 4 * 16 + 2: passed = passAlike<4, 2>(m, step, count, in, inTag, out); return true;
    case 4 * 16 + 3: passed = passAlike<4, 3>(m, step, count, in, inTag, out); return true;
    case 4 * 16 + 4: passed = passAlike<4, 4>(m, step, count, in, inTag, out); return true;
    case 5 * 16 + 0: passed = passAlike<5, 0>(m, step, count, in, inTag, out); return true;
    case 5 * 16 + 5: passed = passAlike<5, 5>(m, step, count, in, inTag, out); return true;
    case 6 * 16 + 0: passed = passAlike<6, 0>(m, step, count, in, inTag, out); return true;
    case 6 * 16 + 6: passed = passAlike<6, 6>(m, step, count, in, inTag, out); return true;
    case 7 * 16 + 0: passed = passAlike<7, 0>(m, step, count, in, inTag, out); return true;
    case 7 * 16 + 7: passed = passAlike<7, 7>(m, step, count, in, inTag, out); return true;
    case 8 * 16 + 0: passed = passAlike<8, 0>(m, step, count, in, inTag, out); return true;
    case 8 * 16 + 8: passed = passAlike<8, 8>(m, step, count, in, inTag, out); return true;
    default: return false;
    }
}

// The ends of shapes' stretches (lo, hi side by side) taken both ways: the
// lowest start and highest end, and the nearest ones (the highest start and
// lowest end), as std::min and std::max take them, a pair at a time.
struct StretchEnds {
#if defined(__SSE2__)
    __m128d least = _mm_set1_pd(std::numeric_limits<double>::infinity());    // lowest start, lowest end
    __m128d most = _mm_set1_pd(-std::numeric_limits<double>::infinity());    // highest start, highest end
    void take(double const* loHi)
    {
        __m128d const v = _mm_loadu_pd(loHi);
        least = _mm_min_pd(v, least), most = _mm_max_pd(v, most);
    }
    double allLo() const { return _mm_cvtsd_f64(least); }
    double minHi() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(least, least)); }
    double maxLo() const { return _mm_cvtsd_f64(most); }
    double allHi() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(most, most)); }
#else
    double lo[2] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    double hi[2] = {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    void take(double const* loHi)
    {
        lo[0] = std::min(lo[0], loHi[0]), lo[1] = std::max(lo[1], loHi[0]);
        hi[0] = std::max(hi[0], loHi[1]), hi[1] = std::min(hi[1], loHi[1]);
    }
    double allLo() const { return lo[0]; }
    double minHi() const { return hi[1]; }
    double maxLo() const { return lo[1]; }
    double allHi() const { return hi[0]; }
#endif
};

// Shapes listed where they stand, not copied.
struct ShapeList {
    std::uint32_t const* first = nullptr;
    std::size_t n = 0;
    std::uint32_t const* begin() const { return first; }
    std::uint32_t const* end() const { return first + n; }
    std::size_t size() const { return n; }
    bool empty() const { return n == 0; }
    std::uint32_t operator[](std::size_t i) const { return first[i]; }
};

// The across pass's working lists, kept by each thread from call to call
// (a block's task would otherwise allocate them anew).
struct AcrossScratch {
    std::vector<UnionRange> gathered, extra, extraUnion, mixed, band, line;
    std::vector<int> edges;
    std::vector<std::uint32_t> own;
    std::vector<std::uint32_t> ownAt;  // by band: where its shapes of `own` start
    std::vector<UnionRange> sortTmp;
    std::vector<std::size_t> sortRuns;
    std::vector<std::uint64_t> sortKeys;
    std::vector<std::uint32_t> sortSlots;
    std::vector<std::uint8_t> classOf;  // by shape, for dropInner
    struct Asker {
        int z0, z1, s0, s1;
        std::uint32_t k;
    };
    std::vector<Asker> askers;                       // shapes asked line by line at some heights
    std::vector<std::pair<int, int>> spanHeights;  // each of `spans`' heights alike
    std::vector<Range> cover;
    // The last line of a stretch of heights cut by the stretch's union
    // alone: what it held.
    std::vector<Segment> wasIn;
    // The block's shapes with what its columns read of them, side by side
    // (read once a column, not looked up by shape each time).
    struct ColumnShape {
        int c0, c1, z0, z1;
        double lo, hi;  // the bounds across the columns, a few slivers out (as every test takes them)
        std::uint32_t k;
    };
    std::vector<ColumnShape> blockShapes;
    std::vector<std::uint32_t> partial;  // in blockShapes: those missing some column of the block (sized for the block's)
    std::vector<std::uint32_t> liveAt;   // a column's live shapes, written in place (sized for the block's)
    std::vector<std::uint32_t> missing;  // by column, of partial: those missing it, in turn (sized as liveAt)
    std::vector<std::uint64_t> changed;  // the column's blocks of heights cut, by bit
    std::vector<Range> reachOfBand;      // where a band's shapes may change a line, a few slivers out
    // By column of the block: its spans, asked of each shape for all the
    // columns it is live in at once (its data read once, not per column).
    std::vector<std::vector<UnionRange>> columnSpans;
    std::vector<std::uint8_t> liveMask;  // by block shape: the columns it is live in
    std::vector<Range> oneLine;  // a line's ranges out of order, mended on their own
};

__attribute__((noinline)) AcrossScratch& acrossScratch()
{
    thread_local AcrossScratch s;
    return s;
}

#if defined(__x86_64__) && defined(__GNUC__)
// A column's live test against kStretches stretches of cover, sorted by
// both ends (as merged): the first stretch ending past a shape's lo starts
// below its hi exactly when some stretch ending past its lo does, so each
// shape takes every stretch's test, no search. Four shapes at a time where
// the processor has AVX. The shapes of [j0, j1) met go onto `live` after
// the nLive there (their numbers read in turn from `ks`, as s[j].k), each
// marking `bit` in `mask`; returns the new count. (`live` has room for the
// shapes up to j1: a group of four is written whole, the ones past those
// met overwritten later or left past the count.)
template <int kStretches>
__attribute__((target("avx"))) std::size_t liveAvx(AcrossScratch::ColumnShape const* s, std::uint32_t const* ks,
                                                   std::size_t j0, std::size_t j1, Range const* cv,
                                                   std::uint32_t* live, std::size_t nLive, std::uint8_t* mask,
                                                   std::uint8_t bit)
{
    // By four shapes' met bits: the bytes of the met ones' numbers, in turn
    // at the front; and how many.
    alignas(16) static constexpr std::int8_t kPack[16][16] = {
        {-128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128},
        {0, 1, 2, 3, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128},
        {4, 5, 6, 7, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128},
        {0, 1, 2, 3, 4, 5, 6, 7, -128, -128, -128, -128, -128, -128, -128, -128},
        {8, 9, 10, 11, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128},
        {0, 1, 2, 3, 8, 9, 10, 11, -128, -128, -128, -128, -128, -128, -128, -128},
        {4, 5, 6, 7, 8, 9, 10, 11, -128, -128, -128, -128, -128, -128, -128, -128},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -128, -128, -128, -128},
        {12, 13, 14, 15, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128},
        {0, 1, 2, 3, 12, 13, 14, 15, -128, -128, -128, -128, -128, -128, -128, -128},
        {4, 5, 6, 7, 12, 13, 14, 15, -128, -128, -128, -128, -128, -128, -128, -128},
        {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, -128, -128, -128, -128},
        {8, 9, 10, 11, 12, 13, 14, 15, -128, -128, -128, -128, -128, -128, -128, -128},
        {0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, -128, -128, -128, -128},
        {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -128, -128, -128, -128},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    };
    static constexpr std::uint8_t kCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    // By four shapes' met bits: a byte each, 1 where met.
    static constexpr std::uint32_t kBytes[16] = {
        0x00000000, 0x00000001, 0x00000100, 0x00000101, 0x00010000, 0x00010001, 0x00010100, 0x00010101,
        0x01000000, 0x01000001, 0x01000100, 0x01000101, 0x01010000, 0x01010001, 0x01010100, 0x01010101,
    };
    __m256d ends[kStretches], starts[kStretches];
    for (int y = 0; y < kStretches; ++y)
        ends[y] = _mm256_set1_pd(cv[y].hi), starts[y] = _mm256_set1_pd(cv[y].lo);
    std::size_t j = j0;
    for (; j + 4 <= j1; j += 4) {
        AcrossScratch::ColumnShape const* const x = s + j;
        __m256d const p = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&x[0].lo)), _mm_loadu_pd(&x[2].lo), 1);
        __m256d const q = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&x[1].lo)), _mm_loadu_pd(&x[3].lo), 1);
        __m256d const lo = _mm256_unpacklo_pd(p, q), hi = _mm256_unpackhi_pd(p, q);
        // !(end <= lo) && start < hi, as the scalar test takes them.
        __m256d met = _mm256_and_pd(_mm256_cmp_pd(ends[0], lo, _CMP_NLE_UQ), _mm256_cmp_pd(starts[0], hi, _CMP_LT_OQ));
        for (int y = 1; y < kStretches; ++y)
            met = _mm256_or_pd(met, _mm256_and_pd(_mm256_cmp_pd(ends[y], lo, _CMP_NLE_UQ),
                                                  _mm256_cmp_pd(starts[y], hi, _CMP_LT_OQ)));
        unsigned const m = static_cast<unsigned>(_mm256_movemask_pd(met));
        __m128i const four = _mm_loadu_si128(reinterpret_cast<__m128i const*>(ks + j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(live + nLive),
                         _mm_shuffle_epi8(four, _mm_load_si128(reinterpret_cast<__m128i const*>(kPack[m]))));
        nLive += kCount[m];
        std::uint32_t marks;
        std::memcpy(&marks, mask + j, sizeof marks);
        marks |= kBytes[m] * bit;
        std::memcpy(mask + j, &marks, sizeof marks);
    }
    for (; j < j1; ++j) {
        AcrossScratch::ColumnShape const& x = s[j];
        bool met = false;
        for (int y = 0; y < kStretches; ++y)
            met = met || (!(cv[y].hi <= x.lo) && cv[y].lo < x.hi);
        live[nLive] = x.k;
        nLive += met;
        mask[j] |= static_cast<std::uint8_t>(bit & -static_cast<unsigned>(met));
    }
    return nLive;
}

// A shape's ends (`v`: lo, hi twice) into the least and most of columns
// 2p and 2p + 1, where `in` has them.
__attribute__((target("avx2"), always_inline)) inline void takeEnds(__m256d& least, __m256d& most, __m256d v,
                                                                   __m256i in, int p)
{
    __m256d const take = _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(
        in, _mm256_setr_epi32(2 * p, 2 * p, 2 * p, 2 * p, 2 * p + 1, 2 * p + 1, 2 * p + 1, 2 * p + 1)));
    least = _mm256_blendv_pd(least, _mm256_min_pd(v, least), take);
    most = _mm256_blendv_pd(most, _mm256_max_pd(v, most), take);
}

// What each of a block's nCols columns (from cb on, at most eight) takes
// of the block's partial shapes (`partial` in blockShapes `s`, in turn):
// onto the full shapes' count, heights and stretch, as the scalar loop
// adds them, and each partial shape missing a column onto the column's
// list (`missingOf`, `stride` apart). A shape at a time for all eight
// columns, in lanes, where the scalar loop went column by column: a
// column's ends are blended from the min and max only where the shape
// reaches it, so they come out as taken one by one, in the same order.
__attribute__((target("avx2"))) void partialColumnsAvx2(AcrossScratch::ColumnShape const* s,
                                                        std::uint32_t const* partial, std::size_t nPartial, int cb,
                                                        int nCols, std::size_t nFull, int fullLo, int fullHi,
                                                        StretchEnds const& fullEnds, std::size_t* nHereOf,
                                                        int* hLoOf, int* hHiOf, StretchEnds* endsOf,
                                                        std::uint32_t* missingOf, std::size_t stride,
                                                        std::size_t* nMissingOf)
{
    __m256i const cols = _mm256_add_epi32(_mm256_set1_epi32(cb), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    __m256i const valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(nCols), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    unsigned const validBits = (1u << nCols) - 1;
    __m256i hLo = _mm256_set1_epi32(fullLo), hHi = _mm256_set1_epi32(fullHi), met = _mm256_setzero_si256();
    // By pair of columns p: the lo and hi lanes of each (in named
    // vectors: an array of them was stored back at every shape).
    __m256d const least0 = _mm256_set_m128d(fullEnds.least, fullEnds.least);
    __m256d const most0 = _mm256_set_m128d(fullEnds.most, fullEnds.most);
    __m256d l0 = least0, l1 = least0, l2 = least0, l3 = least0, m0 = most0, m1 = most0, m2 = most0, m3 = most0;
    // Where each column's next missing shape goes.
    std::uint32_t* put[8];
    for (int j = 0; j < nCols; ++j)
        put[j] = missingOf + static_cast<std::size_t>(j) * stride;
    for (std::size_t e = 0; e < nPartial; ++e) {
        std::uint32_t const i = partial[e];
        AcrossScratch::ColumnShape const& x = s[i];
        // c0 <= c && c <= c1, of the block's columns.
        __m256i const off = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(x.c0), cols),
                                            _mm256_cmpgt_epi32(cols, _mm256_set1_epi32(x.c1)));
        __m256i const in = _mm256_andnot_si256(off, valid);
        met = _mm256_sub_epi32(met, in);
        hLo = _mm256_blendv_epi8(hLo, _mm256_min_epi32(hLo, _mm256_set1_epi32(x.z0)), in);
        hHi = _mm256_blendv_epi8(hHi, _mm256_max_epi32(hHi, _mm256_set1_epi32(x.z1)), in);
        __m256d const v = _mm256_broadcast_pd(reinterpret_cast<__m128d const*>(&x.lo));
        takeEnds(l0, m0, v, in, 0), takeEnds(l1, m1, v, in, 1);
        takeEnds(l2, m2, v, in, 2), takeEnds(l3, m3, v, in, 3);
        for (unsigned m = ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(in))) & validBits; m != 0;
             m &= m - 1) {
            int const j = __builtin_ctz(m);
            *put[j]++ = i;
        }
    }
    // (Stored whole, each vector by a fixed place: read by column's place
    // in the loop, they would be kept in memory all along.)
    alignas(32) int lo[8], hi[8], n[8];
    alignas(32) double leastOf[8][2], mostOf[8][2];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lo), hLo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(hi), hHi);
    _mm256_store_si256(reinterpret_cast<__m256i*>(n), met);
    _mm256_store_pd(leastOf[0], l0), _mm256_store_pd(leastOf[2], l1);
    _mm256_store_pd(leastOf[4], l2), _mm256_store_pd(leastOf[6], l3);
    _mm256_store_pd(mostOf[0], m0), _mm256_store_pd(mostOf[2], m1);
    _mm256_store_pd(mostOf[4], m2), _mm256_store_pd(mostOf[6], m3);
    for (int j = 0; j < nCols; ++j) {
        nHereOf[j] = nFull + static_cast<std::size_t>(n[j]);
        hLoOf[j] = lo[j], hHiOf[j] = hi[j];
        nMissingOf[j] = static_cast<std::size_t>(put[j] - (missingOf + static_cast<std::size_t>(j) * stride));
        endsOf[j].least = _mm_load_pd(leastOf[j]), endsOf[j].most = _mm_load_pd(mostOf[j]);
    }
}
#endif

}  // namespace

namespace {

// The columns of both grids go in blocks of this many, a task each.
constexpr int kAcrossColumns = 8;

}  // namespace

// A group to cut or a shape whose contacts to record, made ready once for
// all the blocks of columns.
struct TriDexel::AcrossStep {
    struct Reach {
        int z0, z1, s0, s1;  // s0 > s1: no such heights
        int c0[2], c1[2];    // by grid; c0 > c1: none
        std::uint32_t run;   // the first of the shapes before it that reach alike, in a row
    };
    // A group: its shapes' reach, and by block the shapes reaching it.
    RayShape const* const* shapes = nullptr;
    std::int32_t const* cuts = nullptr;
    std::size_t count = 0;
    std::vector<Reach> reach;
    std::vector<Box3> bounds;
    // By shape, what the pass asks its spans with, side by side: one
    // record read a shape, its numbers as a range's ends take them.
    struct Asked {
        std::uint32_t k[2];
        std::int32_t cut[2];
        RayShape const* shape;  // null: no heights met alike
        double z;               // the height of its first line met alike (s0's)
    };
    std::vector<Asked> asked;
    // By grid, what a column reads of each shape: made once, not in each
    // block that lists the shape.
    std::vector<AcrossScratch::ColumnShape> columnShapes[2];
    std::vector<std::uint32_t> at, inBlock;
    bool anyTall = false;
    // Contacts: the shape, its heights met alike, and the columns it reaches by grid.
    RayShape const* shape = nullptr;
    LineContacts* out = nullptr;
    Box3 box;
    Heights heights;
    int cLo[2] = {1, 1}, cHi[2] = {0, 0};
};

std::size_t TriDexel::acrossBlocks() const
{
    if (emptyGrid())
        return 0;
    return static_cast<std::size_t>((m_n[1] + kAcrossColumns - 1) / kAcrossColumns +
                                    (m_n[0] + kAcrossColumns - 1) / kAcrossColumns);
}

bool TriDexel::acrossReaches(AcrossStep const& step, std::size_t block) const
{
    if (step.out) {
        int const b0 = (m_n[1] + kAcrossColumns - 1) / kAcrossColumns;
        int const a = static_cast<int>(block) < b0 ? 0 : 1;
        int const cb = (static_cast<int>(block) - (a == 0 ? 0 : b0)) * kAcrossColumns;
        return step.cLo[a] <= step.cHi[a] && step.cLo[a] < cb + kAcrossColumns && step.cHi[a] >= cb;
    }
    return block + 1 < step.at.size() && step.at[block] != step.at[block + 1];
}

void TriDexel::subtractAcross(RayShape const* const* shapes, std::int32_t const* cuts, std::size_t count)
{
    if (emptyGrid() || count == 0)
        return;
    std::shared_ptr<AcrossStep> step = acrossCut(shapes, cuts, count);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, acrossBlocks(), 1),
                      [&](tbb::blocked_range<std::size_t> const& br) {
                          for (std::size_t b = br.begin(); b != br.end(); ++b)
                              takeAcross(*step, b);
                      },
                      m_impl->acrossBlocks);
}

std::shared_ptr<TriDexel::AcrossStep> TriDexel::acrossCut(RayShape const* const* shapes, std::int32_t const* cuts,
                                                          std::size_t count) const
{
    auto st = std::make_shared<AcrossStep>();
    st->shapes = shapes;
    st->cuts = cuts;
    st->count = count;
    if (emptyGrid() || count == 0)
        return st;
    // Per shape: its reach in heights, the heights at which every line
    // across z meets it alike, and its columns (x lines: by y; y lines: by
    // x), found in parallel.
    using Reach = AcrossStep::Reach;
    std::vector<Reach>& reach = st->reach;
    reach.resize(count);
    std::vector<Box3>& bounds = st->bounds;
    bounds.resize(count);
    std::vector<AcrossStep::Asked>& asked = st->asked;
    asked.resize(count);
    for (auto& cs : st->columnShapes)
        cs.resize(count);
    // Both grids' columns in blocks, one task each; a block lists the
    // shapes reaching it in turn (a counting sort), a column takes those
    // of the block that reach it. By shape, the first and last block of
    // each grid it reaches (none when first > last), found with the rest:
    // the sort's two passes read them.
    constexpr int kBlock = kAcrossColumns;
    int const blocks[2] = {(m_n[1] + kBlock - 1) / kBlock, (m_n[0] + kBlock - 1) / kBlock};
    std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>> blockSpan(4 * count);  // each set below
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count), [&](tbb::blocked_range<std::size_t> const& br) {
        for (std::size_t k = br.begin(); k != br.end(); ++k) {
            std::uint32_t* const span = blockSpan.data() + 4 * k;
            span[0] = span[2] = 1, span[1] = span[3] = 0;
            Reach& r = reach[k];
            r = Reach{1, 0, 1, 0, {1, 1}, {0, 0}, 0};
            {
                std::uint32_t const i = static_cast<std::uint32_t>(k);
                asked[k] = AcrossStep::Asked{{i, i}, {cuts[k], cuts[k]}, nullptr, 0};
            }
            Box3 const& b = bounds[k] = shapes[k]->bounds();
            if (b.empty() || !lineSpan(m_origin[2], m_cell, 0, m_n[2] - 1, b.lo[2], b.hi[2], &r.z0, &r.z1))
                continue;
            double zlo, zhi;
            if (!shapes[k]->heightSpan(&zlo, &zhi) ||
                !lineSpan(m_origin[2], m_cell, r.z0, r.z1, zlo, zhi, &r.s0, &r.s1))
                r.s0 = 1, r.s1 = 0;
            if (r.s0 <= r.s1)
                asked[k].shape = shapes[k], asked[k].z = coord(2, r.s0);
            for (int a = 0; a < 2; ++a) {
                if (!lineSpan(m_origin[1 - a], m_cell, 0, m_n[1 - a] - 1, b.lo[1 - a], b.hi[1 - a], &r.c0[a],
                              &r.c1[a]))
                    r.c0[a] = 1, r.c1[a] = 0;
                else {
                    std::uint32_t const first = a == 0 ? 0 : static_cast<std::uint32_t>(blocks[0]);
                    span[2 * a] = first + static_cast<std::uint32_t>(r.c0[a]) / kBlock;
                    span[2 * a + 1] = first + static_cast<std::uint32_t>(r.c1[a]) / kBlock;
                }
            }
            // (Widened once, not at each test a column: the sum rounds the
            // same either way, and min and max of the widened ends are the
            // widened min and max.)
            for (int a = 0; a < 2; ++a) {
                double const lo = b.lo[a] - 4 * kSliver, hi = b.hi[a] + 4 * kSliver;
                std::uint32_t const i = static_cast<std::uint32_t>(k);
                st->columnShapes[a][k] = AcrossScratch::ColumnShape{r.c0[a], r.c1[a], r.z0, r.z1, lo, hi, i};
            }
        }
    });
    // Passes of one level reach the same heights: shapes in a row that
    // reach alike share a number.
    for (std::size_t k = 1; k < count; ++k) {
        Reach const& p = reach[k - 1];
        Reach& r = reach[k];
        r.run = r.z0 == p.z0 && r.z1 == p.z1 && r.s0 == p.s0 && r.s1 == p.s1 ? p.run : static_cast<std::uint32_t>(k);
    }
    std::vector<std::uint32_t>&at = st->at, &inBlock = st->inBlock;
    at.assign(static_cast<std::size_t>(blocks[0] + blocks[1]) + 1, 0);
    {
        std::uint32_t const* const span = blockSpan.data();
        std::uint32_t* const counts = at.data() + 1;
        for (std::size_t i = 0; i < 4 * count; i += 2)
            for (std::uint32_t b = span[i]; b <= span[i + 1]; ++b)
                ++counts[b];
    }
    for (std::size_t b = 1; b < at.size(); ++b)
        at[b] += at[b - 1];
    inBlock.resize(at.back());
    {
        std::vector<std::uint32_t> fill(at.begin(), at.end() - 1);
        std::uint32_t const* const span = blockSpan.data();
        std::uint32_t* const to = inBlock.data();
        std::uint32_t* const slot = fill.data();
        for (std::size_t i = 0; i < 4 * count; i += 2)
            for (std::uint32_t b = span[i]; b <= span[i + 1]; ++b)
                to[slot[b]++] = static_cast<std::uint32_t>(i / 4);
    }
    // The columns' summaries pay only where a shape reaches many more
    // heights than come near it (a long tool): elsewhere reading and
    // keeping them costs more than the lines they pass by. A column not
    // kept stays true, only looser: cutting only takes material away.
    int const tall = summedReach.load(std::memory_order_relaxed);
    // The shape's whole height, not only its part in the stock: a long
    // tool's summaries are kept from its first passes near the top on.
    auto tallReach = [&](std::uint32_t k) { return bounds[k].hi[2] - bounds[k].lo[2] >= tall * m_cell; };
    bool anyTall = false;
    for (std::size_t k = 0; k < count && !anyTall; ++k)
        anyTall = tallReach(static_cast<std::uint32_t>(k));
    st->anyTall = anyTall;
    return st;
}

void TriDexel::takeAcross(AcrossStep const& st, std::size_t block)
{
    if (!acrossReaches(st, block))
        return;
    if (st.out) {
        contactsIn(st, block);
        return;
    }
    RayShape const* const* shapes = st.shapes;
    std::int32_t const* cuts = st.cuts;
    std::size_t const count = st.count;
    using Reach = AcrossStep::Reach;
    std::vector<Reach> const& reach = st.reach;
    std::vector<Box3> const& bounds = st.bounds;
    std::vector<std::uint32_t> const &at = st.at, &inBlock = st.inBlock;
    constexpr int kBlock = kAcrossColumns;
    int const blocks[2] = {(m_n[1] + kBlock - 1) / kBlock, (m_n[0] + kBlock - 1) / kBlock};
    LineGrid* grids = m_impl->lines;
    SegmentStore& store = m_impl->store;
    int const heightCount = m_n[2];
    bool const anyTall = st.anyTall;
    // The block's columns marked since they were last summed are summed
    // again before a long tool reads them.
    if (anyTall) {
        int const a = block < static_cast<std::size_t>(blocks[0]) ? 0 : 1;
        HeightSums& hs = m_impl->heights[a];
        int const cb = static_cast<int>(block - (a == 0 ? 0 : blocks[0])) * kBlock;
        for (int c = cb, ce = std::min(cb + kBlock, m_n[1 - a]); c < ce; ++c) {
            if (!hs.stale[static_cast<std::size_t>(c)])
                continue;
            Line const* column = a == 0 ? grids[0].data() + c : grids[1].data() + static_cast<std::size_t>(c) * m_n[2];
            std::size_t const step = a == 0 ? static_cast<std::size_t>(m_n[1]) : 1;
            hs.buildColumn(column, step, heightCount, c);
        }
    }
    // Compiled twice: a batch of short tools runs the pass without a
    // test of the summaries in its loops.
    auto cutColumns = [&](auto withSums) {
        auto const cutBlocks = [&](tbb::blocked_range<std::size_t> const& br) {
            Scratch& sc = scratch();
            AcrossScratch& as = acrossScratch();
            std::vector<UnionRange>&gathered = as.gathered, &extra = as.extra, &extraUnion = as.extraUnion,
                                    &mixed = as.mixed, &band = as.band, &line = as.line;
            std::vector<int>& edges = as.edges;
            std::vector<std::uint32_t>& own = as.own;
            std::vector<UnionRange>& sortTmp = as.sortTmp;
            std::vector<std::size_t>& sortRuns = as.sortRuns;
            std::vector<Range>& cover = as.cover;
            std::vector<Segment>& wasIn = as.wasIn;
            std::vector<AcrossScratch::ColumnShape>& blockShapes = as.blockShapes;
            std::vector<std::uint32_t>& partial = as.partial;
            std::vector<std::uint64_t>& changed = as.changed;
            std::vector<Range>& reachOfBand = as.reachOfBand;
            for (std::size_t task = br.begin(); task != br.end(); ++task) {
                if (at[task] == at[task + 1])
                    continue;
                int const a = task < static_cast<std::size_t>(blocks[0]) ? 0 : 1;
                int const ca = 1 - a;  // the columns' axis: y for x lines, x for y lines
                LineGrid& grid = grids[a];
                HeightSums& hs = m_impl->heights[a];
                int const cb = static_cast<int>(task - (a == 0 ? 0 : blocks[0])) * kBlock;
                int const ce = std::min(cb + kBlock, m_n[ca]);
                // Sized once and written in place: the vector's push_back
                // is a call a shape.
                std::size_t const nBlock = at[task + 1] - at[task];
                blockShapes.resize(nBlock);
                if (as.liveAt.size() < nBlock * kBlock)
                    as.liveAt.resize(nBlock * kBlock), as.missing.resize(nBlock * kBlock);
                if (as.columnSpans.size() < static_cast<std::size_t>(kBlock))
                    as.columnSpans.resize(kBlock);
                if (partial.size() < nBlock)
                    partial.resize(nBlock);
                // Most shapes reach every column of the block: the heights
                // and stretch they reach once, the others' by column. (Order
                // does not matter: min and max of these agree whichever way.)
                // Sorted out as the block's shapes are read: one pass.
                std::uint32_t* const partialAt = partial.data();
                std::size_t nPartial = 0;
                std::size_t nFull = 0;
                int fullLo = std::numeric_limits<int>::max(), fullHi = std::numeric_limits<int>::min();
                StretchEnds fullEnds;
                AcrossScratch::ColumnShape const* const columnShapeOf = st.columnShapes[a].data();
                for (std::uint32_t e = at[task], i = 0; e < at[task + 1]; ++e, ++i) {
                    AcrossScratch::ColumnShape const& from = columnShapeOf[inBlock[e]];
                    AcrossScratch::ColumnShape const x = from;
                    blockShapes[i] = x;
                    if (x.c0 <= cb && x.c1 >= ce - 1) {
                        ++nFull;
                        fullLo = std::min(fullLo, x.z0), fullHi = std::max(fullHi, x.z1);
                        // (Read where it stands: the copy's address taken
                        // would keep the copy on the stack.)
                        fullEnds.take(&from.lo);
                    } else
                        partialAt[nPartial++] = i;
                }
                // First each column's live shapes, then the shapes' spans
                // for all their columns, then each column's lines.
                if (as.liveMask.size() < nBlock)
                    as.liveMask.resize(nBlock);
                std::uint8_t* const liveMask = as.liveMask.data();
                std::fill(liveMask, liveMask + nBlock, std::uint8_t(0));
                static_assert(kBlock <= 8, "a column a bit");
                std::uint32_t const* liveOf[kBlock];
                std::size_t nLiveOf[kBlock];
                double nearLoOf[kBlock], nearHiOf[kBlock];
                // By column: its shapes (those of blockShapes with c in
                // [c0, c1], in turn), the heights and stretch they reach,
                // and the partial ones missing it. Each partial shape goes
                // over its own columns, not every column over all of them
                // (most reach a few at the block's side); each column
                // still takes the full ones first, then the rest in turn.
                int const nCols = ce - cb;
                std::size_t nHereOf[kBlock], nMissingOf[kBlock];
                int hLoOf[kBlock], hHiOf[kBlock];
                StretchEnds endsOf[kBlock];
                std::uint32_t* const missingOf = as.missing.data();
#if defined(__x86_64__) && defined(__GNUC__)
                static bool const avx2 = __builtin_cpu_supports("avx2");
                if (avx2 && nPartial != 0)
                    partialColumnsAvx2(blockShapes.data(), partialAt, nPartial, cb, nCols, nFull, fullLo, fullHi,
                                       fullEnds, nHereOf, hLoOf, hHiOf, endsOf, missingOf, nBlock, nMissingOf);
                else
#endif
                {
                    for (int j = 0; j < nCols; ++j) {
                        nHereOf[j] = nFull, nMissingOf[j] = 0;
                        hLoOf[j] = fullLo, hHiOf[j] = fullHi;
                        endsOf[j] = fullEnds;
                    }
                    for (std::uint32_t const* pi = partialAt, *pe = partialAt + nPartial; pi != pe; ++pi) {
                        std::uint32_t const i = *pi;
                        AcrossScratch::ColumnShape const& x = blockShapes[i];
                        int const j0 = std::max(x.c0 - cb, 0), j1 = std::min(x.c1 - cb + 1, nCols);
                        int j = 0;
                        for (; j < j0 && j < nCols; ++j)
                            missingOf[static_cast<std::size_t>(j) * nBlock + nMissingOf[j]++] = i;
                        for (; j < j1; ++j) {
                            ++nHereOf[j];
                            hLoOf[j] = std::min(hLoOf[j], x.z0), hHiOf[j] = std::max(hHiOf[j], x.z1);
                            endsOf[j].take(&x.lo);
                        }
                        for (; j < nCols; ++j)
                            missingOf[static_cast<std::size_t>(j) * nBlock + nMissingOf[j]++] = i;
                    }
                }
                for (int c = cb; c < ce; ++c) {
                    nLiveOf[c - cb] = 0;
                    std::size_t const nHere = nHereOf[c - cb];
                    if (nHere == 0)
                        continue;
                    int const hLo = hLoOf[c - cb], hHi = hHiOf[c - cb];
                    StretchEnds const ends = endsOf[c - cb];
                    std::uint32_t const* const missing = missingOf + static_cast<std::size_t>(c - cb) * nBlock;
                    std::size_t const nMissing = nMissingOf[c - cb];
                    AcrossScratch::ColumnShape const* const shapesOf = blockShapes.data();
                    std::size_t const nShapes = blockShapes.size();
                    // A batch of a long tool reads and keeps the summaries of
                    // all its columns: all were made exact up front.
                    constexpr bool useSums = decltype(withSums)::value;
                    Line* const column = a == 0 ? grid.data() + c : grid.data() + static_cast<std::size_t>(c) * m_n[2];
                    std::size_t const step = a == 0 ? static_cast<std::size_t>(m_n[1]) : 1;
                    auto lineAt = [column, step](int h) -> Line& { return column[static_cast<std::size_t>(h) * step]; };
                    HeightSums::Column const sums = hs.at(c, column, step, heightCount);
                    // Where the column's lines may hold material, from their
                    // records: a shape whose bounds keep clear of it by more
                    // than a few slivers leaves every line and every face as
                    // it was, and is not asked (a cleared stretch the next
                    // moves run over again).
                    // The lines of heights [h0, h1] whose material may come
                    // within a few slivers of the shapes' bounds, to `body`
                    // (false: stop); the others change nothing.
                    double const nearLo = ends.allLo(), nearHi = ends.allHi();
                    cover.clear();
                    double lo[2], hi[2], lastLo[2], lastHi[2];
                    int last = -1;
                    Line const* prev = nullptr;  // of the heights last
                    // A stretch that meets every shape's bounds, as the test
                    // below takes them, keeps every one of them (more cover
                    // keeps no fewer): the other lines need not be read. Most
                    // often a line where the level cuts, reaching past the
                    // highest start and the lowest end of the bounds.
                    double const meetLo = ends.maxLo(), meetHi = ends.minHi();
                    bool all = false;
                    // Where a long walk is left (more lines than shapes to
                    // try), the cover's stretches may meet every shape
                    // between them (an island's two sides): the shapes before
                    // `unmet` are met or not of this column, `unmet` was
                    // tried against the first `triedTo`.
                    int const longWalk = std::max(32, static_cast<int>(nHere));
                    std::size_t unmet = 0, triedTo = 0;
                    int const blockEnd = (1 << kBlockShift) - 1;
                    // (lp: line h, kept along with h.)
                    Line const* lp = &lineAt(hLo);
                    for (int h = hLo; h <= hHi && !all; ++h, lp += step) {
                        if (useSums && (h == hLo || (h & blockEnd) == 0) &&
                            !sums.meets(h >> kBlockShift,
                                        [&](BlockSum const& s) { return s.mayMeet(nearLo, nearHi); })) {
                            h |= blockEnd;
                            lp = &lineAt(h);
                            continue;
                        }
                        Line const& l = *lp;
                        // Most lines hold what the one below holds: first from
                        // the records alone. A line that adds nothing passes
                        // its alike lines by below as well: they add nothing
                        // either.
                        int m;
                        if (!(prev && sameReach(l, *prev)) &&
                            !((m = l.mayHold(lo, hi)) == last &&
                              (m == 0 || (lo[0] == lastLo[0] && hi[0] == lastHi[0] &&
                                          (m == 1 || (lo[1] == lastLo[1] && hi[1] == lastHi[1])))))) {
                            prev = &l;
                            last = m;
                            std::copy(lo, lo + m, lastLo);
                            std::copy(hi, hi + m, lastHi);
                            for (int i = 0; i < m; ++i) {
                                all = all || (!(hi[i] <= meetLo) && lo[i] < meetHi);
                                // Alike lines add nothing; a line of many gaps only
                                // makes the list long.
                                if (cover.size() > 16 ||
                                    std::none_of(cover.begin(), cover.end(),
                                                 [&](Range const& x) { return x.lo <= lo[i] && x.hi >= hi[i]; })) {
                                    cover.push_back(Range{lo[i], hi[i]});
                                    // The live test's own bounds and comparisons: a
                                    // stretch of the merged cover meets a shape
                                    // exactly when one of its parts does.
                                    if (!all && hHi - h >= longWalk && cover.size() <= 16) {
                                        for (; unmet < nShapes; ++unmet, triedTo = 0) {
                                            AcrossScratch::ColumnShape const& x = shapesOf[unmet];
                                            if (!(c >= x.c0 && c <= x.c1))
                                                continue;
                                            double const xLo = x.lo, xHi = x.hi;
                                            bool met = false;
                                            for (; triedTo < cover.size() && !met; ++triedTo)
                                                met = !(cover[triedTo].hi <= xLo) && cover[triedTo].lo < xHi;
                                            if (!met)
                                                break;
                                        }
                                        all = unmet == nShapes;
                                    }
                                }
                            }
                        }
                        // The lines above alike to this one (sameReach), in a
                        // row; under summaries, within this block, whose test
                        // the next block's lines keep.
                        int const end = useSums ? std::min(hHi, h | blockEnd) : hHi;
                        std::uint32_t const n = l.n;
                        std::size_t const at = n < 2 ? offsetof(Line, one.lo) : offsetof(Line, ext.lo);
                        std::uint64_t key[2];
                        std::memcpy(key, reinterpret_cast<char const*>(&l) + at, sizeof key);
                        if (!all) {
                            // Counted down, h worked out once: a tighter loop.
                            int left = end - h;
#if defined(__x86_64__) && defined(__GNUC__)
                            static bool const avx2 = __builtin_cpu_supports("avx2");
                            if (avx2) {
                                int const alike = alikeAfterAvx2(lp, step, left);
                                left -= alike, lp += static_cast<std::size_t>(alike) * step;
                            } else
#endif
                            {
#if defined(__SSE2__)
                                // Runs are long (a level's floor, a wall's side):
                                // four lines a test, the one that differs then
                                // found line by line below.
                                {
                                    __m128i const want = _mm_set_epi64x(static_cast<long long>(key[1]),
                                                                        static_cast<long long>(key[0]));
                                    auto bitsAt = [at](Line const* x) {
                                        return _mm_loadu_si128(
                                            reinterpret_cast<__m128i const*>(reinterpret_cast<char const*>(x) + at));
                                    };
                                    for (; left >= 4; left -= 4, lp += 4 * step) {
                                        Line const* const x = lp + step;
                                        if (x->n != n || x[step].n != n || x[2 * step].n != n || x[3 * step].n != n)
                                            break;
                                        __m128i const same =
                                            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(bitsAt(x), want),
                                                                        _mm_cmpeq_epi32(bitsAt(x + step), want)),
                                                          _mm_and_si128(_mm_cmpeq_epi32(bitsAt(x + 2 * step), want),
                                                                        _mm_cmpeq_epi32(bitsAt(x + 3 * step), want)));
                                        if (_mm_movemask_epi8(same) != 0xFFFF)
                                            break;
                                    }
                                }
#endif
                                for (; left > 0; --left, lp += step) {
                                    Line const& x = lp[step];
                                    std::uint64_t bits[2];
                                    std::memcpy(bits, reinterpret_cast<char const*>(&x) + at, sizeof bits);
                                    if (x.n != n || ((bits[0] ^ key[0]) | (bits[1] ^ key[1])) != 0)
                                        break;
                                }
                            }
                            h = end - left;
                        }
                    }
                    // The live shapes into liveK[0, nLive), in turn. The
                    // column's shapes go as stretches of the block's between
                    // those missing it: no column test shape by shape.
                    std::uint32_t* const liveOut = as.liveAt.data() + static_cast<std::size_t>(c - cb) * nBlock;
                    std::uint32_t const* liveK = liveOut;
                    std::size_t nLive = 0;
                    auto eachStretch = [&](auto&& body) {
                        std::size_t j = 0;
                        for (std::size_t m = 0; m < nMissing; ++m) {
                            std::size_t const e = missing[m];
                            if (e > j)
                                body(j, e);
                            j = e + 1;
                        }
                        if (j < nShapes)
                            body(j, nShapes);
                    };
                    std::uint32_t const* const blockK = inBlock.data() + at[task];  // blockShapes' k, in turn
                    // And by block shape, the columns it is live in (bit c - cb).
                    std::uint8_t* const maskOf = liveMask;
                    std::uint8_t const bit = static_cast<std::uint8_t>(1u << (c - cb));
                    if (all) {
                        if (nMissing == 0) {
                            liveK = blockK;
                            nLive = nShapes;
                            for (std::size_t j = 0; j < nShapes; ++j)
                                maskOf[j] |= bit;
                        } else {
                            // (The marks eight at a time: a byte each.)
                            std::uint64_t const bits = bit * std::uint64_t(0x0101010101010101);
                            eachStretch([&](std::size_t j0, std::size_t j1) {
                                std::copy(blockK + j0, blockK + j1, liveOut + nLive);
                                nLive += j1 - j0;
                                std::size_t j = j0;
                                for (; j + 8 <= j1; j += 8) {
                                    std::uint64_t marks;
                                    std::memcpy(&marks, maskOf + j, sizeof marks);
                                    marks |= bits;
                                    std::memcpy(maskOf + j, &marks, sizeof marks);
                                }
                                for (; j < j1; ++j)
                                    maskOf[j] |= bit;
                            });
                        }
                    } else {
                        std::sort(cover.begin(), cover.end(),
                                  [](Range const& x, Range const& y) { return x.lo < y.lo; });
                        std::size_t nc = 0;
                        for (Range const& x : cover) {
                            if (nc != 0 && x.lo <= cover[nc - 1].hi)
                                cover[nc - 1].hi = std::max(cover[nc - 1].hi, x.hi);
                            else
                                cover[nc++] = x;
                        }
                        cover.resize(nc);
                        Range const* const cv = cover.data();
#if defined(__x86_64__) && defined(__GNUC__)
                        static bool const avx = __builtin_cpu_supports("avx");
                        // (Two stretches, the most after one: sorted by both
                        // ends, as their merge leaves them, checked.)
                        bool const inLanes =
                            avx && (nc == 1 || (nc == 2 && cv[0].lo <= cv[1].lo && cv[0].hi <= cv[1].hi));
#else
                        bool const inLanes = false;
#endif
                        if (inLanes) {
#if defined(__x86_64__) && defined(__GNUC__)
                            eachStretch([&](std::size_t j0, std::size_t j1) {
                                nLive = nc == 1
                                            ? liveAvx<1>(shapesOf, blockK, j0, j1, cv, liveOut, nLive, maskOf, bit)
                                            : liveAvx<2>(shapesOf, blockK, j0, j1, cv, liveOut, nLive, maskOf, bit);
                            });
#endif
                        } else if (nc == 1) {
                            // One stretch (the usual case): no search.
                            double const cLo = cv[0].lo, cHi = cv[0].hi;
                            eachStretch([&](std::size_t j0, std::size_t j1) {
                                for (std::size_t j = j0; j < j1; ++j) {
                                    AcrossScratch::ColumnShape const& x = shapesOf[j];
                                    liveOut[nLive] = x.k;
                                    bool const met = !(cHi <= x.lo) && cLo < x.hi;
                                    nLive += met;
                                    maskOf[j] |= static_cast<std::uint8_t>(bit & -static_cast<unsigned>(met));
                                }
                            });
                        } else if (nc != 0) {
                            // The stretch the shape before met first: shapes
                            // come in turn along the path, so most often the
                            // one this shape meets first too (checked), else
                            // searched for. Its ends and the end of the one
                            // below (none: -inf) held in locals.
                            double const none = -std::numeric_limits<double>::infinity();
                            double yLo = cv[0].lo, yHi = cv[0].hi, belowHi = none;
                            eachStretch([&](std::size_t j0, std::size_t j1) {
                                for (std::size_t j = j0; j < j1; ++j) {
                                    AcrossScratch::ColumnShape const& x = shapesOf[j];
                                    double const lo = x.lo, hi = x.hi;
                                    if (yHi <= lo || !(belowHi <= lo)) {
                                        std::size_t const y = static_cast<std::size_t>(
                                            std::lower_bound(cv, cv + nc, lo,
                                                             [](Range const& r, double lo) { return r.hi <= lo; }) -
                                            cv);
                                        if (y == nc)
                                            continue;
                                        yLo = cv[y].lo, yHi = cv[y].hi, belowHi = y != 0 ? cv[y - 1].hi : none;
                                    }
                                    liveOut[nLive] = x.k;
                                    bool const met = yLo < hi;
                                    nLive += met;
                                    maskOf[j] |= static_cast<std::uint8_t>(bit & -static_cast<unsigned>(met));
                                }
                            });
                        }
                    }
                    liveOf[c - cb] = liveK;
                    nLiveOf[c - cb] = nLive;
                    nearLoOf[c - cb] = nearLo, nearHiOf[c - cb] = nearHi;
                }
                // Each shape's spans in one call for the columns it is live
                // in: a column's come out in the order of its live list, as
                // asked column by column. (Live lists keep the block's order.)
                {
                    int const nc = ce - cb;
                    // (The vectors' base in a local: the pushes below could
                    // otherwise alias it.)
                    std::vector<UnionRange>* const spansOf = as.columnSpans.data();
                    std::uint32_t const* const blockK = inBlock.data() + at[task];
                    std::vector<Range>& got = sc.ranges;
                    std::size_t const nShapes = blockShapes.size();
                    // Room kept in every column for a range from each shape
                    // still to come: the pushes below need no test of their
                    // own, nor a count to keep.
                    for (int j = 0; j < nc; ++j) {
                        spansOf[j].clear();
                        if (spansOf[j].capacity() < nShapes)
                            spansOf[j].reserve(nShapes);
                    }
                    // The columns' coordinates; a shape live in all of them
                    // (the most) is asked for them as they are.
                    double wAll[kBlock];
                    int const allOf = (1 << nc) - 1;
                    for (int j = 0; j < nc; ++j)
                        wAll[j] = coord(ca, cb + j);
                    // Read once a block, not through the captures at each
                    // shape (the call below could change what they point to).
                    AcrossStep::Asked const* const askedOf = st.asked.data();
                    static constexpr int kSame[kBlock] = {0, 1, 2, 3, 4, 5, 6, 7};
                    static_assert(kBlock == 8, "kSame lists the block's columns");
                    for (std::size_t e = 0; e < nShapes; ++e) {
                        unsigned m = liveMask[e];
                        if (m == 0)
                            continue;
                        std::uint32_t const k = blockK[e];
                        AcrossStep::Asked const& q = askedOf[k];
                        RayShape const* const shape = q.shape;
                        if (!shape)
                            continue;
                        double wSome[kBlock];
                        int colSome[kBlock];
                        double const* w = wAll;
                        int const* colOf = kSame;
                        int n = nc;
                        if (static_cast<int>(m) != allOf) {
                            // Columns side by side (a shape at the block's
                            // side, the most): read in place.
                            int const first = __builtin_ctz(m);
                            unsigned const run = m >> first;
                            if ((run & (run + 1)) == 0) {
                                // (Ones in a row: their count is where run + 1's
                                // bit stands, one instruction where a count of
                                // bits is a library call.)
                                w = wAll + first, colOf = kSame + first, n = __builtin_ctz(run + 1);
                                m = 0;
                            } else {
                                w = wSome, colOf = colSome, n = 0;
                            }
                            for (; m != 0; m &= m - 1, ++n) {
                                int const j = __builtin_ctz(m);
                                wSome[n] = wAll[j];
                                colSome[n] = j;
                            }
                        }
                        // Each column's range x[i] pushed onto its spans
                        // (room kept), checked as it goes (one range a
                        // column, in order) unless trusted. True: not so, the
                        // pushes to be taken back.
                        auto pushOnes = [&](Range const* x, std::uint32_t const* ends, auto count,
                                            auto trusted) __attribute__((always_inline)) {
                            constexpr int kCount = decltype(count)::value;
                            constexpr bool check = !decltype(trusted)::value;
                            int const nHere = kCount != 0 ? kCount : n;
                            bool bad = false;
#if defined(__SSE2__)
                            // The same tests, two ranges and four ends at a time.
                            constexpr bool wide = kCount == 8;
                            static_assert(offsetof(AcrossStep::Asked, cut) == 8, "the numbers as a range's");
                            __m128i const tail = _mm_loadu_si128(reinterpret_cast<__m128i const*>(q.k));
                            if constexpr (wide && check) {
                                __m128i const e0 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(ends));
                                __m128i const e1 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(ends + 4));
                                __m128i const inTurn = _mm_and_si128(_mm_cmpeq_epi32(e0, _mm_setr_epi32(1, 2, 3, 4)),
                                                                     _mm_cmpeq_epi32(e1, _mm_setr_epi32(5, 6, 7, 8)));
                                double const* const xd = &x[0].lo;
                                __m128d ordered = _mm_castsi128_pd(_mm_set1_epi32(-1));
                                for (int i = 0; i < 8; i += 2) {
                                    __m128d const p = _mm_loadu_pd(xd + 2 * i), q = _mm_loadu_pd(xd + 2 * i + 2);
                                    ordered =
                                        _mm_and_pd(ordered, _mm_cmple_pd(_mm_unpacklo_pd(p, q), _mm_unpackhi_pd(p, q)));
                                }
                                bad = _mm_movemask_epi8(inTurn) != 0xFFFF || _mm_movemask_pd(ordered) != 3;
                            }
#else
                            constexpr bool wide = false;
#endif
                            for (int i = 0; i < nHere; ++i) {
                                std::vector<UnionRange>& to = spansOf[kCount != 0 ? i : colOf[i]];
                                if (to.size() == to.capacity())
                                    __builtin_unreachable();
                                if (check && !wide)
                                    bad |= (ends[i] != static_cast<std::uint32_t>(i + 1)) | !(x[i].lo <= x[i].hi);
#if defined(__SSE2__)
                                // The ends and the shape's numbers as two
                                // stores, not the numbers pair by pair.
                                UnionRange u;
                                _mm_storeu_pd(&u.lo, _mm_loadu_pd(&x[i].lo));
                                static_assert(offsetof(UnionRange, loK) == 16 && sizeof(UnionRange) == 32,
                                              "the numbers follow the ends");
                                _mm_storeu_si128(reinterpret_cast<__m128i*>(reinterpret_cast<char*>(&u) + 16), tail);
                                to.push_back(u);
#else
                                to.push_back(UnionRange{x[i].lo, x[i].hi, k, k, q.cut[0], q.cut[0]});
#endif
                            }
                            return bad;
                        };
                        // (A whole block's columns the most often: a count
                        // and places known when compiled.)
                        static_assert(kBlock == 8, "the wide tests take eight columns");
                        bool const whole = n == kBlock && colOf == kSame;
                        using Eight = std::integral_constant<int, kBlock>;
                        using Some = std::integral_constant<int, 0>;
                        // Most shapes give each column one range: told so
                        // with no list or ends to keep, nor to check.
                        {
                            Range one[kBlock];
                            if (shape->rangesOne(a, a == 1, q.z, w, n, one)) {
                                if (whole)
                                    pushOnes(one, nullptr, Eight(), std::true_type());
                                else
                                    pushOnes(one, nullptr, Some(), std::true_type());
                                continue;
                            }
                        }
                        got.clear();
                        std::uint32_t ends[kBlock];
                        shape->rangesMany(a, a == 1, q.z, w, n, got, ends);
                        Range const* const x = got.data();
                        // The rest most often too, in order: pushed as they
                        // come and checked as they go, taken back where one
                        // is not.
                        if (got.size() == static_cast<std::size_t>(n)) {
                            bool const bad = whole ? pushOnes(x, ends, Eight(), std::false_type())
                                                   : pushOnes(x, ends, Some(), std::false_type());
                            if (!bad)
                                continue;
                            for (int i = 0; i < n; ++i)
                                spansOf[colOf[i]].pop_back();
                        }
                        // (Read here, after the calls: not kept across them.)
                        std::int32_t const cut = q.cut[0];
                        std::uint32_t from = 0;
                        for (int i = 0; i < n; ++i) {
                            std::vector<UnionRange>& to = spansOf[colOf[i]];
                            std::uint32_t const end = ends[i];
                            // tidyRanges() of the line's own: most give one
                            // range, in order.
                            if (end - from == 1 && x[from].lo <= x[from].hi) {
                                // Room made first: push_back()'s own growth
                                // path would build the range on the stack and
                                // copy it over.
                                if (to.size() == to.capacity())
                                    to.reserve(std::max<std::size_t>(64, 2 * to.capacity()));
                                if (to.size() == to.capacity())
                                    __builtin_unreachable();
                                to.push_back(UnionRange{x[from].lo, x[from].hi, k, k, cut, cut});
                            } else if (end != from) {
                                std::vector<Range>& one = as.oneLine;
                                one.assign(x + from, x + end);
                                tidyRangesSlow(one);
                                for (Range const& y : one)
                                    to.push_back(UnionRange{y.lo, y.hi, k, k, cut, cut});
                            }
                            from = end;
                        }
                        // These pushes may have taken the room of the shapes
                        // still to come: made again.
                        std::size_t const left = nShapes - e - 1;
                        for (int j = 0; j < nc; ++j) {
                            std::vector<UnionRange>& to = spansOf[j];
                            if (to.capacity() - to.size() < left)
                                to.reserve(std::max(2 * to.capacity(), to.size() + left));
                        }
                    }
                }
                // What a column's heights come to from its live shapes
                // alone: kept for the next column when it lists the same
                // shapes (most of a block's columns do).
                std::uint32_t const* keptLive = nullptr;
                std::size_t nKept = 0;
                bool alike = true, sameSpan = true;
                int spanS0 = 1, spanS1 = 0;
                constexpr int kOther = kClasses - 1;
                int classes = 0, cs0[kClasses], cs1[kClasses];
                std::uint64_t within[kClasses];
                bool classesKept = false;  // classes, cs0, cs1, within and classOf hold for the kept shapes
                for (int c = cb; c < ce; ++c) {
                    std::size_t const nLive = nLiveOf[c - cb];
                    if (nLive == 0)
                        continue;
                    std::uint32_t const* const liveK = liveOf[c - cb];
                    bool const kept = nLive == nKept && (liveK == keptLive || std::equal(liveK, liveK + nLive, keptLive));
                    if (!kept)
                        keptLive = liveK, nKept = nLive, classesKept = false;
                    double const nearLo = nearLoOf[c - cb], nearHi = nearHiOf[c - cb];
                    std::vector<UnionRange>& spans = as.columnSpans[static_cast<std::size_t>(c - cb)];
                    constexpr bool useSums = decltype(withSums)::value;
                    int const blockEnd = (1 << kBlockShift) - 1;
                    double const w = coord(ca, c);
                    Line* const column = a == 0 ? grid.data() + c : grid.data() + static_cast<std::size_t>(c) * m_n[2];
                    std::size_t const step = a == 0 ? static_cast<std::size_t>(m_n[1]) : 1;
                    auto lineAt = [column, step](int h) -> Line& { return column[static_cast<std::size_t>(h) * step]; };
                    HeightSums::Column const sums = hs.at(c, column, step, heightCount);
                    ShapeList const live{liveK, nLive};
                    // Shape k's ranges on this column's line at height z, onto `to`.
                    // (Its few values by copy: they stay in registers across
                    // the shape's call, not read back through the frame.)
                    std::vector<Range>& got = sc.ranges;
                    auto ask = [&got, shapes, cuts, a, w](std::uint32_t k, double z, std::vector<UnionRange>& to) {
                        got.clear();
                        shapes[k]->ranges(a, a == 0 ? w : z, a == 0 ? z : w, got);
                        // tidyRanges() with the size read once; most shapes give
                        // one range, in order.
                        std::size_t nr = got.size();
                        std::int32_t const cut = cuts[k];
                        if (nr == 1 && got[0].lo <= got[0].hi) {
                            to.push_back(UnionRange{got[0].lo, got[0].hi, k, k, cut, cut});
                            return;
                        }
                        if (nr == 0)
                            return;
                        tidyRangesSlow(got);
                        nr = got.size();
                        Range const* const x = got.data();
                        for (std::size_t i = 0; i < nr; ++i)
                            to.push_back(UnionRange{x[i].lo, x[i].hi, k, k, cut, cut});
                    };
                    // Each shape once at its heights alike (asked above),
                    // sorted once for all the column's stretches of heights.
                    // alike: whether every shape reaches the same heights the
                    // same way (one level's passes): then each stretch of
                    // heights takes all of them or none.
                    // sameSpan: whether the shapes of `spans` all span the
                    // same heights (then any stretch of heights joins all of
                    // them or none).
                    Reach const* pr = nullptr;  // the shape before's
                    // In locals, not read again through the vectors.
                    Reach const* const reachOf = reach.data();
                    if (!kept)
                        edges.clear(), alike = true, sameSpan = true, spanS0 = 1, spanS1 = 0;
                    for (std::size_t e = 0; e < nLive && !kept;) {
                        std::uint32_t const k = liveK[e];
                        Reach const& r = reachOf[k];
                        // Passes of one level reach the same heights: their
                        // edges once.
                        Reach const& p = pr ? *pr : r;
                        pr = &r;
                        if (e == 0 ||
                            (r.run != p.run && (r.z0 != p.z0 || r.z1 != p.z1 || r.s0 != p.s0 || r.s1 != p.s1))) {
                            alike = e == 0;
                            // In order and each once (s0 and s1 lie within z0
                            // and z1): one run's edges need no sort.
                            edges.push_back(r.z0);
                            if (r.s0 <= r.s1) {
                                if (r.s0 != r.z0)
                                    edges.push_back(r.s0);
                                edges.push_back(r.s1 + 1);
                                // (The shapes after it in a row reach as it does.)
                                if (spanS0 > spanS1)
                                    spanS0 = r.s0, spanS1 = r.s1;
                                sameSpan = sameSpan && r.s0 == spanS0 && r.s1 == spanS1;
                            }
                            if (!(r.s0 <= r.s1) || r.s1 != r.z1)
                                edges.push_back(r.z1 + 1);
                        }
                        // The live shapes after it of its run reach as it does:
                        // runs lie in a row and the live list keeps their order,
                        // so the run numbers rise along it (searched, not walked;
                        // a run of one, as ramps give, told by the next).
                        std::uint32_t const run = r.run;
                        if (e + 1 == nLive || reachOf[liveK[e + 1]].run != run)
                            ++e;
                        else
                            e = static_cast<std::size_t>(
                                std::upper_bound(liveK + e + 2, liveK + nLive, run,
                                                 [reachOf](std::uint32_t run, std::uint32_t k) {
                                                     return run < reachOf[k].run;
                                                 }) -
                                liveK);
                    }
                    if (sameSpan && dropInnerUnsorted(spans, sortTmp, as.sortSlots)) {
                    } else if (spans.size() <= 16) {
                        sortFew(spans.data(), spans.size());
#if defined(__x86_64__) && defined(__GNUC__)
                    } else if (rankable(spans.size())) {
                        sortByRanks(spans, sortTmp);
#endif
                    } else {
                        sortByShapes(spans, sortTmp, sortRuns, as.sortKeys);
                    }
                    if (useSums)
                        changed.assign(static_cast<std::size_t>((hs.blocks + 63) >> 6), 0);
                    if (!alike && !kept) {
                        std::sort(edges.begin(), edges.end());
                        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
                    }
                    // Stretches of heights of different shapes each join the
                    // ranges again: the ranges inside others go first.
                    // The shapes' heights alike, as a few classes.
                    // Past kClasses - 1 classes, the rest share the last
                    // one, which neither drops nor is dropped.
                    std::vector<std::uint8_t>& classOf = as.classOf;
                    // classOf holds the live shapes' classes (made once for
                    // the kept shapes)
                    bool const classed = !alike && edges.size() > 3 && spans.size() > 1;
                    if (classed && !classesKept) {
                        classesKept = true;
                        classes = 0;
                        if (classOf.size() < count)
                            classOf.resize(count);
                        std::uint32_t lastRun = 0;
                        int lastClass = -1;
                        for (std::uint32_t const k : live) {
                            Reach const& r = reach[k];
                            if (!(r.s0 <= r.s1))
                                continue;
                            // Shapes in a row that reach alike: the class of the one before.
                            if (lastClass < 0 || r.run != lastRun) {
                                int c = 0;
                                while (c < classes && (cs0[c] != r.s0 || cs1[c] != r.s1))
                                    ++c;
                                if (c == classes && classes < kOther)
                                    cs0[c] = r.s0, cs1[c] = r.s1, ++classes;
                                lastRun = r.run, lastClass = std::min(c, kOther);
                            }
                            classOf[k] = static_cast<std::uint8_t>(lastClass);
                        }
#if defined(__SSE2__)
                        // Four classes d at a time, the ones past the last
                        // made to span none.
                        int const padded = (classes + 3) & ~3;
                        for (int d = classes; d < padded; ++d)
                            cs0[d] = std::numeric_limits<int>::max(), cs1[d] = std::numeric_limits<int>::min();
                        for (int c = 0; c < classes; ++c) {
                            __m128i const c0 = _mm_set1_epi32(cs0[c]), c1 = _mm_set1_epi32(cs1[c]);
                            std::uint64_t m = 0;
                            for (int d = 0; d < padded; d += 4) {
                                __m128i const d0 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(cs0 + d));
                                __m128i const d1 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(cs1 + d));
                                __m128i const off = _mm_or_si128(_mm_cmpgt_epi32(d0, c0), _mm_cmpgt_epi32(c1, d1));
                                m |= static_cast<std::uint64_t>(~_mm_movemask_ps(_mm_castsi128_ps(off)) & 0xF) << d;
                            }
                            within[c] = m;
                        }
#else
                        for (int c = 0; c < classes; ++c) {
                            within[c] = 0;
                            for (int d = 0; d < classes; ++d)
                                if (cs0[d] <= cs0[c] && cs1[d] >= cs1[c])
                                    within[c] |= std::uint64_t(1) << d;
                        }
#endif
                        within[kOther] = 0;
                    }
                    if (classed) {
                        dropInner(spans, classOf.data(), within, (static_cast<double>(spans.size()) + 4) * kSliver,
                                  sortTmp);
                    }
                    // Over stretches of shapes reaching unlike, the shapes that
                    // ask line by line somewhere and each range's heights, read
                    // in a row.
                    std::vector<AcrossScratch::Asker>& askers = as.askers;
                    std::vector<std::pair<int, int>>& spanS = as.spanHeights;
                    std::uint64_t spanClasses = 0;  // by class: whether some span is of it
                    if (!alike) {
                        if (!kept)
                            askers.clear();
                        for (std::uint32_t const k : kept ? ShapeList() : live) {
                            Reach const& r = reach[k];
                            if (r.z0 <= r.z1 && !(r.s0 <= r.z0 && r.s1 >= r.z1))
                                askers.push_back(AcrossScratch::Asker{r.z0, r.z1, r.s0, r.s1, k});
                        }
                        if (!sameSpan) {
                            spanS.resize(spans.size());
                            for (std::size_t i = 0; i < spans.size(); ++i) {
                                std::uint32_t const k = spans[i].loK;
                                spanS[i] = {reach[k].s0, reach[k].s1};
                                if (classed)
                                    spanClasses |= std::uint64_t(1) << classOf[k];
                            }
                        }
                    }
                    // Spans of unlike heights: a band that takes spans of the
                    // same classes as the last one joined in place takes the
                    // same spans; its union `band` still holds (the shared
                    // last class cannot tell).
                    bool const byClass = classed && !(spanClasses >> kOther & 1);
                    std::uint64_t joinedClasses = 0;  // none: `band` holds no in-place union
                    // Each band's shapes asked line by line, by band in `own`:
                    // kept along with the live shapes.
                    std::vector<std::uint32_t>& ownAt = as.ownAt;
                    if (!alike && !kept) {
                        own.clear();
                        ownAt.assign(1, 0);
                    }
                    // Between two edges the same shapes reach the same way.
                    for (std::size_t b = 0; b + 1 < edges.size(); ++b) {
                        int const h0 = edges[b], h1 = edges[b + 1] - 1;
                        // The shapes asked line by line: every height of the
                        // band meets the same ones (their reach ends at edges).
                        auto asksPerLine = [h0](Reach const& r) {
                            return h0 >= r.z0 && h0 <= r.z1 && !(h0 >= r.s0 && h0 <= r.s1);
                        };
                        auto spanHere = [h0](Reach const& r) { return h0 >= r.s0 && h0 <= r.s1; };
                        ShapeList ownHere;
                        std::vector<UnionRange> const* gatheredHere = &gathered;  // (kept empty)
                        bool inPlace = false;  // spans of unlike heights: joined in place
                        std::uint64_t bandClasses = 0;  // byClass: the classes of the spans it takes
                        if (alike) {
                            Reach const& r = reach[live[0]];
                            if (asksPerLine(r))
                                ownHere = live;
                            if (spanHere(r))
                                gatheredHere = &spans;
                        } else {
                            if (!kept) {
                                for (AcrossScratch::Asker const& r : askers)
                                    if (h0 >= r.z0 && h0 <= r.z1 && !(h0 >= r.s0 && h0 <= r.s1))
                                        own.push_back(r.k);
                                ownAt.push_back(static_cast<std::uint32_t>(own.size()));
                            }
                            ownHere = ShapeList{own.data() + ownAt[b], ownAt[b + 1] - ownAt[b]};
                            // Spans all of the same heights: all of them or none.
                            if (sameSpan) {
                                if (h0 >= spanS0 && h0 <= spanS1)
                                    gatheredHere = &spans;
                            } else if (byClass) {
                                for (std::uint64_t m = spanClasses; m != 0; m &= m - 1) {
                                    int const d = __builtin_ctzll(m);
                                    if (h0 >= cs0[d] && h0 <= cs1[d])
                                        bandClasses |= std::uint64_t(1) << d;
                                }
                                inPlace = bandClasses != 0;
                            } else {
                                inPlace = std::any_of(spanS.begin(), spanS.end(), [h0](std::pair<int, int> const& s) {
                                    return h0 >= s.first && h0 <= s.second;
                                });
                            }
                        }
                        bool const perLine = !ownHere.empty();
                        if (!perLine && gatheredHere->empty() && !inPlace)
                            continue;
                        if (!inPlace) {
                            joinHeld(gatheredHere->data(), gatheredHere->size(), band);
                            joinedClasses = 0;
                        } else if (!byClass || bandClasses != joinedClasses) {
                            joinSortedAt(spans.data(), spanS.data(), spans.size(), h0, band);
                            joinedClasses = bandClasses;
                        }
                        bool known = false;
                        Line const* wasOut = nullptr;  // null: left as it was
                        std::uint64_t wasTag = SegmentStore::kNoTag;  // of the block wasIn was read from
                        // The lines after the last one cut that hold what it held
                        // are passed in a tight loop, as a run (one segment in and
                        // at most one out: held here).
                        bool run = false, runPut = false, runIn1 = false;
                        Segment runIn{0, 0, 0, 0}, runOut{0, 0, 0, 0};
                        std::uint32_t runOutN = 0;
                        auto markCut = [&](int h) {
                            if (!useSums)
                                return;
                            int const b = h >> kBlockShift;
                            changed[static_cast<std::size_t>(b >> 6)] |= std::uint64_t(1) << (b & 63);
                        };
                        // A line whose material keeps a few slivers off the
                        // band's union and off the bounds of the shapes asked
                        // line by line changes nothing: passed by with its
                        // block where the block's does.
                        reachOfBand.clear();
                        std::size_t const reaches = band.size() + (perLine ? ownHere.size() : 0);
                        if (useSums && reaches > 4) {
                            reachOfBand.push_back(Range{nearLo, nearHi});
                        } else if (useSums) {
                            for (UnionRange const& x : band)
                                reachOfBand.push_back(Range{x.lo - 4 * kSliver, x.hi + 4 * kSliver});
                            if (perLine)
                                for (std::uint32_t const k : ownHere)
                                    reachOfBand.push_back(
                                        Range{bounds[k].lo[a] - 4 * kSliver, bounds[k].hi[a] + 4 * kSliver});
                            tidyRanges(reachOfBand);
                        }
                        // In locals (at most four): read at every line and block.
                        Range near[4];
                        int const nNear = useSums ? static_cast<int>(reachOfBand.size()) : 0;
                        // (One by one: a loop became a call to memmove.)
                        Range const* const rob = reachOfBand.data();
                        if (nNear > 0)
                            near[0] = rob[0];
                        if (nNear > 1)
                            near[1] = rob[1];
                        if (nNear > 2)
                            near[2] = rob[2];
                        if (nNear > 3)
                            near[3] = rob[3];
                        auto meets = [&](auto const& x) {
                            for (int i = 0; i < nNear; ++i)
                                if (x.mayMeet(near[i].lo, near[i].hi))
                                    return true;
                            return false;
                        };
                        // Passes the lines after h that match the run; h ends at
                        // the last one. Such a line meets what the one it matches
                        // met, and so does its block: the tests passed by are
                        // ones it would pass. Kept inline: the compiler would
                        // otherwise call it, dearer than the short runs it passes.
                        auto passRun = [&](int& h) __attribute__((always_inline)) {
                            int x = h + 1;
                            if (runIn1) {
                                // In locals, so the loop keeps them in registers
                                // across its stores.
                                Segment const in = runIn, out = runOut;
                                std::uint32_t const outN = runOutN;
                                if (runPut) {
                                    for (; x <= h1; ++x) {
                                        Line& m = lineAt(x);
                                        if (m.n != 1 || !sameSegment(m.one, in))
                                            break;
                                        m.one = out, m.n = outN;
                                    }
                                } else {
                                    while (x <= h1 && lineAt(x).n == 1 && sameSegment(lineAt(x).one, in))
                                        ++x;
                                }
                            } else if (int passed = 0;
                                       x <= h1 && passAlikeFew(&lineAt(x), step, h1 - x + 1, wasIn.size(), wasIn.data(),
                                                               wasTag, runPut ? wasOut : nullptr, store, passed)) {
                                x += passed;
                            } else {
                                // The runs passAlikeFew() leaves (cut to one
                                // segment or none, or past the store's blocks):
                                // as the loop below.
                                std::size_t const nIn = wasIn.size();
                                // Two to four segments (a pocket's two walls, an
                                // island's or a tooth's sides): their words
                                // compared in place, the full test only where
                                // the bits differ.
                                constexpr std::size_t kWords = sizeof(Segment) / sizeof(std::uint64_t);
                                alignas(16) std::uint64_t words[4 * kWords] = {};
                                if (nIn >= 2 && nIn <= 4)
                                    std::memcpy(words, wasIn.data(), nIn * sizeof(Segment));
                                auto sameBits = [&words](Segment const* p, auto count) __attribute__((always_inline)) {
                                    return sameWords<decltype(count)::value>(p, words);
                                };
                                // Where the cut line's segments fit in each
                                // matching line's block (as many or fewer, on the
                                // same side of kMost), copyFrom()'s test is
                                // known for the whole run: copied in place.
                                constexpr std::size_t most = SegmentStore::kMost;
                                std::uint32_t const nOut = runPut ? wasOut->n : 0;
                                bool const overwrite =
                                    nOut >= 2 && nIn >= 2 && nOut <= nIn && (nOut > most) == (nIn > most);
                                for (; x <= h1; ++x) {
                                    Line& m = lineAt(x);
                                    if (x + kAhead <= h1)
                                        lineAt(x + kAhead).prefetch();
                                    if (m.n != nIn)
                                        break;
                                    if (nIn == 1) {
                                        if (!sameSegment(m.one, wasIn[0]))
                                            break;
                                    } else if (!(nIn == 2   ? sameBits(m.ext.ptr, std::integral_constant<std::size_t, 2>())
                                                 : nIn == 3 ? sameBits(m.ext.ptr, std::integral_constant<std::size_t, 3>())
                                                 : nIn == 4 && sameBits(m.ext.ptr, std::integral_constant<std::size_t, 4>())) &&
                                               !sameSegments(m.data(), nIn, wasIn.data(), nIn))
                                        break;
                                    if (overwrite) {
                                        copySegments(m.ext.ptr, wasOut->ext.ptr, nOut);
                                        if (nOut <= most)
                                            SegmentStore::setTag(m.ext.ptr, SegmentStore::tag(wasOut->ext.ptr));
                                        m.n = nOut;
                                        takeRecord(m, *wasOut);
                                    } else if (runPut)
                                        m.copyFrom(*wasOut, store);
                                }
                            }
                            if (useSums && runPut && x != h + 1)
                                for (int b = (h + 1) >> kBlockShift; b <= ((x - 1) >> kBlockShift); ++b)
                                    markCut(b << kBlockShift);
                            h = x - 1;
                        };
                        // A line its record turns away from the band's union
                        // and from the bounds of the shapes asked line by
                        // line: so does every line above with the same
                        // record, whatever its segments. Passed with none of
                        // their blocks read (false: no lanes to compare in).
                        auto passTurnedAway = [&](int& h, Line*& lp) __attribute__((always_inline)) {
#if defined(__x86_64__) && defined(__GNUC__)
                            static bool const avx2 = __builtin_cpu_supports("avx2");
                            if (!avx2)
                                return false;
                            int const alike = alikeAfterAvx2(lp, step, h1 - h, true);
                            h += alike, lp += static_cast<std::size_t>(alike) * step;
                            return true;
#else
                            (void)h, (void)lp;
                            return false;
#endif
                        };
                        auto turnedAway = [&](Line const& l) {
                            return band.empty() || !l.mayMeet(band.front().lo, band.back().hi);
                        };
                        Line* lp = &lineAt(h0);  // line h, kept along with h
                        for (int h = h0; h <= h1; ++h, lp += step) {
                            if (useSums && (h == h0 || (h & blockEnd) == 0) && !sums.meets(h >> kBlockShift, meets)) {
                                h |= blockEnd;
                                lp = &lineAt(h);
                                continue;
                            }
                            Line& l = *lp;
                            if (l.n == 0) {
                                // Lines emptied before come in long stretches
                                // (a pocket's inside): passed in a tight loop,
                                // up to the next block's test.
                                while (h < h1 && lp[step].n == 0 && (!useSums || ((h + 1) & blockEnd) != 0))
                                    ++h, lp += step;
                                continue;
                            }
                            if (h + kAhead <= h1)
                                lp[kAhead * step].prefetch();
                            if (useSums && !meets(l))
                                continue;
                            std::vector<UnionRange> const* u = &band;
                            bool asked = false;  // some shape of the band's own asked of this line
                            if (perLine) {
                                extra.clear();
                                double const z = coord(2, h);
                                for (std::uint32_t const k : ownHere) {
                                    if (!l.mayMeet(bounds[k].lo[a], bounds[k].hi[a]))
                                        continue;
                                    asked = true;
                                    ask(k, z, extra);
                                }
                                if (!extra.empty()) {
                                    // The band's union and this line's own, both sorted: merged.
                                    uniteRanges(extra, extraUnion);
                                    mixed.resize(band.size() + extraUnion.size());
                                    std::merge(band.begin(), band.end(), extraUnion.begin(), extraUnion.end(),
                                               mixed.begin(), lowerFirst);
                                    joinSorted(mixed.data(), mixed.size(), line);
                                    u = &line;
                                }
                            }
                            // Lines of a stretch mostly hold alike what earlier
                            // levels left: the same union leaves them alike.
                            bool const bandOnly = u == &band;
                            // Most lines hold a single segment: read in place.
                            if (bandOnly && known &&
                                (l.n == 1 ? wasIn.size() == 1 && sameSegment(l.one, wasIn[0])
                                          : sameSegmentsFirst(l.data(), l.n, wasIn.data(), wasIn.size()))) {
                                if (wasOut) {
                                    if (l.n == 1 && wasOut->n == 1)
                                        l.one = wasOut->one;
                                    else
                                        l.copyFrom(*wasOut, store);
                                    markCut(h);
                                }
                                // A run met again after lines passed by.
                                if (!wasOut && !asked && turnedAway(l) && passTurnedAway(h, lp))
                                    continue;
                                if (run)
                                    passRun(h), lp = &lineAt(h);
                                continue;
                            }
                            bool const reaches = !u->empty() && l.mayMeet(u->front().lo, u->back().hi);
                            // Left as it is, as are the lines passed with it: what
                            // the lines before held and became still tells theirs.
                            if (!reaches && bandOnly && !asked && passTurnedAway(h, lp))
                                continue;
                            std::size_t nCut = 0;
                            bool const cut = reaches && cutUnion(l.data(), l.n, u->data(), u->size(), sc.room, nCut) &&
                                             !sameSegmentsFirst(l.data(), l.n, sc.room.data(), nCut);
                            if (bandOnly) {
                                // Mostly one or two segments: copied inline, not
                                // through the vector's assign.
                                std::uint32_t const nl = l.n;
                                wasIn.resize(nl);
                                if (nl == 1)
                                    wasIn[0] = l.one;
                                else
                                    copySegments(wasIn.data(), l.data(), nl);
                                wasTag = nl >= 2 && nl <= SegmentStore::kMost ? SegmentStore::tagOrNone(l.ext.ptr)
                                                                              : SegmentStore::kNoTag;
                                known = true;
                                wasOut = cut ? &l : nullptr;
                            }
                            if (cut) {
                                l.set(sc.room.data(), nCut, store);
                                // The run after it takes its tag along with its segments.
                                if (bandOnly && l.n >= 2 && l.n <= SegmentStore::kMost)
                                    store.tagAnew(l.ext.ptr);
                                markCut(h);
                            }
                            if (bandOnly) {
                                run = !perLine;
                                if (run) {
                                    runIn1 = wasIn.size() == 1 && (!wasOut || wasOut->n <= 1);
                                    runPut = wasOut != nullptr;
                                    if (runIn1) {
                                        runIn = wasIn[0];
                                        if (runPut)
                                            runOut = wasOut->one, runOutN = wasOut->n;
                                    }
                                    passRun(h), lp = &lineAt(h);
                                }
                            }
                        }
                    }
                    if (useSums)
                        hs.markCut(c, changed.data());
                }
            }
        };
        cutBlocks(tbb::blocked_range<std::size_t>(block, block + 1));
    };
    if (anyTall)
        cutColumns(std::true_type());
    else
        cutColumns(std::false_type());
}

void TriDexel::tidy()
{
    m_impl->tidyStore();
}

void TriDexel::intersect(RayShape const& shape, std::int32_t cut)
{
    applyOp(*this, m_impl->lines, m_impl->sums, m_impl->store, Op::Intersect, shape, cut, nullptr);
    m_impl->tidyStore();
}

void TriDexel::restore(Removal const& r)
{
    // Latest first: a record that gathered several cuts may hold a line
    // more than once, and its first entry is the oldest state.
    for (std::size_t i = r.lines.size(); i-- > 0;) {
        Removal::Line const& l = r.lines[i];
        replaceLine(l.axis, l.p, l.q, r.segments.data() + l.first, l.count);
    }
    m_impl->settleAll();
    m_impl->tidyStore();
}

int TriDexel::setSummedReach(int heights)
{
    return summedReach.exchange(heights);
}

void TriDexel::contactsAcross(RayShape const& shape, LineContacts& out) const
{
    if (emptyGrid())
        return;
    std::shared_ptr<AcrossStep> st = acrossContacts(shape, out);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, acrossBlocks()), [&](tbb::blocked_range<std::size_t> const& br) {
        for (std::size_t block = br.begin(); block != br.end(); ++block)
            if (acrossReaches(*st, block))
                contactsIn(*st, block);
    });
}

std::shared_ptr<TriDexel::AcrossStep> TriDexel::acrossContacts(RayShape const& shape, LineContacts& out) const
{
    auto st = std::make_shared<AcrossStep>();
    st->shape = &shape;
    st->out = &out;
    if (emptyGrid())
        return st;
    Box3 const b = st->box = shape.bounds();
    if (b.empty())
        return st;
    // Over the heights where every line meets the shape alike (a plunge's
    // or a retract's whole reach) an x line takes its table's answer and a
    // y row asks once.
    {
        std::vector<Range> r;
        st->heights.build(*this, shape, b, r);
    }
    for (int a : {0, 1}) {
        int na = nextAxis(a), nna = nextNextAxis(a);
        int p0, p1, q0, q1;
        if (!lineSpan(m_origin[na], m_cell, 0, m_n[na] - 1, b.lo[na], b.hi[na], &p0, &p1) ||
            !lineSpan(m_origin[nna], m_cell, 0, m_n[nna] - 1, b.lo[nna], b.hi[nna], &q0, &q1))
            continue;
        st->cLo[a] = a == 0 ? p0 : q0;
        st->cHi[a] = a == 0 ? p1 : q1;
    }
    return st;
}

void TriDexel::contactsIn(AcrossStep const& st, std::size_t block) const
{
    RayShape const& shape = *st.shape;
    LineContacts& out = *st.out;
    Box3 const& b = st.box;
    Heights const& heights = st.heights;
    // The block's columns: y for the x lines, x for the y lines; each in
    // turn here, the blocks taking the threads.
    int const firstY = (m_n[1] + kAcrossColumns - 1) / kAcrossColumns;
    int const blockAxis = static_cast<int>(block) < firstY ? 0 : 1;
    int const cb = (static_cast<int>(block) - (blockAxis == 0 ? 0 : firstY)) * kAcrossColumns;
    int const ce = cb + kAcrossColumns - 1;
    auto const inOrder = [](tbb::blocked_range<int> const& r, auto const& body) { body(r); };
    for (int a : {blockAxis}) {
        int na = nextAxis(a), nna = nextNextAxis(a);
        int p0, p1, q0, q1;
        if (!lineSpan(m_origin[na], m_cell, 0, m_n[na] - 1, b.lo[na], b.hi[na], &p0, &p1) ||
            !lineSpan(m_origin[nna], m_cell, 0, m_n[nna] - 1, b.lo[nna], b.hi[nna], &q0, &q1))
            continue;
        int& c0 = a == 0 ? p0 : q0;
        int& c1 = a == 0 ? p1 : q1;
        c0 = std::max(c0, cb);
        c1 = std::min(c1, ce);
        if (c0 > c1)
            continue;
        LineGrid const& grid = m_impl->lines[a];
        HeightSums const& hs = m_impl->heights[a];
        // Columns the across pass did not sum (it sums them for long tools
        // only) are read line by line, row by row as they lie.
        bool summed = true;
        for (int c = a == 0 ? p0 : q0, e = a == 0 ? p1 : q1; c <= e && summed; ++c)
            summed = !hs.stale[static_cast<std::size_t>(c)];
        // A line meets ranges within [lo, hi] by more than the tolerance t
        // only with material strictly within (lo + t / 2, hi - t / 2); a
        // quarter of t off each end leaves the rest for rounding (and for
        // ranges a hair outside the bounds). Most lines a rapid reaches
        // hold material just into its bounds or its ranges: walls the
        // same tool left.
        double const slack = out.tolerance > 0 ? 0.25 * out.tolerance : 0;
        double const bLo = b.lo[a] + slack, bHi = b.hi[a] - slack;
        if (slack > 0 && !(bLo < bHi))
            continue;
        if (!summed) {
            inOrder(tbb::blocked_range<int>(q0, q1 + 1), [&](tbb::blocked_range<int> const& br) {
                Scratch& sc = scratch();
                for (int q = br.begin(); q != br.end(); ++q) {
                    double v = coord(nna, q);
                    Line const* row = grid.data() + static_cast<std::size_t>(q) * m_n[na];
                    bool const xAlike = a == 0 && heights.covers(q);
                    bool yAsked = false;  // the row's answer over the heights alike is in sc.pool
                    for (int p = p0; p <= p1; ++p) {
                        Line const& line = row[p];
                        std::size_t n = line.n;
                        if (n == 0 || !line.mayMeet(bLo, bHi))
                            continue;
                        Segment const* s = line.data();
                        Range const* rg;
                        std::size_t nr;
                        if (xAlike) {
                            rg = heights.xLine(p, &nr);
                        } else if (a == 1 && heights.covers(p)) {
                            if (!yAsked) {
                                yAsked = true;
                                sc.pool.clear();
                                shape.ranges(a, coord(na, p), v, sc.pool);
                                tidyRanges(sc.pool);
                            }
                            rg = sc.pool.data();
                            nr = sc.pool.size();
                        } else {
                            askLine(shape, a, coord(na, p), v, sc.ranges);
                            rg = sc.ranges.data();
                            nr = sc.ranges.size();
                        }
                        std::size_t const i0 = firstToWalk(s, n, rg, nr, out.tolerance);
                        if (firstOverlap(s + i0, n - i0, rg, nr, out.tolerance, nullptr)) {
                            std::lock_guard<std::mutex> lock(out.mutex);
                            out.lines.push_back(
                                LineContacts::Line{static_cast<std::int8_t>(a), p, q, std::vector<Segment>(s, s + n)});
                        }
                    }
                }
            });
            continue;
        }
        // Over the heights alike every line of a column meets the same
        // ranges: (lo, hi) from their reach, or the bounds' when that is
        // no narrower. False when no line can meet them.
        auto reach = [&](Range const* rg, std::size_t nr, double* lo, double* hi) {
            *lo = bLo, *hi = bHi;
            if (out.tolerance < 0)
                return true;
            if (nr == 0)
                return false;
            double const rLo = rg[0].lo + slack, rHi = rg[nr - 1].hi - slack;
            if (!(rLo < rHi))
                return false;
            *lo = std::max(rLo, bLo), *hi = std::min(rHi, bHi);
            return *lo < *hi;
        };
        // Line (p, q) against the shape, its ranges `rg` when known; it
        // is passed by when it holds no material strictly within (lo, hi),
        // the shape's bounds or its ranges' reach.
        auto checkMet = [&](Line const& line, int p, int q, Range const* rg, std::size_t nr, Scratch& sc) {
            std::size_t n = line.n;
            if (!rg) {
                askLine(shape, a, coord(na, p), coord(nna, q), sc.ranges);
                rg = sc.ranges.data();
                nr = sc.ranges.size();
            }
            Segment const* s = line.data();
            std::size_t const i0 = firstToWalk(s, n, rg, nr, out.tolerance);
            if (firstOverlap(s + i0, n - i0, rg, nr, out.tolerance, nullptr)) {
                std::lock_guard<std::mutex> lock(out.mutex);
                out.lines.push_back(
                    LineContacts::Line{static_cast<std::int8_t>(a), p, q, std::vector<Segment>(s, s + n)});
            }
        };
        // Many lines are turned away on their record alone: that test
        // inline, the call only for the rest.
        auto check = [&](Line const& line, int p, int q, Range const* rg, std::size_t nr, double lo, double hi,
                         Scratch& sc) __attribute__((always_inline)) {
            if (line.n != 0 && line.mayMeet(lo, hi))
                checkMet(line, p, q, rg, nr, sc);
        };
        // The heights [h0, h1] of column c to body(h) until it returns
        // false, passing by the blocks whose material lies off (lo, hi)
        // once the column's summary is up to date.
        auto eachHeight = [&](int c, int h0, int h1, double lo, double hi, auto&& body) {
            if (h0 > h1)
                return;
            if (hs.stale[static_cast<std::size_t>(c)]) {
                for (int h = h0; h <= h1; ++h)
                    if (!body(h))
                        return;
                return;
            }
            eachLiveHeight(hs.column(c), h0, h1, lo, hi, body);
        };
        if (a == 0) {
            // x lines: a column for each y, over the heights.
            inOrder(tbb::blocked_range<int>(p0, p1 + 1), [&](tbb::blocked_range<int> const& br) {
                Scratch& sc = scratch();
                for (int p = br.begin(); p != br.end(); ++p) {
                    Line const* column = grid.data() + p;
                    std::size_t const step = static_cast<std::size_t>(m_n[1]);
                    auto asked = [&](int h0, int h1) {
                        eachHeight(p, h0, h1, bLo, bHi, [&](int q) {
                            check(column[static_cast<std::size_t>(q) * step], p, q, nullptr, 0, bLo, bHi, sc);
                            return true;
                        });
                    };
                    int const z0 = std::max(q0, heights.z0), z1 = std::min(q1, heights.z1);
                    if (z0 > z1) {
                        asked(q0, q1);
                        continue;
                    }
                    asked(q0, z0 - 1);
                    std::size_t nr = 0;
                    Range const* rg = heights.xLine(p, &nr);
                    double lo, hi;
                    if (reach(rg, nr, &lo, &hi)) {
                        eachHeight(p, z0, z1, lo, hi, [&](int q) {
                            check(column[static_cast<std::size_t>(q) * step], p, q, rg, nr, lo, hi, sc);
                            return true;
                        });
                    }
                    asked(z1 + 1, q1);
                }
            });
            continue;
        }
        // y lines: a column for each x, over the heights.
        inOrder(tbb::blocked_range<int>(q0, q1 + 1), [&](tbb::blocked_range<int> const& br) {
            Scratch& sc = scratch();
            for (int q = br.begin(); q != br.end(); ++q) {
                double v = coord(nna, q);
                Line const* row = grid.data() + static_cast<std::size_t>(q) * m_n[na];
                auto asked = [&](int h0, int h1) {
                    eachHeight(q, h0, h1, bLo, bHi, [&](int p) {
                        check(row[p], p, q, nullptr, 0, bLo, bHi, sc);
                        return true;
                    });
                };
                int const z0 = std::max(p0, heights.z0), z1 = std::min(p1, heights.z1);
                if (z0 > z1) {
                    asked(p0, p1);
                    continue;
                }
                asked(p0, z0 - 1);
                // The column's answer over the heights alike, asked at the
                // first line there that may meet the shape at all.
                int from = z1 + 1;
                eachHeight(q, z0, z1, bLo, bHi, [&](int p) {
                    Line const& line = row[p];
                    if (line.n == 0 || !line.mayMeet(bLo, bHi))
                        return true;
                    from = p;
                    return false;
                });
                if (from <= z1) {
                    sc.pool.clear();
                    shape.ranges(a, coord(na, from), v, sc.pool);
                    tidyRanges(sc.pool);
                    Range const* rg = sc.pool.data();
                    std::size_t const nr = sc.pool.size();
                    double lo, hi;
                    if (reach(rg, nr, &lo, &hi)) {
                        eachHeight(q, from, z1, lo, hi, [&](int p) {
                            check(row[p], p, q, rg, nr, lo, hi, sc);
                            return true;
                        });
                    }
                }
                asked(z1 + 1, p1);
            }
        });
    }
}

bool TriDexel::touches(LineContacts& recorded, RayShape const& shape, V3* where) const
{
    if (emptyGrid() || recorded.lines.empty())
        return false;
    Box3 b = shape.bounds();
    if (b.empty())
        return false;
    // In touches()'s order: z grid, then x, then y; rows, then lines.
    auto rank = [](int axis) { return axis == 2 ? 0 : axis + 1; };
    std::sort(recorded.lines.begin(), recorded.lines.end(),
              [&](LineContacts::Line const& x, LineContacts::Line const& y) {
                  return std::make_tuple(rank(x.axis), x.q, x.p) < std::make_tuple(rank(y.axis), y.q, y.p);
              });
    std::vector<Range> r;
    for (LineContacts::Line const& line : recorded.lines) {
        int const a = line.axis, na = nextAxis(a), nna = nextNextAxis(a);
        int p0, p1, q0, q1;
        if (!lineSpan(m_origin[na], m_cell, 0, m_n[na] - 1, b.lo[na], b.hi[na], &p0, &p1) ||
            !lineSpan(m_origin[nna], m_cell, 0, m_n[nna] - 1, b.lo[nna], b.hi[nna], &q0, &q1) || line.p < p0 ||
            line.p > p1 || line.q < q0 || line.q > q1)
            continue;
        double const u = coord(na, line.p), v = coord(nna, line.q);
        r.clear();
        shape.ranges(a, u, v, r);
        tidyRanges(r);
        double at;
        if (firstOverlap(line.segments.data(), line.segments.size(), r.data(), r.size(), recorded.tolerance, &at)) {
            if (where) {
                (*where)[a] = at;
                (*where)[na] = u;
                (*where)[nna] = v;
            }
            return true;
        }
    }
    return false;
}

bool TriDexel::touches(RayShape const& shape, double tolerance, V3* where) const
{
    if (emptyGrid())
        return false;
    Box3 b = shape.bounds();
    if (b.empty())
        return false;
    for (int a : {2, 0, 1}) {
        int na = nextAxis(a), nna = nextNextAxis(a);
        int p0, p1, q0, q1;
        if (!lineSpan(m_origin[na], m_cell, 0, m_n[na] - 1, b.lo[na], b.hi[na], &p0, &p1) ||
            !lineSpan(m_origin[nna], m_cell, 0, m_n[nna] - 1, b.lo[nna], b.hi[nna], &q0, &q1))
            continue;
        // The lowest row with contact wins, so the point does not depend on
        // which thread finds contact first.
        std::atomic<int> best(q1 + 1);
        std::vector<V3> found(static_cast<std::size_t>(q1 - q0 + 1));
        LineGrid const& grid = m_impl->lines[a];
        tbb::parallel_for(tbb::blocked_range<int>(q0, q1 + 1), [&](tbb::blocked_range<int> const& br) {
            Scratch& sc = scratch();
            for (int q = br.begin(); q != br.end(); ++q) {
                if (q > best.load(std::memory_order_relaxed))
                    return;
                double v = coord(nna, q);
                Line const* row = grid.data() + static_cast<std::size_t>(q) * m_n[na];
                for (int p = p0; p <= p1; ++p) {
                    if (p + kAhead <= p1)
                        row[p + kAhead].prefetch();
                    Line const& line = row[p];
                    std::size_t n = line.n;
                    if (n == 0 || !line.mayMeet(b.lo[a], b.hi[a]))
                        continue;
                    Segment const* s = line.data();
                    double u = coord(na, p);
                    askLine(shape, a, u, v, sc.ranges);
                    double at;
                    if (firstOverlap(s, n, sc.ranges.data(), sc.ranges.size(), tolerance, &at)) {
                        V3 w;
                        w[a] = at;
                        w[na] = u;
                        w[nna] = v;
                        found[static_cast<std::size_t>(q - q0)] = w;
                        int cur = best.load();
                        while (q < cur && !best.compare_exchange_weak(cur, q)) {
                        }
                        goto nextRow;
                    }
                }
            nextRow:;
            }
        });
        int q = best.load();
        if (q <= q1) {
            if (where)
                *where = found[static_cast<std::size_t>(q - q0)];
            return true;
        }
    }
    return false;
}

double TriDexel::volume() const
{
    if (emptyGrid())
        return 0;
    int rows = m_n[1], perRow = m_n[0];
    std::vector<double> rowSum(static_cast<std::size_t>(rows), 0.0);
    LineGrid const& grid = m_impl->lines[2];
    tbb::parallel_for(tbb::blocked_range<int>(0, rows), [&](tbb::blocked_range<int> const& br) {
        for (int q = br.begin(); q != br.end(); ++q) {
            Line const* row = grid.data() + static_cast<std::size_t>(q) * perRow;
            double sum = 0;
            for (int p = 0; p < perRow; ++p)
                sum += length(row[p].data(), row[p].n);
            rowSum[static_cast<std::size_t>(q)] = sum;
        }
    });
    double total = 0;
    for (double s : rowSum)
        total += s;
    return total * m_cell * m_cell;
}

Box3 TriDexel::materialBounds() const
{
    Box3 box;
    if (emptyGrid())
        return box;
    for (int a = 0; a < 3; ++a) {
        int na = nextAxis(a), nna = nextNextAxis(a);
        int rows = m_n[nna], perRow = m_n[na];
        std::vector<Box3> rowBox(static_cast<std::size_t>(rows));
        LineGrid const& grid = m_impl->lines[a];
        tbb::parallel_for(tbb::blocked_range<int>(0, rows), [&](tbb::blocked_range<int> const& br) {
            for (int q = br.begin(); q != br.end(); ++q) {
                Line const* row = grid.data() + static_cast<std::size_t>(q) * perRow;
                Box3& rb = rowBox[static_cast<std::size_t>(q)];
                for (int p = 0; p < perRow; ++p) {
                    if (row[p].n == 0)
                        continue;
                    Segment const* s = row[p].data();
                    V3 lo, hi;
                    lo[a] = s[0].lo;
                    hi[a] = s[row[p].n - 1].hi;
                    lo[na] = hi[na] = coord(na, p);
                    lo[nna] = hi[nna] = coord(nna, q);
                    rb.add(lo);
                    rb.add(hi);
                }
            }
        });
        for (Box3 const& rb : rowBox)
            box.add(rb);
    }
    return box;
}

std::size_t TriDexel::memoryBytes() const
{
    std::size_t bytes = sizeof(*this) + sizeof(Impl);
    for (auto const& g : m_impl->lines) {
        bytes += g.capacity() * sizeof(Line);
        for (Line const& l : g)
            if (l.n > SegmentStore::kMost)
                bytes += l.capacity() * sizeof(Segment) + 8;  // and the allocator's header
    }
    // Short lines: the store's chunks whole, their free blocks too.
    return bytes + m_impl->store.bytes();
}

DexelShape::DexelShape(TriDexel const& model) : m_model(model), m_bounds(model.materialBounds()) {}

void DexelShape::ranges(int axis, double u, double v, std::vector<Range>& out) const
{
    if (m_model.emptyGrid())
        return;
    int p = m_model.nearest(nextAxis(axis), u), q = m_model.nearest(nextNextAxis(axis), v);
    if (p < 0 || q < 0 || p >= m_model.count(nextAxis(axis)) || q >= m_model.count(nextNextAxis(axis)))
        return;
    std::size_t n;
    Segment const* s = m_model.segments(axis, p, q, &n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(Range{s[i].lo, s[i].hi});
}

}  // namespace simkit
