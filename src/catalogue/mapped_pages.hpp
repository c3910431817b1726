#pragma once
// Memory for the large temporary data of an HTML parse, and for the page it reads, mapped from
// the system and unmapped when it is freed, so that it goes back to the system at once.
//
// Memory freed to malloc may stay with the malloc arena of the thread that took it: once glibc
// has seen a large block freed it raises the size from which it maps blocks of their own, and
// the blocks of a dense page (hundreds of MiB, on whichever thread of the blocking pool parsed
// it) would then stay in that thread's heap for good.
//
//   std::vector<const GumboNode*, MappedAllocator<const GumboNode*>> elements;

#include <cstddef>
#include <new>

namespace rh::catalogue {

// `n` rounded up to whole pages.
std::size_t whole_pages(std::size_t n) noexcept;

// Blocks from this size up are mapped; smaller ones are malloc's (glibc never maps blocks this
// small itself, and keeps little of them), which spares the system calls for small documents.
inline constexpr std::size_t kMappedFrom = std::size_t{128} << 10;

// When the pages of a mapped block become resident.
enum class Residency {
  // All of them as the block is mapped (MAP_POPULATE): for memory that is written soon and
  // whole, such as a parse's chunks, where one call costs far less than a fault for each page.
  populated,
  // Each as it is first touched: for room that may never be filled, such as a page body
  // reserved for the length the page announced before any of its bytes came.
  on_touch,
};

// `size` bytes of zeros: pages mapped for the block alone from kMappedFrom up (the mapping
// rounded up to whole pages), resident as `residency` says; malloc's below; nothing when there
// is no memory.
std::byte* take_zeroed(std::size_t size, Residency residency) noexcept;
// Gives back a block of take_zeroed (the same size).
void give_back(std::byte* block, std::size_t size) noexcept;

// An allocator whose large blocks are mapped pages of their own (see above), populated.
template <class T>
struct MappedAllocator {
  using value_type = T;
  MappedAllocator() = default;
  template <class U>
  MappedAllocator(const MappedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    std::byte* block = take_zeroed(n * sizeof(T), Residency::populated);
    if (!block) throw std::bad_alloc();
    return reinterpret_cast<T*>(block);
  }
  void deallocate(T* p, std::size_t n) noexcept { give_back(reinterpret_cast<std::byte*>(p), n * sizeof(T)); }
  friend bool operator==(const MappedAllocator&, const MappedAllocator&) noexcept { return true; }
};

}  // namespace rh::catalogue
