#include "formats/jpeg_reader.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <array>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "formats/errors.h"
#include "formats/metadata.h"
#include "formats/orientation.h"
#include "graphics/exceptions.h"

namespace formats {
namespace {

constexpr char kFormat[] = "JPEG";
constexpr std::size_t kSourceChunk = std::size_t{1} << 16;
// An APP1 segment holds at most 65533 bytes after its length.
constexpr std::size_t kMaxSegmentBytes = 0xFFFF - 2;

// What libjpeg's error manager learns before it jumps back to us. The
// jpeg_error_mgr comes first so that libjpeg's pointer to it is ours too.
struct TErrorState {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  int Code = 0;
  bool TooManyScans = false;
  std::exception_ptr Pending;  // an exception of our own source
};

struct TSourceState {
  jpeg_source_mgr Manager;
  TSequentialReader* Reader;
  TErrorState* Error;
  // The first EXIF segment's payload, "Exif\0\0" first.
  std::array<std::uint8_t, kMaxSegmentBytes> Exif;
  std::size_t ExifBytes = 0;
  // Only asked for when the caller keeps the metadata.
  TIccChunks* Icc = nullptr;
  std::array<std::uint8_t, kMaxSegmentBytes> Segment;
};

[[noreturn]] void OnError(j_common_ptr info) {
  auto* error = reinterpret_cast<TErrorState*>(info->err);
  error->Code = info->err->msg_code;
  std::longjmp(error->Jump, 1);
}

// Warnings about the data are failures here: decoding on would hand out
// grey or made-up rows. The few warnings left alone change no pixel.
void OnMessage(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  const int code = info->err->msg_code;
  if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM || code == JWRN_BOGUS_ICC) return;
  info->err->error_exit(info);
}

void Silently(j_common_ptr) {}

void OnProgress(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kJpegMaxScans) {
    reinterpret_cast<TErrorState*>(info->err)->TooManyScans = true;
    info->err->error_exit(info);
  }
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info) {
  auto* source = reinterpret_cast<TSourceState*>(info->src);
  std::span<const std::uint8_t> piece;
  try {
    piece = source->Reader->Next(kSourceChunk);
  } catch (...) {
    source->Error->Pending = std::current_exception();
  }
  if (source->Error->Pending) ERREXIT(info, JERR_FILE_READ);
  if (piece.empty()) {
    WARNMS(info, JWRN_JPEG_EOF);  // fails: see OnMessage
    return FALSE;
  }
  source->Manager.next_input_byte = piece.data();
  source->Manager.bytes_in_buffer = piece.size();
  return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
  auto* source = reinterpret_cast<TSourceState*>(info->src);
  if (count <= 0) return;
  auto left = static_cast<std::size_t>(count);
  while (left > source->Manager.bytes_in_buffer) {
    left -= source->Manager.bytes_in_buffer;
    source->Manager.bytes_in_buffer = 0;
    FillInputBuffer(info);
  }
  source->Manager.next_input_byte += left;
  source->Manager.bytes_in_buffer -= left;
}

// A marker segment's next byte, refilling the buffer as libjpeg would.
std::uint8_t NextByte(j_decompress_ptr info, TSourceState* source) {
  if (source->Manager.bytes_in_buffer == 0) FillInputBuffer(info);
  --source->Manager.bytes_in_buffer;
  return *source->Manager.next_input_byte++;
}

// The length a marker segment's first two bytes give, less those two.
std::size_t SegmentPayload(j_decompress_ptr info, TSourceState* source) {
  const unsigned high = NextByte(info, source);
  const unsigned length = high << 8 | NextByte(info, source);
  if (length < 2) ERREXIT(info, JERR_BAD_LENGTH);
  return length - 2;
}

// libjpeg would keep every APP1 segment it is asked to save, as many as a
// file holds; this keeps the first EXIF one only, in a block of its own.
boolean ReadApp1(j_decompress_ptr info) {
  auto* source = reinterpret_cast<TSourceState*>(info->src);
  const std::size_t payload = SegmentPayload(info, source);
  if (source->ExifBytes > 0) {
    SkipInputData(info, static_cast<long>(payload));
    return TRUE;
  }
  for (std::size_t i = 0; i < payload; ++i) source->Exif[i] = NextByte(info, source);
  if (payload >= 6 && std::memcmp(source->Exif.data(), "Exif\0\0", 6) == 0) {
    source->ExifBytes = payload;  // other APP1 segments (XMP) say nothing
  }
  return TRUE;
}

