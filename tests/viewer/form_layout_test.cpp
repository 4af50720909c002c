// The window's size, pane layout and centring, on the real TFrmStereo.

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "viewer/stereo_form.h"

namespace {

// Both panes fill the client side by side, left W / 2, right the rest, and
// each image view stands 2 pixels inside its panel.
void VerifyPanes(const TFrmStereo& form, int clientWidth, int clientHeight) {
  const int left = clientWidth / 2;
  QCOMPARE(form.size(), QSize(clientWidth, clientHeight));
  QCOMPARE(form.PnlLeft->geometry(), QRect(0, 0, left, clientHeight));
  QCOMPARE(form.PnlRight->geometry(), QRect(left, 0, clientWidth - left, clientHeight));
  QCOMPARE(form.ImgLeft->geometry(), QRect(2, 2, left - 4, clientHeight - 4));
  QCOMPARE(form.ImgRight->geometry(), QRect(2, 2, clientWidth - left - 4, clientHeight - 4));
}

}  // namespace

class FormLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void equalPanesBeforeAndAfterFirstShow() {
    TFrmStereo form;
    VerifyPanes(form, 456, 227);
    QCOMPARE(form.PnlLeft->width(), 228);
    form.show();
    VerifyPanes(form, 456, 227);
    QCOMPARE(form.windowTitle(),
             QStringLiteral("View Anaglyph as Parallel View or Cross Eye Picture"));
  }

  void resizeKeepsPanesEqual_data() {
    QTest::addColumn<QSize>("client");
    QTest::newRow("odd width") << QSize(457, 227);
    QTest::newRow("narrow odd") << QSize(301, 227);
    QTest::newRow("wide odd") << QSize(1001, 227);
    QTest::newRow("even, taller") << QSize(600, 400);
    QTest::newRow("lower only") << QSize(456, 100);
  }
  void resizeKeepsPanesEqual() {
    QFETCH(QSize, client);
    TFrmStereo form;
    form.show();
    form.resize(client);
    VerifyPanes(form, client.width(), client.height());
  }

  // One size change that leaves the client no wider than the left pane, as
  // restoring from a maximised window twice as wide does.
  void restoreFromWideClient_data() {
    QTest::addColumn<int>("wide");
    QTest::addColumn<int>("restored");
    QTest::newRow("restored narrower than left pane") << 1000 << 400;
    QTest::newRow("restored to the left pane's width") << 912 << 456;
    QTest::newRow("restored odd, much narrower") << 2000 << 333;
    QTest::newRow("restored just wider than left pane") << 900 << 451;
  }
  void restoreFromWideClient() {
    QFETCH(int, wide);
    QFETCH(int, restored);
    TFrmStereo form;
    form.show();
    form.resize(wide, 227);
    form.resize(restored, 227);
    VerifyPanes(form, restored, 227);
  }

  void maximiseAndRestore() {
    TFrmStereo form;
    form.show();
    form.showMaximized();
    QCoreApplication::processEvents();  // the platform reports the new size
    QVERIFY(form.width() > 456);
    VerifyPanes(form, form.width(), form.height());
    form.showNormal();
    QCoreApplication::processEvents();
    VerifyPanes(form, 456, 227);
  }

  // Moving does not run the layout: panes set by hand stay. Minimising is
  // shown under a window manager, in the end-to-end test: offscreen nothing
  // is minimised.
  void moveLeavesLayoutAlone() {
    TFrmStereo form;
    form.show();
    form.PnlLeft->resize(100, 227);
    const QPoint before = form.pos();
    form.move(before + QPoint(37, 11));
    QCOMPARE(form.pos(), before + QPoint(37, 11));
    QCOMPARE(form.size(), QSize(456, 227));
    QCOMPARE(form.PnlLeft->width(), 100);
  }

  // The offscreen screen is 800 x 800 and its windows have a 2-pixel frame
  // on every side: the stored client 456 x 227 is 460 x 231 outside.
  void centredOnceByOuterRectangle_data() {
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("stored size") << QSize(456, 227) << QPoint(170, 284);
    QTest::newRow("odd room: rounded down") << QSize(455, 226) << QPoint(170, 285);
    QTest::newRow("wider than the screen") << QSize(5000, 227) << QPoint(0, 284);
    QTest::newRow("taller than the screen") << QSize(456, 5000) << QPoint(170, 0);
  }
  void centredOnceByOuterRectangle() {
    QFETCH(QSize, client);
    QFETCH(QPoint, topLeft);
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 800, 800));
    TFrmStereo form;
    form.resize(client);
    form.show();
    QCOMPARE(form.frameGeometry().topLeft(), topLeft);

    form.hide();
    form.move(5, 7);
    form.show();
    QCOMPARE(form.pos(), QPoint(5, 7));
  }
};

QTEST_MAIN(FormLayoutTest)
#include "form_layout_test.moc"
