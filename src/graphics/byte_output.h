#pragma once
// Where a writer puts its bytes: a pending file, or memory for tests and
// fuzzing. Both writes store everything or throw EWriteError.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace graphics {

class TByteOutput {
 public:
  virtual ~TByteOutput() = default;
  // At the current end of what was written in order.
  virtual void Write(std::span<const std::byte> bytes) = 0;
  // At `offset`, which may lie past the end; the gap reads as zeros.
  virtual void WriteAt(std::span<const std::byte> bytes, std::uint64_t offset) = 0;
};

class TMemoryOutput final : public TByteOutput {
 public:
  void Write(std::span<const std::byte> bytes) override { WriteAt(bytes, end_); }
  void WriteAt(std::span<const std::byte> bytes, std::uint64_t offset) override {
    const auto at = static_cast<std::size_t>(offset);
    if (bytes_.size() < at + bytes.size()) bytes_.resize(at + bytes.size());
    if (!bytes.empty()) std::memcpy(bytes_.data() + at, bytes.data(), bytes.size());
    if (at + bytes.size() > end_ && at <= end_) end_ = at + bytes.size();
  }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t end_ = 0;
};

}  // namespace graphics
