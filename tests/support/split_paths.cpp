#include "support/split_paths.h"

#include <filesystem>
#include <memory>

#include "graphics/bmp_reader.h"
#include "graphics/bmp_writer.h"
#include "graphics/exceptions.h"
#include "stereo/commands.h"
#include "stereo/streaming_split.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"

namespace testing_support {
namespace {

// The window works on files: the anaglyph is opened from one and each frame
// saved to another, in a folder of the process's own.
const TempDir& Folder() {
  static const TempDir folder;
  return folder;
}

// What the window's save writes for the picture, read back and removed, so
// the next save makes a new file again.
std::vector<std::uint8_t> SavedBytes(const graphics::TPicture& picture, const std::string& name) {
  const std::string path = Folder().File(name);
  stereo::SaveFrame(picture, path);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {};
  std::vector<std::uint8_t> bytes = ReadFile(path);
  std::filesystem::remove(path, error);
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
  const std::string anaglyph = Folder().File("anaglyph.bmp");
  WriteFile(anaglyph, std::vector<std::uint8_t>(file.begin(), file.end()));
  try {
    // The steps of the open command, Flip Frames and the two saves.
    graphics::TPicture left, right;
    graphics::TBitmap swap;
    stereo::SplitAnaglyph(left, right, anaglyph);
    if (flip) stereo::ExchangeFrames(left, right, swap);
    out.Left = SavedBytes(left, "left.bmp");
    out.Right = SavedBytes(right, "right.bmp");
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
