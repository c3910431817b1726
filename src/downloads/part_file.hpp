#pragma once
// The partial file a download writes: opened for writing at a known length, written whole,
// cut back when a piece has to be fetched again. Failures throw std::system_error.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rh::downloads {

class PartFile {
 public:
  // Opens `path` for writing (created when missing), sets its length to `keep` bytes and positions it
  // at that length, so what follows is written after exactly `keep` bytes.
  PartFile(const std::filesystem::path& path, std::uint64_t keep);
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Writes every byte (interrupted writes are repeated; a write that stores nothing fails).
  void write_all(std::string_view data);
  // Sets the file's length to `size` (callers never ask for more than it holds) and positions
  // the file there.
  void cut_to(std::uint64_t size);
  void close();

 private:
  int fd_ = -1;
};

// The size of a file, or none when its metadata cannot be read.
std::optional<std::uint64_t> file_size_of(const std::filesystem::path& path);

// Deletes a file (never a folder); a missing file or a failure is ignored.
void unlink_quietly(const std::filesystem::path& path);

// "No such file or directory": the system's text for an errno value.
std::string system_error_text(int error);

}  // namespace rh::downloads
