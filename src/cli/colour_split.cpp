#include "colour_split.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "colour/module.h"
#include "messages.h"
#include "modules.h"

namespace cli {
namespace {

// The module's entry, or why there is none.
struct TModule {
  TStereoRecoverColourPair Entry = nullptr;
  std::string Error;
};

const TModuleFile& ColourModuleFile() {
  static const TModuleFile file(STEREO_COLOUR_MODULE_FILE);
  return file;
}

TModule LoadModule() {
  const TModuleEntry found = ColourModuleFile().Find(STEREO_COLOUR_ENTRY);
  return {reinterpret_cast<TStereoRecoverColourPair>(found.Entry), found.Error};
}

const TModule& Module() {
  static const TModule module = LoadModule();
  return module;
}

// The film entries, or why there are none.
struct TFilmEntries {
  TStereoColourFilmOpen Open = nullptr;
  TStereoColourFilmFrame Frame = nullptr;
  TStereoColourFilmClose Close = nullptr;
  std::string Error;
};

TFilmEntries LoadFilmEntries() {
  const TModuleFile& file = ColourModuleFile();
  const TModuleEntry open = file.Find(STEREO_COLOUR_FILM_OPEN_ENTRY);
  const TModuleEntry frame = file.Find(STEREO_COLOUR_FILM_FRAME_ENTRY);
  const TModuleEntry close = file.Find(STEREO_COLOUR_FILM_CLOSE_ENTRY);
  std::string error = !open.Entry ? open.Error : !frame.Entry ? frame.Error : close.Error;
  return {reinterpret_cast<TStereoColourFilmOpen>(open.Entry),
          reinterpret_cast<TStereoColourFilmFrame>(frame.Entry),
          reinterpret_cast<TStereoColourFilmClose>(close.Entry), error};
}

const TFilmEntries& FilmEntries() {
  static const TFilmEntries entries = LoadFilmEntries();
  if (!entries.Open || !entries.Frame || !entries.Close)
    throw EToolFailure({&failures::kColourFailed, {entries.Error}});
  return entries;
}

// The module's text, which may end in a newline (OpenCV's do), as one line.
std::string Trimmed(const char* text) {
  std::string line = text;
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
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

// The views' rows into the sinks as the module hands them over, a band at a
// time in the bands this keeps for it. A sink's failure cannot cross the
// module's C boundary, so it is kept and thrown again once the module has
// returned.
struct TRowsToSinks {
  graphics::TFrameSink& First;
  graphics::TFrameSink& Second;
  bool Flip;
  std::size_t Width;
  int BandRows;
  formats::TRowEncoder* Depth;
  std::vector<std::uint8_t> LeftBand, RightBand;
  std::vector<std::uint16_t> DepthBand;
  std::vector<std::uint8_t> Row;
  std::exception_ptr Failure;

  TRowsToSinks(graphics::TFrameSink& first, graphics::TFrameSink& second, bool flip,
               formats::TRowEncoder* depth, int width, int height)
      : First(first),
        Second(second),
        Flip(flip),
        Width(static_cast<std::size_t>(width)),
        BandRows(
            std::min(std::max(static_cast<int>(kBandBytes / (6 * Width)), kLeastBandRows), height)),
        Depth(depth),
        LeftBand(3 * Width * static_cast<std::size_t>(BandRows)),
        RightBand(LeftBand.size()),
        DepthBand(depth ? Width * static_cast<std::size_t>(BandRows) : 0),
        Row(4 * Width) {}

  TStereoColourSink Sink() {
    return {LeftBand.data(), RightBand.data(),    Depth ? DepthBand.data() : nullptr,
            BandRows,        &TRowsToSinks::Take, this};
  }

  void Put(int y, const std::uint8_t* view, graphics::TFrameSink& sink) {
    for (std::size_t x = 0; x < Width; ++x) {
      std::memcpy(Row.data() + 4 * x, view + 3 * x, 3);
      Row[4 * x + 3] = 0;
    }
    sink.PutRow(y, Row.data());
  }

  static int Take(void* context, int y, int count) {
    auto& self = *static_cast<TRowsToSinks*>(context);
    try {
      for (int i = 0; i < count; ++i) {
        const std::size_t at = 3 * self.Width * static_cast<std::size_t>(i);
        const std::uint8_t* left = self.LeftBand.data() + at;
        const std::uint8_t* right = self.RightBand.data() + at;
        self.Put(y + i, self.Flip ? right : left, self.First);
        self.Put(y + i, self.Flip ? left : right, self.Second);
        if (self.Depth) {
          const std::uint16_t* depth =
              self.DepthBand.data() + self.Width * static_cast<std::size_t>(i);
          self.Depth->WriteRow(reinterpret_cast<const std::uint8_t*>(depth));
        }
      }
      return 0;
    } catch (...) {
      self.Failure = std::current_exception();
      return 1;
    }
  }

  // Bands of a few MiB keep every thread of the module busy on a band and
  // the memory small beside the picture's own.
  static constexpr std::size_t kBandBytes = std::size_t{4} << 20;
  static constexpr int kLeastBandRows = 32;
};

}  // namespace

std::string ColourModuleError() { return Module().Error; }

// The module reads the gathered picture in place (3 bytes a pixel) and
// writes into the caller's bands; its working copy and its libraries take
// at most some 150 MiB (the copy stops growing at 5.6 megapixels). A byte a
// pixel more covers the bands and slack; its final pass composes a few dozen
// rows at a time, some 2 KiB a column.
std::uint64_t ColourHeldBytes(const graphics::TRowPicture& picture) {
  constexpr std::uint64_t kBytesPerPixel = 4;
  constexpr std::uint64_t kBytesPerColumn = 2048;
  constexpr std::uint64_t kWorkingBytes = std::uint64_t{192} << 20;
  if (picture.Width <= 0 || picture.Height <= 0) return 0;
  const auto width = static_cast<std::uint64_t>(picture.Width);
  return kBytesPerPixel * width * static_cast<std::uint64_t>(picture.Height) +
         kBytesPerColumn * width + kWorkingBytes;
}

void SplitColourRows(graphics::TRowSource& source, graphics::TFrameSink& left,
                     graphics::TFrameSink& right, bool flip, const frames::TAnaglyphScheme& scheme,
                     formats::TRowEncoder* depth) {
  const graphics::TRowPicture& picture = source.Picture();
  if (picture.Width > 0 && picture.Height > 0) {
    const auto width = static_cast<std::size_t>(picture.Width);
    const std::size_t bytes = 3 * width * static_cast<std::size_t>(picture.Height);
    std::vector<std::uint8_t> anaglyph(bytes);
    TGatherRows gather(anaglyph, picture.Width);
    source.ReadRows(gather, graphics::TRowOrder::Stored);
    TRowsToSinks rows(left, right, flip, depth, picture.Width, picture.Height);
    const TStereoColourScheme channels = StereoColourScheme(scheme);
    const TStereoColourSink sink = rows.Sink();
    std::array<char, 512> error{};
    const TStereoRecoverColourPair entry = Module().Entry;
    const int status = entry ? entry(anaglyph.data(), picture.Width, picture.Height, &channels,
                                     &sink, error.data(), error.size())
                             : 1;
    if (rows.Failure) std::rethrow_exception(rows.Failure);
    if (status != 0) throw EToolFailure({&failures::kColourFailed, {Trimmed(error.data())}});
  }
  left.Finish();
  right.Finish();
  if (depth) depth->Finish();
}

TFilmColour::~TFilmColour() {
  if (state_) FilmEntries().Close(state_);
}

void TFilmColour::Recover(const std::uint8_t* bgr, int width, int height, std::uint8_t* left,
                          std::uint8_t* right, bool cut) {
  const TFilmEntries& entries = FilmEntries();
  std::array<char, 512> error{};
  if (!state_ || width != width_ || height != height_) {
    if (state_) entries.Close(std::exchange(state_, nullptr));
    const TStereoColourScheme channels = StereoColourScheme(scheme_);
    state_ = entries.Open(width, height, &channels, error.data(), error.size());
    if (!state_) throw EToolFailure({&failures::kColourFailed, {Trimmed(error.data())}});
    width_ = width, height_ = height;
    cut = true;
  }
  if (entries.Frame(state_, bgr, left, right, cut ? 1 : 0, error.data(), error.size()) != 0)
    throw EToolFailure({&failures::kColourFailed, {Trimmed(error.data())}});
}

}  // namespace cli
