#include "formats/tiff_reader.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "formats/errors.h"
#include "formats/metadata.h"
#include "formats/orientation.h"
#include "graphics/exceptions.h"

namespace formats {
namespace {

constexpr char kFormat[] = "TIFF";
constexpr int kMaxSamples = 16;
constexpr char kSmallJpegWarning[] = "Improper JPEG strip/tile size";

// Bytes of one value of each TIFF field type (1 BYTE ... 18 IFD8); 0: unknown.
constexpr std::array<std::uint8_t, 19> kTypeBytes = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4,
                                                     8, 4, 8, 4, 0, 0, 8, 8, 8};

// Whether the first directory, or a value it points at, lies beyond the end
// of the input: a file cut short, since writers put the directory after the
// pixels. Header: byte order "II"/"MM" @0, 42 (43: BigTIFF) @2, the
// directory's offset u32 @4 (u64 @8). A directory is its entry count u16
// (u64), then entries of tag u16, type u16, count u32 (u64) and a value or
// its offset u32 (u64): 12 (20) bytes.
bool DirectoryCutShort(TInput& input) {
  std::uint8_t head[16] = {};
  const std::size_t got = input.ReadAt(0, head, sizeof head);
  if (got < 8) return true;
  const bool little = head[0] == 'I';
  const auto number = [&](const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
      value |= std::uint64_t{at[little ? i : bytes - 1 - i]} << (8 * i);
    return value;
  };
  const bool big = number(head + 2, 2) == 43;
  if (big && got < 16) return true;
  const int word = big ? 8 : 4, countBytes = big ? 8 : 2;
  const std::uint64_t entryBytes = big ? 20 : 12, size = input.Size();
  const std::uint64_t directory = big ? number(head + 8, 8) : number(head + 4, 4);
  std::uint8_t count[8] = {};
  if (directory > size || input.ReadAt(directory, count, static_cast<std::size_t>(countBytes)) <
                              static_cast<std::size_t>(countBytes)) {
    return true;
  }
  const std::uint64_t entries = number(count, countBytes);
  if (entries > (size - directory - static_cast<std::uint64_t>(countBytes)) / entryBytes)
    return true;
  for (std::uint64_t i = 0; i < entries && i < 4096; ++i) {
    std::uint8_t entry[20] = {};
    input.ReadAt(directory + static_cast<std::uint64_t>(countBytes) + i * entryBytes, entry,
                 static_cast<std::size_t>(entryBytes));
    const std::uint64_t type = number(entry + 2, 2);
    const std::uint64_t values = number(entry + 4, word);
    const std::uint64_t one = type < kTypeBytes.size() ? kTypeBytes[type] : 0;
    if (one == 0 || values > size / one) continue;  // judged by libtiff, not here
    const std::uint64_t bytes = values * one;
    if (bytes <= static_cast<std::uint64_t>(word)) continue;  // held in the entry
    const std::uint64_t at = number(entry + 4 + word, word);
    if (at > size || bytes > size - at) return true;
  }
  return false;
}

enum class TColour { Grey, Palette, Rgb };

// libtiff's fax decoders write one bit a pixel of each row, however many
// interleaved samples the row holds: the rest of it would stay unwritten.
bool DecodesOneSampleAPixel(std::uint16_t compression) {
  return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
         compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
}

// How a TIFF row's samples become B, G, R, 0.
struct TSampleLayout {
  TColour Colour = TColour::Grey;
  int Bits = 8;
  int Samples = 1;
  bool Separate = false;
  bool MinIsWhite = false;
  std::array<std::uint8_t, 256> GreyOf{};         // grey values below 16 bits
  std::array<std::uint8_t, 4 * 256> PaletteOf{};  // B, G, R, 0 per index

  unsigned Sample(const std::uint8_t* const* planes, std::size_t x, int s) const {
    const std::uint8_t* p = Separate ? planes[s] : planes[0];
    const std::size_t i = Separate ? x : x * static_cast<std::size_t>(Samples) + s;
    switch (Bits) {
      case 8:
        return p[i];
      case 16: {
        std::uint16_t v;  // libtiff has put it in host order
        std::memcpy(&v, p + 2 * i, 2);
        return v;
      }
      default: {
        const std::size_t bit = i * static_cast<std::size_t>(Bits);
        return (p[bit / 8] >> (8 - Bits - bit % 8)) & ((1u << Bits) - 1);
      }
    }
  }
  std::uint8_t Eight(unsigned v) const {
    return Bits == 16 ? std::uint8_t(v >> 8) : std::uint8_t(v);
  }

