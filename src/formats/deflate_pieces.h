#pragma once
// Rows deflated in pieces on the shared cores (formats/cores.h): the caller
// gathers a few rows into a piece and hands it to a helper, which filters
// and compresses it, while the caller gathers the next; the pieces come back
// to the caller in order. Memory is the pieces in flight, a few hundred KiB
// each, never the picture.
//
// PNG's engine is zlib, mostly without its search for matches: on filtered
// photographs a match is rare, and the Huffman coding of the bytes is what
// makes the file. Its Huffman-only strategy, or run-length for a piece of
// flat areas, gradients or line art, gives files as small as its default in
// a third to a sixth of the time; libdeflate's fastest level, faster still,
// makes them 15% larger on a 6000 x 4000 photograph (9.8 MB against 8.5 MB a
// frame). TIFF's strips, each a whole stream, go to libdeflate at libtiff's
// own level: the files libtiff made, compressed side by side.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "formats/cores.h"
#include "formats/row_encoder.h"

namespace formats {

// zlib's header for a stream of 32 KiB windows compressed at the fastest
// setting: CMF 0x78, FLG 0x01 (FCHECK makes the pair a multiple of 31).
constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01};

// Checksums on libdeflate, several times faster than zlib's.
std::uint32_t Adler32(std::uint32_t adler, std::span<const std::uint8_t> bytes);
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);
// The Adler-32 of two runs of bytes one after the other, from theirs.
std::uint32_t CombineAdler32(std::uint32_t first, std::uint32_t second, std::uint64_t secondSize);
// zlib's checksum and PNG's every field are big-endian.
void PutBigEndian32(std::uint8_t* out, std::uint32_t value);

class TParallelDeflate {
 public:
  enum class TForm {
    // PNG's image data: each row behind its filter's type byte, filtered as
    // libpng would (formats/png_filter.h). The pieces are parts of one raw
    // Deflate stream: every piece but the last ends in a sync flush, which
    // closes its last block on a byte boundary, so they join end to end.
    // Neither strategy reaches back past one byte, so a piece needs no
    // dictionary of the one before: a run across a seam merely starts anew.
    PngStream,
    // TIFF's strips with the horizontal predictor: every sample less the
    // one a pixel to its left. Each piece is one strip, a whole zlib stream.
    TiffStrips,
  };

  // What a piece gave: `Bytes` are the caller's until the next call.
  struct TDeflated {
    std::span<std::uint8_t> Bytes;
    // PNG's pieces: the Adler-32 of the filtered bytes, and how many.
    std::uint32_t Adler = 1;
    std::uint64_t Size = 0;
    bool First = false;
    bool Last = false;
  };
  // Called on the caller's thread, one piece after another in order.
  using TStore = std::function<void(const TDeflated&)>;

  TParallelDeflate(const TEncoderShape& shape, TForm form, int rowsPerPiece, TStore store);
  // Pieces not yet started are dropped; those running are waited for.
  ~TParallelDeflate();
  TParallelDeflate(const TParallelDeflate&) = delete;
  TParallelDeflate& operator=(const TParallelDeflate&) = delete;

  void WriteRow(const std::uint8_t* packed);
  // After the last row: returns once every piece is stored.
  void Finish();

  // Rows of about `bytes` a piece, and at least one.
  static int RowsPerPiece(const TEncoderShape& shape, std::size_t bytes);

 private:
  struct TPiece;

  TPiece& FreePiece();
  void HandFilled();
  void RunWaitingHere();
  void StoreFinished();

  TCoreSeat seat_;
  TEncoderShape shape_;
  TForm form_;
  int rowsPerPiece_;
  TStore store_;
  std::size_t window_;
  std::vector<std::uint8_t> prior_;  // the row above the next piece's first
  std::vector<std::unique_ptr<TPiece>> pieces_;
  std::deque<TPiece*> pending_;  // handed in, in order, not yet stored
  std::vector<TPiece*> free_;
  TPiece* filling_ = nullptr;
  int written_ = 0;
};

}  // namespace formats
