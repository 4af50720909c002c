#pragma once
// Pictures as a stream of rows. A row source decodes a file one row at a time
// into whatever sink asks: the window's TBitmap is one sink, the batch tool's
// streaming split another. Memory is then a property of the sink, not of the
// picture's size.
//
// Every row is 4 * Width bytes of 32-bit pixels: blue, green, red and a
// fourth byte, and is counted from the top of the picture (y = 0 is the top).

#include <cstdint>

#include "graphics/bitmap.h"

namespace graphics {

// The order in which a source hands out its rows.
enum class TRowOrder {
  Stored,   // as the file keeps them: cheapest, any order a sink can take
  TopDown,  // y = 0, 1, 2, ...: for sinks that can only append
};

class TRowSink {
 public:
  virtual ~TRowSink() = default;
  // Where row y is to be decoded to: the sink's own storage or a scratch row
  // of 4 * Width bytes. Valid until RowDone(y).
  virtual std::uint8_t* RowBuffer(int y) = 0;
  // Row y is complete in the buffer RowBuffer(y) gave.
  virtual void RowDone(int y) = 0;
  // How many rows from y on, in the direction `step` (+1 or -1), lie one
  // after another at RowBuffer(y), so a source may fill them with one read.
  // The rows are still reported one by one through RowDone.
  virtual int ContiguousRows(int /*y*/, int /*step*/) const { return 1; }
  // A sink that samples (a preview) may turn rows down; a source may then
  // skip them without decoding, and neither RowBuffer nor RowDone is called.
  virtual bool WantsRow(int /*y*/) const { return true; }
};

// A decoded picture's shape and what its bitmap carries besides pixels.
struct TRowPicture {
  int Width = 0;
  int Height = 0;
  // As a bitmap loaded from the file holds them: its row order in storage,
  // resolution, important colours and colour table. FrameHeaderOf (bitmap.h)
  // tells what a frame keeps of them once widened to 32 bits.
  TBitmapHeaderValues Header;
  TPixelFormat SourceFormat = pf32bit;
  // False only for an uncompressed 32-bit BMP file, whose frames keep its
  // own row order, resolution and fourth bytes.
  bool NeedsConversion = true;
};

class TRowSource {
 public:
  virtual ~TRowSource() = default;
  // Known once the source is opened: headers read and validated, nothing of
  // the pixels decoded or allocated yet.
  virtual const TRowPicture& Picture() const = 0;
  // What ReadRows(sink, order) holds at once beyond a few rows, the decoding
  // library's own buffers included, erring high: 0 for a source that
  // streams. Known once the source is opened, so that a caller can find the
  // memory before decoding starts.
  virtual std::uint64_t HeldBytes(TRowOrder /*order*/) const { return 0; }
  // Hands every row 0 <= y < Height to the sink exactly once, in `order`.
  // Rows the file does not reach (a file that ends early, pixels a
  // run-length code skips) are handed out black. May be called once.
  virtual void ReadRows(TRowSink& sink, TRowOrder order) = 0;
};

// Where a split frame goes: one output file's encoder, fed row by row. The
// streaming split hands each frame row once; for every y the left frame's row
// comes before the right frame's, so a writer of both frames (side by side,
// a stereo JPEG) needs to hold no more than one row. A writer that takes all
// of one frame before the other (one above the other, a film) takes rows in
// the same order and holds the second frame's in a scratch file until both
// are finished (formats::TFramesInTurn).
class TFrameSink {
 public:
  virtual ~TFrameSink() = default;
  // True when rows must come top row first; false when any order will do.
  virtual bool NeedsTopDown() const = 0;
  // Row y of the frame: 4 * Width bytes of blue, green, red, fourth byte.
  virtual void PutRow(int y, const std::uint8_t* row) = 0;
  // Every row is in: flush what is buffered. Committing the file is the
  // caller's business.
  virtual void Finish() = 0;
};

}  // namespace graphics
