#include "graphics/bmp_writer.h"

#include <cstddef>
#include <span>

#include "graphics/le.h"
#include "graphics/safe_file.h"

namespace graphics {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::uint16_t kBitmapType = 0x4D42;  // "BM"

}  // namespace

// File header:  bfType u16 @0, bfSize u32 @2, bfReserved1/2 u16 @6/@8, bfOffBits u32 @10.
// Info header:  biSize @14, biWidth @18, biHeight @22 (negative: top row first),
//               biPlanes u16 @26, biBitCount u16 @28, biCompression @30, biSizeImage @34,
//               biXPelsPerMeter @38, biYPelsPerMeter @42, biClrUsed @46, biClrImportant @50.
std::string BitmapFileHeaders(const TBitmap& bitmap) {
  const TBitmapHeaderValues& values = bitmap.HeaderValues();
  const auto colours = static_cast<std::uint32_t>(values.ColourTable.size());
  const auto offBits =
      static_cast<std::uint32_t>(kFileHeaderBytes + kInfoHeaderBytes + 4 * colours);
  const auto imageSize = static_cast<std::uint32_t>(bitmap.StorageSize());
  const auto height = static_cast<std::int32_t>(bitmap.Height());

  std::string out(offBits, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(out.data());
  le::PutU16(p + 0, kBitmapType);
  le::PutU32(p + 2, offBits + imageSize);
  le::PutU32(p + 10, offBits);
  le::PutU32(p + 14, kInfoHeaderBytes);
  le::PutU32(p + 18, static_cast<std::uint32_t>(bitmap.Width()));
  le::PutU32(p + 22, static_cast<std::uint32_t>(values.TopDown ? -height : height));
  le::PutU16(p + 26, 1);
  le::PutU16(p + 28, 32);
  le::PutU32(p + 34, imageSize);
  le::PutU32(p + 38, static_cast<std::uint32_t>(values.XPelsPerMeter));
  le::PutU32(p + 42, static_cast<std::uint32_t>(values.YPelsPerMeter));
  le::PutU32(p + 46, colours);
  le::PutU32(p + 50, values.ClrImportant);
  std::uint8_t* entry = p + kFileHeaderBytes + kInfoHeaderBytes;
  for (const TColourEntry& colour : values.ColourTable) {
    *entry++ = colour.Blue;
    *entry++ = colour.Green;
    *entry++ = colour.Red;
    *entry++ = 0;
  }
  return out;
}

void WriteBitmapFile(const TBitmap& bitmap, const std::string& fileName) {
  if (bitmap.Empty()) {
    ReplaceFile(fileName, {});
    return;
  }
  const std::string headers = BitmapFileHeaders(bitmap);
  const std::span<const std::byte> pieces[] = {
      std::as_bytes(std::span(headers)),
      std::as_bytes(std::span(bitmap.StorageBytes(), bitmap.StorageSize())),
  };
  ReplaceFile(fileName, pieces);
}

}  // namespace graphics
