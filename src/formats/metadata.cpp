/*
 * Reads, rewrites and builds Exif blocks with libexif, and joins ICC profiles from JPEG APP2
 * chunks. LoadTiffBytes parses a block given with or without its "Exif\0\0" header, the helpers
 * query or change the parsed data in place, and SavedTiffBytes turns it back into bare TIFF bytes.
 * Input that cannot be used gives an empty result instead of an error. TIccChunks takes segments
 * in any order through Add; one bad chunk refuses the whole profile, and Profile is asked at the
 * end.
 */
#include "formats/metadata.h"

#include <libexif/exif-data.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace formats {
namespace {

// Spelled out as characters because a string literal would add a third zero and make the size 7
// instead of 6.
constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t kExifHeaderBytes = sizeof kExifHeader;
// "ICC_PROFILE\0", then the chunk's number (from 1) and the count.
constexpr std::uint8_t kIccHeader[] = "ICC_PROFILE";
// 12 bytes of text with its zero, plus number and count: 14.
constexpr std::size_t kIccHeaderBytes = sizeof kIccHeader + 2;

struct TExifFree {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};
using TExifData = std::unique_ptr<ExifData, TExifFree>;

bool HasExifHeader(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kExifHeaderBytes &&
         std::memcmp(bytes.data(), kExifHeader, kExifHeaderBytes) == 0;
}

// libexif's defaults would add every field the standard calls mandatory
// and rewrite the maker's note; a copy should say what the camera said.
TExifData NewExifData() {
  TExifData data(exif_data_new());
  if (data) {
    // Options must be set before loading, as libexif applies the mandatory-field fixes at the end
    // of the load.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_option(data.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
  }
  return data;
}

// libexif saves with "Exif\0\0" first; the block travels as bare TIFF bytes.
std::vector<std::uint8_t> SavedTiffBytes(ExifData* data) {
  unsigned char* saved = nullptr;
  unsigned int size = 0;
  exif_data_save_data(data, &saved, &size);
  std::vector<std::uint8_t> tiff;
  // The size is tested before the subtraction, which would wrap round for a smaller unsigned
  // value. A block over the limit is given up whole, since a cut one would have broken offsets.
  if (saved != nullptr && size > kExifHeaderBytes && size - kExifHeaderBytes <= kMaxExifBytes) {
    tiff.assign(saved + kExifHeaderBytes, saved + size);
  }
  std::free(saved);
  return tiff;
}

// Makes orientation 1 the block's only one. A well-formed entry is overwritten in the block's own
// byte order; otherwise a new entry takes its place.
void SetUpright(ExifData* data) {
  ExifContent* ifd0 = data->ifd[EXIF_IFD_0];
  ExifEntry* orientation = exif_content_get_entry(ifd0, EXIF_TAG_ORIENTATION);
  if (orientation != nullptr && orientation->format == EXIF_FORMAT_SHORT &&
      orientation->components == 1 && orientation->size >= 2) {
    exif_set_short(orientation->data, exif_data_get_byte_order(data), 1);
    return;
  }
  // An entry of the wrong type or count would otherwise stay beside the new one.
  if (orientation != nullptr) exif_content_remove_entry(ifd0, orientation);
  ExifEntry* entry = exif_entry_new();
  if (entry == nullptr) return;
  // Added before it is initialized: exif_entry_initialize reads the byte order through the entry's
  // parents and does nothing without them.
  exif_content_add_entry(ifd0, entry);
  exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);  // 1, top left
  // The IFD holds its own reference; this drops ours.
  exif_entry_unref(entry);
}

// The thumbnail is the unturned picture, small: IFD1 describes it.
void DropThumbnail(ExifData* data) {
  ExifContent* ifd1 = data->ifd[EXIF_IFD_1];
  while (ifd1->count > 0) exif_content_remove_entry(ifd1, ifd1->entries[ifd1->count - 1]);
  // Cleared after freeing, so that exif_data_unref does not free it again and saving writes no
  // thumbnail.
  std::free(data->data);
  data->data = nullptr;
  data->size = 0;
}

std::string AsciiOf(ExifData* data, ExifIfd ifd, ExifTag tag) {
  const ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
  if (entry == nullptr || entry->format != EXIF_FORMAT_ASCII || entry->data == nullptr) return {};
  const auto* text = reinterpret_cast<const char*>(entry->data);
  // The text may lack its closing zero, so the entry's size bounds the search; bytes after the
  // first zero are dropped.
  return std::string(text, strnlen(text, entry->size));
}

// Exif counts the closing zero: "abc" gives 4 components and 4 bytes. Empty text adds no entry,
// and neither does a failed allocation.
void AddAscii(ExifData* data, ExifIfd ifd, ExifTag tag, const std::string& text) {
  if (text.empty()) return;
  ExifEntry* entry = exif_entry_new();
  if (entry == nullptr) return;
  // The entry frees its data with libexif's default allocator, malloc's.
  entry->data = static_cast<unsigned char*>(std::malloc(text.size() + 1));
  if (entry->data == nullptr) {
    exif_entry_unref(entry);
    return;
  }
  std::memcpy(entry->data, text.c_str(), text.size() + 1);
  entry->tag = tag;
  entry->format = EXIF_FORMAT_ASCII;
  entry->components = text.size() + 1;
  entry->size = static_cast<unsigned int>(text.size() + 1);
  exif_content_add_entry(data->ifd[ifd], entry);
  exif_entry_unref(entry);
}

