#include "formats/png_reader.h"

#include <png.h>

#include <array>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "formats/errors.h"
#include "formats/metadata.h"
#include "formats/orientation.h"
#include "graphics/exceptions.h"

namespace formats {
namespace {

constexpr char kFormat[] = "PNG";
// Chunks we never look at are skipped unread rather than kept in memory.
constexpr png_byte kIgnoredChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0hIST\0sBIT";
constexpr int kIgnoredChunkCount = 7;

// What libpng's transforms leave of a row: one byte a pixel for grey and
// palette indices, three for colour.
enum class TLayout { Grey, Palette, Rgb };

int BytesPerPixel(TLayout layout) { return layout == TLayout::Rgb ? 3 : 1; }

class TPngSource final : public graphics::TRowSource {
 public:
  TPngSource(std::unique_ptr<TInput> input, TMetadata* metadata);
  TPngSource(const TPngSource&) = delete;
  TPngSource& operator=(const TPngSource&) = delete;

  const graphics::TRowPicture& Picture() const override { return picture_; }
  std::uint64_t HeldBytes(graphics::TRowOrder order) const override;
  void ReadRows(graphics::TRowSink& sink, graphics::TRowOrder order) override;
  int Orientation() const { return orientation_; }

 private:
  static void OnError(png_structp png, png_const_charp message);
  static void OnWarning(png_structp, png_const_charp) {}
  static void ReadData(png_structp png, png_bytep data, png_size_t length);
  [[noreturn]] void ThrowFailure();
  template <class Step>
  bool Guarded(Step&& step);

  void ReadHeader();
  void ReadMetadata(TMetadata& metadata);
  void SetTransforms();
  void ReadStreaming(graphics::TRowSink& sink);
  void ReadInterlaced(graphics::TRowSink& sink);
  void ExpandRow(const std::uint8_t* from, std::uint8_t* to) const;

  std::unique_ptr<TInput> input_;
  TSequentialReader reader_;
  // Destroyed also when the constructor fails half way.
  struct TPng {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~TPng() {
      if (Png != nullptr) png_destroy_read_struct(&Png, Info != nullptr ? &Info : nullptr, nullptr);
    }
  } structs_;
  png_structp& png_ = structs_.Png;
  png_infop& info_ = structs_.Info;
  bool truncated_ = false;
  std::exception_ptr pending_;
  graphics::TRowPicture picture_;
  TLayout layout_ = TLayout::Rgb;
  bool interlaced_ = false;
  int orientation_ = 1;
  std::array<std::uint8_t, 4 * 256> palette_{};  // B, G, R, 0; missing entries black
};

void TPngSource::OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void TPngSource::ReadData(png_structp png, png_bytep data, png_size_t length) {
  auto* self = static_cast<TPngSource*>(png_get_io_ptr(png));
  std::size_t read = 0;
  try {
    read = self->reader_.Read(data, length);
  } catch (...) {
    self->pending_ = std::current_exception();
  }
  if (self->pending_) png_error(png, "read");
  if (read != length) {
    self->truncated_ = true;
    png_error(png, "truncated");
  }
}

// libpng jumps back here on an error; the steps keep no object with a
// destructor alive across the jump.
template <class Step>
bool TPngSource::Guarded(Step&& step) {
  if (setjmp(png_jmpbuf(png_)) != 0) return false;
  step();
  return true;
}

void TPngSource::ThrowFailure() {
  if (pending_) std::rethrow_exception(pending_);
  if (truncated_) ThrowTruncated(kFormat);
  ThrowCorrupt(kFormat);
}

TPngSource::TPngSource(std::unique_ptr<TInput> input, TMetadata* metadata)
    : input_(std::move(input)), reader_(*input_) {
  png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
  if (png_ != nullptr) info_ = png_create_info_struct(png_);
  if (png_ == nullptr || info_ == nullptr) throw graphics::EOutOfMemory();
  png_set_read_fn(png_, this, ReadData);
  // Our own pixel limit decides, not libpng's default million-pixel width.
  png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, kIgnoredChunkCount);
  // The profile is decompressed only for a caller that keeps it.
  if (metadata != nullptr) {
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_AS_DEFAULT,
                                reinterpret_cast<png_const_bytep>("iCCP"), 1);
  }
  ReadHeader();
  if (metadata != nullptr) ReadMetadata(*metadata);
}

// Only what comes before the pixels: an eXIf chunk after them is not seen.
void TPngSource::ReadMetadata(TMetadata& metadata) {
  png_uint_32 exifBytes = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png_, info_, &exifBytes, &exif) != 0 && exif != nullptr) {
    metadata.Exif = UprightExif({exif, exifBytes});
  }
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileBytes = 0;
  if (png_get_iCCP(png_, info_, &name, &compression, &profile, &profileBytes) != 0 &&
      profile != nullptr && profileBytes <= kMaxIccBytes) {
    metadata.Icc.assign(profile, profile + profileBytes);
  }
}

void TPngSource::ReadHeader() {
  if (!Guarded([this] { png_read_info(png_, info_); })) ThrowFailure();
  CheckPictureSize(kFormat, png_get_image_width(png_, info_), png_get_image_height(png_, info_));
  picture_.Width = static_cast<int>(png_get_image_width(png_, info_));
  picture_.Height = static_cast<int>(png_get_image_height(png_, info_));
  interlaced_ = png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE;
  const int colourType = png_get_color_type(png_, info_);
  picture_.SourceFormat = colourType & PNG_COLOR_MASK_COLOR ? graphics::pf24bit : graphics::pf8bit;

  png_uint_32 exifBytes = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png_, info_, &exifBytes, &exif) != 0 && exif != nullptr) {
    orientation_ = OrientationFromTiffBytes({exif, exifBytes});
  }
  png_colorp palette = nullptr;
  int entries = 0;
  if (png_get_PLTE(png_, info_, &palette, &entries) != 0) {
    for (int i = 0; i < entries && i < 256; ++i) {
      palette_[4 * i] = palette[i].blue;
      palette_[4 * i + 1] = palette[i].green;
      palette_[4 * i + 2] = palette[i].red;
    }
  }
  if (!Guarded([this] { SetTransforms(); })) ThrowFailure();
}

