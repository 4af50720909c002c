#pragma once
// The batch tool's output files, each a graphics::TFrameSink fed frame rows:
// a frame as PNG, JPEG or TIFF, and a pair as one side-by-side picture, a
// stereo JPEG (JPS) or a Multi-Picture file (MPO). Every writer encodes into
// an open descriptor of a regular file, positioned at 0 (the temporary the
// caller commits afterwards), and holds a few rows, never a frame. Bytes go
// to their offsets by positioned writes; the descriptor's own offset is left
// where it was. The encoders compress on the shared cores (formats/cores.h):
// PNG and TIFF in pieces of rows side by side, JPEG a few rows behind the
// caller. A writer is made, fed and destroyed on one thread.
//
// Failures: EWriteError when the file does not take the bytes (a full disk,
// an I/O error) or a library fails while encoding; EUnwritablePicture from the
// constructor when the type cannot hold the picture (an empty one, or one
// too large for JPEG). A writer that has thrown takes no more rows. Rows out
// of order are a programming error (std::logic_error), as are negative sizes,
// sizes past the picture limit and a quality outside 1 to 100.

#include <memory>

#include "formats/output_type.h"
#include "graphics/rows.h"

namespace formats {

struct TWriteOptions {
  // JPEG, JPS and MPO: libjpeg's quality scale, 1 to 100.
  int Quality = 95;
  // Red, green and blue from each row's blue, green, red bytes; otherwise
  // 8-bit grey from each row's first byte (the grey passes make all three
  // equal). A colour BMP pair keeps blue, green, red with the fourth byte 0.
  bool Colour = false;
};

// A frame of width x height as Png, Jpeg or Tiff. NeedsTopDown() is true for
// all of them. Bmp frames are the picture library's (graphics/bmp_writer.h).
std::unique_ptr<graphics::TFrameSink> MakeFrameWriter(TOutputType type, int fd, int width,
                                                      int height, const TWriteOptions& options);

// Both frames of a pair in one file. For each y, the left facet's row may
// come before the right's or after it, but neither facet may run a row ahead
// of the other. The file is complete once both facets are finished.
class TPairWriter {
 public:
  virtual ~TPairWriter() = default;
  // The left eye's frame and the right eye's. The caller exchanges the
  // frames for a flipped pair before handing them in.
  virtual graphics::TFrameSink& Left() = 0;
  virtual graphics::TFrameSink& Right() = 0;
};

// A pair of two width x height frames as `type`:
//  - Bmp, Png, Jpeg, Tiff: one side-by-side picture of 2 * width x height,
//    Left() in the left half. A Bmp pair is a 32-bit bottom-up file with a
//    40-byte header and resolution 0, rows written where they belong, so it
//    takes rows in any order (NeedsTopDown() false).
//  - Jps: one JPEG of 2 * width x height with its APP3 stereo descriptor
//    saying side by side, right eye first: the cross-eyed layout, so Right()
//    fills the left half and Left() the right half.
//  - Mpo: two JPEG pictures, Left() first and Right() second, both marked
//    as disparity images, the first as the representative one. The second
//    picture is encoded into an unlinked temporary file in the folder of
//    `fd` and copied behind the first when both are finished.
std::unique_ptr<TPairWriter> MakePairWriter(TOutputType type, int fd, int width, int height,
                                            const TWriteOptions& options);

}  // namespace formats
