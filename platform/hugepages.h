// Large buffers that cost in proportion to what is used: address space only is reserved (no
// swap or commit charge up front), and pages arrive as they are first written, as 2 MiB pages
// where the kernel allows it, so that filling a few hundred MiB takes a few hundred faults
// rather than tens of thousands. Small requests go to the ordinary heap.
#pragma once

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace hugepages {

inline constexpr std::size_t kPage = std::size_t{2} << 20;
// Below this a request is a heap block: a whole large page would be mostly empty. Under the
// address sanitizer every buffer is a heap block, so that its bounds are checked.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t kThreshold = SIZE_MAX;
#else
inline constexpr std::size_t kThreshold = kPage / 2;
#endif

// Whether large pages are asked for. A program whose buffers fill while a timer waits on the same
// thread turns it off: at a scan's first records each buffer's first large page is zeroed at
// once (2 MiB each, the live plot's store stalled its thread for over 100 ms), where small
// pages arrive a few kilobytes at a time as they fill.
inline std::atomic<bool>& AdviseLargePages() {
    static std::atomic<bool> advise{true};
    return advise;
}

inline std::size_t Rounded(std::size_t bytes) {
    return (bytes + kPage - 1) / kPage * kPage;
}

// `bytes` of untouched, zero-filled memory aligned to a large page; throws std::bad_alloc.
inline void* Map(std::size_t bytes) {
    const std::size_t size = Rounded(bytes);
    // One page more than asked, to cut an aligned start out of it.
    void* raw = ::mmap(nullptr, size + kPage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kPage - 1) / kPage * kPage;
    if (aligned > start) ::munmap(raw, aligned - start);
    if (const std::size_t tail = kPage - (aligned - start); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* p = reinterpret_cast<void*>(aligned);
    // Advice only: small pages where it is refused.
    if (AdviseLargePages().load(std::memory_order_relaxed)) ::madvise(p, size, MADV_HUGEPAGE);
    return p;
}

inline void Unmap(void* p, std::size_t bytes) {
    ::munmap(p, Rounded(bytes));
}

}  // namespace hugepages

// For a std::vector that grows to megabytes. Only what is constructed or written is touched.
template <class T>
struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < hugepages::kThreshold) return std::allocator<T>().allocate(n);
        return static_cast<T*>(hugepages::Map(bytes));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < hugepages::kThreshold)
            std::allocator<T>().deallocate(p, n);
        else
            hugepages::Unmap(p, bytes);
    }
    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept {
        return true;
    }
};

// An array of `n` uninitialised (untouched) elements of a trivial type.
template <class T>
struct HugePageDelete {
    std::size_t n = 0;
    void operator()(T* p) const noexcept { HugePageAllocator<T>().deallocate(p, n); }
};
template <class T>
using HugePageArray = std::unique_ptr<T[], HugePageDelete<T>>;

template <class T>
HugePageArray<T> MakeHugePageArray(std::size_t n) {
    return HugePageArray<T>(HugePageAllocator<T>().allocate(n), HugePageDelete<T>{n});
}
