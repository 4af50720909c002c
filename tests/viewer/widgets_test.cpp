// The two widgets of our own: the bevelled panel and the stretching image view.

#include <QImage>
#include <QTest>

#include "viewer/image_view.h"
#include "viewer/panel.h"
#include "viewer_fixtures.h"

namespace {

const QColor kLight(250, 250, 250), kDark(100, 100, 100), kFace(200, 0, 200);

// A 16 x 10 panel in plain colours, with an image view as its child.
struct Pane {
  viewer::TPanel Panel{nullptr};
  viewer::TImage* View = new viewer::TImage(&Panel);

  explicit Pane(QSize size = {16, 10}) {
    QPalette palette;
    palette.setColor(QPalette::Light, kLight);
    palette.setColor(QPalette::Dark, kDark);
    palette.setColor(QPalette::Button, kFace);
    Panel.setPalette(palette);
    Panel.SetBounds({0, 0, size.width(), size.height()});
  }
  QColor At(int x, int y) { return Panel.grab().toImage().pixelColor(x, y); }
};

struct Run {
  QColor Colour;
  int Length;
};

// The runs of equal colour along one row (or, with `down`, one column).
QList<Run> RunsAlong(const QImage& image, int at, bool down) {
  QList<Run> runs;
  const int length = down ? image.height() : image.width();
  for (int i = 0; i < length; ++i) {
    const QColor colour = down ? image.pixelColor(at, i) : image.pixelColor(i, at);
    if (runs.isEmpty() || runs.last().Colour != colour)
      runs.append({colour, 1});
    else
      ++runs.last().Length;
  }
  return runs;
}

}  // namespace

class WidgetsTest : public QObject {
  Q_OBJECT

 private slots:
  // The raised outer ring, the lowered inner ring, the face; as a 3-D frame
  // is drawn, the top-right corner of a ring is its bottom-right colour and
  // the bottom-left corner its top-left colour.
  void panelBevels_data() {
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("outer top-left corner") << QPoint(0, 0) << kLight;
    QTest::newRow("outer top edge") << QPoint(8, 0) << kLight;
    QTest::newRow("outer left edge") << QPoint(0, 5) << kLight;
    QTest::newRow("outer top-right corner") << QPoint(15, 0) << kDark;
    QTest::newRow("outer bottom-left corner") << QPoint(0, 9) << kLight;
    QTest::newRow("outer right edge") << QPoint(15, 5) << kDark;
    QTest::newRow("outer bottom edge") << QPoint(8, 9) << kDark;
    QTest::newRow("inner top-left corner") << QPoint(1, 1) << kDark;
    QTest::newRow("inner top edge") << QPoint(8, 1) << kDark;
    QTest::newRow("inner top-right corner") << QPoint(14, 1) << kLight;
    QTest::newRow("inner bottom-left corner") << QPoint(1, 8) << kDark;
    QTest::newRow("inner bottom edge") << QPoint(8, 8) << kLight;
    QTest::newRow("inner right edge") << QPoint(14, 5) << kLight;
    QTest::newRow("face corner") << QPoint(2, 2) << kFace;
    QTest::newRow("face far corner") << QPoint(13, 7) << kFace;
  }
  void panelBevels() {
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);
    Pane pane;
    QCOMPARE(pane.At(at.x(), at.y()), colour);
  }

  // Across the middle, each way: background, the outer and the inner bevel
  // line, the face, the inner and the outer line, background. Every line is
  // the same whole number of device pixels wide, also where the panel's
  // edges fall between two device pixels (at 1, 1 in its parent).
  void panelBevelsAtScaleFactors_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("line");
    QTest::newRow("1.25") << 1.25 << 1;
    QTest::newRow("1.5") << 1.5 << 1;
    QTest::newRow("1.75") << 1.75 << 1;
    QTest::newRow("2") << 2.0 << 2;
    QTest::newRow("3") << 3.0 << 3;
  }
  void panelBevelsAtScaleFactors() {
    QFETCH(qreal, ratio);
    QFETCH(int, line);
    const QColor background(0, 0, 0);
    QWidget parent;
    QPalette palette;
    palette.setColor(QPalette::Window, background);
    parent.setPalette(palette);
    parent.setAutoFillBackground(true);
    parent.resize(41, 31);
    Pane pane({37, 27});
    pane.Panel.setParent(&parent);
    pane.Panel.SetBounds({1, 1, 37, 27});
    QImage shot((QSizeF(parent.size()) * ratio).toSize(), QImage::Format_RGB32);
    shot.setDevicePixelRatio(ratio);
    parent.render(&shot);

    const QList<QColor> order{background, kLight, kDark, kFace, kLight, kDark, background};
    for (const bool down : {false, true}) {
      const QList<Run> runs = RunsAlong(shot, (down ? shot.width() : shot.height()) / 2, down);
      QList<QColor> colours;
      for (const Run& run : runs) colours.append(run.Colour);
      QCOMPARE(colours, order);
      for (const int bevel : {1, 2, 4, 5}) QCOMPARE(runs[bevel].Length, line);
    }
  }

  void panelLaysOutItsChild() {
    Pane pane;
    QCOMPARE(pane.View->geometry(), QRect(2, 2, 12, 6));
    pane.Panel.SetBounds({5, 5, 30, 3});
    QCOMPARE(pane.View->geometry().topLeft(), QPoint(2, 2));
    QCOMPARE(pane.View->width(), 26);
    QCOMPARE(pane.View->height(), 0);
  }

  // A 2 x 2 frame on a 4 x 6 view: each pixel a 2 x 3 block, width and
  // height scaled apart, without blending at the seams.
  void viewStretchesTheFrame_data() {
    QTest::addColumn<QPoint>("at");  // in view coordinates
    QTest::addColumn<QColor>("colour");
    QTest::newRow("top-left block, first pixel") << QPoint(0, 0) << QColor(Qt::red);
    QTest::newRow("top-left block, last pixel") << QPoint(1, 2) << QColor(Qt::red);
    QTest::newRow("top-right block") << QPoint(2, 0) << QColor(Qt::green);
    QTest::newRow("bottom-left block") << QPoint(1, 3) << QColor(Qt::blue);
    QTest::newRow("bottom-right block, last pixel") << QPoint(3, 5) << QColor(Qt::white);
  }
  void viewStretchesTheFrame() {
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);
    Pane pane({8, 10});
    viewer_testing::LoadQuad(pane.View->Picture);
    QCOMPARE(pane.At(at.x() + 2, at.y() + 2), colour);
  }

  // Without a graphic or with an empty bitmap the panel's face shows through.
  void viewPaintsNothingWithoutPixels_data() {
    QTest::addColumn<bool>("emptyBitmap");
    QTest::newRow("no graphic") << false;
    QTest::newRow("empty bitmap") << true;
  }
  void viewPaintsNothingWithoutPixels() {
    QFETCH(bool, emptyBitmap);
    Pane pane;
    if (emptyBitmap) {
      viewer_testing::LoadQuad(pane.View->Picture);
      pane.View->Picture.Bitmap().Assign(graphics::TBitmap());
    }
    QCOMPARE(pane.At(5, 5), kFace);
  }
};

QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
