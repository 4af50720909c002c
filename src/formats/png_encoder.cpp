#include "formats/png_encoder.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "formats/deflate_pieces.h"
#include "formats/fd_output.h"

namespace formats {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// IHDR, big-endian:
//   @0 Width u32, @4 Height u32, @8 Bit depth (8), @9 Colour type (0 grey,
//   2 truecolour), @10 Compression method (0, Deflate), @11 Filter method
//   (0, the five filters), @12 Interlace method (0, none).
constexpr std::size_t kIhdrBytes = 13;
constexpr std::uint8_t kGrey = 0;
constexpr std::uint8_t kTruecolour = 2;

using TChunkType = std::array<std::uint8_t, 4>;
constexpr TChunkType kIhdr = {'I', 'H', 'D', 'R'};
constexpr TChunkType kIdat = {'I', 'D', 'A', 'T'};
constexpr TChunkType kIend = {'I', 'E', 'N', 'D'};
constexpr TChunkType kIccp = {'i', 'C', 'C', 'P'};
constexpr TChunkType kExif = {'e', 'X', 'I', 'f'};

// iCCP: the profile's name, a NUL, compression method 0, then the profile
// as a zlib stream.
std::vector<std::uint8_t> IccpData(const std::vector<std::uint8_t>& icc) {
  static constexpr char kName[] = "ICC profile";
  std::vector<std::uint8_t> data(kName, kName + sizeof kName);  // the NUL included
  data.push_back(0);
  uLongf packed = compressBound(static_cast<uLong>(icc.size()));
  const std::size_t at = data.size();
  data.resize(at + packed);
  if (compress2(data.data() + at, &packed, icc.data(), static_cast<uLong>(icc.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  data.resize(at + packed);
  return data;
}

class TPngEncoder : public TRowEncoder {
 public:
  TPngEncoder(int fd, const TEncoderShape& shape, const TMetadata& metadata)
      : output_(fd),
        sixteen_(shape.BitDepth == 16),
        swapped_(sixteen_ ? shape.RowBytes() : 0),
        pieces_(shape, TParallelDeflate::TForm::PngStream,
                TParallelDeflate::RowsPerPiece(shape, kPngPieceBytes),
                [this](const TParallelDeflate::TDeflated& piece) { WriteImageData(piece); }) {
    output_.Append(kSignature);
    std::array<std::uint8_t, kIhdrBytes> header{};
    PutBigEndian32(&header[0], static_cast<std::uint32_t>(shape.Width));
    PutBigEndian32(&header[4], static_cast<std::uint32_t>(shape.Height));
    header[8] = static_cast<std::uint8_t>(shape.BitDepth);
    header[9] = shape.Colour ? kTruecolour : kGrey;
    WriteChunk(kIhdr, {}, header, {});
    // Both before the image data, as PNG wants them.
    if (!metadata.Icc.empty()) {
      const std::vector<std::uint8_t> iccp = IccpData(metadata.Icc);
      if (!iccp.empty()) WriteChunk(kIccp, {}, iccp, {});
    }
    if (!metadata.Exif.empty()) WriteChunk(kExif, {}, metadata.Exif, {});
  }

  void WriteRow(const std::uint8_t* packed) override {
    if (!sixteen_) {
      pieces_.WriteRow(packed);
      return;
    }
    // PNG's 16-bit samples are big-endian; the rows come in the host's order.
    for (std::size_t i = 0; i + 1 < swapped_.size(); i += 2) {
      std::uint16_t value;
      std::memcpy(&value, packed + i, 2);
      swapped_[i] = static_cast<std::uint8_t>(value >> 8);
      swapped_[i + 1] = static_cast<std::uint8_t>(value & 0xFF);
    }
    pieces_.WriteRow(swapped_.data());
  }

  void Finish() override {
    pieces_.Finish();
    WriteChunk(kIend, {}, {}, {});
    output_.Flush();
  }

 private:
  // One IDAT a piece. The zlib stream's header goes before the first piece,
  // its Adler-32 of all the filtered rows after the last. A piece is at most
  // one row past kPngPieceBytes, and even the widest row the picture limit
  // allows (a colour pair of 2^28-pixel frames, 1.6 GB) fits the 2^31 - 1
  // bytes a chunk may hold.
  void WriteImageData(const TParallelDeflate::TDeflated& piece) {
    adler_ = piece.First ? piece.Adler : CombineAdler32(adler_, piece.Adler, piece.Size);
    std::array<std::uint8_t, 4> trailer{};
    PutBigEndian32(trailer.data(), adler_);
    WriteChunk(
        kIdat,
        piece.First ? std::span<const std::uint8_t>(kZlibHeader) : std::span<const std::uint8_t>(),
        piece.Bytes,
        piece.Last ? std::span<const std::uint8_t>(trailer) : std::span<const std::uint8_t>());
  }

  // A chunk's data may come in three parts; its CRC covers the type and all of them.
  void WriteChunk(const TChunkType& type, std::span<const std::uint8_t> prefix,
                  std::span<const std::uint8_t> body, std::span<const std::uint8_t> suffix) {
    std::array<std::uint8_t, 8> head{};
    PutBigEndian32(head.data(),
                   static_cast<std::uint32_t>(prefix.size() + body.size() + suffix.size()));
    std::copy(type.begin(), type.end(), head.begin() + 4);
    std::uint32_t crc = Crc32(0, type);
    for (const auto part : {prefix, body, suffix}) crc = Crc32(crc, part);
    std::array<std::uint8_t, 4> tail{};
    PutBigEndian32(tail.data(), crc);
    output_.Append(head);
    for (const auto part : {prefix, body, suffix}) {
      if (!part.empty()) output_.Append(part);
    }
    output_.Append(tail);
  }

  TFdOutput output_;
  bool sixteen_;
  std::vector<std::uint8_t> swapped_;  // a 16-bit row in PNG's byte order
  std::uint32_t adler_ = 1;
  TParallelDeflate pieces_;  // last: it stores into the members above
};

}  // namespace

std::unique_ptr<TRowEncoder> MakePngEncoder(int fd, const TEncoderShape& shape,
                                            const TMetadata& metadata) {
  return std::make_unique<TPngEncoder>(fd, shape, metadata);
}

}  // namespace formats
