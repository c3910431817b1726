#pragma once
// What a running download has received but not yet written: pieces of the body are gathered
// in one batch buffer and written to the partial file about a mebibyte at a time, on the
// runtime's background disk lane. So the task's executor never waits on the disk, and a task changes
// threads once per batch, not once per piece. The batch's storage is kept from one batch to
// the next, and a piece arriving at an empty batch is swapped in rather than copied, so a
// steady download allocates nothing per piece. Only add and the counting methods run on the
// task's executor; open, flush and cut_back run on the pool.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "downloads/part_file.hpp"

namespace rh::downloads {

class PartWriter {
 public:
  static constexpr std::size_t kBatchBytes = std::size_t{1} << 20;

  // Opens the partial file at `keep` bytes (PartFile). Blocking; throws std::system_error.
  PartWriter(const std::filesystem::path& path, std::uint64_t keep);

  // Takes the bytes of `piece` for the next flush; `piece` is left empty, with storage to
  // read the next piece into.
  void add(std::string& piece);
  // True once a batch's worth is waiting.
  bool batch_ready() const noexcept { return batch_.size() >= kBatchBytes; }
  std::size_t pending_bytes() const noexcept { return batch_.size(); }
  // Bytes in the file: what it was opened with plus everything flushed since.
  std::uint64_t written() const noexcept { return written_; }

  // Writes what is waiting. Blocking; throws std::system_error (what is waiting is dropped).
  void flush();
  // Drops what is waiting and cuts the file back to `size` bytes. Blocking; throws.
  void cut_back(std::uint64_t size);
  void close();

 private:
  std::unique_ptr<PartFile> file_;
  std::string batch_;
  std::uint64_t written_ = 0;
};

}  // namespace rh::downloads
