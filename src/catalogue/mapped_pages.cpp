#include "catalogue/mapped_pages.hpp"

#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace rh::catalogue {

namespace {

std::size_t page_size() noexcept {
  static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

std::byte* map_pages(std::size_t size, Residency residency) noexcept {
  // Anonymous pages read as zeros. MAP_POPULATE makes every page resident in the one call;
  // without it each page is given its memory by the fault of its first touch.
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
  if (residency == Residency::populated) flags |= MAP_POPULATE;
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<std::byte*>(p);
}

void unmap_pages(std::byte* base, std::size_t size) noexcept { ::munmap(base, size); }

}  // namespace

std::size_t whole_pages(std::size_t n) noexcept { return (n + page_size() - 1) / page_size() * page_size(); }

std::byte* take_zeroed(std::size_t size, Residency residency) noexcept {
  if (size >= kMappedFrom) return map_pages(size, residency);
  return static_cast<std::byte*>(std::calloc(1, size));
}

void give_back(std::byte* block, std::size_t size) noexcept {
  if (size >= kMappedFrom)
    unmap_pages(block, size);
  else
    std::free(block);
}

}  // namespace rh::catalogue
