#include "formats/deflate_pieces.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

#include "formats/png_filter.h"
#include "graphics/exceptions.h"

namespace formats {
namespace {

// Under both strategies below zlib's level tells nothing but stored from
// compressed; its memory level is libpng's: blocks of 16 Ki symbols.
constexpr int kLevel = 1;
constexpr int kMemoryLevel = 8;
constexpr int kRawDeflate = -15;

// Filtered bytes go to zlib through a buffer of this size, so that a row of
// any width needs no buffer of its own.
constexpr std::size_t kFilterSpan = std::size_t{16} << 10;

// The pieces one writer keeps in flight: within this many bytes, no more
// than the cores, and at least two so that filling and compressing overlap.
// A helper deflates a frame's rows about a sixth as fast as libjpeg-turbo
// decodes them, so eight pieces of 256 KiB keep the decoding from waiting.
constexpr std::size_t kBytesInFlight = std::size_t{2} << 20;

// A piece's compressed bytes, grown as zlib needs. Not zeroed: only the
// pages zlib writes are ever touched, so a piece's room for the worst case
// costs memory only when a piece needs it.
struct TOutput {
  std::unique_ptr<std::uint8_t[]> Bytes;
  std::size_t Capacity = 0;
  std::size_t Used = 0;

  void Reserve(std::size_t capacity) {
    if (capacity <= Capacity) return;
    auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    if (Used > 0) std::memcpy(grown.get(), Bytes.get(), Used);
    Bytes = std::move(grown);
    Capacity = capacity;
  }
  void Append(std::span<const std::uint8_t> bytes) {
    Reserve(Used + bytes.size());
    std::memcpy(Bytes.get() + Used, bytes.data(), bytes.size());
    Used += bytes.size();
  }
};

// One thread's zlib stream, made once and reset for every piece: a new one
// would cost a quarter of a megabyte of allocations each time.
class TDeflateStream {
 public:
  TDeflateStream() {
    if (deflateInit2(&z_, kLevel, Z_DEFLATED, kRawDeflate, kMemoryLevel, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      throw graphics::EOutOfMemory();
    }
  }
  ~TDeflateStream() { deflateEnd(&z_); }
  TDeflateStream(const TDeflateStream&) = delete;
  TDeflateStream& operator=(const TDeflateStream&) = delete;

  // Before any byte of the stream, a new strategy costs nothing.
  void Start(int strategy) {
    deflateReset(&z_);
    deflateParams(&z_, kLevel, strategy);
  }

  // `flush`: Z_NO_FLUSH, Z_SYNC_FLUSH or Z_FINISH.
  void Add(std::span<const std::uint8_t> bytes, int flush, TOutput& out) {
    // zlib reads its input through a pointer to non-const, and only reads.
    z_.next_in = const_cast<Bytef*>(bytes.data());
    z_.avail_in = static_cast<uInt>(bytes.size());
    for (;;) {
      if (out.Used == out.Capacity) out.Reserve(2 * out.Capacity + 64);
      const std::size_t room = std::min<std::size_t>(out.Capacity - out.Used, UINT_MAX);
      z_.next_out = out.Bytes.get() + out.Used;
      z_.avail_out = static_cast<uInt>(room);
      const int result = deflate(&z_, flush);
      out.Used += room - z_.avail_out;
      if (result == Z_STREAM_ERROR) throw graphics::EWriteError();
      const bool done =
          flush == Z_FINISH ? result == Z_STREAM_END : z_.avail_in == 0 && z_.avail_out != 0;
      if (done) return;
    }
  }

 private:
  z_stream z_{};
};

TDeflateStream& ThisThreadsStream() {
  thread_local TDeflateStream stream;
  return stream;
}

// The level libtiff gives libdeflate for zlib's default, as libtiff
// compressed the strips before they came here.
constexpr int kLibtiffLevel = 7;

libdeflate_compressor* ThisThreadsLibdeflate() {
  struct TCompressor {
    libdeflate_compressor* Compressor = libdeflate_alloc_compressor(kLibtiffLevel);
    ~TCompressor() { libdeflate_free_compressor(Compressor); }
  };
  thread_local TCompressor made;
  if (made.Compressor == nullptr) throw graphics::EOutOfMemory();
  return made.Compressor;
}

// Huffman codes spend at least one bit a byte, so bytes that carry less
// than about two bits each (flat areas, line art, dithering) are better left
// to runs, as are bytes of which one in ten or more ends a run of four
// (smooth gradients). A filtered photograph carries three to five bits a
// byte in few runs: Huffman codes alone make its file, as small as with the
// search for runs and in a fifth less time. A piece is judged by its first
// span of bytes.
bool HuffmanAloneWillDo(std::span<const std::uint8_t> bytes) {
  std::array<std::uint32_t, 256> counts{};
  std::size_t runs = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ++counts[bytes[i]];
    runs +=
        i >= 3 && bytes[i] == bytes[i - 1] && bytes[i] == bytes[i - 2] && bytes[i] == bytes[i - 3];
  }
  double bits = 0;
  for (const std::uint32_t count : counts) {
    if (count != 0) bits -= count * std::log2(static_cast<double>(count) / bytes.size());
  }
  return bits >= 2.0 * static_cast<double>(bytes.size()) && 10 * runs < bytes.size();
}

}  // namespace

void PutBigEndian32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// libdeflate answers a null buffer with the checksum's initial value, not
// with the one it was given.
std::uint32_t Adler32(std::uint32_t adler, std::span<const std::uint8_t> bytes) {
  return bytes.empty() ? adler : libdeflate_adler32(adler, bytes.data(), bytes.size());
}

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  return bytes.empty() ? crc : libdeflate_crc32(crc, bytes.data(), bytes.size());
}

