// The image view on a screen of two device pixels to the point: the frame is
// sampled at device pixels, not at points scaled up afterwards.

#include <QApplication>
#include <QImage>
#include <QTest>

#include "viewer/image_view.h"
#include "viewer_fixtures.h"

class ImageViewHiDpiTest : public QObject {
  Q_OBJECT

 private slots:
  void paintsAtDevicePixels() {
    viewer::TImage view(nullptr);
    viewer_testing::LoadQuad(view.Picture);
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
