// SQLite's memory. The distribution's SQLite is built without lookaside
// memory, so every value a statement makes (a key text, a record, a
// result) costs a trip through malloc and free, many of them of sizes the
// C library's per-thread caches do not hold. Here blocks of a few sizes are
// kept on free lists and handed out again: SQLite's peak use stays what it
// was, and a run's memory stays flat, since nothing is kept beyond that
// peak.
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "db_internal.h"

namespace rtdb {

namespace {

// A block's size sits in the 8 bytes in front of what SQLite is given
// (SQLite asks for 8-byte alignment); a free block links to the next free
// one of its size through its first bytes.
constexpr size_t kHeader = 8;
constexpr size_t kSmallStep = 64;        // sizes up to kSmallLimit in steps of 64
constexpr size_t kSmallLimit = 1024;
constexpr size_t kLargest = 64 * 1024;   // beyond: straight to malloc
// From kSmallLimit to kLargest, four sizes per doubling.
constexpr int kSmallClasses = (int)(kSmallLimit / kSmallStep);
constexpr int kClasses = kSmallClasses + 4 * 6;

struct FreeBlock {
    FreeBlock *next;
};

FreeBlock *g_free[kClasses];
std::atomic_flag g_busy = ATOMIC_FLAG_INIT;   // SQLite may be called from several threads

class Hold {
public:
    Hold() { while (g_busy.test_and_set(std::memory_order_acquire)) {} }
    ~Hold() { g_busy.clear(std::memory_order_release); }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;
};

// The class of a size no larger than kLargest, and the size it hands out.
int class_of(size_t n)
{
    if (n <= kSmallLimit) return n == 0 ? 0 : (int)((n - 1) / kSmallStep);
    // n - 1 lies in [2^k, 2^(k+1)): its class is the quarter of that range.
    const size_t m = n - 1;
    const int k = 63 - __builtin_clzll(m);
    return kSmallClasses + 4 * (k - 10) + (int)((m >> (k - 2)) & 3);
}

size_t size_of_class(int cls)
{
    if (cls < kSmallClasses) return kSmallStep * (size_t)(cls + 1);
    int above = cls - kSmallClasses;
    size_t base = kSmallLimit << (above / 4);
    return base + base / 4 * (size_t)(above % 4 + 1);
}

size_t rounded(size_t n) { return n > kLargest ? (n + 7) & ~size_t(7) : size_of_class(class_of(n)); }

uint64_t &header_of(void *p) { return *reinterpret_cast<uint64_t *>(static_cast<char *>(p) - kHeader); }

void *mem_malloc(int n)
{
    if (n < 0) return nullptr;
    size_t size = (size_t)n;
    if (size <= kLargest) {
        const int cls = class_of(size);
        size = size_of_class(cls);
        Hold hold;
        if (FreeBlock *b = g_free[cls]) {
            g_free[cls] = b->next;
            return b;
        }
    } else {
        size = (size + 7) & ~size_t(7);
    }
    char *raw = static_cast<char *>(std::malloc(kHeader + size));
    if (!raw) return nullptr;
    *reinterpret_cast<uint64_t *>(raw) = size;
    return raw + kHeader;
}

void mem_free(void *p)
{
    if (!p) return;
    const size_t size = header_of(p);
    if (size > kLargest) {
        std::free(static_cast<char *>(p) - kHeader);
        return;
    }
    const int cls = class_of(size);
    FreeBlock *b = static_cast<FreeBlock *>(p);
    Hold hold;
    b->next = g_free[cls];
    g_free[cls] = b;
}

int mem_size(void *p) { return p ? (int)header_of(p) : 0; }

void *mem_realloc(void *p, int n)
{
    if (!p) return mem_malloc(n);
    if (n < 0) return nullptr;
    const size_t have = header_of(p);
    if (rounded((size_t)n) == have) return p;
    void *q = mem_malloc(n);
    if (!q) return nullptr;
    std::memcpy(q, p, have < (size_t)n ? have : (size_t)n);
    mem_free(p);
    return q;
}

int mem_roundup(int n) { return n < 0 ? n : (int)rounded((size_t)n); }
int mem_init(void *) { return SQLITE_OK; }
void mem_shutdown(void *) {}

const sqlite3_mem_methods kMethods = {mem_malloc, mem_free,     mem_realloc, mem_size,
                                      mem_roundup, mem_init, mem_shutdown, nullptr};

}  // namespace

void configure_sqlite_memory()
{
    // Only possible before SQLite starts; later it is refused and harmless.
    static const bool done = (sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0),
                              sqlite3_config(SQLITE_CONFIG_MALLOC, &kMethods), true);
    (void)done;
}

}  // namespace rtdb
