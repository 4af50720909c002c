#pragma once
// The Windows bitmap writer: a 40-byte info header, 32 bits a pixel, the
// frame's colour table, and the rows: in one piece from a frame's storage,
// or row by row from the streaming split into their places in the file.

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/byte_output.h"
#include "graphics/rows.h"

namespace graphics {

// The 54-byte headers plus colour table, as they precede the pixel rows of
// a width x height frame carrying `values`.
std::string BitmapFileHeaders(int width, int height, const TBitmapHeaderValues& values);
std::string BitmapFileHeaders(const TBitmap& bitmap);

// Replaces `fileName` with the bitmap's file; an empty bitmap gives a file of
// zero length. EFCreateError when the file cannot be made, EWriteError when a
// write stores fewer bytes; an existing file is left as it was on any failure.
void WriteBitmapFile(const TBitmap& bitmap, const std::string& fileName);

// The same file, written row by row into `file` (a pending file, say): byte for byte what
// WriteBitmapFile writes for a frame of this size and these header values
// (FrameHeaderOf a split picture). Rows may come in any order; runs of
// neighbouring rows are gathered into one write. EWriteError on a failed
// write.
class TBmpFrameWriter final : public TFrameSink {
 public:
  TBmpFrameWriter(TByteOutput& file, int width, int height, const TBitmapHeaderValues& values);
  bool NeedsTopDown() const override { return false; }
  void PutRow(int y, const std::uint8_t* row) override;
  void Finish() override;

 private:
  void Flush();

  TByteOutput& file_;
  int height_;
  bool topDown_;
  std::size_t rowBytes_;
  std::uint64_t pixelsAt_;
  // A block of whole storage rows [blockFirst_, blockFirst_ + blockRows_),
  // of which [low_, high_) are filled.
  std::vector<std::uint8_t> block_;
  int blockRows_;
  int blockFirst_ = 0;
  int low_ = 0;
  int high_ = 0;
  int last_ = -2;  // the storage row written last
};

}  // namespace graphics
