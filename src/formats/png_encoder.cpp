#include "formats/png_encoder.h"

#include <png.h>
#include <zlib.h>

#include <bit>
#include <csetjmp>

#include "formats/fd_output.h"
#include "graphics/exceptions.h"

namespace formats {
namespace {

// libpng reports a failure by a long jump from inside its own C frames. The
// jump lands in CallPng, whose frame and everything below it hold only plain
// C data, and the exception is thrown from there.
void OnError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
void OnWarning(png_structp /*png*/, png_const_charp /*message*/) {}

void WriteData(png_structp png, png_bytep data, std::size_t size) {
  auto* output = static_cast<TFdOutput*>(png_get_io_ptr(png));
  if (!output->TryAppend(data, size)) png_error(png, "write failed");
}
void FlushData(png_structp /*png*/) {}

using PngStep = void (*)(png_structp png, png_infop info, const void* argument);

bool CallPng(png_structp png, png_infop info, PngStep step, const void* argument) {
  if (setjmp(png_jmpbuf(png))) return false;
  step(png, info, argument);
  return true;
}

struct TStart {
  const TEncoderShape* Shape;
  const TMetadata* Metadata;
};

// Both chunks must precede the header's writing to come before the pixels.
void SetMetadata(png_structp png, png_infop info, const TMetadata& metadata) {
  if (!metadata.Exif.empty()) {
    // libpng copies the block; its pointer is not const only by age.
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(metadata.Exif.size()),
                   const_cast<png_bytep>(metadata.Exif.data()));
  }
  if (!metadata.Icc.empty()) {
    png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, metadata.Icc.data(),
                 static_cast<png_uint_32>(metadata.Icc.size()));
  }
}

void StartPicture(png_structp png, png_infop info, const void* argument) {
  const auto& start = *static_cast<const TStart*>(argument);
  const TEncoderShape& shape = *start.Shape;
  // After libpng's adaptive row filters a photograph leaves few long matches
  // for zlib to find: the run-length strategy gives files within 1% of the
  // default's in a third to a sixth of the time. Line art grows by up to 8%,
  // a picture dithered to black and white by about 20%.
  png_set_compression_strategy(png, Z_RLE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(shape.Width),
               static_cast<png_uint_32>(shape.Height), shape.BitDepth,
               shape.Colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  SetMetadata(png, info, *start.Metadata);
  png_write_info(png, info);
  // PNG's samples are big-endian; the rows come in the host's order.
  if (shape.BitDepth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
}

void WriteOneRow(png_structp png, png_infop /*info*/, const void* argument) {
  png_write_row(png, static_cast<png_const_bytep>(argument));
}

void EndPicture(png_structp png, png_infop info, const void* /*argument*/) {
  png_write_end(png, info);
}

class TPngEncoder : public TRowEncoder {
 public:
  TPngEncoder(int fd, const TEncoderShape& shape, const TMetadata& metadata) : output_(fd) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (info_ == nullptr) {
      Destroy();
      throw graphics::EOutOfMemory();
    }
    png_set_write_fn(png_, &output_, WriteData, FlushData);
    // libpng's limits on a picture's size guard its reader; what is written
    // here has passed the picture limit already.
    png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    const TStart start{&shape, &metadata};
    if (!CallPng(png_, info_, StartPicture, &start)) {
      Destroy();
      throw output_.Failure();
    }
  }
  ~TPngEncoder() override { Destroy(); }
  TPngEncoder(const TPngEncoder&) = delete;
  TPngEncoder& operator=(const TPngEncoder&) = delete;

  void WriteRow(const std::uint8_t* packed) override { Call(WriteOneRow, packed); }

  void Finish() override {
    Call(EndPicture, nullptr);
    output_.Flush();
  }

 private:
  // After a failure libpng's state is undefined: nothing more reaches it.
  void Call(PngStep step, const void* argument) {
    if (failed_ || !CallPng(png_, info_, step, argument)) {
      failed_ = true;
      throw output_.Failure();
    }
  }
  void Destroy() {
    if (png_ != nullptr) png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
  }

  TFdOutput output_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<TRowEncoder> MakePngEncoder(int fd, const TEncoderShape& shape,
                                            const TMetadata& metadata) {
  return std::make_unique<TPngEncoder>(fd, shape, metadata);
}

}  // namespace formats