  // `count` pixels from the rows at `planes` (pixel 0 of each) into `out`.
  void Convert(const std::uint8_t* const* planes, std::size_t count, std::uint8_t* out) const {
    for (std::size_t x = 0; x < count; ++x, out += 4) {
      switch (Colour) {
        case TColour::Grey: {
          const unsigned v = Sample(planes, x, 0);
          out[0] = out[1] = out[2] = Bits == 16 ? GreyOf[v >> 8] : GreyOf[v];
          out[3] = 0;
          break;
        }
        case TColour::Palette:
          std::memcpy(out, PaletteOf.data() + 4 * Sample(planes, x, 0), 4);
          break;
        case TColour::Rgb:
          out[0] = Eight(Sample(planes, x, 2));
          out[1] = Eight(Sample(planes, x, 1));
          out[2] = Eight(Sample(planes, x, 0));
          out[3] = 0;
          break;
      }
    }
  }
};

class TTiffSource final : public graphics::TRowSource {
 public:
  TTiffSource(std::unique_ptr<TInput> input, TMetadata* metadata);
  TTiffSource(const TTiffSource&) = delete;
  TTiffSource& operator=(const TTiffSource&) = delete;

  const graphics::TRowPicture& Picture() const override { return picture_; }
  void ReadRows(graphics::TRowSink& sink, graphics::TRowOrder order) override;
  int Orientation() const { return orientation_; }

 private:
  void ReadMetadata(TMetadata& metadata);
  std::string ExifDateTimeOriginal();
  static tmsize_t Read(thandle_t self, void* buffer, tmsize_t count);
  static tmsize_t Write(thandle_t, void*, tmsize_t) { return -1; }
  static toff_t Seek(thandle_t self, toff_t offset, int whence);
  static int Close(thandle_t) { return 0; }
  static toff_t Size(thandle_t self) { return static_cast<TTiffSource*>(self)->input_->Size(); }
  static int Map(thandle_t self, void** base, toff_t* size);
  static void Unmap(thandle_t, void*, toff_t) {}
  static int OnError(TIFF*, void* self, const char*, const char*, va_list) {
    static_cast<TTiffSource*>(self)->failed_ = true;
    return 1;  // handled: libtiff's global handler would print
  }
  static int OnWarning(TIFF*, void* self, const char*, const char* format, va_list) {
    // The one warning after which libtiff leaves part of a block unwritten:
    // a JPEG strip or tile smaller than its place.
    if (std::strncmp(format, kSmallJpegWarning, sizeof kSmallJpegWarning - 1) == 0) {
      static_cast<TTiffSource*>(self)->failed_ = true;
    }
    return 1;
  }

  void Check() const;
  [[noreturn]] void Fail() const;
  void ReadLayout();
  void CheckStrile(std::uint32_t strile) const;
  void ReadScanlines(graphics::TRowSink& sink);
  void ReadBands(graphics::TRowSink& sink);

  std::unique_ptr<TInput> input_;
  std::uint64_t position_ = 0;
  bool failed_ = false;
  std::exception_ptr pending_;
  // Closed also when the constructor fails half way.
  struct TTiff {
    TIFF* Handle = nullptr;
    ~TTiff() {
      if (Handle != nullptr) TIFFClose(Handle);
    }
  } handle_;
  TIFF*& tiff_ = handle_.Handle;
  graphics::TRowPicture picture_;
  TSampleLayout layout_;
  int orientation_ = 1;
};

tmsize_t TTiffSource::Read(thandle_t handle, void* buffer, tmsize_t count) {
  auto* self = static_cast<TTiffSource*>(handle);
  if (count < 0) return -1;
  try {
    const std::size_t n =
        self->input_->ReadAt(self->position_, buffer, static_cast<std::size_t>(count));
    self->position_ += n;
    return static_cast<tmsize_t>(n);
  } catch (...) {
    self->pending_ = std::current_exception();
    return -1;
  }
}

toff_t TTiffSource::Seek(thandle_t handle, toff_t offset, int whence) {
  auto* self = static_cast<TTiffSource*>(handle);
  switch (whence) {
    case SEEK_SET:
      self->position_ = offset;
      break;
    case SEEK_CUR:
      self->position_ += offset;
      break;
    case SEEK_END:
      self->position_ = self->input_->Size() + offset;
      break;
    default:
      return static_cast<toff_t>(-1);
  }
  return self->position_;
}

// A block in memory is handed to libtiff as is; a file is read in pieces.
int TTiffSource::Map(thandle_t handle, void** base, toff_t* size) {
  const auto bytes = static_cast<TTiffSource*>(handle)->input_->InMemory();
  if (bytes.empty()) return 0;
  *base = const_cast<std::uint8_t*>(bytes.data());
  *size = bytes.size();
  return 1;
}

void TTiffSource::Fail() const {
  if (pending_) std::rethrow_exception(pending_);
  ThrowCorrupt(kFormat);
}

void TTiffSource::Check() const {
  if (failed_ || pending_) Fail();
}

TTiffSource::TTiffSource(std::unique_ptr<TInput> input, TMetadata* metadata)
    : input_(std::move(input)) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) throw graphics::EOutOfMemory();
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kTiffMaxLibraryAlloc);
  TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, this);
  TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, this);
  tiff_ =
      TIFFClientOpenExt("input", "r", this, Read, Write, Seek, Close, Size, Map, Unmap, options);
  TIFFOpenOptionsFree(options);
  if (tiff_ == nullptr) {
    if (DirectoryCutShort(*input_)) ThrowTruncated(kFormat);
    Fail();
  }
  // Before the layout: the Exif IFD is read as a directory of its own, and
  // going back to the picture's reads its directory afresh.
  if (metadata != nullptr) ReadMetadata(*metadata);
  ReadLayout();
}

