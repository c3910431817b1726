#include "catalogue/html_parse_arena.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "catalogue/html_parser_failure.hpp"
#include "catalogue/mapped_pages.hpp"

namespace rh::catalogue {

namespace {

// Gumbo's records hold pointers, sizes and integers, nothing aligned more widely.
constexpr std::size_t kAlign = alignof(void*);
// Blocks other than slab slots carry their requested size in front of them.
constexpr std::size_t kHeader = sizeof(std::size_t);
constexpr std::size_t kFirstChunk = std::size_t{64} << 10;
constexpr std::size_t kLargestChunk = std::size_t{4} << 20;
constexpr std::size_t kFirstSlabSlots = 256;
// A small page starts with smaller chunks: every chunk is zeroed, and a page of a few hundred
// bytes would otherwise clear some 100 KiB for each parse.
constexpr std::size_t kSmallestFirstChunk = std::size_t{4} << 10;
constexpr std::size_t kSmallestFirstSlabSlots = 16;
constexpr std::size_t kLargestSlabSlots = 16384;
// Size classes: a block's footprint (header and body) in steps of kAlign up to kSmallLimit,
// then powers of two up to kLargeBlock (a growing vector is reused by the next one); a larger
// block has a system allocation of its own, handed back when gumbo frees it.
constexpr std::size_t kSmallLimit = 1024;
constexpr std::size_t kLargeBlock = kFirstChunk / 4;
constexpr std::size_t kSmallClasses = kSmallLimit / kAlign;
constexpr std::size_t kClasses = kSmallClasses + 4;  // 2, 4, 8 and 16 KiB
static_assert(kSmallLimit << 4 == kLargeBlock);

constexpr std::size_t round_up(std::size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

// What a block with a mapping of its own (header and body) holds from the system.
std::size_t large_block_pages(std::size_t size) { return whole_pages(kHeader + round_up(size)); }

// The footprint of a block of `size` requested bytes: header and body, rounded to its class.
std::size_t footprint(std::size_t size) {
  const std::size_t need = kHeader + round_up(std::max<std::size_t>(size, kAlign));
  return need <= kSmallLimit ? need : std::bit_ceil(need);
}

std::size_t size_class(std::size_t footprint) {
  if (footprint <= kSmallLimit) return footprint / kAlign - 1;
  return kSmallClasses + static_cast<std::size_t>(std::countr_zero(footprint / kSmallLimit)) - 1;
}

// The link of a free block or slot, kept in its first bytes.
std::byte* next_free(const std::byte* p) {
  std::byte* next = nullptr;
  std::memcpy(&next, p, sizeof next);
  return next;
}
void set_next_free(std::byte* p, std::byte* next) { std::memcpy(p, &next, sizeof next); }

static_assert(sizeof(GumboNode) != sizeof(GumboAttribute), "nodes and attributes need slabs of their own");

}  // namespace

bool HtmlParseArena::Slab::holds(const void* p) const noexcept {
  // Compared as integers: the pointer may belong to no chunk at all.
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  auto after = std::upper_bound(chunks.begin(), chunks.end(), at, [](std::uintptr_t a, const Chunk& c) {
    return a < reinterpret_cast<std::uintptr_t>(c.base);
  });
  if (after == chunks.begin()) return false;
  const Chunk& c = *--after;
  const auto base = reinterpret_cast<std::uintptr_t>(c.base);
  return at < base + c.size && (at - base) % stride == 0;
}

HtmlParseArena::HtmlParseArena(const HtmlLimits& limits, HtmlParseBudget::Grant grant)
    : limits_(limits), options_(kGumboDefaultOptions), grant_(std::move(grant)) {
  if (grant_.budget())
    limits_.max_bytes = limits_.max_bytes == 0 ? grant_.bytes() : std::min(limits_.max_bytes, grant_.bytes());
  options_.allocator = &HtmlParseArena::allocate_hook;
  options_.deallocator = &HtmlParseArena::deallocate_hook;
  options_.userdata = this;
  // Parse errors stay recorded (gumbo's default): with a cap on them, gumbo 0.10 no longer
  // clears an attribute name after a repeated valueless one, and <a hidden hidden href=/x>
  // loses its href to a "hiddenhref". Each record copies the stack of open elements, which the
  // watch keeps short, and the memory cap bounds them all.
  freed_.assign(kClasses, nullptr);
  first_chunk_ = kFirstChunk;
  first_slab_slots_ = kFirstSlabSlots;
  nodes_.stride = round_up(sizeof(GumboNode));
  attributes_.stride = round_up(sizeof(GumboAttribute));
}

HtmlParseArena::~HtmlParseArena() {
  for (const Chunk& c : chunks_) give_back(c.base, c.size);
  for (std::byte* block : large_) {
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    give_back(block, large_block_pages(size));
  }
  if (HtmlParseBudget* budget = grant_.budget()) budget->unhold(reserved_);
}

GumboOutput* HtmlParseArena::parse(HtmlText html) noexcept {
  // Nothing between here and the hooks has a destructor to run: gumbo is C, and the hooks
  // jump out before they make anything of their own.
  std::jmp_buf escape;
  escape_ = &escape;
  set_parse_on_this_thread(this);
  if (setjmp(escape) != 0) {
    finish_parse();
    return nullptr;
  }
  // Room for about four bytes of records per byte of text up front, within the usual first sizes.
  first_chunk_ = std::clamp(std::bit_ceil(html.size() * 4 + 1), kSmallestFirstChunk, kFirstChunk);
  first_slab_slots_ = std::clamp(std::bit_ceil(html.size() / 16 + 1), kSmallestFirstSlabSlots, kFirstSlabSlots);
  GumboOutput* output = gumbo_parse_with_options(&options_, html.data(), html.size());
  finish_parse();
  return output;
}

void HtmlParseArena::finish_parse() noexcept {
  escape_ = nullptr;
  in_hook_ = false;
  set_parse_on_this_thread(nullptr);
  // Nothing more is taken after the parse: what it did not need goes back to the others.
  grant_.shrink_to(reserved_);
}

void* HtmlParseArena::allocate_hook(void* self, std::size_t size) {
  auto* arena = static_cast<HtmlParseArena*>(self);
  arena->in_hook_ = true;
  void* block = arena->allocate(size);
  arena->in_hook_ = false;
  return block;
}

void HtmlParseArena::deallocate_hook(void* self, void* p) {
  if (!p) return;
  auto* arena = static_cast<HtmlParseArena*>(self);
  arena->in_hook_ = true;
  arena->watch_released(p);
  arena->recycle(p);
  arena->in_hook_ = false;
}

void HtmlParseArena::stop(Stop why) noexcept {
  stopped_ = why;
  if (escape_) std::longjmp(*escape_, 1);
  std::abort();  // only a parse calls the hooks
}

void HtmlParseArena::stop_on_assertion(const char* assertion, const char* file, unsigned line) noexcept {
  failure_ = {assertion ? assertion : "", file ? file : "", line};
  stop(Stop::parser_failed);
}

void* HtmlParseArena::allocate(std::size_t size) {
  last_allocation_ = size;
  if (size == sizeof(GumboNode)) return take_slot(nodes_);
  if (size == sizeof(GumboAttribute)) return take_slot(attributes_);
  return take_block(size);
}

void* HtmlParseArena::take_slot(Slab& slab) {
  if (std::byte* slot = slab.freed) {
    slab.freed = next_free(slot);
    return slot;
  }
  if (slab.next == slab.end) {
    const std::size_t slots =
        std::min(kLargestSlabSlots, first_slab_slots_ << std::min<std::size_t>(slab.chunks.size(), 16));
    const std::size_t mapped = whole_pages(slots * slab.stride);
    std::byte* base = reserve(mapped);
    // Every whole slot of the pages is used.
    const std::size_t bytes = mapped / slab.stride * slab.stride;
    const Chunk chunk{base, bytes};
    // Kept in address order for holds(). No jump leaves a catch block: the exception would
    // never be released.
    bool kept = true;
    try {
      slab.chunks.insert(std::upper_bound(slab.chunks.begin(), slab.chunks.end(), chunk,
                                          [](const Chunk& a, const Chunk& b) { return std::less<>()(a.base, b.base); }),
                         chunk);
    } catch (...) {
      kept = false;
    }
    if (!kept) stop(Stop::too_much_memory);
    slab.next = base;
    slab.end = base + bytes;
  }
  void* slot = slab.next;
  slab.next += slab.stride;
  return slot;
}

void* HtmlParseArena::take_block(std::size_t size) {
  const std::size_t bytes = footprint(size);
  if (bytes > kLargeBlock) return take_large_block(size);
  std::byte*& freed = freed_[size_class(bytes)];
  std::byte* block = freed;
  if (block) {
    freed = next_free(block + kHeader);
  } else {
    if (bytes > static_cast<std::size_t>(end_ - next_)) {
      const std::size_t chunk = whole_pages(
          std::max(bytes, std::min(kLargestChunk, first_chunk_ << std::min<std::size_t>(next_chunk_++, 16))));
      next_ = reserve(chunk);
      end_ = next_ + chunk;
    }
    block = next_;
    next_ += bytes;
  }
  std::memcpy(block, &size, sizeof size);
  return block + kHeader;
}

// A block just taken (`size` bytes), noted by `note` where the destructor will find it. A block
// that could not be had stops the parse, and so does one that could not be noted, given back
// first. No jump leaves a catch block: the exception would never be released.
template <class Note>
void HtmlParseArena::keep_or_stop(std::byte* block, std::size_t size, Note note) {
  if (!block) stop(Stop::too_much_memory);
  bool kept = true;
  try {
    note();
  } catch (...) {
    kept = false;
  }
  if (!kept) {
    give_back(block, size);
    stop(Stop::too_much_memory);
  }
}

void* HtmlParseArena::take_large_block(std::size_t size) {
  // A block of its own, in as few pages as it needs: only a block of this size would reuse it.
  const std::size_t bytes = large_block_pages(size);
  charge(bytes);
  std::byte* block = take_zeroed(bytes, Residency::populated);
  keep_or_stop(block, bytes, [&] { large_.insert(block); });
  note_reserved(bytes);
  std::memcpy(block, &size, sizeof size);
  return block + kHeader;
}

void HtmlParseArena::note_reserved(std::size_t size) noexcept {
  reserved_ += size;
  if (HtmlParseBudget* budget = grant_.budget()) budget->hold(size);
}

void HtmlParseArena::charge(std::size_t size) {
  if (limits_.max_bytes != 0 && size > limits_.max_bytes - std::min(reserved_, limits_.max_bytes))
    stop(Stop::too_much_memory);
}

std::byte* HtmlParseArena::reserve(std::size_t size) {
  charge(size);
  // Zeros, so reading a slot that gumbo has not written yet reads zeros.
  std::byte* base = take_zeroed(size, Residency::populated);
  keep_or_stop(base, size, [&] { chunks_.push_back({base, size}); });
  note_reserved(size);
  return base;
}

void HtmlParseArena::watch_released(void* p) {
  // Only a vector that has just been given twice its room is looked at: it is full.
  const std::size_t grown_from = last_allocation_ / 2;
  last_allocation_ = 0;
  const std::size_t entries = grown_from / sizeof(void*);
  if (entries < std::min(limits_.max_open, limits_.max_attributes) || entries < 2) return;
  if (nodes_.holds(p) || attributes_.holds(p)) return;
  std::size_t size = 0;
  std::memcpy(&size, static_cast<std::byte*>(p) - kHeader, sizeof size);
  if (size != grown_from) return;
  void* first = nullptr;
  void* second = nullptr;
  std::memcpy(&first, p, sizeof first);
  std::memcpy(&second, static_cast<std::byte*>(p) + sizeof first, sizeof second);
  // Nodes each the parent of the next are a stack of open elements, now holding one more.
  if (entries >= limits_.max_open && nodes_.holds(first) && nodes_.holds(second) &&
      static_cast<const GumboNode*>(second)->parent == first)
    stop(Stop::too_deep);
  if (entries >= limits_.max_attributes && attributes_.holds(first) && attributes_.holds(second))
    stop(Stop::too_many_attributes);
}

void HtmlParseArena::recycle(void* p) {
  auto* block = static_cast<std::byte*>(p);
  for (Slab* slab : {&nodes_, &attributes_}) {
    if (slab->holds(block)) {
      set_next_free(block, slab->freed);
      slab->freed = block;
      return;
    }
  }
  block -= kHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  const std::size_t bytes = footprint(size);
  if (bytes > kLargeBlock) {
    const std::size_t pages = large_block_pages(size);
    large_.erase(block);
    give_back(block, pages);
    reserved_ -= pages;
    if (HtmlParseBudget* budget = grant_.budget()) budget->unhold(pages);
    return;
  }
  std::byte*& freed = freed_[size_class(bytes)];
  set_next_free(block + kHeader, freed);
  freed = block;
}

}  // namespace rh::catalogue
