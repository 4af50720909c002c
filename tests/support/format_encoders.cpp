/*
 * Turns arrays of 16-bit samples into JPEG, PNG, TIFF and WebP files held in memory, and decodes
 * JPEG and WebP straight through their libraries so that other readers can be compared with them.
 * A picture usually starts in Pattern, and an encoder narrows or packs its rows to the depth the
 * format stores. Exif and ICC blocks are built by hand here and handed to the encoders through
 * their options, or added to a finished WebP by rewriting its container. JPEG, PNG and WebP are
 * written to memory buffers, while TIFF goes through a temporary file that is read back and
 * removed.
 */
#include "support/format_encoders.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {
namespace {

// The low 16 bits of v are written and higher ones dropped, which lets Put32 and the entry writers
// pass plain unsigned values.
void Put16(Bytes& out, unsigned v, bool big) {
  if (big) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  } else {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
}

void Put32(Bytes& out, std::uint32_t v, bool big) {
  // The order of the two halves must follow the same flag as the bytes inside them. Little-endian
  // 0x00010002 becomes 02 00 01 00, big-endian 00 01 00 02.
  Put16(out, big ? v >> 16 : v & 0xFFFF, big);
  Put16(out, big ? v & 0xFFFF : v >> 16, big);
}

// One row's samples packed as a file stores them: MSB first below 8 bits,
// big-endian (PNG) or host order (TIFF) at 16.
Bytes PackRow(const std::uint16_t* values, std::size_t count, int bits, bool bigEndian16) {
  Bytes row;
  if (bits == 16) {
    for (std::size_t i = 0; i < count; ++i) {
      if (bigEndian16) {
        Put16(row, values[i], true);
      } else {
        const std::uint16_t v = values[i];
        // The sample's bytes are copied as they lie in memory, because libtiff takes 16-bit
        // samples in host order.
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        row.insert(row.end(), p, p + 2);
      }
    }
    return row;
  }
  // The size is rounded up to whole bytes: three 4-bit samples are 12 bits and take 2 bytes. The
  // row must start as zeros, since the samples are ORed in and the unused bits at the end stay 0.
  row.assign((count * static_cast<std::size_t>(bits) + 7) / 8, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t bit = i * static_cast<std::size_t>(bits);
    // With 4 bits, sample 0 is shifted by 4 into the high half of byte 0 and sample 1 by 0 into
    // the low half. Depths of 1, 2, 4 and 8 divide a byte evenly, so no sample straddles two. A
    // value too large for its depth would spill into its neighbour's bits.
    row[bit / 8] |= static_cast<std::uint8_t>(values[i] << (8 - bits - bit % 8));
  }
  return row;
}

// A file that cannot be opened gives an empty result, not an error.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The samples are interleaved by channel, then column, then row, and depend on the arguments
// alone, so a test can build the same picture again to compare with. Every value is below levels,
// which must not be 0 because it is the divisor.
Samples Pattern(int width, int height, int channels, unsigned levels, unsigned seed) {
  Samples s{width, height, channels, {}};
  s.Values.reserve(static_cast<std::size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        // A gradient with a checker edge, different in every channel.
        const unsigned base = static_cast<unsigned>(x * (37 + 11 * c) + y * (23 + 5 * c)) * seed;
        // The checker's cells are 4 pixels wide and 3 high, and each jumps by half the range.
        // Adding c flips the phase from one channel to the next, so swapped channels show.
        const unsigned edge = ((x / 4 + y / 3 + c) % 2) * (levels / 2);
        // With 256 levels and seed 1, channel 0 at x = 4, y = 0 has base 148 and edge 128, and 276
        // wraps to 20.
        s.Values.push_back(static_cast<std::uint16_t>((base + edge) % levels));
      }
    }
  }
  return s;
}

// The result is a bare TIFF structure of 38 bytes: an 8-byte header, a 2-byte count, two 12-byte
// entries and the 4-byte link to a next directory. EncodeJpeg adds the prefix its marker needs.
Bytes ExifTiffBytes(int orientation, bool big) {
  Bytes out;
  out.push_back(big ? 'M' : 'I');
  out.push_back(big ? 'M' : 'I');
  Put16(out, 42, big);
  Put32(out, 8, big);
  Put16(out, 2, big);  // two entries: something else first, then Orientation
  // Type 2 is ASCII, and four bytes of text fit in the entry's own value field, so no offset is
  // needed.
  Put16(out, 0x010F, big), Put16(out, 2, big), Put32(out, 4, big), Put32(out, 0x00534554, big);
  Put16(out, 0x0112, big), Put16(out, 3, big), Put32(out, 1, big);
  // A SHORT stands at the start of the 4-byte value field in either byte order, so the two bytes
  // of padding follow it. Orientation 6 in big-endian is 00 06 00 00; a Put32 would give 00 00 00
  // 06 and read as 0.
  Put16(out, static_cast<unsigned>(orientation), big), Put16(out, 0, big);
  Put32(out, 0, big);
  return out;
}

