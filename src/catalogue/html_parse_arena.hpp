#pragma once
// The memory gumbo parses into, and the watch that stops a parse whose work would grow with the
// square of its input.
//
// Every block gumbo asks for comes from this arena, and the whole tree goes with the arena,
// without the recursive walk of gumbo_destroy_output. A block gumbo frees is kept for the next
// request of its size (a large one, which has pages of its own, is unmapped at once), so a
// parse takes about what its tree and its records hold, and no more.
// The arena maps its chunks from the system itself (mapped_pages.hpp: anonymous pages, zeros
// when new; only the few smallest come from malloc) and unmaps them all when it goes, so the
// memory of a parse goes back to the system with its document.
//
// The arena also sees what gumbo really does, and stops the parse (see Stop) when
//  - its stack of open elements, full with max_open entries or more, needs room for one more:
//    every start tag searches that stack, so its depth multiplies the parse's time;
//  - the attributes of one tag, max_attributes or more, need room for one more: each new
//    attribute is compared with every one before it;
//  - it would hold more than max_bytes from the system (formatting elements that the tree
//    builder clones again for every paragraph, for example);
//  - gumbo fails one of its own assertions (its build keeps them): the parse is ended in place
//    of the program (html_parser_failure.hpp).
// The memory comes out of a grant of the program's shared budget (html_parse_budget.hpp) when
// the arena is given one: the arena reports what it holds to that budget, keeps within the
// grant, and gives back what the finished parse did not need.
// Gumbo grows a full vector by allocating twice its room, copying and freeing the old block;
// the watch looks at that old block when it is freed right after such an allocation. Nodes and attributes come from slabs of their own, so a block
// is known to hold node or attribute pointers by where its entries point, never by reading
// memory that might be text: a vector of nodes each the parent of the next is a stack of open
// elements (children of one element are siblings, never parent and child).

#include <gumbo.h>

#include <csetjmp>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "catalogue/html_parse_budget.hpp"
#include "catalogue/html_text.hpp"

namespace rh::catalogue {

struct HtmlLimits {
  std::size_t max_open = 1024;        // elements open at once, and the tree's depth
  std::size_t max_attributes = 1024;  // attributes of one tag
  std::size_t max_bytes = 0;          // memory for one parse (0: no bound)
};

class HtmlParseArena {
 public:
  // With a grant, the parse keeps within both the limits and the grant.
  explicit HtmlParseArena(const HtmlLimits& limits, HtmlParseBudget::Grant grant = {});
  ~HtmlParseArena();
  HtmlParseArena(const HtmlParseArena&) = delete;
  HtmlParseArena& operator=(const HtmlParseArena&) = delete;

  // The limits in force: those given, max_bytes within the grant.
  const HtmlLimits& limits() const noexcept { return limits_; }

  // Options for gumbo_parse_with_options that route its memory here.
  const GumboOptions& options() const noexcept { return options_; }

  enum class Stop { none, too_deep, too_many_attributes, too_much_memory, parser_failed };

  // Parses with these options; nothing when the watch stopped the parse (stop() says why).
  // The parse's state is abandoned where it stood: it is all arena memory. The text is taken
  // followed by a NUL (html_text.hpp) because gumbo 0.10 may read one byte past its input (an
  // unfinished character reference at the very end).
  GumboOutput* parse(HtmlText html) noexcept;
  Stop stopped() const noexcept { return stopped_; }
  // The assertion of gumbo's that stopped the parse (Stop::parser_failed); texts of gumbo's.
  struct Failure {
    const char* assertion = "";
    const char* file = "";
    unsigned line = 0;
  };
  const Failure& failure() const noexcept { return failure_; }

  // Whether this arena's parse is inside gumbo's own code now (not in the arena's hooks).
  bool in_parser() const noexcept { return escape_ && !in_hook_; }
  // Ends the parse as one gumbo could not finish (only while in_parser()).
  [[noreturn]] void stop_on_assertion(const char* assertion, const char* file, unsigned line) noexcept;

  // Bytes held from the system now, blocks kept for reuse included.
  std::size_t reserved() const noexcept { return reserved_; }

 private:
  struct Chunk {
    std::byte* base;
    std::size_t size;
  };
  // Fixed-size slots for one kind of gumbo record.
  struct Slab {
    std::size_t stride;
    std::vector<Chunk> chunks;  // in address order
    std::byte* next = nullptr;
    std::byte* end = nullptr;
    std::byte* freed = nullptr;  // slots given back, linked through their first bytes
    bool holds(const void* p) const noexcept;
  };

  static void* allocate_hook(void* self, std::size_t size);
  static void deallocate_hook(void* self, void* p);

  void* allocate(std::size_t size);
  void* take_slot(Slab& slab);
  void* take_block(std::size_t size);
  void* take_large_block(std::size_t size);
  std::byte* reserve(std::size_t size);  // `size` in whole pages
  template <class Note>
  void keep_or_stop(std::byte* block, std::size_t size, Note note);
  void charge(std::size_t size);
  void note_reserved(std::size_t size) noexcept;
  void finish_parse() noexcept;
  void watch_released(void* p);
  void recycle(void* p);
  [[noreturn]] void stop(Stop why) noexcept;

  HtmlLimits limits_;
  GumboOptions options_;
  std::jmp_buf* escape_ = nullptr;  // set while a parse runs
  bool in_hook_ = false;            // while gumbo is in allocate_hook or deallocate_hook
  Stop stopped_ = Stop::none;
  Failure failure_;
  HtmlParseBudget::Grant grant_;
  std::size_t reserved_ = 0;
  std::vector<Chunk> chunks_;  // every chunk (its whole mapping), slabs' included, unmapped by the destructor
  Slab nodes_;
  Slab attributes_;
  std::byte* next_ = nullptr;  // bump allocation of other blocks
  std::byte* end_ = nullptr;
  std::size_t next_chunk_ = 0;
  std::size_t first_chunk_;  // sizes of the first chunks, fitted by parse() to the text
  std::size_t first_slab_slots_;
  std::size_t last_allocation_ = 0;  // size of the latest block handed out, until a release
  // Blocks given back, by size class (see html_parse_arena.cpp), linked through their bodies.
  std::vector<std::byte*> freed_;
  std::unordered_set<std::byte*> large_;  // blocks with a mapping of their own
};

}  // namespace rh::catalogue
