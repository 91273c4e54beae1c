#pragma once

#include <cstddef>
#include <new>

namespace tabulon {

// Large allocations in whole pages, asking the kernel for huge pages: a sheet of a million cells
// otherwise spends a good part of its loading time faulting in 4 KB pages one at a time. Below
// kHugeThreshold bytes the ordinary heap is used.
inline constexpr std::size_t kHugeThreshold = std::size_t(256) << 10;
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* p, std::size_t bytes) noexcept;

template <typename T>
struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(AllocateLarge(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const HugePageAllocator<U>&) const noexcept { return true; }
};

// Fixed-size pieces carved from huge-page regions, for many small arrays that live as long as their
// owner: nothing is returned before release(), which frees everything at once.
class HugePieces {
public:
    explicit HugePieces(std::size_t pieceBytes);
    ~HugePieces() { release(); }
    HugePieces(const HugePieces&) = delete;
    HugePieces& operator=(const HugePieces&) = delete;
    void* allocate();
    void release() noexcept;
    std::size_t bytes() const { return regions_ * kRegionBytes; }

private:
    static constexpr std::size_t kRegionBytes = std::size_t(2) << 20;
    struct Region;
    std::size_t pieceBytes_;
    Region* last_ = nullptr;  // regions linked from the newest
    std::size_t used_ = kRegionBytes;  // bytes handed out of the newest region
    std::size_t regions_ = 0;
};

}  // namespace tabulon