// Offsets from the TIFF header:
//   @8 IFD0, 4 entries: Make @62, Model @70, Orientation 6, ExifIFDPointer
//     @76; next IFD @114
//   @62 "Testcam\0", @70 "TC-1\0", padding
//   @76 Exif IFD, 1 entry: DateTimeOriginal @94
//   @94 "2020:01:02 03:04:05\0"
//   @114 IFD1, 2 entries: JPEGInterchangeFormat @144, its length 4
//   @144 the thumbnail: SOI, EOI
Bytes CameraExifTiffBytes() {
  // The offsets below are fixed numbers, so changing the length of a text or adding an entry moves
  // everything after it and means working them out again. IFD0, for example, ends at 8 + 2 + 4 *
  // 12 + 4 = 62, where the make begins.
  Bytes out = {'I', 'I'};
  const auto entry = [&out](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
    Put16(out, tag, false), Put16(out, type, false), Put32(out, count, false);
    Put32(out, value, false);
  };
  const auto text = [&out](const char* value, std::size_t bytes) {
    out.insert(out.end(), value, value + bytes);
  };
  Put16(out, 42, false);
  Put32(out, 8, false);
  Put16(out, 4, false);
  entry(0x010F, 2, sizeof kCameraMake, 62);
  entry(0x0110, 2, sizeof kCameraModel, 70);
  // Writing the SHORT as 32 bits works because this block is little-endian: 6 becomes 06 00 00 00,
  // with the value in the first two bytes.
  entry(0x0112, 3, 1, 6);
  entry(0x8769, 4, 1, 76);
  Put32(out, 114, false);
  text(kCameraMake, sizeof kCameraMake);
  text(kCameraModel, sizeof kCameraModel);
  // The make and model end at 62 + 8 + 5 = 75, and this byte brings the Exif directory to the even
  // offset 76.
  out.push_back(0);
  Put16(out, 1, false);
  entry(0x9003, 2, sizeof kCameraDate, 94);
  Put32(out, 0, false);
  text(kCameraDate, sizeof kCameraDate);
  Put16(out, 2, false);
  entry(0x0201, 4, 1, 144);
  // The length must match the four thumbnail bytes appended at the end.
  entry(0x0202, 4, 1, 4);
  Put32(out, 0, false);
  out.insert(out.end(), {0xFF, 0xD8, 0xFF, 0xD9});
  return out;
}

// The profile header's fields, big-endian: @0 size, @8 version 2.1, @12
// class 'mntr', @16 colour space, @20 PCS 'XYZ ', @36 'acsp', @68 the D50
// illuminant; @128 a tag count of 0.
Bytes IccProfile(const char* space, std::size_t extraBytes, unsigned seed) {
  // The 132 bytes are the 128-byte header and the tag count, which stays 0 from this fill. The
  // extra bytes lie after them and count towards the size field.
  Bytes out(132 + extraBytes, 0);
  const auto put32 = [&out](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  };
  // Exactly four characters are copied without a terminator, so space must have at least four,
  // padded with blanks where the name is shorter.
  const auto put4 = [&out](std::size_t at, const char* four) { std::memcpy(&out[at], four, 4); };
  put32(0, static_cast<std::uint32_t>(out.size()));
  put32(8, 0x02100000);
  put4(12, "mntr");
  put4(16, space);
  put4(20, "XYZ ");
  put4(36, "acsp");
  // These are 16.16 fixed-point numbers: 0xF6D6 / 65536 is about 0.9642, the next is 1.0 and the
  // last about 0.8249.
  put32(68, 0x0000F6D6);
  put32(72, 0x00010000);
  put32(76, 0x0000D32D);
  // The filler depends on seed, so two profiles of the same size can be told apart, and extraBytes
  // can make one too large for a single JPEG marker.
  for (std::size_t i = 132; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * seed);
  return out;
}

