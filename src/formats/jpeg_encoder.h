#pragma once
// JPEG on libjpeg-turbo: baseline, 8-bit grey with one component or colour
// as YCbCr (libjpeg's default 2 x 2 chroma subsampling), written row by row.

#include <cstdint>
#include <memory>
#include <span>

#include "formats/fd_output.h"
#include "formats/row_encoder.h"

namespace formats {

// JPEG's frame header cannot describe a larger picture.
inline constexpr int kJpegMaxDimension = 65500;

class TJpegEncoder : public TRowEncoder {
 public:
  // EUnwritablePicture for a picture JPEG cannot hold. `jfif`: whether the
  // JFIF marker opens the file (a Multi-Picture file opens with Exif instead).
  TJpegEncoder(int fd, const TEncoderShape& shape, int quality, bool jfif = true);
  ~TJpegEncoder() override;
  TJpegEncoder(const TJpegEncoder&) = delete;
  TJpegEncoder& operator=(const TJpegEncoder&) = delete;

  // An application marker (code 0xE0 + n) with `payload`, before the first
  // row. Gives the file offset at which the payload begins, for patching.
  std::uint64_t WriteMarker(int code, std::span<const std::uint8_t> payload);
  // Before the first row: `exif` (TIFF bytes, at most kMaxExifBytes) as an
  // APP1 Exif segment, when not empty.
  void WriteExif(std::span<const std::uint8_t> exif);
  // Before the first row: `icc` as ICC_PROFILE chunks in APP2 segments,
  // when not empty.
  void WriteIcc(std::span<const std::uint8_t> icc);

  void WriteRow(const std::uint8_t* packed) override;
  void Finish() override;

  // The bytes encoded so far are all appended here; after Finish, its
  // position is the file's size.
  TFdOutput& Output() { return output_; }

  // libjpeg's objects, kept apart from C++ members: its error exit jumps
  // back over every frame between libjpeg and this encoder.
  struct TState;

 private:
  void Call(void (*step)(TState&, const void*), const void* argument);

  TFdOutput output_;
  std::unique_ptr<TState> state_;
  bool failed_ = false;
};

}  // namespace formats
