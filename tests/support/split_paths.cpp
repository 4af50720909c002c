#include "support/split_paths.h"

#include <memory>

#include "graphics/bmp_reader.h"
#include "graphics/bmp_writer.h"
#include "graphics/exceptions.h"
#include "stereo/commands.h"
#include "stereo/streaming_split.h"

namespace testing_support {
namespace {

std::vector<std::uint8_t> SavedBytes(const graphics::TBitmap& frame) {
  if (frame.Empty()) return {};
  const std::string headers = graphics::BitmapFileHeaders(frame);
  std::vector<std::uint8_t> bytes(headers.begin(), headers.end());
  bytes.insert(bytes.end(), frame.StorageBytes(), frame.StorageBytes() + frame.StorageSize());
  return bytes;
}

// The BMP writer claiming that it can only append: the source then has to
// give its rows top row first.
class TTopDownOnly final : public graphics::TFrameSink {
 public:
  explicit TTopDownOnly(graphics::TFrameSink& inner) : inner_(inner) {}
  bool NeedsTopDown() const override { return true; }
  void PutRow(int y, const std::uint8_t* row) override {
    if (y != next_++) throw std::logic_error("rows out of order");
    inner_.PutRow(y, row);
  }
  void Finish() override { inner_.Finish(); }

 private:
  graphics::TFrameSink& inner_;
  int next_ = 0;
};

}  // namespace

SplitFiles WindowSplit(std::span<const std::uint8_t> file, bool flip) {
  SplitFiles out;
  try {
    graphics::TMemoryStream stream(file);
    graphics::TBitmap left, right, swap;
    graphics::ReadBitmapFile(stream, left);
    stereo::SplitFrames(left, right);
    if (flip) {
      swap.Assign(left);
      left.Assign(right);
      right.Assign(swap);
    }
    out.Left = SavedBytes(left);
    out.Right = SavedBytes(right);
  } catch (const graphics::Exception& e) {
    out = {{}, {}, e.Message()};
  }
  return out;
}

SplitFiles StreamingSplit(std::span<const std::uint8_t> file, bool flip, bool topDown,
                          const frames::TAnaglyphScheme& scheme) {
  SplitFiles out;
  try {
    graphics::TMemoryStream stream(file);
    const std::unique_ptr<graphics::TRowSource> source = graphics::OpenBitmapRows(stream);
    const graphics::TRowPicture& picture = source->Picture();
    const graphics::TBitmapHeaderValues values =
        graphics::FrameHeaderOf(picture.Header, picture.NeedsConversion);
    graphics::TMemoryOutput left, right;
    graphics::TBmpFrameWriter leftWriter(left, picture.Width, picture.Height, values);
    graphics::TBmpFrameWriter rightWriter(right, picture.Width, picture.Height, values);
    TTopDownOnly leftInOrder(leftWriter), rightInOrder(rightWriter);
    if (topDown) {
      stereo::SplitRows(*source, leftInOrder, rightInOrder, flip, scheme);
    } else {
      stereo::SplitRows(*source, leftWriter, rightWriter, flip, scheme);
    }
    out.Left = left.Bytes();
    out.Right = right.Bytes();
  } catch (const graphics::Exception& e) {
    out = {{}, {}, e.Message()};
  }
  return out;
}

}  // namespace testing_support
