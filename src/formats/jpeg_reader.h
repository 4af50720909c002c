#pragma once
// JPEG files on libjpeg-turbo's scanline interface: baseline, progressive,
// arithmetic, grey, any chroma subsampling. CMYK and YCCK are converted as
// Adobe's inverted CMYK (what Photoshop writes) by R = C * K / 255, G =
// M * K / 255, B = Y * K / 255, also without Adobe's marker, as other common
// readers take every CMYK JPEG: stored 0, 0, 0, 0 is black. EXIF orientation
// (APP1) is applied.
//
// What is held: a sequential file streams through libjpeg's few MCU rows and
// one row of ours; a progressive file is held by libjpeg as coefficients (2
// bytes a sample) until its last scan, then streams the same way.
//
// Every warning of libjpeg about the data (a premature end, a bad Huffman
// code, extraneous bytes, a missing end marker) fails the file; nothing is
// printed. More than 2^28 pixels, or more memory than kJpegMemoryLimit, is
// refused.

#include <memory>

#include "formats/input.h"
#include "formats/metadata.h"
#include "graphics/rows.h"

namespace formats {

// libjpeg's own allocations: the coefficients of a four-component,
// unsubsampled picture at the pixel limit.
inline constexpr long kJpegMemoryLimit = 8L << 28;
// A progressive file may repeat scans to no end; real encoders write a dozen.
inline constexpr int kJpegMaxScans = 1000;

// `memoryLimit` is libjpeg's max_memory_to_use. `metadata`, when given,
// receives the first EXIF block (APP1) and the ICC profile (APP2 chunks).
std::unique_ptr<graphics::TRowSource> OpenJpegRows(std::unique_ptr<TInput> input,
                                                   long memoryLimit = kJpegMemoryLimit,
                                                   TMetadata* metadata = nullptr);

}  // namespace formats