// A TIFF file keeps EXIF's camera and dates as tags of its own: the few
// that matter become an EXIF block, so they reach outputs of every type.
void TTiffSource::ReadMetadata(TMetadata& metadata) {
  const auto text = [this](ttag_t tag) {
    const char* value = nullptr;
    return TIFFGetField(tiff_, tag, &value) == 1 && value != nullptr ? std::string(value)
                                                                     : std::string();
  };
  TExifFields fields{text(TIFFTAG_MAKE), text(TIFFTAG_MODEL), text(TIFFTAG_DATETIME), {}};
  std::uint32_t iccBytes = 0;
  const void* icc = nullptr;
  if (TIFFGetField(tiff_, TIFFTAG_ICCPROFILE, &iccBytes, &icc) == 1 && icc != nullptr &&
      iccBytes <= kMaxIccBytes) {
    const auto* bytes = static_cast<const std::uint8_t*>(icc);
    metadata.Icc.assign(bytes, bytes + iccBytes);
  }
  fields.DateTimeOriginal = ExifDateTimeOriginal();
  metadata.Exif = ExifOfFields(fields);
}

// A broken Exif IFD costs its date, not the picture: its errors are
// forgotten once the picture's own directory is back.
std::string TTiffSource::ExifDateTimeOriginal() {
  std::uint64_t offset = 0;
  if (TIFFGetField(tiff_, TIFFTAG_EXIFIFD, &offset) != 1 || offset == 0) return {};
  std::string date;
  if (TIFFReadEXIFDirectory(tiff_, offset) == 1) {
    const char* value = nullptr;
    if (TIFFGetField(tiff_, EXIFTAG_DATETIMEORIGINAL, &value) == 1 && value != nullptr) {
      date = value;
    }
  }
  failed_ = false;
  if (TIFFSetDirectory(tiff_, 0) != 1) Fail();
  return date;
}