// ICC_PROFILE chunks go to the caller's gatherer one segment at a time, so
// at most one segment is held besides the profile itself.
boolean ReadApp2(j_decompress_ptr info) {
  auto* source = reinterpret_cast<TSourceState*>(info->src);
  const std::size_t payload = SegmentPayload(info, source);
  for (std::size_t i = 0; i < payload; ++i) source->Segment[i] = NextByte(info, source);
  try {
    source->Icc->Add({source->Segment.data(), payload});
  } catch (...) {
    source->Error->Pending = std::current_exception();
    ERREXIT(info, JERR_OUT_OF_MEMORY);
  }
  return TRUE;
}

// Runs `step` with libjpeg's errors landing here: false when one did. The
// steps keep no object with a destructor alive across a jump.
template <class Step>
bool Guarded(TErrorState& error, Step&& step) {
  if (setjmp(error.Jump) != 0) return false;
  step();
  return true;
}

[[noreturn]] void ThrowFailure(const TErrorState& error) {
  if (error.Pending) std::rethrow_exception(error.Pending);
  if (error.TooManyScans) ThrowCorrupt(kFormat);
  switch (error.Code) {
    case JWRN_JPEG_EOF:
    case JERR_INPUT_EMPTY:
    case JERR_INPUT_EOF:
      ThrowTruncated(kFormat);
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
      ThrowTooLarge(kFormat);
    case JERR_BAD_PRECISION:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_SOF_UNSUPPORTED:
    case JERR_NOTIMPL:
      ThrowUnsupported(kFormat);
    default:
      ThrowCorrupt(kFormat);
  }
}

std::uint8_t Scaled(unsigned a, unsigned b) {
  return static_cast<std::uint8_t>((a * b + 127) / 255);
}

class TJpegSource final : public graphics::TRowSource {
 public:
  TJpegSource(std::unique_ptr<TInput> input, long memoryLimit, TMetadata* metadata);
  TJpegSource(const TJpegSource&) = delete;
  TJpegSource& operator=(const TJpegSource&) = delete;

  const graphics::TRowPicture& Picture() const override { return picture_; }
  std::uint64_t HeldBytes(graphics::TRowOrder) const override { return held_; }
  void ReadRows(graphics::TRowSink& sink, graphics::TRowOrder order) override;
  int Orientation() const { return orientation_; }

 private:
  void ReadHeader();
  std::uint64_t CoefficientBytes();
  void ConvertRow(std::uint8_t* row);

  std::unique_ptr<TInput> input_;
  TSequentialReader reader_;
  TErrorState error_;
  TSourceState source_;
  jpeg_progress_mgr progress_;
  // Destroyed also when the constructor fails half way.
  struct TDecompress {
    jpeg_decompress_struct Info;
    bool Created = false;
    ~TDecompress() {
      if (Created) jpeg_destroy_decompress(&Info);
    }
  } decompress_;
  jpeg_decompress_struct& info_ = decompress_.Info;
  graphics::TRowPicture picture_;
  bool cmyk_ = false;
  int orientation_ = 1;
  std::uint64_t held_ = 0;
  std::vector<std::uint8_t> scratch_;  // a CMYK row, or a row no one wants
};

TJpegSource::TJpegSource(std::unique_ptr<TInput> input, long memoryLimit, TMetadata* metadata)
    : input_(std::move(input)), reader_(*input_) {
  std::memset(&info_, 0, sizeof info_);
  info_.err = jpeg_std_error(&error_.Manager);
  error_.Manager.error_exit = OnError;
  error_.Manager.emit_message = OnMessage;
  error_.Manager.output_message = Silently;
  if (!Guarded(error_, [this] { jpeg_create_decompress(&info_); })) ThrowFailure(error_);
  decompress_.Created = true;
  source_.Manager.init_source = InitSource;
  source_.Manager.fill_input_buffer = FillInputBuffer;
  source_.Manager.skip_input_data = SkipInputData;
  source_.Manager.resync_to_restart = jpeg_resync_to_restart;
  source_.Manager.term_source = TermSource;
  source_.Manager.next_input_byte = nullptr;
  source_.Manager.bytes_in_buffer = 0;
  source_.Reader = &reader_;
  source_.Error = &error_;
  info_.src = &source_.Manager;
  progress_.progress_monitor = OnProgress;
  info_.progress = &progress_;
  info_.mem->max_memory_to_use = memoryLimit;
  TIccChunks icc;
  if (metadata != nullptr) source_.Icc = &icc;
  ReadHeader();
  source_.Icc = nullptr;
  if (metadata == nullptr) return;
  if (source_.ExifBytes > 0) metadata->Exif = UprightExif({source_.Exif.data(), source_.ExifBytes});
  metadata->Icc = icc.Profile();
}