// The standard error manager exits the process on a fatal libjpeg error, so a call with options it
// rejects does not return.
Bytes EncodeJpeg(const Samples& picture, const JpegOptions& options) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates one with malloc and may replace it as the data grows.
  // The pointer and size are final once jpeg_finish_compress has run, and the buffer is then
  // released here with free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(picture.Width);
  info.image_height = static_cast<JDIMENSION>(picture.Height);
  info.input_components = picture.Channels;
  info.in_color_space = picture.Channels == 1   ? JCS_GRAYSCALE
                        : picture.Channels == 4 ? JCS_CMYK
                                                : JCS_RGB;
  // The defaults are derived from in_color_space, so it has to be set first. They also reset
  // quality, sampling and coding, so the options are applied after this call.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.Quality, TRUE);
  if (picture.Channels == 3) {
    // Only the luma factors change, while both chroma components keep 1 x 1. Factors of 2 and 2
    // therefore give 4:2:0, 2 and 1 give 4:2:2, and 1 and 1 keep full chroma.
    info.comp_info[0].h_samp_factor = options.HSampling;
    info.comp_info[0].v_samp_factor = options.VSampling;
  }
  if (options.Progressive) jpeg_simple_progression(&info);
  info.arith_code = options.Arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  // Extra markers have to be written between jpeg_start_compress and the first scanline. A given
  // Exif block takes precedence over Orientation, which then has no effect.
  if (options.Orientation != 0 || !options.Exif.empty()) {
    Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
    const Bytes tiff =
        options.Exif.empty() ? ExifTiffBytes(options.Orientation, true) : options.Exif;
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    // A marker holds at most 65533 bytes of payload, so the TIFF block may have up to 65527 after
    // the six-byte prefix.
    jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
  }
  if (!options.Icc.empty()) {
    jpeg_write_icc_profile(&info, options.Icc.data(), static_cast<unsigned>(options.Icc.size()));
  }
  std::vector<JSAMPLE> row(static_cast<std::size_t>(picture.Width) * picture.Channels);
  for (int y = 0; y < picture.Height; ++y) {
    for (std::size_t i = 0; i < row.size(); ++i)
      row[i] = static_cast<JSAMPLE>(picture.Values[y * row.size() + i]);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// The samples come in libjpeg's default output colours: grey stays one channel and YCbCr becomes
// RGB. An Exif orientation is not applied, so width and height are those stored in the file.
Samples DecodeJpegReference(const Bytes& file) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  Samples s{static_cast<int>(info.output_width),
            static_cast<int>(info.output_height),
            info.output_components,
            {}};
  // The output size and channel count are known only after jpeg_start_decompress, so the row is
  // allocated here.
  std::vector<JSAMPLE> row(static_cast<std::size_t>(s.Width) * s.Channels);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    // This call advances output_scanline, which is what ends the loop.
    jpeg_read_scanlines(&info, rows, 1);
    s.Values.insert(s.Values.end(), row.begin(), row.end());
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return s;
}

