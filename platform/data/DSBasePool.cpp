// The pool loaded rows and their records are taken from (DSPoolAllocate in DSBase.h).
//
// Each thread fills a chunk of its own from the front; a chunk counts its blocks still in use (and the thread
// filling it) and is freed when the count falls to zero: kept for the next chunk needed, or given back to the
// system beyond a few. A thread's chunks after its first (a large load) have all their pages supplied at once when
// they are mapped, as one huge page where the system has one, rather than faulted in one by one as they are first
// written: on a virtual machine each small page costs far more when first touched, even once supplied. Under
// AddressSanitizer every block keeps a poisoned gap behind it and is poisoned again when given back, so reads past
// a row and uses of a freed one are still reported.
#include "platform/data/DSBase.h"

#include <sys/mman.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define YR_DS_POOL_ASAN 1
#else
#define YR_DS_POOL_ASAN 0
#endif

namespace {

constexpr std::size_t kChunkBytes = std::size_t(2) << 20;  // a huge page
constexpr std::size_t kAlign = 8;
constexpr std::size_t kLargestBlock = 4096;  // larger ones come from the heap
constexpr std::size_t kGap = YR_DS_POOL_ASAN ? 16 : 0;

// While a thread fills a chunk, its count holds a bias in place of the blocks taken, which the thread counts on
// its own and settles when it moves on: a block then costs no atomic operation to take, and the count cannot
// reach zero before the thread is done with the chunk.
constexpr std::size_t kFillingBias = std::size_t(1) << 40;

struct alignas(64) Chunk {
    std::atomic<std::size_t> Live;  // blocks in use (and the bias while a thread fills it)
};

std::atomic<std::size_t> g_chunkBytes{0};

void Poison(const void* at, std::size_t bytes)
{
#if YR_DS_POOL_ASAN
    ASAN_POISON_MEMORY_REGION(at, bytes);
#else
    (void)at;
    (void)bytes;
#endif
}

void Unpoison(const void* at, std::size_t bytes)
{
#if YR_DS_POOL_ASAN
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#else
    (void)at;
    (void)bytes;
#endif
}

// A chunk aligned to its size, so a block finds its chunk from its address; populate has the system supply all its
// pages at once, as a huge page where it can. Under AddressSanitizer it comes from the heap, where the leak checker
// sees the pointers the rows in it hold.
void* MapChunk(bool populate)
{
#if YR_DS_POOL_ASAN
    (void)populate;
    return std::aligned_alloc(kChunkBytes, kChunkBytes);
#else
    void* raw = mmap(nullptr, 2 * kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (begin + kChunkBytes - 1) & ~(kChunkBytes - 1);
    if (start > begin)
        munmap(raw, start - begin);
    if (const std::size_t after = begin + kChunkBytes - start)
        munmap(reinterpret_cast<void*>(start + kChunkBytes), after);
    if (populate) {  // a failure leaves the pages to be faulted in one by one
        madvise(reinterpret_cast<void*>(start), kChunkBytes, MADV_HUGEPAGE);
        madvise(reinterpret_cast<void*>(start), kChunkBytes, MADV_POPULATE_WRITE);
    }
    return reinterpret_cast<void*>(start);
#endif
}

void UnmapChunk(void* chunk)
{
#if YR_DS_POOL_ASAN
    Unpoison(chunk, kChunkBytes);
    std::free(chunk);
#else
    munmap(chunk, kChunkBytes);
#endif
}

// Chunks given back are kept for the next load, up to a few, as the heap keeps blocks freed: a dataset opened
// again then fills memory already in place rather than pages the system must clear first.
constexpr std::size_t kKeptChunks = 16;

class TKeptChunks {
public:
    void* Take()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_count ? m_chunks[--m_count] : nullptr;
    }
    // False when there is no room: the caller gives the chunk back to the system.
    bool Keep(void* chunk)
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (m_count == kKeptChunks)
            return false;
        m_chunks[m_count++] = chunk;
        return true;
    }

private:
    std::mutex m_lock;
    void* m_chunks[kKeptChunks] = {};
    std::size_t m_count = 0;
};

TKeptChunks g_kept;

// Takes count off a chunk's count; the last one frees the chunk.
void Drop(Chunk* chunk, std::size_t count)
{
    if (chunk->Live.fetch_sub(count, std::memory_order_acq_rel) != count)
        return;
    chunk->~Chunk();
    g_chunkBytes.fetch_sub(kChunkBytes, std::memory_order_relaxed);
    if (!g_kept.Keep(chunk))
        UnmapChunk(chunk);
}

Chunk* ChunkOf(const void* block)
{
    return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(block) & ~(kChunkBytes - 1));
}

// The chunk a thread fills.
class TFilling {
public:
    TFilling() = default;
    TFilling(const TFilling&) = delete;
    TFilling& operator=(const TFilling&) = delete;
    ~TFilling()
    {
        Leave();
    }

    void* Take(std::size_t bytes)
    {
        if (static_cast<std::size_t>(m_end - m_next) < bytes + kGap)
            Refill();
        char* block = m_next;
        m_next += bytes + kGap;
        ++m_taken;
        Unpoison(block, bytes);
        return block;
    }

private:
    void Refill()
    {
        void* memory = g_kept.Take();
        if (!memory)
            memory = MapChunk(m_chunk != nullptr);
        if (!memory)
            throw std::bad_alloc();
        g_chunkBytes.fetch_add(kChunkBytes, std::memory_order_relaxed);
        Leave();
        m_chunk = new (memory) Chunk{{kFillingBias}};
        m_taken = 0;
        m_next = static_cast<char*>(memory) + sizeof(Chunk);
        m_end = static_cast<char*>(memory) + kChunkBytes;
        Poison(m_next, static_cast<std::size_t>(m_end - m_next));
    }

    // The blocks taken replace the bias in the chunk's count.
    void Leave()
    {
        if (m_chunk)
            Drop(m_chunk, kFillingBias - m_taken);
    }

    Chunk* m_chunk = nullptr;
    std::size_t m_taken = 0;
    char* m_next = nullptr;
    char* m_end = nullptr;
};

thread_local TFilling t_filling;

} // namespace

bool DSPoolServes(std::size_t bytes)
{
    return bytes != 0 && bytes <= kLargestBlock;
}

void* DSPoolAllocate(std::size_t bytes)
{
    if (!DSPoolServes(bytes))
        return nullptr;
    return t_filling.Take((bytes + kAlign - 1) & ~(kAlign - 1));
}

void DSPoolRelease(void* block, std::size_t bytes)
{
    Poison(block, (bytes + kAlign - 1) & ~(kAlign - 1));
    Drop(ChunkOf(block), 1);
}

std::size_t DSPoolBytes()
{
    return g_chunkBytes.load(std::memory_order_relaxed);
}
