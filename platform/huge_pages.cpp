#include "platform/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace tabulon {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
}

void* AllocateLarge(std::size_t bytes) {
    if (bytes < kHugeThreshold) return ::operator new(bytes);
    // A huge page must start on a 2 MB boundary: map a little more and cut it to one.
    const std::size_t length = (bytes + 4095) & ~std::size_t(4095);
    if (length > std::size_t(-1) - kHugePage) throw std::bad_alloc();
    void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::size_t tail = kHugePage - (aligned - start);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
    void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(p, length, MADV_HUGEPAGE);  // a hint: without huge pages it works as before
#endif
    return p;
}

void FreeLarge(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (bytes < kHugeThreshold) ::operator delete(p);
    else munmap(p, (bytes + 4095) & ~std::size_t(4095));
}

struct HugePieces::Region {
    Region* previous;
};

HugePieces::HugePieces(std::size_t pieceBytes)
    : pieceBytes_((pieceBytes + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t)) {}

void* HugePieces::allocate() {
    constexpr std::size_t header = alignof(std::max_align_t);  // the link, padded
    if (pieceBytes_ > kRegionBytes - header) throw std::bad_alloc();
    if (used_ + pieceBytes_ > kRegionBytes) {
        void* p = AllocateLarge(kRegionBytes);
        last_ = new (p) Region{last_};
        used_ = header;
        ++regions_;
    }
    void* piece = reinterpret_cast<char*>(last_) + used_;
    used_ += pieceBytes_;
    return piece;
}

void HugePieces::release() noexcept {
    while (last_) {
        Region* previous = last_->previous;
        FreeLarge(last_, kRegionBytes);
        last_ = previous;
    }
    used_ = kRegionBytes;
    regions_ = 0;
}

}  // namespace tabulon
