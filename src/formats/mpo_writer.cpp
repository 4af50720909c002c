#include "formats/mpo_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "formats/fd_output.h"
#include "formats/frame_sinks.h"
#include "formats/jpeg_encoder.h"
#include "formats/scratch_file.h"
#include "formats/threaded_encoder.h"
#include "graphics/exceptions.h"

namespace formats {
namespace {

constexpr int kApp1 = 0xE1;
constexpr int kApp2 = 0xE2;

// TIFF-structured fields, big-endian as the cameras write them.
class TBigEndian {
 public:
  void U16(std::uint16_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes_.push_back(static_cast<std::uint8_t>(value));
  }
  void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value >> 16));
    U16(static_cast<std::uint16_t>(value));
  }
  void Text(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  // An IFD entry whose value fits in its four bytes.
  void Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    U16(tag);
    U16(type);
    U32(count);
    U32(value);
  }
  // A SHORT sits in the first two bytes of the value field.
  void EntryShort(std::uint16_t tag, std::uint16_t value) {
    U16(tag);
    U16(kShort);
    U32(1);
    U16(value);
    U16(0);
  }
  void EntryText(std::uint16_t tag, std::string_view fourBytes) {
    U16(tag);
    U16(kUndefined);
    U32(4);
    Text(fourBytes);
  }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

  static constexpr std::uint16_t kShort = 3;
  static constexpr std::uint16_t kLong = 4;
  static constexpr std::uint16_t kRational = 5;
  static constexpr std::uint16_t kUndefined = 7;

 private:
  std::vector<std::uint8_t> bytes_;
};

// "MM", 42, first IFD at 8: the header every TIFF structure here opens with.
void TiffHeader(TBigEndian& out) {
  out.Text("MM");
  out.U16(42);
  out.U32(8);
}

// APP1: the Exif fields a reader requires, so that each picture is the Exif
// file a Multi-Picture reader expects (offsets from the TIFF header):
//   @8 IFD0: XResolution, YResolution (72/1 @74, @82), ResolutionUnit 2
//     (inches), YCbCrPositioning 1 (centred), ExifIFDPointer @90;
//   @90 Exif IFD: ExifVersion "0230", ComponentsConfiguration (Y, Cb, Cr or
//     Y alone), FlashpixVersion "0100", ColorSpace 1 (sRGB), PixelXDimension,
//     PixelYDimension.
std::vector<std::uint8_t> ExifPayload(const TEncoderShape& shape) {
  constexpr std::uint32_t kXResolution = 74;
  constexpr std::uint32_t kYResolution = 82;
  constexpr std::uint32_t kExifIfd = 90;
  TBigEndian out;
  out.Text(std::string_view("Exif\0\0", 6));
  TiffHeader(out);
  out.U16(5);
  out.Entry(0x011A, TBigEndian::kRational, 1, kXResolution);
  out.Entry(0x011B, TBigEndian::kRational, 1, kYResolution);
  out.EntryShort(0x0128, 2);
  out.EntryShort(0x0213, 1);
  out.Entry(0x8769, TBigEndian::kLong, 1, kExifIfd);
  out.U32(0);
  for (int i = 0; i < 2; ++i) {
    out.U32(72);
    out.U32(1);
  }
  out.U16(6);
  out.EntryText(0x9000, "0230");
  out.EntryText(0x9101,
                shape.Colour ? std::string_view("\1\2\3\0", 4) : std::string_view("\1\0\0\0", 4));
  out.EntryText(0xA000, "0100");
  out.EntryShort(0xA001, 1);
  out.Entry(0xA002, TBigEndian::kLong, 1, static_cast<std::uint32_t>(shape.Width));
  out.Entry(0xA003, TBigEndian::kLong, 1, static_cast<std::uint32_t>(shape.Height));
  out.U32(0);
  return out.Take();
}

// The Multi-Picture fields (offsets from the MP header, the TIFF header
// after "MPF\0"):
//   MP Index IFD @8: MPFVersion (B000) "0100", NumberOfImages (B001) 2,
//     MPEntry (B002) 2 x 16 bytes @50; next IFD: the MP Attribute IFD @82.
//   MPEntry: attribute u32 (bit 29 representative image, bits 26-24 format
//     0 = JPEG, bits 23-0 type 0x020002 disparity), size u32 (SOI to EOI),
//     offset u32 (from the MP header; 0 for the first), two dependent-image
//     entry numbers u16 (none).
//   MP Attribute IFD: MPFVersion, MPIndividualNum (B101), BaseViewpointNum
//     (B204, the left picture is the base).
constexpr std::uint32_t kMpEntries = 50;
constexpr std::uint32_t kMpEntryBytes = 16;
constexpr std::uint32_t kMpAttributeAfterIndex = kMpEntries + 2 * kMpEntryBytes;
constexpr std::uint32_t kDisparity = 0x020002;
constexpr std::uint32_t kRepresentative = std::uint32_t{1} << 29;

void AttributeIfd(TBigEndian& out, std::uint32_t individualNumber) {
  out.U16(3);
  out.EntryText(0xB000, "0100");
  out.Entry(0xB101, TBigEndian::kLong, 1, individualNumber);
  out.Entry(0xB204, TBigEndian::kLong, 1, 1);
  out.U32(0);
}

