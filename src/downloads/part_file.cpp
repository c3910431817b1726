/*
 * Owns a write-only POSIX descriptor for a download's partial file, turning every failing call
 * into a std::system_error that carries errno; the constructor sets the length and position before
 * any write.
 */
#include "downloads/part_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace rh::downloads {
namespace {

// The error's text is the system's alone ("No space left on device"): callers put it after
// their own prefix.
[[noreturn]] void fail(int error) { throw std::system_error(error, std::generic_category()); }

}  // namespace

std::string system_error_text(int error) { return std::generic_category().message(error); }

PartFile::PartFile(const std::filesystem::path& path, std::uint64_t keep) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) fail(errno);
  try {
    // cut_to runs inside the try because a throwing constructor gets no destructor call, so the
    // descriptor is closed here before rethrowing.
    cut_to(keep);
  } catch (...) {
    ::close(fd_);
    fd_ = -1;
    throw;
  }
}

PartFile::~PartFile() { close(); }

void PartFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void PartFile::write_all(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    // A zero-byte write with data left would otherwise loop forever, so it fails as EIO.
    if (n == 0) fail(EIO);
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PartFile::cut_to(std::uint64_t size) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail(errno);
  // ftruncate is skipped when the length already matches, but the seek still runs because open
  // leaves the position at 0.
  if (static_cast<std::uint64_t>(st.st_size) != size && ::ftruncate(fd_, static_cast<off_t>(size)) != 0) fail(errno);
  if (::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) fail(errno);
}

std::optional<std::uint64_t> file_size_of(const std::filesystem::path& path) {
  struct stat st {};
  // Folders and other non-regular entries report no size.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

void unlink_quietly(const std::filesystem::path& path) { ::unlink(path.c_str()); }

}  // namespace rh::downloads
