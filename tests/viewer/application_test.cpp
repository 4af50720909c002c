// The application title and the central error handler.

#include "viewer/application.h"

#include <QApplication>
#include <QTest>
#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

#include "graphics/exceptions.h"
#include "viewer/error_box.h"
#include "viewer_fixtures.h"

using Failure = std::function<void()>;
// Lets a QVariant hold the function, which a test data column needs.
Q_DECLARE_METATYPE(Failure)

class ApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void title_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    const auto row = [](const char* name, const char* path, const char* title) {
      QTest::newRow(name) << QString(path) << QString(title);
    };
    // The rows fix the rule: take the file name up to its first dot, keep its first letter as it
    // is and put the rest in lower case. So "STEREO.bin" gives "Stereo", but "sTeReO" gives
    // "stereo".
    row("plain name", "/usr/bin/stereo", "stereo");
    row("capitals and extension", "STEREO.bin", "Stereo");
    row("cut at the first dot", "/opt/Stereo.tar.gz", "Stereo");
    row("dot in a folder name", "/home/a.b/sTeReO", "stereo");
    row("umlaut after the first", "/bin/ÄRGER.exe", "Ärger");
    // The leading dot is already the first dot, so nothing is left before it.
    row("name is all extension", "/bin/.stereo", "");
    row("empty", "", "");
  }
  void title() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(viewer::ApplicationTitle(path), title);
  }

  // main() starts this program under another name, as a link would; the
  // executable's own file is application_test.
  void titleIsTheNameStartedBy() {
    viewer::SetUpApplication();
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Anaglyph"));
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("io.github.stereo.Stereo"));
  }

  // The handler shows the message with the full-stop rule, captioned with
  // the application title, and lets the program go on.
  void errorBoxText_data() {
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("text");
    QTest::newRow("letter: full stop")
        << Failure([] { throw graphics::EInvalidGraphic::InvalidBitmap(); })
        << "Bitmap ist ungültig.";
    QTest::newRow("bracket: none")
        << Failure([] { throw graphics::EInvalidGraphic::UnknownExtension("jpg"); })
        << "Unbekannte Bilddateierweiterung (.jpg)";
    QTest::newRow("own full stop kept")
        << Failure([] { throw graphics::EOutOfResources(); }) << "Systemressourcen erschöpft.";
    // The text expected here is a fixed message, not what() of the exception as in the next row.
    QTest::newRow("memory refused")
        << Failure([] { throw std::bad_alloc(); }) << "Speicher reicht nicht aus.";
    QTest::newRow("other exception")
        << Failure([] { throw std::runtime_error("kaputt"); }) << "kaputt.";
  }
  void errorBoxText() {
    QFETCH(Failure, failure);
    QFETCH(QString, text);
    viewer_testing::ErrorBoxRecorder errors;
    // Set again because titleIsTheNameStartedBy has left the name at "Anaglyph".
    QCoreApplication::setApplicationName("Stereo");
    viewer::CallHandler(failure);
    QCOMPARE(errors.Shown.size(), 1);
    QCOMPARE(errors.Shown[0].Caption, QStringLiteral("Stereo"));
    QCOMPARE(errors.Shown[0].Text, text);
  }
};

int main(int argc, char* argv[]) {
  // A copy of the pointers, so that the first can be replaced without touching argv. The name has
  // a dot and a folder to show that both are cut off.
  std::vector<char*> arguments(argv, argv + argc);
  char linkName[] = "/usr/local/bin/Anaglyph.View";
  arguments[0] = linkName;
  int count = argc;
  // QApplication keeps references to the count and the array, so both must outlive it. It may also
  // take out options of its own, which is why the test run gets count and not argc.
  QApplication application(count, arguments.data());
  ApplicationTest test;
  return QTest::qExec(&test, count, arguments.data());
}
#include "application_test.moc"