void TJpegSource::ReadHeader() {
  if (!Guarded(error_, [this] {
        jpeg_set_marker_processor(&info_, JPEG_APP0 + 1, ReadApp1);
        if (source_.Icc != nullptr) jpeg_set_marker_processor(&info_, JPEG_APP0 + 2, ReadApp2);
        jpeg_read_header(&info_, TRUE);
      })) {
    ThrowFailure(error_);
  }
  CheckPictureSize(kFormat, info_.image_width, info_.image_height);
  switch (info_.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      info_.out_color_space = JCS_EXT_BGRX;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      info_.out_color_space = JCS_CMYK;
      cmyk_ = true;
      break;
    default:
      ThrowUnsupported(kFormat);
  }
  if (source_.ExifBytes > 0) {
    orientation_ = OrientationFromExifSegment({source_.Exif.data(), source_.ExifBytes});
  }
  picture_.Width = static_cast<int>(info_.image_width);
  picture_.Height = static_cast<int>(info_.image_height);
  picture_.SourceFormat = info_.num_components == 1 ? graphics::pf8bit : graphics::pf24bit;
  held_ = CoefficientBytes();
}

// A file of several scans (progressive, or sequential with its components
// apart) is held by libjpeg as coefficients until its last scan: 64 of 2
// bytes for every 8 x 8 block, each component rounded up to whole MCUs.
// Its row buffers, counted as four MCU rows of every component at full
// width, come on top.
std::uint64_t TJpegSource::CoefficientBytes() {
  if (!jpeg_has_multiple_scans(&info_)) return 0;
  const auto roundUp = [](std::uint64_t value, std::uint64_t step) {
    return (value + step - 1) / step * step;
  };
  const std::uint64_t mcuRows = std::uint64_t{DCTSIZE} * info_.max_v_samp_factor;
  const std::uint64_t rowBytes =
      roundUp(info_.image_width, std::uint64_t{DCTSIZE} * info_.max_h_samp_factor);
  std::uint64_t bytes = 0;
  for (int c = 0; c < info_.num_components; ++c) {
    const jpeg_component_info& component = info_.comp_info[c];
    bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
             roundUp(component.height_in_blocks, component.v_samp_factor) * DCTSIZE2 *
             sizeof(JCOEF);
    bytes += 4 * mcuRows * rowBytes;
  }
  return bytes;
}

// libjpeg's extended RGB forms fill the fourth byte with 0xFF; ours is 0.
// CMYK is inverted (255 is no ink) with or without Adobe's marker.
void TJpegSource::ConvertRow(std::uint8_t* row) {
  const int width = picture_.Width;
  if (!cmyk_) {
    for (int x = 0; x < width; ++x) row[4 * x + 3] = 0;
    return;
  }
  const std::uint8_t* from = scratch_.data();
  for (int x = 0; x < width; ++x, from += 4, row += 4) {
    const unsigned c = from[0], m = from[1], y = from[2], k = from[3];
    row[0] = Scaled(y, k);
    row[1] = Scaled(m, k);
    row[2] = Scaled(c, k);
    row[3] = 0;
  }
}

void TJpegSource::ReadRows(graphics::TRowSink& sink, graphics::TRowOrder) {
  try {
    scratch_.resize(std::size_t{4} * static_cast<std::size_t>(picture_.Width));
  } catch (const std::bad_alloc&) {
    throw graphics::EOutOfMemory();
  }
  if (!Guarded(error_, [this] { jpeg_start_decompress(&info_); })) ThrowFailure(error_);
  for (int y = 0; y < picture_.Height; ++y) {
    const bool wanted = sink.WantsRow(y);
    std::uint8_t* row = wanted ? sink.RowBuffer(y) : scratch_.data();
    JSAMPROW target = cmyk_ ? scratch_.data() : row;
    JDIMENSION read = 0;
    if (!Guarded(error_,
                 [this, &target, &read] { read = jpeg_read_scanlines(&info_, &target, 1); })) {
      ThrowFailure(error_);
    }
    if (read != 1) ThrowCorrupt(kFormat);
    if (!wanted) continue;
    ConvertRow(row);
    sink.RowDone(y);
  }
  // The rest of the file up to its end marker: a cut one fails here too.
  if (!Guarded(error_, [this] { jpeg_finish_decompress(&info_); })) ThrowFailure(error_);
}

}  // namespace

std::unique_ptr<graphics::TRowSource> OpenJpegRows(std::unique_ptr<TInput> input, long memoryLimit,
                                                   TMetadata* metadata) {
  auto decoder = std::make_unique<TJpegSource>(std::move(input), memoryLimit, metadata);
  const int orientation = decoder->Orientation();
  return Oriented(std::move(decoder), orientation);
}

}  // namespace formats
