#include "downloads/part_writer.hpp"

namespace rh::downloads {

PartWriter::PartWriter(const std::filesystem::path& path, std::uint64_t keep)
    : file_(std::make_unique<PartFile>(path, keep)), written_(keep) {}

void PartWriter::add(std::string piece) {
  pending_bytes_ += piece.size();
  pending_.push_back(std::move(piece));
}

void PartWriter::flush() {
  std::vector<std::string> batch;
  batch.swap(pending_);
  pending_bytes_ = 0;
  for (const std::string& piece : batch) {
    file_->write_all(piece);
    written_ += piece.size();
  }
}

void PartWriter::cut_back(std::uint64_t size) {
  pending_.clear();
  pending_bytes_ = 0;
  file_->cut_to(size);
  written_ = size;
}

void PartWriter::close() {
  pending_.clear();
  pending_bytes_ = 0;
  file_->close();
}

}  // namespace rh::downloads
