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
  return {frame.Width(), frame.Height(), &BitmapRow, &frame};
}

void SplitAnaglyph(graphics::TPicture& left, graphics::TPicture& right,
                   const std::string& fileName) {
  left.LoadFromFile(fileName);

  graphics::TBitmap& leftFrame = left.Bitmap();
  graphics::TBitmap& rightFrame = right.Bitmap();
  rightFrame.Assign(leftFrame);

  // The left frame is finished before the right one is widened, so a failure
  // on the right leaves a complete left frame.
  Widen(leftFrame);
  frames::GreyFromRed(FrameBuffer(leftFrame));
  Widen(rightFrame);
  frames::GreyFromBlue(FrameBuffer(rightFrame));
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
