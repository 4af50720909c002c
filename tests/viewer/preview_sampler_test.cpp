// The picture pane's sampling of bitmap rows: the pixels a stretched view of
// the preview's size shows, from only the rows it shows.

#include "viewer/preview_sampler.h"

#include <QList>
#include <QTest>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/bmp_reader.h"
#include "graphics/rows.h"
#include "graphics/stream.h"
#include "graphics/stretch.h"
#include "support/bmp_builder.h"

using testing_support::BmpLayout;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Every pixel a colour of its own (0xRRGGBB from x and y), top row first.
std::vector<std::uint32_t> DistinctPixels(int width, int height) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back(static_cast<std::uint32_t>(x) << 8 | static_cast<std::uint32_t>(y));
  return pixels;
}

// A negative height stores the top row first.
BmpLayout Uncompressed(int bitCount, int width, int height) {
  BmpLayout bmp;
  bmp.Width = width;
  bmp.Height = height;
  bmp.BitCount = static_cast<std::uint16_t>(bitCount);
  bmp.PixelData = testing_support::PixelRows(bitCount, width, height,
                                             DistinctPixels(width, height < 0 ? -height : height));
  return bmp;
}

BmpLayout Palette8(int width, int height) {
  BmpLayout bmp;
  bmp.Width = width;
  bmp.Height = height;
  bmp.BitCount = 8;
  for (std::uint32_t i = 0; i < 256; ++i) bmp.Palette.push_back(i * 0x010203u);
  std::vector<std::uint8_t> indices;
  for (int i = 0; i < width * height; ++i) indices.push_back(static_cast<std::uint8_t>(i * 7));
  bmp.PixelData = testing_support::IndexRows(8, width, height, indices);
  return bmp;
}

// What a stretched view of `target` size shows of the whole decoded file.
QImage StretchedWhole(const Bytes& file, const QSize& target) {
  graphics::TMemoryStream stream(file);
  graphics::TBitmap bitmap;
  graphics::ReadBitmapFile(stream, bitmap);
  QImage image(target, QImage::Format_RGB32);
  graphics::StretchDraw(bitmap, image.bits(), image.width(), image.height(), image.bytesPerLine());
  return image;
}

QImage Sampled(const Bytes& file, const QSize& target) {
  graphics::TMemoryStream stream(file);
  const auto rows = graphics::OpenBitmapRows(stream);
  return viewer::SampleRows(*rows, target);
}

// A source of `height` rows of one pixel that notes the rows a sink takes.
class TCountingSource final : public graphics::TRowSource {
 public:
  explicit TCountingSource(int height) { picture_.Height = height, picture_.Width = 1; }
  const graphics::TRowPicture& Picture() const override { return picture_; }
  void ReadRows(graphics::TRowSink& sink, graphics::TRowOrder) override {
    for (int y = picture_.Height - 1; y >= 0; --y) {
      if (!sink.WantsRow(y)) continue;
      const std::uint32_t pixel = static_cast<std::uint32_t>(y);
      std::memcpy(sink.RowBuffer(y), &pixel, 4);
      sink.RowDone(y);
      Taken.prepend(y);
    }
  }
  QList<int> Taken;

 private:
  graphics::TRowPicture picture_;
};

}  // namespace

Q_DECLARE_METATYPE(Bytes)

class PreviewSamplerTest : public QObject {
  Q_OBJECT

 private slots:
  void samplesAsTheWholeStretched_data() {
    QTest::addColumn<Bytes>("file");
    QTest::addColumn<QSize>("target");
    const Bytes bottomUp = testing_support::BuildBmp(Uncompressed(24, 37, 29));
    QTest::newRow("24-bit, bottom-up, down") << bottomUp << QSize(11, 7);
    QTest::newRow("24-bit, bottom-up, to one pixel") << bottomUp << QSize(1, 1);
    QTest::newRow("24-bit, bottom-up, up") << bottomUp << QSize(80, 61);
    QTest::newRow("32-bit, top-down, down")
        << testing_support::BuildBmp(Uncompressed(32, 40, -30)) << QSize(13, 17);
    QTest::newRow("8-bit palette, wide target")
        << testing_support::BuildBmp(Palette8(21, 50)) << QSize(20, 3);
  }
  void samplesAsTheWholeStretched() {
    QFETCH(Bytes, file);
    QFETCH(QSize, target);
    QCOMPARE(Sampled(file, target), StretchedWhole(file, target));
  }

  // 1000 rows to 10: the rows at the middle of each tenth, and no other.
  void takesOnlyTheRowsItShows() {
    TCountingSource source(1000);
    const QImage image = viewer::SampleRows(source, QSize(1, 10));
    QCOMPARE(source.Taken, (QList<int>{50, 150, 250, 350, 450, 550, 650, 750, 850, 950}));
    QCOMPARE(image.pixel(0, 3) & 0xFFFFFF, 350u);
  }

  // Enlarged, a row is shown by several target rows and still taken once.
  void repeatsARowItEnlarges() {
    TCountingSource source(3);
    const QImage image = viewer::SampleRows(source, QSize(1, 7));
    QCOMPARE(source.Taken, (QList<int>{0, 1, 2}));
    QList<unsigned> shown;
    for (int y = 0; y < 7; ++y) shown.append(image.pixel(0, y) & 0xFFFFFF);
    QCOMPARE(shown, (QList<unsigned>{0, 0, 1, 1, 1, 2, 2}));
  }

  void nothingForAnEmptyPictureOrTarget() {
    TCountingSource none(0);
    QVERIFY(viewer::SampleRows(none, QSize(5, 5)).isNull());
    TCountingSource some(4);
    QVERIFY(viewer::SampleRows(some, QSize(0, 5)).isNull());
    QVERIFY(some.Taken.isEmpty());
  }
};

QTEST_MAIN(PreviewSamplerTest)
#include "preview_sampler_test.moc"
