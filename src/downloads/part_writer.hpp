#pragma once
// What a running download has received but not yet written: pieces of the body are kept in
// memory (moved, not copied) and written to the partial file in batches of about a mebibyte,
// on the runtime's blocking pool. So the runtime's workers, which the commands and the stream
// proxy share, never wait on the disk, and a task changes threads once per batch, not once per
// piece. Only the counting methods run on a worker; open, flush and cut_back run on the pool.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "downloads/part_file.hpp"

namespace rh::downloads {

class PartWriter {
 public:
  static constexpr std::size_t kBatchBytes = std::size_t{1} << 20;

  // Opens the partial file at `keep` bytes (PartFile). Blocking; throws std::system_error.
  PartWriter(const std::filesystem::path& path, std::uint64_t keep);

  // Keeps a piece for the next flush.
  void add(std::string piece);
  // True once a batch's worth is waiting.
  bool batch_ready() const noexcept { return pending_bytes_ >= kBatchBytes; }
  std::size_t pending_bytes() const noexcept { return pending_bytes_; }
  // Bytes in the file: what it was opened with plus everything flushed since.
  std::uint64_t written() const noexcept { return written_; }

  // Writes what is waiting. Blocking; throws std::system_error (what is waiting is dropped).
  void flush();
  // Drops what is waiting and cuts the file back to `size` bytes. Blocking; throws.
  void cut_back(std::uint64_t size);
  void close();

 private:
  std::unique_ptr<PartFile> file_;
  std::vector<std::string> pending_;
  std::size_t pending_bytes_ = 0;
  std::uint64_t written_ = 0;
};

}  // namespace rh::downloads
