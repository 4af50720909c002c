// The image view on a screen of two device pixels to the point: the frame is
// sampled at device pixels, not at points scaled up afterwards.

#include <QApplication>
#include <QImage>
#include <QTest>

#include "graphics/stream.h"
#include "support/bmp_builder.h"
#include "viewer/image_view.h"

class ImageViewHiDpiTest : public QObject {
  Q_OBJECT

 private slots:
  void paintsAtDevicePixels() {
    testing_support::BmpLayout bmp;
    bmp.Width = 2;
    bmp.Height = 2;
    bmp.PixelData = testing_support::PixelRows(24, 2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    const std::vector<std::uint8_t> file = testing_support::BuildBmp(bmp);
    graphics::TMemoryStream stream(file);

    viewer::TImage view(nullptr);
    view.Picture.LoadFromStream(stream, "quad.bmp");
    view.resize(1, 1);
    const QImage shot = view.grab().toImage();
    QCOMPARE(shot.size(), QSize(2, 2));
    QCOMPARE(shot.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(1, 0), QColor(Qt::green));
    QCOMPARE(shot.pixelColor(0, 1), QColor(Qt::blue));
    QCOMPARE(shot.pixelColor(1, 1), QColor(Qt::white));
  }
};

int main(int argc, char* argv[]) {
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication application(argc, argv);
  ImageViewHiDpiTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "image_view_hidpi_test.moc"
