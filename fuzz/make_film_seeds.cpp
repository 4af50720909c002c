// Writes the film target's seeds: tiny anaglyph films of each container and
// codec the tests use, made by the tests' clip writer (FFmpeg's encoders).
// Usage: make_film_seeds OUT_DIR

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "seed_files.h"
#include "support/film_clips.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TClipCodec;
using testing_support::TClipRecipe;

fuzz_seeds::Seed SeedOf(const std::string& name, TClipRecipe recipe) {
  recipe.Width = 16;
  recipe.Height = 12;
  recipe.Frames = 3;
  testing_support::TempDir dir;
  const std::string path = dir.File(name);
  testing_support::WriteClip(recipe, path);
  std::ifstream file(path, std::ios::binary);
  return {name, {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()}};
}

}  // namespace

int main(int argc, char** argv) {
  const auto out = fuzz_seeds::OutDir(argc, argv);
  if (!out) return 2;
  TClipRecipe mp4;
  TClipRecipe mpeg4;
  mpeg4.Codec = TClipCodec::kMpeg4;
  mpeg4.Container = "matroska";
  TClipRecipe ffv1 = mpeg4;
  ffv1.Codec = TClipCodec::kFfv1;
  ffv1.PixelFormat = "bgr0";
  TClipRecipe turned = mp4;
  turned.Rotation = 90;
  turned.Audio = false;
  fuzz_seeds::WriteSeeds(*out / "fuzz_film",
                         {SeedOf("h264-aac.mp4", mp4), SeedOf("mpeg4-pcm.mkv", mpeg4),
                          SeedOf("ffv1-rgb.mkv", ffv1), SeedOf("turned.mp4", turned)},
                         {.CutCopies = true});
  return 0;
}
