#include "platform/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace tabulon {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// The mapping of a large allocation: whole huge pages, since the kernel backs only a 2 MB range
// that lies wholly inside a mapping with a huge page. The part past the bytes asked for is never
// touched, so it costs address space only.
std::size_t mappedLength(std::size_t bytes) {
    if (bytes > std::size_t(-1) - 2 * kHugePage) throw std::bad_alloc();
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}
}  // namespace

void* AllocateLarge(std::size_t bytes) {
    if (bytes < kHugeThreshold) return ::operator new(bytes);
    // A huge page must start on a 2 MB boundary: map a little more and cut it to one.
    const std::size_t length = mappedLength(bytes);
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
    else munmap(p, mappedLength(bytes));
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
