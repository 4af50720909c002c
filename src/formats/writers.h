#pragma once
// The batch tool's output files, each a graphics::TFrameSink fed frame rows:
// a frame as PNG, JPEG, TIFF or WebP, and a pair as one picture of both frames, a
// stereo JPEG (JPS) or a Multi-Picture file (MPO). Every writer encodes into
// an open descriptor of a regular file, positioned at 0 (the temporary the
// caller commits afterwards), and holds a few rows, never a frame, but for
// WebP, whose library encodes a whole picture (see WriterHeldBytes). Bytes go
// to their offsets by positioned writes; the descriptor's own offset is left
// where it was. The encoders compress on the shared cores (formats/cores.h):
// PNG and TIFF in pieces of rows side by side, JPEG a few rows behind the
// caller. A writer is made, fed and destroyed on one thread.
//
// Failures: EWriteError when the file does not take the bytes (a full disk,
// an I/O error: with its errno, but no name, which only the caller knows) or
// a library fails while encoding; EUnwritablePicture from the constructor
// when the type cannot hold the picture (an empty one, or one too large for
// JPEG or WebP). A writer that has thrown takes no more rows. Rows out
// of order are a programming error (std::logic_error), as are negative sizes,
// sizes past the picture limit and a quality outside 1 to 100.

#include <cstdint>
#include <memory>

#include "formats/metadata.h"
#include "formats/output_type.h"
#include "formats/pair_layout.h"
#include "graphics/rows.h"

namespace formats {

struct TWriteOptions {
  // JPEG, JPS, MPO and lossy WebP: libjpeg's quality scale, 1 to 100, and
  // libwebp's, which follows it.
  int Quality = 95;
  // WebP: lossless instead of lossy at Quality.
  bool Lossless = false;
  // Red, green and blue from each row's blue, green, red bytes; otherwise
  // 8-bit grey from each row's first byte (the grey passes make all three
  // equal). A colour BMP pair keeps blue, green, red with the fourth byte 0.
  bool Colour = false;
  // The input's EXIF block and ICC profile, for every type that holds them:
  // JPEG and JPS (APP1, APP2), each MPO picture, PNG (eXIf, iCCP), TIFF (its
  // camera and date tags, an Exif IFD, the ICC tag). A profile that does not
  // fit the output's colour (IccFits) is left out. Empty writes none; a BMP
  // file has no place for either.
  TMetadata Metadata;
};

// A frame of width x height as Png, Jpeg, Tiff or WebP. NeedsTopDown() is true for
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

// A pair of two width x height frames as `type`, in `layout` (pair_layout.h):
//  - Bmp, Png, Jpeg, Tiff, WebP: one picture, Left() in the left half or on top.
//    A halved layout filters each frame to half its width or height
//    (halved_frames.h) and takes its rows top row first. One above the
//    other, an encoded picture holds the bottom frame's rows in a scratch
//    file beside `fd` until the top one is written (TFramesInTurn). A Bmp
//    pair is a 32-bit bottom-up file with a 40-byte header and resolution 0,
//    rows written where they belong, so unless halved down it takes rows in
//    any order (NeedsTopDown() false). An empty picture's Bmp pair is an
//    empty file, as its frames are; other types refuse it.
//  - Jps: one JPEG in `layout` with its APP3 stereo descriptor saying side
//    by side or over and under, half width or half height when halved, right
//    eye first: the cross-eyed arrangement, so Right() fills the left half
//    or the top and Left() the other.
//  - Mpo: two JPEG pictures, Left() first and Right() second, both marked as
//    disparity images, the first as the representative one; it has no
//    layout but SideBySide, the default. The second picture is encoded into
//    an unlinked temporary file in the folder of `fd` and copied behind the
//    first when both are finished.
std::unique_ptr<TPairWriter> MakePairWriter(TOutputType type, TPairLayout layout, int fd, int width,
                                            int height, const TWriteOptions& options);

// What the writer of one output holds beyond a few rows, known from the
// sizes alone, for the run's memory budget: a WebP picture and libwebp's
// working memory; 0 for the types that stream. EUnwritablePicture when WebP
// cannot hold the picture, as its writer would throw, so that a doomed
// output is refused before it waits for memory.
std::uint64_t FrameWriterHeldBytes(TOutputType type, int width, int height,
                                   const TWriteOptions& options);
std::uint64_t PairWriterHeldBytes(TOutputType type, TPairLayout layout, int width, int height,
                                  const TWriteOptions& options);

}  // namespace formats
