#pragma once
// TIFF files (and BigTIFF) on libtiff: the first page, stripped or tiled,
// with any compression libtiff decodes (none, LZW, Deflate, PackBits among
// them), contiguous or separate planes. Grey (min-is-black and
// min-is-white, 1 to 16 bits), palette (1 to 8 bits) and RGB (8 or 16 bits)
// are read, and YCbCr inside JPEG compression, which libtiff's JPEG codec
// turns into RGB; 16-bit samples keep their top 8 bits; extra samples
// (alpha) are ignored. Other colour spaces (CMYK, Lab, YCbCr without JPEG)
// and non-integer samples are refused. The Orientation tag is applied.
//
// What is held: a stripped contiguous file streams one scanline at a time
// (libtiff reads its strips in pieces); separate planes hold one strip per
// plane, tiled files one row of tiles. None of these holds more than
// kTiffMaxBandBytes.
//
// Every error libtiff reports fails the file, and so does the one warning
// after which it would leave part of a block unwritten (a JPEG strip or
// tile smaller than its place), and fax compression of more than one
// interleaved sample; a strip or tile that lies past the end of the file is
// a cut file. Deflate goes through zlib: a stream that unpacks
// to more than its strip gives the strip's bytes, one that unpacks to fewer
// is corrupt. Nothing is printed.

#include <cstdint>
#include <memory>

#include "formats/input.h"
#include "formats/metadata.h"
#include "graphics/rows.h"

namespace formats {

// A row of tiles or a strip per plane beyond one 32-bit frame at the pixel
// limit comes from a hostile layout, not a picture.
inline constexpr std::uint64_t kTiffMaxBandBytes = std::uint64_t{1} << 30;
// libtiff's own largest allocation (its strip arrays, a compressed strip).
inline constexpr std::int64_t kTiffMaxLibraryAlloc = std::int64_t{256} << 20;

// `metadata`, when given, receives the first page's ICC profile and an EXIF
// block of its camera (Make, Model) and dates (DateTime, the Exif IFD's
// DateTimeOriginal).
std::unique_ptr<graphics::TRowSource> OpenTiffRows(std::unique_ptr<TInput> input,
                                                   TMetadata* metadata = nullptr);

}  // namespace formats