// No error handler or jump buffer is set, so an error raised by libpng aborts the process.
Bytes EncodePng(const Samples& picture, const PngOptions& options) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Bytes out;
  // libpng hands over its output in pieces, and the callback appends each to out through the
  // pointer stored here. The picture is complete only after png_write_end.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* to = static_cast<Bytes*>(png_get_io_ptr(p));
        to->insert(to->end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.Width),
               static_cast<png_uint_32>(picture.Height), options.BitDepth, options.ColourType,
               options.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!options.Palette.empty()) {
    std::vector<png_color> palette;
    // The palette is a flat list of red, green and blue bytes; one or two left over at the end are
    // ignored.
    for (std::size_t i = 0; i + 2 < options.Palette.size(); i += 3)
      palette.push_back({options.Palette[i], options.Palette[i + 1], options.Palette[i + 2]});
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  if (!options.PaletteAlpha.empty()) {
    // No more transparency entries than colours, as libpng insists.
    const std::size_t entries = std::min(options.PaletteAlpha.size(), options.Palette.size() / 3);
    png_set_tRNS(png, info, options.PaletteAlpha.data(), static_cast<int>(entries), nullptr);
  }
  Bytes exif;
  if (options.Orientation != 0 || !options.Exif.empty()) {
    exif = options.Exif.empty() ? ExifTiffBytes(options.Orientation) : options.Exif;
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
  }
  if (!options.Icc.empty()) {
    png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, options.Icc.data(),
                 static_cast<png_uint_32>(options.Icc.size()));
  }
  // This writes the header and the chunks that come before the image data, so the palette,
  // transparency, Exif and profile must all be set by now.
  png_write_info(png, info);
  // Adam7 takes 7 passes. Every row is given in full on each pass, and libpng picks out the pixels
  // that belong to it.
  const int passes = options.Interlaced ? png_set_interlace_handling(png) : 1;
  const std::size_t perRow = static_cast<std::size_t>(picture.Width) * picture.Channels;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < picture.Height; ++y) {
      Bytes row = PackRow(&picture.Values[y * perRow], perRow, options.BitDepth, true);
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// libtiff's TIFFOpen works on a path, so mkstemp reserves a unique file name, its descriptor is
// closed and libtiff opens the file anew.
Bytes EncodeTiff(const Samples& picture, const TiffOptions& options) {
  char path[] = "/tmp/stereo-tiff-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp");
  ::close(fd);
  TIFF* tif = TIFFOpen(path, "w");
  // The Exif IFD first: the picture's directory starts afresh after it.
  std::uint64_t exifDirectory = 0;
  if (!options.DateTimeOriginal.empty()) {
    TIFFCreateEXIFDirectory(tif);
    TIFFSetField(tif, EXIFTAG_DATETIMEORIGINAL, options.DateTimeOriginal.c_str());
    // The directory's file offset is returned here for the first page to point at. The TIFF header
    // occupies the start of the file, so an offset of 0 can stand for no Exif directory.
    TIFFWriteCustomDirectory(tif, &exifDirectory);
    TIFFFreeDirectory(tif);  // TIFFCreateDirectory alone would leak the date's text
    TIFFCreateDirectory(tif);
  }
  for (int page = 0; page < options.Pages; ++page) {
    if (page == 0) {
      if (!options.Make.empty()) TIFFSetField(tif, TIFFTAG_MAKE, options.Make.c_str());
      if (!options.Model.empty()) TIFFSetField(tif, TIFFTAG_MODEL, options.Model.c_str());
      if (exifDirectory != 0) TIFFSetField(tif, TIFFTAG_EXIFIFD, exifDirectory);
      if (!options.Icc.empty()) {
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(options.Icc.size()),
                     options.Icc.data());
      }
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(picture.Width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(picture.Height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, options.BitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, picture.Channels);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, options.Photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, options.Compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
                 options.Separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (options.ExtraSamples > 0) {
      // Every extra sample is declared as unassociated alpha. The extras are part of
      // picture.Channels, since SamplesPerPixel counts them too.
      std::vector<std::uint16_t> kinds(static_cast<std::size_t>(options.ExtraSamples),
                                       EXTRASAMPLE_UNASSALPHA);
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, options.ExtraSamples, kinds.data());
    }
    if (options.Orientation != 0) TIFFSetField(tif, TIFFTAG_ORIENTATION, options.Orientation);
    // YCbCr is written from RGB rows by the JPEG codec itself.
    if (options.Photometric == PHOTOMETRIC_YCBCR) {
      // This tag belongs to the JPEG codec and is known to libtiff only once the compression has
      // been set, so it must come after that.
      TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (!options.Colormap.empty()) {
      // The colour map holds all reds, then all greens, then all blues. For 8 bits that is 3 * 256
      // = 768 values, with the greens starting at 256.
      const std::size_t n = options.Colormap.size() / 3;
      TIFFSetField(tif, TIFFTAG_COLORMAP, options.Colormap.data(), options.Colormap.data() + n,
                   options.Colormap.data() + 2 * n);
    }
    if (page > 0) {
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    }
    // Pages after the first hold the inverted picture, so a reader that picks the wrong page is
    // noticed. At 8 bits the maximum is 255 and a sample of 200 becomes 55.
    const unsigned maxValue = (1u << options.BitsPerSample) - 1;
    auto value = [&](int x, int y, int c) -> std::uint16_t {
      const std::uint16_t v = picture.At(x, y, c);
      return page == 0 ? v : static_cast<std::uint16_t>(maxValue - v);
    };
    // An RGB picture stored separately is written as 3 planes of 1 sample per pixel; otherwise it
    // is 1 plane of 3. The loops below cover both layouts with these two counts.
    const int planes = options.Separate ? picture.Channels : 1;
    const int perPixel = options.Separate ? 1 : picture.Channels;
    if (options.TileSize > 0) {
      // TIFF asks for tile sides that are multiples of 16.
      const int t = options.TileSize;
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, t);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, t);
      for (int s = 0; s < planes; ++s) {
        for (int ty = 0; ty < picture.Height; ty += t) {
          for (int tx = 0; tx < picture.Width; tx += t) {
            Bytes tile;
            for (int y = ty; y < ty + t; ++y) {
              std::vector<std::uint16_t> values;
              for (int x = tx; x < tx + t; ++x) {
                for (int c = 0; c < perPixel; ++c) {
                  // Tiles are stored whole, so positions past the picture's edge are filled with
                  // 0. A picture 20 wide with tiles of 16 has a second column of tiles with 4 real
                  // columns and 12 of filler. The test also keeps value from reading outside the
                  // samples.
                  const bool inside = x < picture.Width && y < picture.Height;
                  values.push_back(inside ? value(x, y, options.Separate ? s : c) : 0);
                }
              }
              const Bytes row = PackRow(values.data(), values.size(), options.BitsPerSample, false);
              tile.insert(tile.end(), row.begin(), row.end());
            }
            TIFFWriteTile(tif, tile.data(), static_cast<std::uint32_t>(tx),
                          static_cast<std::uint32_t>(ty), 0, static_cast<std::uint16_t>(s));
          }
        }
      }
    } else {
      // The strip size has to be fixed before any row is written. libtiff's default is worked out
      // from the width, depth and channel count, so those are set earlier.
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                   options.RowsPerStrip > 0 ? static_cast<std::uint32_t>(options.RowsPerStrip)
                                            : TIFFDefaultStripSize(tif, 0));
      for (int s = 0; s < planes; ++s) {
        // Rows go in order from the top, one plane after another, because a compressed strip can
        // only be written sequentially.
        for (int y = 0; y < picture.Height; ++y) {
          std::vector<std::uint16_t> values;
          for (int x = 0; x < picture.Width; ++x)
            for (int c = 0; c < perPixel; ++c)
              values.push_back(value(x, y, options.Separate ? s : c));
          Bytes row = PackRow(values.data(), values.size(), options.BitsPerSample, false);
          TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y),
                            static_cast<std::uint16_t>(s));
        }
      }
    }
    // The finished page is written and an empty directory begun, which is why each pass sets all
    // the picture's tags again.
    TIFFWriteDirectory(tif);
  }
  // Closing flushes what libtiff still holds, so it must happen before the file is read back.
  TIFFClose(tif);
  Bytes out = ReadAll(path);
  ::unlink(path);
  return out;
}

