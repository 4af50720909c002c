/*
 * Makes two grey frames from one loaded bitmap by sharing it first and letting each grey pass then
 * rewrite its own frame, and passes frames between pictures by assignment.
 */
#include "stereo/commands.h"

namespace stereo {
namespace {

std::uint8_t* BitmapRow(void* context, int row) {
  return static_cast<graphics::TBitmap*>(context)->ScanLine(row);
}

void Widen(graphics::TBitmap& bitmap) {
  bitmap.SetHandleType(graphics::bmDIB);
  bitmap.SetPixelFormat(graphics::pf32bit);
}

}  // namespace

frames::PixelBuffer32 FrameBuffer(graphics::TBitmap& frame) {
  // Holds only the address of `frame`, which must therefore outlive the buffer.
  return {frame.Width(), frame.Height(), &BitmapRow, &frame};
}

void SplitFrames(graphics::TBitmap& left, graphics::TBitmap& right) {
  // Must come first: the left pass overwrites the colours in place, and the right one still needs
  // the blue.
  right.Assign(left);
  Widen(left);
  frames::GreyFromRed(FrameBuffer(left));
  Widen(right);
  frames::GreyFromBlue(FrameBuffer(right));
}

void SplitAnaglyph(graphics::TPicture& left, graphics::TPicture& right,
                   const std::string& fileName) {
  left.LoadFromFile(fileName);
  graphics::TBitmap& leftFrame = left.Bitmap();
  SplitFrames(leftFrame, right.Bitmap());
}

void ExchangeFrames(graphics::TPicture& left, graphics::TPicture& right, graphics::TBitmap& swap) {
  swap.Assign(left.Bitmap());
  left.Bitmap().Assign(right.Bitmap());
  right.Bitmap().Assign(swap);
}

void SaveFrame(const graphics::TPicture& picture, const std::string& fileName) {
  picture.SaveToFile(fileName);
}

}  // namespace stereo
