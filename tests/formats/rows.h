#pragma once
// What a row source hands out, gathered for comparison, and the failures it
// throws, as the batch tool prints them.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "formats/errors.h"
#include "formats/picture_reader.h"
#include "graphics/rows.h"
#include "messages.h"
#include "support/format_encoders.h"

namespace formats_test {

using testing_support::Bytes;
using testing_support::Samples;
// What the reader tests make their files with and check them against; the
// tests live in this namespace, so each file names none of them again.
using testing_support::DecodeJpegReference;
using testing_support::DecodeWebpReference;
using testing_support::EncodeAnimatedWebp;
using testing_support::EncodeJpeg;
using testing_support::EncodePng;
using testing_support::EncodeTiff;
using testing_support::EncodeWebp;
using testing_support::ExifTiffBytes;
using testing_support::JpegOptions;
using testing_support::Pattern;
using testing_support::PngOptions;
using testing_support::TiffOptions;
using testing_support::WithWebpExif;
using Pixels = std::vector<std::uint32_t>;  // 0xXXRRGGBB, XX the fourth byte

struct Decoded {
  int Width = 0;
  int Height = 0;
  formats_test::Pixels Pixels;
  std::vector<int> Order;  // the rows in the order they came
};

// Every row into a picture of its own, each row checked to come once.
class CollectingSink final : public graphics::TRowSink {
 public:
  CollectingSink(int width, int height)
      : width_(width), height_(height), rows_(static_cast<std::size_t>(width) * height * 4, 0xEE) {}
  std::uint8_t* RowBuffer(int y) override { return rows_.data() + std::size_t{4} * width_ * y; }
  void RowDone(int y) override { order_.push_back(y); }
  Decoded Result() const;

 private:
  int width_, height_;
  std::vector<std::uint8_t> rows_;
  std::vector<int> order_;
};

inline Decoded CollectingSink::Result() const {
  Decoded d{width_, height_, {}, order_};
  for (std::size_t i = 0; i < rows_.size(); i += 4) {
    d.Pixels.push_back(std::uint32_t{rows_[i + 3]} << 24 | std::uint32_t{rows_[i + 2]} << 16 |
                       std::uint32_t{rows_[i + 1]} << 8 | rows_[i]);
  }
  return d;
}

inline Decoded ReadAll(graphics::TRowSource& source,
                       graphics::TRowOrder order = graphics::TRowOrder::TopDown) {
  CollectingSink sink(source.Picture().Width, source.Picture().Height);
  source.ReadRows(sink, order);
  return sink.Result();
}

inline Decoded Decode(const Bytes& file, graphics::TRowOrder order = graphics::TRowOrder::TopDown) {
  auto source = formats::OpenPictureByContent(std::span<const std::uint8_t>(file));
  return ReadAll(*source, order);
}

// RGB (or grey) samples of 8 bits as the pixels a source should hand out.
inline Pixels PixelsOf(const Samples& s, int shift = 0) {
  Pixels out;
  for (int y = 0; y < s.Height; ++y) {
    for (int x = 0; x < s.Width; ++x) {
      const unsigned r = s.At(x, y, 0) >> shift;
      const unsigned g = s.Channels >= 3 ? s.At(x, y, 1) >> shift : r;
      const unsigned b = s.Channels >= 3 ? s.At(x, y, 2) >> shift : r;
      out.push_back(r << 16 | g << 8 | b);
    }
  }
  return out;
}

// A failure as the batch tool prints it: in German and, after " | ", in
// English.
inline std::string Shown(const graphics::TMessage& message) {
  return cli::MessageText(message, cli::TLanguage::German) + " | " +
         cli::MessageText(message, cli::TLanguage::English);
}

// "no failure", or the failure as Shown.
inline std::string FailureOf(const Bytes& file) {
  try {
    Decode(file);
  } catch (const graphics::Exception& e) {
    return Shown(e.Value());
  }
  return "no failure";
}

inline std::string Expected(const graphics::TMessageId& id, const std::string& format) {
  return Shown(formats::EPictureFormat(id, format).Value());
}

}  // namespace formats_test
