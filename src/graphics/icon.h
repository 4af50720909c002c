#pragma once
// TIcon: an icon file, accepted by its directory header; the images inside
// are kept as bytes and never decoded, since a frame is never made from one.

#include <cstdint>
#include <vector>

#include "graphics/graphic.h"

namespace graphics {

class TIcon final : public TGraphic {
 public:
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void LoadFromStream(TStream& stream) override;
  void SaveToFile(const std::string& fileName) const override;
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  int width_ = 0;  // of the first image in the directory, when it names one
  int height_ = 0;
};

}  // namespace graphics