std::uint32_t CombineAdler32(std::uint32_t first, std::uint32_t second, std::uint64_t secondSize) {
  return static_cast<std::uint32_t>(
      adler32_combine(first, second, static_cast<z_off_t>(secondSize)));
}

// A piece: the row above it (PNG's filters read it) and its own rows, in;
// its compressed bytes, out.
struct TParallelDeflate::TPiece final : TCoreWork {
  TPiece(const TEncoderShape& shape, TForm form, int rowsPerPiece)
      : Shape(shape), Form(form), Rows((static_cast<std::size_t>(rowsPerPiece) + 1) * RowBytes()) {
    Out.Reserve(compressBound(static_cast<uLong>(Rows.size())) + 64);
  }

  std::size_t RowBytes() const { return Shape.RowBytes(); }
  // Row -1 is the one above the piece.
  std::uint8_t* Row(int r) { return Rows.data() + static_cast<std::size_t>(r + 1) * RowBytes(); }

  void Run() noexcept override {
    try {
      Compress();
    } catch (...) {
      Failure = std::current_exception();
    }
  }

  void Compress() {
    Out.Used = 0;
    Adler = 1;
    Size = 0;
    if (Form == TForm::PngStream) {
      DeflatePngRows();
    } else {
      DeflateTiffStrip();
    }
  }

  // Row by row through a small buffer, each behind its filter's type byte.
  void DeflatePngRows() {
    TDeflateStream& stream = ThisThreadsStream();
    bool started = false;
    std::array<std::uint8_t, kFilterSpan> buffer;
    std::size_t used = 0;
    const auto compressBuffer = [&] {
      const std::span<const std::uint8_t> filtered(buffer.data(), used);
      if (!started) stream.Start(HuffmanAloneWillDo(filtered) ? Z_HUFFMAN_ONLY : Z_RLE);
      started = true;
      Adler = Adler32(Adler, filtered);
      Size += used;
      stream.Add(filtered, Z_NO_FLUSH, Out);
      used = 0;
    };
    const std::size_t rowBytes = RowBytes();
    for (int r = 0; r < RowCount; ++r) {
      const std::uint8_t* row = Row(r);
      const std::uint8_t* prior = Row(r - 1);
      const TPngFilter filter = ChoosePngFilter(row, prior, rowBytes, Shape.PixelBytes());
      if (used == buffer.size()) compressBuffer();
      buffer[used++] = static_cast<std::uint8_t>(filter);
      for (std::size_t begin = 0; begin < rowBytes;) {
        if (used == buffer.size()) compressBuffer();
        const std::size_t end = std::min(rowBytes, begin + buffer.size() - used);
        FilterPngRow(filter, row, prior, begin, end, Shape.PixelBytes(), buffer.data() + used);
        used += end - begin;
        begin = end;
      }
    }
    compressBuffer();
    stream.Add({}, Last ? Z_FINISH : Z_SYNC_FLUSH, Out);
  }

  // The strip predicted whole, then one zlib stream of it from libdeflate
  // at libtiff's own level, as libtiff made it. Huffman codes alone would
  // make some grey photographs 1% smaller and a smooth one a fifth larger:
  // the predictor leaves each row's likeness to the row above, which only
  // matches find, and colour the likeness of the three channels.
  void DeflateTiffStrip() {
    thread_local std::vector<std::uint8_t> predicted;
    const std::size_t rowBytes = RowBytes();
    predicted.resize(static_cast<std::size_t>(RowCount) * rowBytes);
    for (int r = 0; r < RowCount; ++r) {
      // TIFF's horizontal predictor is PNG's Sub, which never reads the row above.
      FilterPngRow(TPngFilter::Sub, Row(r), Row(r), 0, rowBytes, Shape.PixelBytes(),
                   predicted.data() + static_cast<std::size_t>(r) * rowBytes);
    }
    libdeflate_compressor* compressor = ThisThreadsLibdeflate();
    Out.Reserve(libdeflate_zlib_compress_bound(compressor, predicted.size()));
    Out.Used = libdeflate_zlib_compress(compressor, predicted.data(), predicted.size(),
                                        Out.Bytes.get(), Out.Capacity);
    if (Out.Used == 0) throw graphics::EWriteError();
  }

