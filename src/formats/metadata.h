#pragma once
// What of a picture's metadata travels from the input to the outputs: its
// EXIF block and its ICC colour profile, read from the headers at open and
// bounded, so that memory stays flat whatever the file claims.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace formats {

// A JPEG APP1 segment holds 65533 bytes after its length, "Exif\0\0" among
// them: no output could carry a larger block.
inline constexpr std::size_t kMaxExifBytes = 0xFFFF - 2 - 6;
// Real profiles are a few KiB; a CMYK press profile with its tables can
// reach a MiB or two.
inline constexpr std::size_t kMaxIccBytes = std::size_t{4} << 20;

struct TMetadata {
  // TIFF-structured bytes ("II*\0" or "MM\0*" first), upright: Orientation
  // 1, no IFD1 and so no thumbnail. Empty when the input had none.
  std::vector<std::uint8_t> Exif;
  // The ICC profile, whole.
  std::vector<std::uint8_t> Icc;
};

// Whether `icc` describes the colour space of an output that is colour
// (an 'RGB ' profile) or grey (a 'GRAY' one): a profile of the other kind
// would misdescribe the pixels, and PNG's and JPEG's readers refuse it.
bool IccFits(std::span<const std::uint8_t> icc, bool colour);

// `exif` (TIFF bytes with or without "Exif\0\0" before them) with its
// Orientation set to 1 and its IFD1 and thumbnail dropped, as TIFF bytes.
// Unreadable, or larger than kMaxExifBytes before or after, is empty: a
// broken block never costs the picture.
std::vector<std::uint8_t> UprightExif(std::span<const std::uint8_t> exif);

// The few EXIF fields a TIFF file keeps as tags of its own.
struct TExifFields {
  std::string Make;
  std::string Model;
  std::string DateTime;          // IFD0's, when the file was last changed
  std::string DateTimeOriginal;  // the Exif IFD's, when the picture was taken
};

// The fields of TIFF-structured EXIF bytes; absent ones are empty.
TExifFields ExifFieldsOf(std::span<const std::uint8_t> tiff);
// An upright EXIF block (TIFF bytes) of the fields that are not empty, or
// empty when all are.
std::vector<std::uint8_t> ExifOfFields(const TExifFields& fields);

// ICC_PROFILE chunks of JPEG APP2 segments, gathered in any order and
// joined once all have come. A chunk past 255, a count that changes, or a
// total past kMaxIccBytes loses the profile, not the picture.
class TIccChunks {
 public:
  // An APP2 payload; anything but an ICC_PROFILE chunk is passed over.
  void Add(std::span<const std::uint8_t> app2);
  // The profile, or empty when chunks are missing or it was refused.
  std::vector<std::uint8_t> Profile() const;

 private:
  std::vector<std::vector<std::uint8_t>> chunks_;
  std::size_t total_ = 0;
  bool refused_ = false;
};

}  // namespace formats