// libpng brings every form down to 8-bit grey, palette indices or RGB; our
// own loop widens that to B, G, R, 0, faster than libpng's filler and the
// same form for interlaced pictures, which are held compact.
void TPngSource::SetTransforms() {
  const int colourType = png_get_color_type(png_, info_);
  const int depth = png_get_bit_depth(png_, info_);
  if (depth == 16) png_set_strip_16(png_);
  if (colourType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png_);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_packing(png_);
    layout_ = TLayout::Palette;
  } else if (!(colourType & PNG_COLOR_MASK_COLOR)) {
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(png_);
    layout_ = TLayout::Grey;
  } else {
    layout_ = TLayout::Rgb;
  }
  if (interlaced_) png_set_interlace_handling(png_);
  png_read_update_info(png_, info_);
  const std::size_t expected =
      static_cast<std::size_t>(BytesPerPixel(layout_)) * static_cast<std::size_t>(picture_.Width);
  if (png_get_rowbytes(png_, info_) != expected) png_error(png_, "layout");
}

// An interlaced picture is held in its compact form; libpng's own two rows
// (at up to 8 bytes a pixel) and its zlib window come on top.
std::uint64_t TPngSource::HeldBytes(graphics::TRowOrder) const {
  if (!interlaced_) return 0;
  constexpr std::uint64_t kLibraryBytes = std::uint64_t{1} << 20;
  const auto width = static_cast<std::uint64_t>(picture_.Width);
  const std::uint64_t stride = static_cast<std::uint64_t>(BytesPerPixel(layout_)) * width;
  return stride * static_cast<std::uint64_t>(picture_.Height) + 2 * 8 * (width + 8) + kLibraryBytes;
}

void TPngSource::ReadRows(graphics::TRowSink& sink, graphics::TRowOrder) {
  if (interlaced_) {
    ReadInterlaced(sink);
  } else {
    ReadStreaming(sink);
  }
  // The chunks after the pixels up to IEND: a cut or broken end fails too.
  if (!Guarded([this] { png_read_end(png_, info_); })) ThrowFailure();
}

void TPngSource::ReadStreaming(graphics::TRowSink& sink) {
  std::vector<std::uint8_t> compact;
  try {
    compact.resize(static_cast<std::size_t>(BytesPerPixel(layout_)) *
                   static_cast<std::size_t>(picture_.Width));
  } catch (const std::bad_alloc&) {
    throw graphics::EOutOfMemory();
  }
  std::uint8_t* row = compact.data();
  for (int y = 0; y < picture_.Height; ++y) {
    if (!Guarded([this, row] { png_read_row(png_, row, nullptr); })) ThrowFailure();
    if (!sink.WantsRow(y)) continue;
    ExpandRow(row, sink.RowBuffer(y));
    sink.RowDone(y);
  }
}

void TPngSource::ReadInterlaced(graphics::TRowSink& sink) {
  const std::size_t stride =
      static_cast<std::size_t>(BytesPerPixel(layout_)) * static_cast<std::size_t>(picture_.Width);
  // Unfilled: the seven passes together write every pixel before one is read.
  std::unique_ptr<std::uint8_t[]> held;
  try {
    held = std::make_unique_for_overwrite<std::uint8_t[]>(
        stride * static_cast<std::size_t>(picture_.Height));
  } catch (const std::bad_alloc&) {
    throw graphics::EOutOfMemory();
  }
  const int passes = PNG_INTERLACE_ADAM7_PASSES;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < picture_.Height; ++y) {
      std::uint8_t* row = held.get() + stride * static_cast<std::size_t>(y);
      if (!Guarded([this, row] { png_read_row(png_, row, nullptr); })) ThrowFailure();
    }
  }
  for (int y = 0; y < picture_.Height; ++y) {
    if (!sink.WantsRow(y)) continue;
    ExpandRow(held.get() + stride * static_cast<std::size_t>(y), sink.RowBuffer(y));
    sink.RowDone(y);
  }
}

void TPngSource::ExpandRow(const std::uint8_t* from, std::uint8_t* to) const {
  const int width = picture_.Width;
  switch (layout_) {
    case TLayout::Grey:
      for (int x = 0; x < width; ++x, to += 4) {
        to[0] = to[1] = to[2] = from[x];
        to[3] = 0;
      }
      break;
    case TLayout::Palette:
      for (int x = 0; x < width; ++x, to += 4) std::memcpy(to, palette_.data() + 4 * from[x], 4);
      break;
    case TLayout::Rgb:
      for (int x = 0; x < width; ++x, to += 4, from += 3) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = 0;
      }
      break;
  }
}

}  // namespace

std::unique_ptr<graphics::TRowSource> OpenPngRows(std::unique_ptr<TInput> input,
                                                  TMetadata* metadata) {
  auto decoder = std::make_unique<TPngSource>(std::move(input), metadata);
  const int orientation = decoder->Orientation();
  return Oriented(std::move(decoder), orientation);
}

}  // namespace formats
