// The pointer on the real TFrmStereo: which presses and releases run a
// command, where the context menu opens, and what its items run.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include "support/temp_dir.h"
#include "viewer/stereo_form.h"
#include "viewer_fixtures.h"

using viewer_testing::AnswerCancel;
using viewer_testing::AnswerWith;
using viewer_testing::Describe;

namespace {

// Data rows are built before a window exists, so they name a widget by its role and WidgetOf looks
// it up in the form under test. LeftPanelBorder stands for the panel itself, used with points
// outside the image view it holds.
enum class Target { LeftView, LeftPanelBorder, RightView };

// At is in the coordinates of the widget that receives the event. A move carries Qt::NoButton; the
// buttons still down are worked out by Send.
struct Step {
  QEvent::Type Type;
  Qt::MouseButton Button;
  QPoint At;
};

QWidget* WidgetOf(TFrmStereo& form, Target target) {
  switch (target) {
    case Target::LeftView:
      return form.ImgLeft;
    case Target::LeftPanelBorder:
      return form.PnlLeft;
    case Target::RightView:
      return form.ImgRight;
  }
  // Reached only by a value outside the enumerators. With no default in the switch, compiler
  // warnings can point to a new Target that lacks a case.
  return nullptr;
}

// Sends the steps as the window system would, the buttons held tracked along.
void Send(QWidget* widget, const QList<Step>& steps) {
  Qt::MouseButtons held;
  for (const Step& step : steps) {
    // In Qt the held buttons include the pressed one during its press and no longer include it
    // during its release, so the set is updated before the event is built. A double click arrives
    // in place of the second press and adds its button too.
    if (step.Type == QEvent::MouseButtonPress || step.Type == QEvent::MouseButtonDblClick) {
      held |= step.Button;
    } else if (step.Type == QEvent::MouseButtonRelease) {
      held &= ~step.Button;
    }
    QMouseEvent event(step.Type, step.At, widget->mapToGlobal(step.At), step.Button, held,
                      Qt::NoModifier);
    // Delivery is direct, without a hit test: a release at (224, 10) still reaches the view that
    // got the press, as under the mouse grab of a real drag. The call returns once the handler
    // has, and posted events stay queued for the test to deliver.
    QApplication::sendEvent(widget, &event);
  }
}

Step Press(Qt::MouseButton button, QPoint at) { return {QEvent::MouseButtonPress, button, at}; }
Step Release(Qt::MouseButton button, QPoint at) { return {QEvent::MouseButtonRelease, button, at}; }
Step Move(QPoint at) { return {QEvent::MouseMove, Qt::NoButton, at}; }
Step DoubleClick(Qt::MouseButton button, QPoint at) {
  return {QEvent::MouseButtonDblClick, button, at};
}

// A window whose open dialog counts its runs and whose menu records where it
// opened and answers with `choice`.
struct Probe {
  // A Probe has to stay where it was built: the dialog's answer is given the address of OpenRuns,
  // and PopupMenu captures this. Choice points to one of the form's own actions, or is null for a
  // menu closed without a choice.
  TFrmStereo Form;
  int OpenRuns = 0;
  QList<QPoint> MenuPoints;
  QAction* Choice = nullptr;

  Probe() {
    AnswerCancel(*Form.DlgOpen, &OpenRuns);
    Form.PopupMenu = [this](QMenu& menu, QPoint at) {
      if (&menu == Form.PmnMenu) MenuPoints.append(at);
      return Choice;
    };
    Form.show();
  }
};

}  // namespace

// QTest::addColumn and QFETCH need these types known to Qt's meta-type system. The macro
// specialises a Qt template, so it stands outside the namespaces.
Q_DECLARE_METATYPE(Target)
Q_DECLARE_METATYPE(QList<Step>)

class FormPointerTest : public QObject {
  Q_OBJECT