void TTiffSource::ReadLayout() {
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height);
  CheckPictureSize(kFormat, width, height);
  Check();
  picture_.Width = static_cast<int>(width);
  picture_.Height = static_cast<int>(height);

  std::uint16_t bits = 1, samples = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
  std::uint16_t photometric = 0, compression = COMPRESSION_NONE, orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_ORIENTATION, &orientation);
  if (TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric) != 1) ThrowCorrupt(kFormat);
  Check();
  if (orientation >= 1 && orientation <= 8) orientation_ = orientation;

  // libtiff's libdeflate path takes a strip whose stream unpacks to more than
  // the strip holds as read, with the block that overruns it never written;
  // zlib's path writes every byte in order and calls a short stream an error.
  if ((compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE) &&
      TIFFSetField(tiff_, TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_ZLIB) != 1) {
    ThrowUnsupported(kFormat);
  }
  Check();

  layout_.Bits = bits;
  layout_.Samples = samples;
  layout_.Separate = planar == PLANARCONFIG_SEPARATE && samples > 1;
  const bool bitsKnown = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
  if (!bitsKnown || samples < 1 || samples > kMaxSamples || format != SAMPLEFORMAT_UINT ||
      !TIFFIsCODECConfigured(compression)) {
    ThrowUnsupported(kFormat);
  }
  if (samples > 1 && !layout_.Separate && DecodesOneSampleAPixel(compression)) {
    ThrowCorrupt(kFormat);
  }
  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: {
      layout_.Colour = TColour::Grey;
      layout_.MinIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
      // Below 8 bits the levels spread over 0 to 255, as libtiff's own RGBA
      // reader does; 16 bits keep their top byte.
      const unsigned levels = bits >= 8 ? 256 : 1u << bits;
      for (unsigned v = 0; v < levels; ++v) {
        const unsigned grey = bits >= 8 ? v : v * 255 / (levels - 1);
        layout_.GreyOf[v] = static_cast<std::uint8_t>(layout_.MinIsWhite ? 255 - grey : grey);
      }
      break;
    }
    case PHOTOMETRIC_PALETTE: {
      std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
      if (bits > 8 || TIFFGetField(tiff_, TIFFTAG_COLORMAP, &red, &green, &blue) != 1) {
        ThrowUnsupported(kFormat);
      }
      layout_.Colour = TColour::Palette;
      const unsigned entries = 1u << bits;
      // Old writers put 8-bit values into the 16-bit map; libtiff's RGBA
      // reader takes a map with no entry above 255 as such, and so do we.
      bool eightBit = true;
      for (unsigned i = 0; i < entries; ++i) {
        if (red[i] > 255 || green[i] > 255 || blue[i] > 255) eightBit = false;
      }
      const int shift = eightBit ? 0 : 8;
      for (unsigned i = 0; i < entries; ++i) {
        layout_.PaletteOf[4 * i] = static_cast<std::uint8_t>(blue[i] >> shift);
        layout_.PaletteOf[4 * i + 1] = static_cast<std::uint8_t>(green[i] >> shift);
        layout_.PaletteOf[4 * i + 2] = static_cast<std::uint8_t>(red[i] >> shift);
      }
      break;
    }
    case PHOTOMETRIC_YCBCR:
      // Only inside JPEG strips or tiles, where libtiff's codec hands out
      // RGB itself, as its own RGBA reader has it do.
      if (compression != COMPRESSION_JPEG || samples != 3 || bits != 8 || layout_.Separate ||
          TIFFSetField(tiff_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1) {
        ThrowUnsupported(kFormat);
      }
      Check();
      layout_.Colour = TColour::Rgb;
      picture_.SourceFormat = graphics::pf24bit;
      break;
    case PHOTOMETRIC_RGB:
      if (samples < 3 || bits < 8) ThrowUnsupported(kFormat);
      layout_.Colour = TColour::Rgb;
      picture_.SourceFormat = graphics::pf24bit;
      break;
    default:
      ThrowUnsupported(kFormat);
  }
  if (layout_.Colour != TColour::Rgb) picture_.SourceFormat = graphics::pf8bit;
}

// libtiff reads what a strip's entry claims; one past the file's end means
// the file was cut.
void TTiffSource::CheckStrile(std::uint32_t strile) const {
  int error = 0;
  const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tiff_, strile, &error);
  const std::uint64_t bytes = TIFFGetStrileByteCountWithErr(tiff_, strile, &error);
  Check();
  if (error != 0) ThrowCorrupt(kFormat);
  const std::uint64_t size = input_->Size();
  if (offset > size || bytes > size - offset) ThrowTruncated(kFormat);
}

void TTiffSource::ReadRows(graphics::TRowSink& sink, graphics::TRowOrder) {
  if (TIFFIsTiled(tiff_) || layout_.Separate) {
    ReadBands(sink);
  } else {
    ReadScanlines(sink);
  }
}

// Left unfilled here: each strip or tile is cleared just before it is
// decoded, so a file that claims much and ends early costs no more than it
// holds, and a codec that writes less than it reports leaves zeros, never
// what the heap held.
std::unique_ptr<std::uint8_t[]> Allocate(std::uint64_t bytes) {
  if (bytes > kTiffMaxBandBytes) ThrowTooLarge(kFormat);
  try {
    return std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(bytes));
  } catch (const std::bad_alloc&) {
    throw graphics::EOutOfMemory();
  }
}

