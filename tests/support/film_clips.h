#pragma once
// Short anaglyph films made by FFmpeg's own encoders, for the film module's
// tests, its fuzz seeds and its benchmark: a stereo scene of a textured
// background and a nearer square shifted by `Disparity` pixels between the
// views, moving from frame to frame; red from the left view, green and blue
// from the right.

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

enum class TClipCodec { kH264, kFfv1, kMpeg4 };

struct TClipRecipe {
  int Width = 64, Height = 48;
  int Frames = 12;
  TClipCodec Codec = TClipCodec::kH264;
  std::string Container = "mp4";        // an FFmpeg muxer's name: mp4, matroska
  std::string PixelFormat = "yuv420p";  // yuv420p, yuv444p, bgr0
  bool FullRange = false;
  bool Video = true;
  bool Audio = true;  // a sine tone: AAC in MP4, PCM in Matroska
  bool Tags = true;   // a title and one chapter
  int Rotation = 0;   // display matrix, degrees counter-clockwise
  int Disparity = 3;
  int Crf = 12;  // for H.264
};

// The views of frame `index`: grey, Width x Height, as the scene was drawn.
struct TClipViews {
  std::vector<std::uint8_t> Left, Right;
};
TClipViews ClipViews(const TClipRecipe& recipe, int index);

// Each frame's time in milliseconds, unevenly spaced (a variable frame rate).
std::int64_t ClipMilliseconds(int index);

inline constexpr const char* kClipTitle = "A stereo test clip";
inline constexpr const char* kClipChapter = "Opening";

// Writes the clip to `path`; throws std::runtime_error with FFmpeg's words.
void WriteClip(const TClipRecipe& recipe, const std::string& path);

}  // namespace testing_support