 private slots:
  // The stored client is 456 x 227, so the left view is 456 / 2 - 4 = 224 wide and 227 - 4 = 223
  // high. Its last pixel is (223, 222); x = 224 or y = -1 lies just outside.
  void clickRule_data() {
    const QPoint in(10, 10);
    const Qt::MouseButton left = Qt::LeftButton, right = Qt::RightButton, middle = Qt::MiddleButton;
    QTest::addColumn<Target>("target");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<int>("commands");
    QTest::addColumn<int>("menus");
    QTest::newRow("left click") << Target::LeftView << QList{Press(left, in), Release(left, in)}
                                << 1 << 0;
    QTest::newRow("release on the last pixel")
        << Target::LeftView << QList{Press(left, in), Release(left, {223, 222})} << 1 << 0;
    QTest::newRow("release right of the view")
        << Target::LeftView << QList{Press(left, in), Release(left, {224, 10})} << 0 << 0;
    QTest::newRow("release above the view")
        << Target::LeftView << QList{Press(left, in), Release(left, {10, -1})} << 0 << 0;
    // The path between does not count: press and release both fall inside the view, though at
    // different points.
    QTest::newRow("dragged out and back")
        << Target::LeftView << QList{Press(left, in), Move({-40, 10}), Release(left, {5, 5})} << 1
        << 0;
    // The second release follows a double click, not a press, and so must not run a second
    // command.
    QTest::newRow("double click is one click")
        << Target::LeftView
        << QList{Press(left, in), Release(left, in), DoubleClick(left, in), Release(left, in)} << 1
        << 0;
    QTest::newRow("release without press")
        << Target::LeftView << QList{Release(left, in)} << 0 << 0;
    QTest::newRow("middle click") << Target::LeftView
                                  << QList{Press(middle, in), Release(middle, in)} << 0 << 0;
    QTest::newRow("right click opens the menu only")
        << Target::LeftView << QList{Press(right, in), Release(right, in)} << 0 << 1;
    QTest::newRow("right release alone") << Target::LeftView << QList{Release(right, in)} << 0 << 0;
    QTest::newRow("right double click is two presses")
        << Target::LeftView
        << QList{Press(right, in), Release(right, in), DoubleClick(right, in), Release(right, in)}
        << 0 << 2;
    // The view starts 2 pixels inside its panel, so x = 1 here and x = 0 below fall on the border.
    QTest::newRow("left click on the border")
        << Target::LeftPanelBorder << QList{Press(left, {1, 50}), Release(left, {1, 50})} << 0 << 0;
    QTest::newRow("right press on the border")
        << Target::LeftPanelBorder << QList{Press(right, {0, 50}), Release(right, {0, 50})} << 0
        << 0;
  }
  void clickRule() {
    QFETCH(Target, target);
    QFETCH(QList<Step>, steps);
    QFETCH(int, commands);
    QFETCH(int, menus);
    Probe probe;
    Send(WidgetOf(probe.Form, target), steps);
    // Delivers any command still queued; without this, a row that expects 0 could pass while a
    // command was waiting.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(probe.OpenRuns, commands);
    QCOMPARE(probe.MenuPoints.size(), menus);
  }

  void doubleClickExchangesOnce() {
    testing_support::TempDir dir;
    Probe probe;
    AnswerWith(*probe.Form.DlgOpen,
               viewer_testing::WriteFixture(
                   dir, "a.bmp",
                   testing_support::BuildBmp(viewer_testing::Anaglyph32(1, 1, {0x00C8140A}))));
    probe.Form.ImgLeftClick(nullptr);
    const QByteArray left = Describe(probe.Form.ImgLeft->Picture);
    const QByteArray right = Describe(probe.Form.ImgRight->Picture);
    // With equal frames an exchange could not be seen, and the checks below would prove nothing.
    QVERIFY(left != right);

    const QPoint in(50, 50);
    // Two exchanges would put the frames back where they were, so finding them swapped shows that
    // the second release ran nothing.
    Send(probe.Form.ImgRight, {Press(Qt::LeftButton, in), Release(Qt::LeftButton, in),
                               DoubleClick(Qt::LeftButton, in), Release(Qt::LeftButton, in)});
    QCOMPARE(Describe(probe.Form.ImgLeft->Picture), right);
    QCOMPARE(Describe(probe.Form.ImgRight->Picture), left);
  }

