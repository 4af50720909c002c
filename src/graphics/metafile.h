#pragma once
// TMetafile: an enhanced (EMF) or placeable (WMF) metafile, checked for a
// sound record structure and kept as bytes; it is never drawn into a frame.

#include <cstdint>
#include <vector>

#include "graphics/graphic.h"

namespace graphics {

class TMetafile final : public TGraphic {
 public:
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void LoadFromStream(TStream& stream) override;
  void SaveToFile(const std::string& fileName) const override;
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  void LoadEnhanced(TStream& stream);
  void LoadPlaceable(TStream& stream);

  std::vector<std::uint8_t> bytes_;
  int width_ = 0;  // from the frame or bounding box the header gives
  int height_ = 0;
};

}  // namespace graphics