TExifData LoadTiffBytes(std::span<const std::uint8_t> exif) {
  // Dropped here and put back below, so both forms load alike and the size limit counts TIFF bytes
  // only.
  if (HasExifHeader(exif)) exif = exif.subspan(kExifHeaderBytes);
  if (exif.empty() || exif.size() > kMaxExifBytes) return {};
  // libexif finds the block by its "Exif\0\0" header.
  std::vector<std::uint8_t> block(kExifHeader, kExifHeader + kExifHeaderBytes);
  block.insert(block.end(), exif.begin(), exif.end());
  TExifData data = NewExifData();
  if (!data) return {};
  exif_data_load_data(data.get(), block.data(), static_cast<unsigned int>(block.size()));
  // exif_data_load_data reports no failure, so success is judged by the entries found. A block
  // with entries only elsewhere, such as the GPS IFD, gives {} too.
  if (exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION) == nullptr &&
      data->ifd[EXIF_IFD_0]->count == 0 && data->ifd[EXIF_IFD_EXIF]->count == 0) {
    return {};  // nothing libexif could read
  }
  return data;
}

}  // namespace

// For pixels that have already been turned: with the old orientation kept, a viewer would turn
// them a second time.
std::vector<std::uint8_t> UprightExif(std::span<const std::uint8_t> exif) {
  const TExifData data = LoadTiffBytes(exif);
  if (!data) return {};
  SetUpright(data.get());
  DropThumbnail(data.get());
  return SavedTiffBytes(data.get());
}

TExifFields ExifFieldsOf(std::span<const std::uint8_t> tiff) {
  const TExifData data = LoadTiffBytes(tiff);
  if (!data) return {};
  return {AsciiOf(data.get(), EXIF_IFD_0, EXIF_TAG_MAKE),
          AsciiOf(data.get(), EXIF_IFD_0, EXIF_TAG_MODEL),
          AsciiOf(data.get(), EXIF_IFD_0, EXIF_TAG_DATE_TIME),
          AsciiOf(data.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL)};
}

std::vector<std::uint8_t> ExifOfFields(const TExifFields& fields) {
  // Without this test the result would be a block holding nothing but an orientation.
  if (fields.Make.empty() && fields.Model.empty() && fields.DateTime.empty() &&
      fields.DateTimeOriginal.empty()) {
    return {};
  }
  const TExifData data = NewExifData();
  if (!data) return {};
  exif_data_set_byte_order(data.get(), EXIF_BYTE_ORDER_INTEL);
  AddAscii(data.get(), EXIF_IFD_0, EXIF_TAG_MAKE, fields.Make);
  AddAscii(data.get(), EXIF_IFD_0, EXIF_TAG_MODEL, fields.Model);
  AddAscii(data.get(), EXIF_IFD_0, EXIF_TAG_DATE_TIME, fields.DateTime);
  AddAscii(data.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, fields.DateTimeOriginal);
  SetUpright(data.get());
  return SavedTiffBytes(data.get());
}

bool IccFits(std::span<const std::uint8_t> icc, bool colour) {
  // The profile header's colorSpace field, @16, four characters.
  constexpr std::size_t kColourSpace = 16;
  constexpr std::size_t kProfileHeaderBytes = 128;
  // Also keeps the four bytes compared below, 16 to 19, inside the span.
  if (icc.size() < kProfileHeaderBytes) return false;
  return std::memcmp(icc.data() + kColourSpace, colour ? "RGB " : "GRAY", 4) == 0;
}

void TIccChunks::Add(std::span<const std::uint8_t> app2) {
  // Other users of APP2 are passed over without refusing the profile.
  if (app2.size() < kIccHeaderBytes ||
      std::memcmp(app2.data(), kIccHeader, sizeof kIccHeader) != 0) {
    return;
  }
  const std::size_t number = app2[sizeof kIccHeader], count = app2[sizeof kIccHeader + 1];
  const std::span<const std::uint8_t> piece = app2.subspan(kIccHeaderBytes);
  // The first chunk fixes the count. A count of 0 leaves the list empty and is refused below,
  // since number is then 0 or above count.
  if (chunks_.empty() && count > 0) chunks_.resize(count);
  // Chunk 2 of 3 goes to chunks_[1]; a changed count or a slot already filled refuses the profile.
  // total_ stays within kMaxIccBytes, so the subtraction cannot wrap.
  if (refused_ || number == 0 || count != chunks_.size() || number > count ||
      !chunks_[number - 1].empty() || piece.size() > kMaxIccBytes - total_) {
    refused_ = true;
    return;
  }
  chunks_[number - 1].assign(piece.begin(), piece.end());
  total_ += piece.size();
}

std::vector<std::uint8_t> TIccChunks::Profile() const {
  std::vector<std::uint8_t> profile;
  if (refused_ || chunks_.empty()) return profile;
  for (const std::vector<std::uint8_t>& chunk : chunks_) {
    // An empty slot is a chunk that did not come: 1 and 3 of 3 give no profile instead of one with
    // a gap.
    if (chunk.empty()) return {};
  }
  profile.reserve(total_);
  for (const std::vector<std::uint8_t>& chunk : chunks_) {
    profile.insert(profile.end(), chunk.begin(), chunk.end());
  }
  return profile;
}

}  // namespace formats