  // The menu's corner is the pointer moved up and left by the window's frame
  // and caption, as the outer corner stands from the client origin.
  void menuPosition_data() {
    QTest::addColumn<Target>("target");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("maximised");
    QTest::newRow("left view") << Target::LeftView << QPoint(10, 20) << false;
    QTest::newRow("left view origin") << Target::LeftView << QPoint(0, 0) << false;
    QTest::newRow("right view") << Target::RightView << QPoint(10, 20) << false;
    // The right pane is 456 - 228 = 228 wide and its view 224 x 223, which makes (223, 222) the
    // last pixel.
    QTest::newRow("right view far corner") << Target::RightView << QPoint(223, 222) << false;
    QTest::newRow("right view, maximised") << Target::RightView << QPoint(30, 40) << true;
  }
  void menuPosition() {
    QFETCH(Target, target);
    QFETCH(QPoint, at);
    QFETCH(bool, maximised);
    Probe probe;
    if (maximised) probe.Form.showMaximized();
    QWidget* view = WidgetOf(probe.Form, target);
    Send(view, {Press(Qt::RightButton, at)});
    // geometry() leaves the frame out and frameGeometry() includes it. With a 2-pixel frame the
    // offset is (2, 2), so a press at (10, 20) opens the menu at the view's point (8, 18).
    const QPoint frameOffset =
        probe.Form.geometry().topLeft() - probe.Form.frameGeometry().topLeft();
    QCOMPARE(probe.MenuPoints, QList<QPoint>{view->mapToGlobal(at) - frameOffset});
  }

  void menuItemsInOrder() {
    TFrmStereo form;
    QStringList captions;
    for (const QAction* item : form.PmnMenu->actions()) captions << item->text();
    QCOMPARE(captions,
             (QStringList{"Load Anaglyph", "Save Left Frame", "Save Right Frame", "Flip Frames"}));
    // Ties the named members to their places, which the captions alone would not: two members
    // could be swapped and the texts still be in order.
    QCOMPARE(form.PmnMenu->actions(), (QList<QAction*>{form.PmnMenuLoad, form.PmnMenuSaveLeft,
                                                       form.PmnMenuSaveRight, form.PmnMenuFlip}));
  }

  // The chosen command waits until the mouse handler that opened the menu has
  // returned; a menu closed without a choice runs nothing.
  void chosenItemRunsAfterThePress_data() {
    QTest::addColumn<bool>("choose");
    QTest::newRow("Load Anaglyph chosen") << true;
    QTest::newRow("dismissed") << false;
  }
  void chosenItemRunsAfterThePress() {
    QFETCH(bool, choose);
    Probe probe;
    // The action belongs to this form and exists only now, so the table can hold no more than a
    // yes or no.
    probe.Choice = choose ? probe.Form.PmnMenuLoad : nullptr;
    Send(probe.Form.ImgRight, {Press(Qt::RightButton, {5, 5})});
    // Send has returned but posted events have not been delivered, so a command run inside the
    // press handler would already count here.
    QCOMPARE(probe.OpenRuns, 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(probe.OpenRuns, choose ? 1 : 0);
  }

  // The real menu, driven by keys: Up from nothing wraps to the last item.
  void realMenuRunsItsChoiceOnce_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("exchanges");
    QTest::newRow("Up, Return: Flip Frames") << QList<int>{Qt::Key_Up, Qt::Key_Return} << 1;
    QTest::newRow("Escape") << QList<int>{Qt::Key_Escape} << 0;
  }
  void realMenuRunsItsChoiceOnce() {
    QFETCH(QList<int>, keys);
    QFETCH(int, exchanges);
    testing_support::TempDir dir;
    TFrmStereo form;
    form.show();
    AnswerWith(*form.DlgOpen,
               viewer_testing::WriteFixture(
                   dir, "a.bmp",
                   testing_support::BuildBmp(viewer_testing::Anaglyph32(1, 1, {0x00C8140A}))));
    form.ImgLeftClick(nullptr);
    const QByteArray left = Describe(form.ImgLeft->Picture);
    const QByteArray right = Describe(form.ImgRight->Picture);

    // Queued before the press, because Send does not return while the menu is open; the menu's own
    // event loop fires the timer and the keys close it. Posted after Send, the keys would come too
    // late.
    QTimer::singleShot(0, form.PmnMenu, [&] {
      for (int key : keys) QTest::keyClick(form.PmnMenu, Qt::Key(key));
    });
    Send(form.ImgLeft, {Press(Qt::RightButton, {5, 5})});
    QVERIFY(!form.PmnMenu->isVisible());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(Describe(form.ImgLeft->Picture), exchanges == 1 ? right : left);
    QCOMPARE(Describe(form.ImgRight->Picture), exchanges == 1 ? left : right);
  }