// The picture must have four channels, as RGBA, with values that fit in 8 bits.
Bytes EncodeWebp(const Samples& rgba, bool lossless, int quality) {
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = lossless ? 1 : 0;
  config.quality = static_cast<float>(quality);
  // Without this the encoder may change the colours under fully transparent pixels, and a lossless
  // round trip would not compare equal.
  config.exact = 1;
  WebPPicture picture;
  WebPPictureInit(&picture);
  // This has to be set before the import, which stores the pixels as ARGB for lossless coding or
  // converts them to YUV for lossy.
  picture.use_argb = lossless ? 1 : 0;
  picture.width = rgba.Width;
  picture.height = rgba.Height;
  Bytes packed(rgba.Values.begin(), rgba.Values.end());
  WebPPictureImportRGBA(&picture, packed.data(), rgba.Width * 4);
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  WebPEncode(&config, &picture);
  Bytes out(writer.mem, writer.mem + writer.size);
  // The writer's memory belongs to libwebp, so it is cleared only after being copied into out.
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&picture);
  return out;
}

namespace {

// The file is taken apart and reassembled by libwebpmux, which adds the extended header such
// metadata requires and puts the chunk where the format wants it. A chunk of the same name is
// replaced. Since the result is a WebP again, Exif and a profile can be added one after the other.
Bytes WithWebpChunk(const Bytes& webp, const char* name, const Bytes& bytes) {
  const WebPData picture{webp.data(), webp.size()};
  WebPMux* mux = WebPMuxCreate(&picture, 1);
  const WebPData chunk{bytes.data(), bytes.size()};
  WebPMuxSetChunk(mux, name, &chunk, 1);
  WebPData data;
  WebPDataInit(&data);
  WebPMuxAssemble(mux, &data);
  Bytes out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPMuxDelete(mux);
  return out;
}

}  // namespace

// The Exif bytes are stored as given, without the six-byte prefix EncodeJpeg puts in front.
Bytes WithWebpExif(const Bytes& webp, const Bytes& exif) {
  return WithWebpChunk(webp, "EXIF", exif);
}