  TEncoderShape Shape;
  TForm Form;
  std::vector<std::uint8_t> Rows;
  int RowCount = 0;
  bool First = false;
  bool Last = false;
  TOutput Out;
  std::uint32_t Adler = 1;
  std::uint64_t Size = 0;
  std::exception_ptr Failure;
};

TParallelDeflate::TParallelDeflate(const TEncoderShape& shape, TForm form, int rowsPerPiece,
                                   TStore store)
    : shape_(shape),
      form_(form),
      rowsPerPiece_(std::clamp(rowsPerPiece, 1, shape.Height)),
      store_(std::move(store)),
      prior_(shape.RowBytes(), 0) {
  const std::size_t pieceBytes = static_cast<std::size_t>(rowsPerPiece_) * shape.RowBytes();
  window_ = std::clamp<std::size_t>(kBytesInFlight / pieceBytes, 2, SharedCores() + 1);
}

TParallelDeflate::~TParallelDeflate() {
  for (TPiece* piece : pending_) seat_.Withdraw(*piece);
}

int TParallelDeflate::RowsPerPiece(const TEncoderShape& shape, std::size_t bytes) {
  return static_cast<int>(
      std::clamp<std::size_t>(bytes / shape.RowBytes(), 1, static_cast<std::size_t>(shape.Height)));
}

void TParallelDeflate::WriteRow(const std::uint8_t* packed) {
  const std::size_t rowBytes = shape_.RowBytes();
  if (filling_ == nullptr) {
    TPiece& piece = FreePiece();
    piece.RowCount = 0;
    piece.First = written_ == 0;
    if (form_ == TForm::PngStream) std::memcpy(piece.Row(-1), prior_.data(), rowBytes);
    filling_ = &piece;
  }
  std::memcpy(filling_->Row(filling_->RowCount++), packed, rowBytes);
  ++written_;
  if (filling_->RowCount == rowsPerPiece_ || written_ == shape_.Height) HandFilled();
}

void TParallelDeflate::Finish() {
  if (written_ != shape_.Height) throw std::logic_error("deflate finished before its last row");
  while (!pending_.empty()) {
    seat_.Complete(*pending_.front());
    StoreFinished();
  }
}

TParallelDeflate::TPiece& TParallelDeflate::FreePiece() {
  while (pending_.size() >= window_) {
    seat_.Complete(*pending_.front());
    StoreFinished();
  }
  if (free_.empty()) {
    pieces_.push_back(std::make_unique<TPiece>(shape_, form_, rowsPerPiece_));
    return *pieces_.back();
  }
  TPiece* piece = free_.back();
  free_.pop_back();
  return *piece;
}

void TParallelDeflate::HandFilled() {
  TPiece& piece = *std::exchange(filling_, nullptr);
  piece.Last = written_ == shape_.Height;
  if (form_ == TForm::PngStream) {
    std::memcpy(prior_.data(), piece.Row(piece.RowCount - 1), shape_.RowBytes());
  }
  pending_.push_back(&piece);
  seat_.Hand(piece);
  RunWaitingHere();
  StoreFinished();
}

// With every token taken (a batch on all cores, or one core) no helper will
// start a piece soon, so the caller compresses it at once rather than gather
// more. Otherwise it goes back to its rows: a helper is at most a wake-up
// away, and the window bounds how far they may fall behind.
void TParallelDeflate::RunWaitingHere() {
  if (seat_.CoreFree()) return;
  for (TPiece* piece : pending_) {
    if (seat_.Waiting(*piece)) {
      seat_.Complete(*piece);
      return;
    }
  }
}

void TParallelDeflate::StoreFinished() {
  while (!pending_.empty() && seat_.Finished(*pending_.front())) {
    TPiece& piece = *pending_.front();
    pending_.pop_front();
    free_.push_back(&piece);
    if (piece.Failure) std::rethrow_exception(std::exchange(piece.Failure, nullptr));
    store_({std::span(piece.Out.Bytes.get(), piece.Out.Used), piece.Adler, piece.Size, piece.First,
            piece.Last});
  }
}

}  // namespace formats
