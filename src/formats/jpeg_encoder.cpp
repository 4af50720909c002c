/*
 * Compresses a picture to JPEG with libjpeg, row by row, into the output built on a file
 * descriptor. The constructor starts the compression, so the file's first bytes are buffered at
 * once; markers come next, then the rows, then Finish. These steps run through Call and CallJpeg,
 * because libjpeg's errors and failed appends arrive as a longjmp and may become a C++ exception
 * only once the C frames are gone. The callbacks find the shared TState through client_data.
 */
#include "formats/jpeg_encoder.h"

// jpeglib.h wants FILE and size_t declared before it.
#include <jpeglib.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "formats/exceptions.h"
#include "graphics/exceptions.h"

namespace formats {
namespace {

// libjpeg's compressed bytes gather here before they go to the output.
constexpr std::size_t kDestinationBytes = std::size_t{64} << 10;

}  // namespace

// Plain C data only: libjpeg's error exit jumps back over these frames.
struct TJpegEncoder::TState {
  jpeg_compress_struct Compress{};
  jpeg_error_mgr Errors{};
  std::jmp_buf Jump{};
  jpeg_destination_mgr Destination{};
  TFdOutput* Output = nullptr;
  // Set once jpeg_create_compress has returned, so the destructor leaves a struct alone that was
  // not set up.
  bool Created = false;
  JOCTET Buffer[kDestinationBytes];
  ~TState() {
    if (Created) jpeg_destroy_compress(&Compress);
  }
};

namespace {

using TState = TJpegEncoder::TState;

TState& StateOf(j_common_ptr info) { return *static_cast<TState*>(info->client_data); }

// libjpeg calls this for every fatal error and must not see it return. The
// jump lands in CallJpeg below, which reports it to the C++ frame above.
[[noreturn]] void ExitOnError(j_common_ptr info) { std::longjmp(StateOf(info).Jump, 1); }
// These two replace libjpeg's printing to stderr; its warnings are dropped and compression goes
// on.
void Silently(j_common_ptr /*info*/) {}
void SilentlyAt(j_common_ptr /*info*/, int /*level*/) {}

void InitDestination(j_compress_ptr compress) {
  TState& state = StateOf(reinterpret_cast<j_common_ptr>(compress));
  state.Destination.next_output_byte = state.Buffer;
  state.Destination.free_in_buffer = kDestinationBytes;
}

// libjpeg calls this when the buffer is full and expects all 65536 bytes to be taken, whatever
// free_in_buffer says. TRUE means there is room again; this destination does not suspend.
boolean EmptyBuffer(j_compress_ptr compress) {
  TState& state = StateOf(reinterpret_cast<j_common_ptr>(compress));
  if (!state.Output->TryAppend(state.Buffer, kDestinationBytes)) {
    ExitOnError(reinterpret_cast<j_common_ptr>(compress));
  }
  InitDestination(compress);
  return TRUE;
}

// Called from jpeg_finish_compress for the partly filled buffer: with 65000 bytes free, 536 are
// appended.
void TermDestination(j_compress_ptr compress) {
  TState& state = StateOf(reinterpret_cast<j_common_ptr>(compress));
  if (!state.Output->TryAppend(state.Buffer,
                               kDestinationBytes - state.Destination.free_in_buffer)) {
    ExitOnError(reinterpret_cast<j_common_ptr>(compress));
  }
}

// setjmp gives 0 when armed and 1 when ExitOnError jumps back. A jump runs no destructors, so a
// step must own nothing that needs one.
bool CallJpeg(TState& state, void (*step)(TState&, const void*), const void* argument) {
  if (setjmp(state.Jump)) return false;
  step(state, argument);
  return true;
}

struct TStart {
  const TEncoderShape* Shape;
  int Quality;
  bool Jfif;
};

void Start(TState& state, const void* argument) {
  const auto& start = *static_cast<const TStart*>(argument);
  jpeg_compress_struct& compress = state.Compress;
  jpeg_create_compress(&compress);
  state.Created = true;
  // jpeg_create_compress clears the struct except for err and client_data: those two are set
  // before it, the destination only after.
  compress.dest = &state.Destination;
  compress.image_width = static_cast<JDIMENSION>(start.Shape->Width);
  compress.image_height = static_cast<JDIMENSION>(start.Shape->Height);
  compress.input_components = start.Shape->Channels();
  compress.in_color_space = start.Shape->Colour ? JCS_RGB : JCS_GRAYSCALE;
  // Derives the JPEG colour space from in_color_space, so it follows that line; it also sets
  // write_JFIF_header, so our choice comes later.
  jpeg_set_defaults(&compress);
  // TRUE caps the quantization values at 255, which baseline JPEG needs even at low quality.
  jpeg_set_quality(&compress, start.Quality, TRUE);
  compress.write_JFIF_header = start.Jfif ? TRUE : FALSE;
  jpeg_start_compress(&compress, TRUE);
}

struct TMarker {
  int Code;
  std::span<const std::uint8_t> Payload;
};

void Marker(TState& state, const void* argument) {
  const auto& marker = *static_cast<const TMarker*>(argument);
  jpeg_write_marker(&state.Compress, marker.Code, marker.Payload.data(),
                    static_cast<unsigned int>(marker.Payload.size()));
}

void IccProfile(TState& state, const void* argument) {
  const auto& icc = *static_cast<const std::span<const std::uint8_t>*>(argument);
  jpeg_write_icc_profile(&state.Compress, icc.data(), static_cast<unsigned int>(icc.size()));
}

void Row(TState& state, const void* argument) {
  // libjpeg's row pointers are not const, but it only reads the rows.
  auto* row = const_cast<JSAMPLE*>(static_cast<const JSAMPLE*>(argument));
  jpeg_write_scanlines(&state.Compress, &row, 1);
}

void End(TState& state, const void* /*argument*/) { jpeg_finish_compress(&state.Compress); }

}  // namespace

TJpegEncoder::TJpegEncoder(int fd, const TEncoderShape& shape, int quality, bool jfif)
    : output_(fd), state_(std::make_unique<TState>()) {
  // 65500 itself still passes. Checked before libjpeg is touched.
  if (shape.Width > kJpegMaxDimension || shape.Height > kJpegMaxDimension) {
    throw EUnwritablePicture::TooLargeForJpeg();
  }
  TState& state = *state_;
  state.Compress.err = jpeg_std_error(&state.Errors);
  state.Errors.error_exit = ExitOnError;
  state.Errors.output_message = Silently;
  state.Errors.emit_message = SilentlyAt;
  state.Compress.client_data = &state;
  state.Destination.init_destination = InitDestination;
  state.Destination.empty_output_buffer = EmptyBuffer;
  state.Destination.term_destination = TermDestination;
  state.Output = &output_;
  const TStart start{&shape, quality, jfif};
  Call(Start, &start);
}

TJpegEncoder::~TJpegEncoder() = default;

// Throws only after CallJpeg has returned, so no exception crosses libjpeg's C frames. failed_
// stays set, and later calls throw again at once.
void TJpegEncoder::Call(void (*step)(TState&, const void*), const void* argument) {
  // After a failure libjpeg's state is undefined: nothing more reaches it.
  if (failed_ || !CallJpeg(*state_, step, argument)) {
    failed_ = true;
    throw output_.Failure();
  }
}

// Adds what is already appended, what waits in the buffer and the 4 bytes before the payload: with
// Position() 0 and 2 bytes waiting, the payload begins at 6. Taken before the write, which moves
// both counts. libjpeg refuses a payload above 65533 bytes or a marker after the first row.
std::uint64_t TJpegEncoder::WriteMarker(int code, std::span<const std::uint8_t> payload) {
  // The marker (0xFF, code) and its 16-bit length come before the payload.
  const std::uint64_t at =
      output_.Position() + (kDestinationBytes - state_->Destination.free_in_buffer) + 4;
  const TMarker marker{code, payload};
  Call(Marker, &marker);
  return at;
}

void TJpegEncoder::WriteExif(std::span<const std::uint8_t> exif) {
  if (exif.empty()) return;
  // This vector lives above Call's frame, so a jump does not pass over it and the exception frees
  // it.
  std::vector<std::uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), exif.begin(), exif.end());
  WriteMarker(0xE1, payload);
}

void TJpegEncoder::WriteIcc(std::span<const std::uint8_t> icc) {
  if (!icc.empty()) Call(IccProfile, &icc);
}

void TJpegEncoder::WriteRow(const std::uint8_t* packed) { Call(Row, packed); }

// End drains the buffer into output_ through TermDestination, so Flush has to come second. With
// fewer rows written than the height, libjpeg raises an error and Call throws.
void TJpegEncoder::Finish() {
  Call(End, nullptr);
  output_.Flush();
}

}  // namespace formats
