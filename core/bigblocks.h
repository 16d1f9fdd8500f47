#pragma once
// Memory for the frame stores of a loaded capture, which run to hundreds of
// megabytes. Blocks of 2 MiB and more are mapped from the system directly and
// advised to use huge pages, so that filling them costs one page fault for
// every 2 MiB rather than one for every 4 KiB: with ordinary pages those faults
// are most of the time an Open of a large capture takes. Smaller blocks come
// from the usual heap.

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>

namespace velkor {

template <typename T>
class BigBlockAllocator {
public:
    using value_type = T;

    BigBlockAllocator() = default;
    template <typename U>
    BigBlockAllocator(const BigBlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kBigBlock) return std::allocator<T>().allocate(count);
        void* block =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) throw std::bad_alloc();
        madvise(block, bytes, MADV_HUGEPAGE);  // only advice: the block serves without it
        return static_cast<T*>(block);
    }

    void deallocate(T* block, std::size_t count) noexcept {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kBigBlock) {
            std::allocator<T>().deallocate(block, count);
        } else {
            munmap(block, bytes);
        }
    }

    friend bool operator==(const BigBlockAllocator&, const BigBlockAllocator&) { return true; }

private:
    static constexpr std::size_t kBigBlock = std::size_t{2} << 20;
};

}  // namespace velkor
