#pragma once
// TMetafile: an enhanced (EMF) or placeable (WMF) metafile, checked for a
// sound record structure and kept as bytes; it is never drawn into a frame.

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/graphic.h"

namespace graphics {

// Whether a file's first bytes (44 or more) open an enhanced metafile
// (EMR_HEADER with its " EMF" signature), or a Windows metafile (the
// placeable header's key, or a bare METAHEADER in memory or on disk).
bool HasEnhancedMetafileSignature(std::span<const std::uint8_t> first);
bool HasWindowsMetafileSignature(std::span<const std::uint8_t> first);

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
