#pragma once
// Small files of the batch tool's input formats, written by each format's
// own library, so that every fixture is made in code. Pixels go in as 8-bit
// (or 16-bit) samples, top row first.

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// Samples of a picture, top row first, `Channels` of each pixel in a row.
struct Samples {
  int Width = 0;
  int Height = 0;
  int Channels = 3;
  std::vector<std::uint16_t> Values;

  std::uint16_t At(int x, int y, int c) const {
    return Values[(static_cast<std::size_t>(y) * Width + x) * Channels + c];
  }
};

// A picture with edges and gradients in every channel, values below `levels`.
Samples Pattern(int width, int height, int channels, unsigned levels = 256, unsigned seed = 1);

// The TIFF bytes of an EXIF block whose IFD0 holds Orientation.
Bytes ExifTiffBytes(int orientation, bool bigEndian = false);

// What a camera's EXIF block says in CameraExifTiffBytes.
inline constexpr char kCameraMake[] = "Testcam";
inline constexpr char kCameraModel[] = "TC-1";
inline constexpr char kCameraDate[] = "2020:01:02 03:04:05";
// A camera's EXIF block, little-endian: IFD0 with Make, Model, Orientation 6
// and the Exif IFD (DateTimeOriginal), then IFD1 with a 4-byte thumbnail.
Bytes CameraExifTiffBytes();
// A 132-byte ICC profile header with no tags, of colour space `space`
// ("RGB " or "GRAY"), its bytes after the header numbered by `seed`.
Bytes IccProfile(const char* space, std::size_t extraBytes = 0, unsigned seed = 1);

struct JpegOptions {
  int Quality = 90;
  bool Progressive = false;
  bool Arithmetic = false;
  int HSampling = 2;  // of the first component: 2 x 2 is 4:2:0, 1 x 1 is 4:4:4
  int VSampling = 2;
  int Orientation = 0;  // an APP1 EXIF block when not 0
  Bytes Exif = {};      // TIFF bytes of an APP1 EXIF block, instead
  Bytes Icc = {};       // APP2 ICC_PROFILE chunks when not empty
};
// Channels 1 (grey), 3 (RGB) or 4 (CMYK, written with Adobe's marker).
Bytes EncodeJpeg(const Samples& picture, const JpegOptions& options = {});
// libjpeg's own decode with its defaults: RGB or grey samples.
Samples DecodeJpegReference(const Bytes& file);

struct PngOptions {
  int ColourType = 2;  // PNG_COLOR_TYPE_*
  int BitDepth = 8;
  bool Interlaced = false;
  std::vector<std::uint8_t> Palette = {};       // R, G, B per entry
  std::vector<std::uint8_t> PaletteAlpha = {};  // tRNS of a palette picture
  int Orientation = 0;                          // an eXIf chunk when not 0
  Bytes Exif = {};                              // an eXIf chunk of these bytes, instead
  Bytes Icc = {};                               // an iCCP chunk when not empty
};
// `picture` holds indices for a palette picture, else the colour type's channels.
Bytes EncodePng(const Samples& picture, const PngOptions& options);

struct TiffOptions {
  int Photometric = 2;  // PHOTOMETRIC_*
  int BitsPerSample = 8;
  int Compression = 1;  // COMPRESSION_*
  bool Separate = false;
  int TileSize = 0;      // square tiles when not 0, else strips
  int RowsPerStrip = 0;  // 0: libtiff's default
  int Orientation = 0;
  int ExtraSamples = 0;                      // unassociated alpha after the colour samples
  std::vector<std::uint16_t> Colormap = {};  // 3 * 2^bits entries: reds, greens, blues
  int Pages = 1;                             // later pages are inverted copies
  // The first page's camera tags and its Exif IFD's DateTimeOriginal, when
  // not empty, and its ICC profile.
  std::string Make = {}, Model = {}, DateTimeOriginal = {};
  Bytes Icc = {};
};
Bytes EncodeTiff(const Samples& picture, const TiffOptions& options);

// 4-channel RGBA samples. Lossless keeps the colour under transparent pixels.
Bytes EncodeWebp(const Samples& rgba, bool lossless, int quality = 80);
// `webp` with an EXIF chunk holding `exif`, put in by libwebp's mux.
Bytes WithWebpExif(const Bytes& webp, const Bytes& exif);
// `webp` with an ICCP chunk holding `icc`.
Bytes WithWebpIcc(const Bytes& webp, const Bytes& icc);

// A lossless WebP of one colour, written bit by bit: each of its five prefix
// codes has a single symbol, so a pixel costs no bits and a picture of any
// size up to 16383 x 16383 takes a few dozen bytes that decode in full.
Bytes FlatLosslessWebp(int width, int height, std::uint8_t red, std::uint8_t green,
                       std::uint8_t blue);
// Two frames of the same size: the first is `first`, the second its inverse.
Bytes EncodeAnimatedWebp(const Samples& first);
// libwebp's own decode: 3-channel RGB samples.
Samples DecodeWebpReference(const Bytes& file);

}  // namespace testing_support