  // A menu item does what the matching click does, to the same frames.
  void menuItemMatchesClick_data() {
    QTest::addColumn<Target>("clicked");
    QTest::addColumn<QString>("item");
    QTest::newRow("Load Anaglyph: left click") << Target::LeftView << "Load Anaglyph";
    QTest::newRow("Flip Frames: right click") << Target::RightView << "Flip Frames";
  }
  void menuItemMatchesClick() {
    QFETCH(Target, clicked);
    QFETCH(QString, item);
    testing_support::TempDir dir;
    // The two files differ in shape, 2 x 1 against 1 x 2, as well as in pixels, so a load of the
    // second shows in the left frame.
    const QString first = viewer_testing::WriteFixture(
        dir, "first.bmp",
        testing_support::BuildBmp(viewer_testing::Anaglyph32(2, 1, {0x07C8140A, 0x01020304})));
    const QString second = viewer_testing::WriteFixture(
        dir, "second.bmp",
        testing_support::BuildBmp(viewer_testing::Anaglyph32(1, 2, {0x00FF0000, 0x0000FFFF})));
    Probe byClick, byMenu;
    for (Probe* probe : {&byClick, &byMenu}) {
      // The first load gets no counter; the second file is then set up with one, so that the
      // command under test is what gets counted.
      AnswerWith(*probe->Form.DlgOpen, first);
      probe->Form.ImgLeftClick(nullptr);
      AnswerWith(*probe->Form.DlgOpen, second, &probe->OpenRuns);
    }
    const QByteArray before = Describe(byClick.Form.ImgLeft->Picture);

    // Both rows click with the left button; the view that is clicked decides the command.
    Send(WidgetOf(byClick.Form, clicked),
         {Press(Qt::LeftButton, {3, 3}), Release(Qt::LeftButton, {3, 3})});
    const QList<QAction*> items = byMenu.Form.PmnMenu->actions();
    const auto chosen = std::find_if(items.begin(), items.end(),
                                     [&](QAction* action) { return action->text() == item; });
    QVERIFY(chosen != items.end());
    byMenu.Choice = *chosen;
    // Opened from the left view in both rows, so the result must come from the chosen item and not
    // from the view under the pointer.
    Send(byMenu.Form.ImgLeft, {Press(Qt::RightButton, {3, 3})});
    QCoreApplication::sendPostedEvents();

    // Two windows in which nothing happened would agree as well, so a visible change is required
    // before they are compared.
    QVERIFY(Describe(byClick.Form.ImgLeft->Picture) != before);
    QCOMPARE(byMenu.OpenRuns, byClick.OpenRuns);
    QCOMPARE(Describe(byMenu.Form.ImgLeft->Picture), Describe(byClick.Form.ImgLeft->Picture));
    QCOMPARE(Describe(byMenu.Form.ImgRight->Picture), Describe(byClick.Form.ImgRight->Picture));
  }
};

QTEST_MAIN(FormPointerTest)
#include "form_pointer_test.moc"
