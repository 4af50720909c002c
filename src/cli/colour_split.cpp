#include "colour_split.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "colour/module.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Beside the executable in a build tree, in LIBDIR/stereo once installed;
// found from where the program itself lies, never from the environment.
TStereoRecoverColourPair LoadModule() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return nullptr;
  const fs::path folder = self.parent_path();
  for (const fs::path& candidate :
       {folder / STEREO_COLOUR_MODULE_FILE,
        folder / ".." / STEREO_COLOUR_LIBDIR / "stereo" / STEREO_COLOUR_MODULE_FILE}) {
    if (!fs::exists(candidate, error)) continue;
    if (void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      return reinterpret_cast<TStereoRecoverColourPair>(::dlsym(module, STEREO_COLOUR_ENTRY));
    }
  }
  return nullptr;
}

TStereoRecoverColourPair Module() {
  static const TStereoRecoverColourPair entry = LoadModule();
  return entry;
}

// The picture's rows gathered as 3 bytes a pixel, the form recovery takes.
class TGatherRows final : public graphics::TRowSink {
 public:
  TGatherRows(std::vector<std::uint8_t>& bgr, int width)
      : bgr_(bgr), width_(static_cast<std::size_t>(width)), row_(4 * width_) {}
  std::uint8_t* RowBuffer(int) override { return row_.data(); }
  void RowDone(int y) override {
    std::uint8_t* out = bgr_.data() + 3 * width_ * static_cast<std::size_t>(y);
    for (std::size_t x = 0; x < width_; ++x) std::memcpy(out + 3 * x, row_.data() + 4 * x, 3);
  }

 private:
  std::vector<std::uint8_t>& bgr_;
  std::size_t width_;
  std::vector<std::uint8_t> row_;
};

void PutRow(const std::vector<std::uint8_t>& view, std::size_t width, int y,
            std::vector<std::uint8_t>& row, graphics::TFrameSink& sink) {
  const std::uint8_t* in = view.data() + 3 * width * static_cast<std::size_t>(y);
  for (std::size_t x = 0; x < width; ++x) {
    std::memcpy(row.data() + 4 * x, in + 3 * x, 3);
    row[4 * x + 3] = 0;
  }
  sink.PutRow(y, row.data());
}

}  // namespace

bool ColourModuleLoads() { return Module() != nullptr; }

void SplitColourRows(graphics::TRowSource& source, graphics::TFrameSink& left,
                     graphics::TFrameSink& right, bool flip) {
  const graphics::TRowPicture& picture = source.Picture();
  if (picture.Width > 0 && picture.Height > 0) {
    const auto width = static_cast<std::size_t>(picture.Width);
    const std::size_t bytes = 3 * width * static_cast<std::size_t>(picture.Height);
    std::vector<std::uint8_t> anaglyph(bytes);
    TGatherRows gather(anaglyph, picture.Width);
    source.ReadRows(gather, graphics::TRowOrder::Stored);
    std::vector<std::uint8_t> leftView(bytes), rightView(bytes);
    std::array<char, 512> error{};
    if (!Module() || Module()(anaglyph.data(), picture.Width, picture.Height, leftView.data(),
                              rightView.data(), error.data(), error.size()) != 0) {
      throw std::runtime_error(error.data());
    }
    anaglyph = {};
    const auto& first = flip ? rightView : leftView;
    const auto& second = flip ? leftView : rightView;
    std::vector<std::uint8_t> row(4 * width);
    for (int y = 0; y < picture.Height; ++y) {
      PutRow(first, width, y, row, left);
      PutRow(second, width, y, row, right);
    }
  }
  left.Finish();
  right.Finish();
}

}  // namespace cli
