#include "downloads/part_writer.hpp"

namespace rh::downloads {

PartWriter::PartWriter(const std::filesystem::path& path, std::uint64_t keep)
    : file_(std::make_unique<PartFile>(path, keep)), written_(keep) {}

void PartWriter::add(std::string& piece) {
  if (batch_.empty()) {
    batch_.swap(piece);
  } else {
    batch_.append(piece);
  }
  piece.clear();
}

void PartWriter::flush() {
  if (batch_.empty()) return;
  // What could not be written is dropped all the same (the caller fails or cuts back).
  struct Drop {
    std::string& batch;
    ~Drop() { batch.clear(); }
  } drop{batch_};
  file_->write_all(batch_);
  written_ += batch_.size();
}

void PartWriter::cut_back(std::uint64_t size) {
  batch_.clear();
  file_->cut_to(size);
  written_ = size;
}

void PartWriter::close() {
  batch_.clear();
  file_->close();
}

}  // namespace rh::downloads