std::vector<std::uint8_t> IndexPayload() {
  TBigEndian out;
  out.Text(std::string_view("MPF\0", 4));
  TiffHeader(out);
  out.U16(3);
  out.EntryText(0xB000, "0100");
  out.Entry(0xB001, TBigEndian::kLong, 1, 2);
  out.Entry(0xB002, TBigEndian::kUndefined, 2 * kMpEntryBytes, kMpEntries);
  out.U32(kMpAttributeAfterIndex);
  // Sizes and the second offset are patched in once both pictures are done.
  for (std::uint32_t attribute : {kRepresentative | kDisparity, kDisparity}) {
    out.U32(attribute);
    out.U32(0);
    out.U32(0);
    out.U32(0);
  }
  AttributeIfd(out, 1);
  return out.Take();
}

std::vector<std::uint8_t> AttributePayload() {
  TBigEndian out;
  out.Text(std::string_view("MPF\0", 4));
  TiffHeader(out);
  AttributeIfd(out, 2);
  return out.Take();
}

void CopyInto(int from, std::uint64_t size, int to, std::uint64_t at) {
  std::vector<std::uint8_t> buffer(std::size_t{256} << 10);
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
    const ssize_t got = ::pread(from, buffer.data(), want, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw graphics::EWriteError({}, got < 0 ? errno : 0);
    WriteAllAt(to, std::span(buffer.data(), static_cast<std::size_t>(got)), at + done);
    done += static_cast<std::uint64_t>(got);
  }
}

std::uint32_t Field32(std::uint64_t value) {
  // Past 4 GiB the file has outgrown its format's offsets.
  if (value > std::numeric_limits<std::uint32_t>::max()) throw graphics::EWriteError({}, EFBIG);
  return static_cast<std::uint32_t>(value);
}

class TMpoWriter final : public TPairWriter {
 public:
  TMpoWriter(int fd, int width, int height, const TWriteOptions& options)
      : fd_(fd), temporary_(fd) {
    const TEncoderShape shape{width, height, options.Colour};
    auto first = std::make_unique<TJpegEncoder>(fd, shape, options.Quality, false);
    auto second = std::make_unique<TJpegEncoder>(temporary_.Fd(), shape, options.Quality, false);
    // The input's own EXIF block, when it has one, is what each picture's
    // Exif segment says; the Multi-Picture segment follows it either way.
    const std::vector<std::uint8_t> exif = ExifPayload(shape);
    for (TJpegEncoder* picture : {first.get(), second.get()}) {
      if (options.Metadata.Exif.empty()) {
        picture->WriteMarker(kApp1, exif);
      } else {
        picture->WriteExif(options.Metadata.Exif);
      }
    }
    mpHeader_ = first->WriteMarker(kApp2, IndexPayload()) + 4;
    second->WriteMarker(kApp2, AttributePayload());
    first->WriteIcc(options.Metadata.Icc);
    second->WriteIcc(options.Metadata.Icc);
    first_ = first.get();
    second_ = second.get();
    // first_ and second_ are read once both threads are done with them.
    facets_[0] =
        std::make_unique<TPicture>(*this, OnOwnThread(std::move(first), shape.RowBytes()), shape);
    facets_[1] =
        std::make_unique<TPicture>(*this, OnOwnThread(std::move(second), shape.RowBytes()), shape);
  }
  graphics::TFrameSink& Left() override { return *facets_[0]; }
  graphics::TFrameSink& Right() override { return *facets_[1]; }

 private:
  class TPicture final : public TEncodedFrame {
   public:
    TPicture(TMpoWriter& pair, std::unique_ptr<TRowEncoder> encoder, const TEncoderShape& shape)
        : TEncodedFrame(std::move(encoder), shape), pair_(pair) {}
    void Finish() override {
      TEncodedFrame::Finish();
      pair_.PictureFinished();
    }

   private:
    TMpoWriter& pair_;
  };

  void PictureFinished() {
    if (++finished_ == 2) Assemble();
  }

  // The second picture goes behind the first, then the index learns where.
  void Assemble() {
    const std::uint64_t firstSize = first_->Output().Position();
    const std::uint64_t secondSize = second_->Output().Position();
    CopyInto(temporary_.Fd(), secondSize, fd_, firstSize);
    TBigEndian entries;
    entries.U32(kRepresentative | kDisparity);
    entries.U32(Field32(firstSize));
    entries.U32(0);
    entries.U32(0);
    entries.U32(kDisparity);
    entries.U32(Field32(secondSize));
    entries.U32(Field32(firstSize - mpHeader_));
    entries.U32(0);
    WriteAllAt(fd_, entries.Take(), mpHeader_ + kMpEntries);
  }

  int fd_;
  TScratchFile temporary_;
  std::uint64_t mpHeader_ = 0;
  TJpegEncoder* first_ = nullptr;
  TJpegEncoder* second_ = nullptr;
  std::array<std::unique_ptr<TPicture>, 2> facets_;
  int finished_ = 0;
};

}  // namespace

std::unique_ptr<TPairWriter> MakeMpoWriter(int fd, int width, int height,
                                           const TWriteOptions& options) {
  return std::make_unique<TMpoWriter>(fd, width, height, options);
}

}  // namespace formats