void TTiffSource::ReadScanlines(graphics::TRowSink& sink) {
  const std::uint64_t lineBytes = TIFFScanlineSize64(tiff_);
  Check();
  const auto line = Allocate(lineBytes);
  std::uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  std::uint32_t strip = UINT32_MAX;
  for (int y = 0; y < picture_.Height; ++y) {
    const std::uint32_t now = TIFFComputeStrip(tiff_, static_cast<std::uint32_t>(y), 0);
    if (now != strip) CheckStrile(strip = now);
    // Every row is decoded: the codecs only go forward.
    std::memset(line.get(), 0, static_cast<std::size_t>(lineBytes));
    if (TIFFReadScanline(tiff_, line.get(), static_cast<std::uint32_t>(y), 0) != 1) Fail();
    Check();
    if (!sink.WantsRow(y)) continue;
    const std::uint8_t* planes[kMaxSamples] = {line.get()};
    layout_.Convert(planes, static_cast<std::size_t>(picture_.Width), sink.RowBuffer(y));
    sink.RowDone(y);
  }
}

// A band is one strip of every plane, or one row of tiles of every plane.
void TTiffSource::ReadBands(graphics::TRowSink& sink) {
  const bool tiled = TIFFIsTiled(tiff_);
  const std::uint64_t width = static_cast<std::uint64_t>(picture_.Width);
  std::uint32_t blockWidth = static_cast<std::uint32_t>(width), blockHeight = 0;
  if (tiled) {
    TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &blockWidth);
    TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &blockHeight);
  } else {
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &blockHeight);
  }
  blockHeight = std::min<std::uint32_t>(blockHeight, static_cast<std::uint32_t>(picture_.Height));
  if (blockWidth == 0 || blockHeight == 0) ThrowCorrupt(kFormat);
  const std::uint64_t across = (width + blockWidth - 1) / blockWidth;
  const int planes = layout_.Separate ? layout_.Samples : 1;
  const std::uint64_t blockBytes = tiled ? TIFFTileSize64(tiff_) : TIFFStripSize64(tiff_);
  const std::uint64_t rowBytes = tiled ? TIFFTileRowSize64(tiff_) : TIFFScanlineSize64(tiff_);
  Check();
  if (blockBytes == 0 || rowBytes == 0 || across > kTiffMaxBandBytes / blockBytes / planes) {
    ThrowTooLarge(kFormat);
  }
  const auto band = Allocate(across * planes * blockBytes);
  auto block = [&](std::uint64_t tile, int plane) {
    return band.get() + (tile * planes + plane) * blockBytes;
  };
  for (std::uint32_t top = 0; top < static_cast<std::uint32_t>(picture_.Height);
       top += blockHeight) {
    const std::uint32_t rows =
        std::min<std::uint32_t>(blockHeight, static_cast<std::uint32_t>(picture_.Height) - top);
    for (std::uint64_t t = 0; t < across; ++t) {
      for (int s = 0; s < planes; ++s) {
        const auto sample = static_cast<std::uint16_t>(s);
        const std::uint32_t strile =
            tiled
                ? TIFFComputeTile(tiff_, static_cast<std::uint32_t>(t * blockWidth), top, 0, sample)
                : TIFFComputeStrip(tiff_, top, sample);
        CheckStrile(strile);
        std::memset(block(t, s), 0, static_cast<std::size_t>(blockBytes));
        const tmsize_t got = tiled ? TIFFReadEncodedTile(tiff_, strile, block(t, s),
                                                         static_cast<tmsize_t>(blockBytes))
                                   : TIFFReadEncodedStrip(tiff_, strile, block(t, s),
                                                          static_cast<tmsize_t>(blockBytes));
        Check();
        if (got < 0 || static_cast<std::uint64_t>(got) < rows * rowBytes) Fail();
      }
    }
    for (std::uint32_t r = 0; r < rows; ++r) {
      const int y = static_cast<int>(top + r);
      if (!sink.WantsRow(y)) continue;
      std::uint8_t* out = sink.RowBuffer(y);
      for (std::uint64_t t = 0; t < across; ++t) {
        const std::uint8_t* rowsOf[kMaxSamples];
        for (int s = 0; s < planes; ++s) rowsOf[s] = block(t, s) + r * rowBytes;
        const std::uint64_t left = t * blockWidth;
        const std::uint64_t count = std::min<std::uint64_t>(blockWidth, width - left);
        layout_.Convert(rowsOf, static_cast<std::size_t>(count), out + 4 * left);
      }
      sink.RowDone(y);
    }
  }
}

}  // namespace

std::unique_ptr<graphics::TRowSource> OpenTiffRows(std::unique_ptr<TInput> input,
                                                   TMetadata* metadata) {
  auto decoder = std::make_unique<TTiffSource>(std::move(input), metadata);
  const int orientation = decoder->Orientation();
  return Oriented(std::move(decoder), orientation);
}

}  // namespace formats