Bytes WithWebpIcc(const Bytes& webp, const Bytes& icc) { return WithWebpChunk(webp, "ICCP", icc); }

// The stream is written by hand, so a picture of any size up to 16384 x 16384 takes the same 34
// bytes. Each prefix code has one symbol and so uses no bits per pixel, which means no pixel data
// follows the codes.
Bytes FlatLosslessWebp(int width, int height, std::uint8_t red, std::uint8_t green,
                       std::uint8_t blue) {
  // VP8L packs its fields from the lowest bit of each byte up.
  Bytes bits;
  std::size_t count = 0;
  const auto put = [&](unsigned value, int length) {
    for (int i = 0; i < length; ++i, ++count) {
      if (count % 8 == 0) bits.push_back(0);
      bits.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (count % 8));
    }
  };
  put(0x2F, 8);  // the VP8L signature
  // The sizes are stored less one in 14 bits, so width and height must lie between 1 and 16384.
  put(static_cast<unsigned>(width - 1), 14);
  put(static_cast<unsigned>(height - 1), 14);
  put(0, 1);  // alpha_is_used
  put(0, 3);  // version
  put(0, 1);  // no transform
  put(0, 1);  // no colour cache
  put(0, 1);  // no meta prefix codes
  // Green, red, blue, alpha and distance: a simple code of one 8-bit symbol.
  for (const unsigned symbol : {unsigned{green}, unsigned{red}, unsigned{blue}, 255u, 0u}) {
    // The four fields are: simple code, symbol count less one, symbol given in 8 bits, and the
    // symbol itself. Five codes of 11 bits follow the 43 bits above, making 98 bits or 13 bytes.
    put(1, 1);
    put(0, 1);
    put(1, 1);
    put(symbol, 8);
  }
  Bytes out = {'R', 'I', 'F', 'F'};
  // RIFF chunks are padded to an even length. The 13 bytes take 14, so the outer size is 4 + 8 +
  // 14 = 26, while the chunk's own size field keeps the unpadded 13.
  const std::uint32_t chunk = static_cast<std::uint32_t>(bits.size() + bits.size() % 2);
  Put32(out, 4 + 8 + chunk, false);
  out.insert(out.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
  Put32(out, static_cast<std::uint32_t>(bits.size()), false);
  out.insert(out.end(), bits.begin(), bits.end());
  if (bits.size() % 2 != 0) out.push_back(0);
  return out;
}

Bytes EncodeAnimatedWebp(const Samples& first) {
  WebPAnimEncoderOptions animOptions;
  WebPAnimEncoderOptionsInit(&animOptions);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(first.Width, first.Height, &animOptions);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  config.exact = 1;
  for (int frame = 0; frame < 2; ++frame) {
    Bytes packed;
    for (std::size_t i = 0; i < first.Values.size(); ++i) {
      const bool alpha = i % 4 == 3;
      const auto v = static_cast<std::uint8_t>(first.Values[i]);
      // The second frame has its colours inverted and its alpha kept. As 255 is odd, no byte
      // equals its inverse, so a reader that returns the wrong frame gives different samples.
      packed.push_back(frame == 0 || alpha ? v : static_cast<std::uint8_t>(255 - v));
    }
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.use_argb = 1;
    picture.width = first.Width;
    picture.height = first.Height;
    WebPPictureImportRGBA(&picture, packed.data(), first.Width * 4);
    // The timestamps are start times in milliseconds, so the frames begin at 0 and 100.
    WebPAnimEncoderAdd(encoder, &picture, frame * 100, &config);
    WebPPictureFree(&picture);
  }
  // A null picture marks the end of the animation, and its time gives the last frame a duration of
  // 200 - 100 = 100 ms.
  WebPAnimEncoderAdd(encoder, nullptr, 200, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  Bytes out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return out;
}

// The result has three channels even for a file with alpha, which is dropped without blending. If
// decoding fails, Values stays empty, so a caller should look at that before comparing.
Samples DecodeWebpReference(const Bytes& file) {
  int width = 0, height = 0;
  std::uint8_t* rgb = WebPDecodeRGB(file.data(), file.size(), &width, &height);
  Samples s{width, height, 3, {}};
  if (rgb != nullptr) s.Values.assign(rgb, rgb + static_cast<std::size_t>(width) * height * 3);
  WebPFree(rgb);
  return s;
}

}  // namespace testing_support
