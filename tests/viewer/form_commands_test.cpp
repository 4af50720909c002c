// Load, flip and save on the real TFrmStereo, started by clicks and menu
// items, with the dialogs answered in code and the error box recorded.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <filesystem>

#include "support/bmp_builder.h"
#include "support/metafile_builder.h"
#include "support/temp_dir.h"
#include "viewer/application.h"
#include "viewer/stereo_form.h"
#include "viewer_fixtures.h"

using testing_support::BmpLayout;
using testing_support::BuildBmp;
using testing_support::BuildEmf;
using testing_support::BuildIcon;
using testing_support::BuildPlaceableWmf;
using testing_support::TempDir;
using viewer_testing::Anaglyph32;
using viewer_testing::AnswerCancel;
using viewer_testing::AnswerWith;
using viewer_testing::Describe;
using viewer_testing::ErrorBoxRecorder;
using viewer_testing::PixelOf;
using viewer_testing::TextsOf;
using viewer_testing::WriteFixture;
using Bytes = std::vector<std::uint8_t>;
using Pixel = QList<int>;

// Lets a frame's pixels be a column in saveWritesTheFrame_data.
Q_DECLARE_METATYPE(std::vector<std::uint32_t>)

namespace {

// The size is passed along because the files hold zero bytes, at which a plain C string would end.
QByteArray AsQBytes(const Bytes& b) {
  return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// 2 x 2, stored bottom row first, fourth bytes 7, 8, 9 and 0.
const std::vector<std::uint32_t> kAnaglyph = {0x07C8140A, 0x08FF0000, 0x0900FFFF, 0x00808080};
// The same rows after the split: left grey from red, right grey from blue.
const std::vector<std::uint32_t> kLeftFrame = {0x07C8C8C8, 0x08FFFFFF, 0x09000000, 0x00808080};
// The first pixel, 0x07C8140A, has red C8 and blue 0A, so it becomes 0x07C8C8C8 on the left and
// 0x070A0A0A on the right. Green is dropped and the top byte is carried over.
const std::vector<std::uint32_t> kRightFrame = {0x070A0A0A, 0x08000000, 0x09FFFFFF, 0x00808080};

// A placeable metafile whose key is not the placeable one.
Bytes WmfWithWrongKey() {
  // The first byte goes from D7 to 28, while the rest of the file stays as a good metafile has it.
  Bytes wmf = testing_support::BuildPlaceableWmf();
  wmf[0] ^= 0xFF;
  return wmf;
}

// Only the pixel data is set, so size and depth come from the layout's defaults, which have to
// describe one 24-bit pixel.
BmpLayout Bmp24(std::uint32_t pixel) {
  BmpLayout bmp;
  bmp.PixelData = testing_support::PixelRows(24, 1, 1, {pixel});
  return bmp;
}

// The file a frame from kAnaglyph is saved as: the source's header values,
// the frame's rows in the source's order.
Bytes SavedFrame(const std::vector<std::uint32_t>& frame) {
  // The resolution must be the one LoadAnaglyph writes, since the saved file is compared byte by
  // byte, header included.
  BmpLayout bmp = Anaglyph32(2, 2, frame);
  bmp.XPelsPerMeter = 2835;
  bmp.YPelsPerMeter = 2835;
  return BuildBmp(bmp);
}

// A shown window whose commands are started as a user starts them: a left
// click on a view, or an item chosen in the context menu.
struct Window {
  // Members are destroyed in reverse order, so the folder is removed only after the form is gone.
  TempDir Dir;
  TFrmStereo Form;
  ErrorBoxRecorder Errors;

  Window() {
    viewer::SetUpApplication();
    Form.show();
  }

  void Click(QWidget* view) { QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, 5)); }
  // The form's popup hook is replaced by one that returns the item at once, so no menu opens to
  // wait for a user. The item is captured by value because the hook stays in the form after this
  // call. Posted events are then delivered, so that nothing the press has queued is still pending
  // when the caller looks at the result.
  void Choose(QAction* item) {
    Form.PopupMenu = [item](QMenu&, QPoint) { return item; };
    QTest::mousePress(Form.ImgLeft, Qt::RightButton, {}, QPoint(5, 5));
    QCoreApplication::sendPostedEvents();
  }
  // The answer has to be in place before the click, which is what brings up the dialog.
  void Load(const QString& fileName) {
    AnswerWith(*Form.DlgOpen, fileName);
    Click(Form.ImgLeft);
  }
  void LoadAnaglyph() {
    BmpLayout bmp = Anaglyph32(2, 2, kAnaglyph);
    bmp.XPelsPerMeter = 2835;
    bmp.YPelsPerMeter = 2835;
    Load(WriteFixture(Dir, "anaglyph.bmp", BuildBmp(bmp)));
  }
  void Save(QAction* item, const QString& fileName) {
    AnswerWith(*Form.DlgSave, fileName);
    Choose(item);
  }
  QString Path(const char* name) const { return QString::fromStdString(Dir.File(name)); }
};

}  // namespace

class FormCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void loadSplitsIntoGreyFrames_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Pixel>("left");
    QTest::addColumn<Pixel>("right");
    // 0xC8140A is red 200, green 20, blue 10: the left frame shows 200 in all channels and the
    // right one 10.
    QTest::newRow("24-bit") << AsQBytes(BuildBmp(Bmp24(0xC8140A))) << Pixel{200, 200, 200}
                            << Pixel{10, 10, 10};
    QTest::newRow("32-bit keeps fourth byte") << AsQBytes(BuildBmp(Anaglyph32(1, 1, {0x07C8140A})))
                                              << Pixel{200, 200, 200, 7} << Pixel{10, 10, 10, 7};
    // The picture's only pixel has index 1, so the frames must follow the palette's colours and
    // not the index: red 255 makes the left white, blue 0 the right black.
    BmpLayout palette;
    palette.BitCount = 8;
    palette.ClrUsed = 2;
    palette.Palette = {0x000000, 0xFF8000};  // entry 1: blue 0, green 128, red 255
    palette.PixelData = testing_support::IndexRows(8, 1, 1, {1});
    QTest::newRow("8-bit palette entry")
        << AsQBytes(BuildBmp(palette)) << Pixel{255, 255, 255} << Pixel{0, 0, 0};
  }
  void loadSplitsIntoGreyFrames() {
    QFETCH(QByteArray, file);
    QFETCH(Pixel, left);
    QFETCH(Pixel, right);
    Window w;
    w.Load(WriteFixture(w.Dir, "a.BMP", Bytes(file.begin(), file.end())));
    QVERIFY2(w.Errors.Shown.isEmpty(), TextsOf(w.Errors.Shown));
    // Compares as many leading values as the row lists: three where nothing is said of a fourth
    // byte, four in the 32-bit row.
    QCOMPARE(PixelOf(w.Form.ImgLeft->Picture, 0, 0).mid(0, left.size()), left);
    QCOMPARE(PixelOf(w.Form.ImgRight->Picture, 0, 0).mid(0, right.size()), right);
  }

  void cancelledLoadChangesNothing() {
    Window w;
    w.LoadAnaglyph();
    const QByteArray left = Describe(w.Form.ImgLeft->Picture);
    AnswerCancel(*w.Form.DlgOpen);
    // Loads through the menu, where the first load came from a click, so both ways to the dialog
    // are used.
    w.Choose(w.Form.PmnMenuLoad);
    QCOMPARE(Describe(w.Form.ImgLeft->Picture), left);
    QVERIFY2(w.Errors.Shown.isEmpty(), TextsOf(w.Errors.Shown));
  }

  // Icons, metafiles and empty bitmap files replace both frames by empty ones.
  void picturesWithoutFramesLeaveEmptyFrames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("bitmap of 0 bytes") << "empty.bmp" << QByteArray();
    QTest::newRow("icon") << "a.ico" << AsQBytes(BuildIcon(1, {}));
    QTest::newRow("enhanced metafile") << "a.emf" << AsQBytes(BuildEmf());
    // This row and the next swap the two extensions: a metafile of either kind must load under the
    // other's name.
    QTest::newRow("enhanced metafile named wmf") << "a.wmf" << AsQBytes(BuildEmf());
    QTest::newRow("placeable metafile named emf") << "b.emf" << AsQBytes(BuildPlaceableWmf());
  }
  void picturesWithoutFramesLeaveEmptyFrames() {
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    Window w;
    // Real frames come first, so that an empty result shows they were replaced and not merely
    // never filled.
    w.LoadAnaglyph();
    w.Load(WriteFixture(w.Dir, name.toStdString(), Bytes(file.begin(), file.end())));
    QCOMPARE(Describe(w.Form.ImgLeft->Picture), QByteArray("0x0:"));
    QCOMPARE(Describe(w.Form.ImgRight->Picture), QByteArray("0x0:"));
    QVERIFY2(w.Errors.Shown.isEmpty(), TextsOf(w.Errors.Shown));
  }

  // Every failure reaches the error box once, with its text, the full-stop
  // rule and the application title, and both frames stay as they were.
  void loadFailureReachesErrorBox_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");  // null: no file is written
    QTest::addColumn<QString>("text");     // %1 stands for the full path
    // Each of the three files below differs from a valid bitmap in a single field, so the refusal
    // can only come from that field.
    BmpLayout planes = Bmp24(0);
    planes.Planes = 2;
    BmpLayout rle24 = Bmp24(0);
    rle24.Compression = 1;
    Bytes notBm = BuildBmp(Bmp24(0));
    notBm[0] = 'X';
    QTest::newRow("unknown extension")
        << "a.jpg" << QByteArray("x") << "Unbekannte Bilddateierweiterung (.jpg)";
    QTest::newRow("extension in capitals")
        << "a.JPG" << QByteArray("x") << "Unbekannte Bilddateierweiterung (.JPG)";
    QTest::newRow("no extension") << "picture" << QByteArray("x")
                                  << "Unbekannte Bilddateierweiterung (.)";
    QTest::newRow("dot only in a folder name")
        << "dir.d/picture" << QByteArray("x") << "Unbekannte Bilddateierweiterung (.)";
    // Expects the extension's message although the file is missing too, so the extension has to be
    // checked before the file is opened.
    QTest::newRow("missing, unknown extension")
        << "missing.gif" << QByteArray() << "Unbekannte Bilddateierweiterung (.gif)";
    QTest::newRow("missing file") << "missing.bmp" << QByteArray()
                                  << "Datei %1 kann nicht geöffnet werden.";
    QTest::newRow("held open by another program")
        << "locked.bmp" << AsQBytes(BuildBmp(Bmp24(0))) << "Datei %1 kann nicht geöffnet werden.";
    // The length is given because the literal holds zero bytes; without it the file would end
    // after "BM".
    QTest::newRow("ends inside the file header")
        << "short.bmp" << QByteArray("BM\0\0", 4) << "Stream-Read-Fehler.";
    QTest::newRow("not BM") << "a.bmp" << AsQBytes(notBm) << "Bitmap ist ungültig.";
    QTest::newRow("planes 2") << "a.bmp" << AsQBytes(BuildBmp(planes)) << "Bitmap ist ungültig.";
    QTest::newRow("24 bits run-length coded")
        << "a.bmp" << AsQBytes(BuildBmp(rle24)) << "Bitmap ist ungültig.";
    QTest::newRow("icon shorter than 6 bytes")
        << "a.ico" << QByteArray("\0\0\1\0", 4) << "Stream-Read-Fehler.";
    // Type 1 is an icon; type 2 marks a cursor in the same file format.
    QTest::newRow("icon type 2") << "a.ico" << AsQBytes(BuildIcon(2, {})) << "Ungültiges Symbol.";
    // The file really has 88 + 20 = 108 bytes but states 200, so a reader that trusts the header
    // runs out of data.
    QTest::newRow("enhanced metafile cut short")
        << "a.emf" << AsQBytes(BuildEmf({}, 200)) << "Stream-Read-Fehler.";
    QTest::newRow("placeable metafile, wrong key")
        << "a.wmf" << AsQBytes(WmfWithWrongKey()) << "Metadatei ist ungültig.";
  }
  void loadFailureReachesErrorBox() {
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    Window w;
    w.LoadAnaglyph();
    const QByteArray left = Describe(w.Form.ImgLeft->Picture);
    const QByteArray right = Describe(w.Form.ImgRight->Picture);
    // Made for every row, and before the file is written, because one row's name lies inside this
    // folder.
    std::filesystem::create_directories(w.Dir.File("dir.d"));
    const QString path = w.Path(name.toUtf8().constData());
    // Null and empty differ here: a null array means that the file must not exist, while an empty
    // one would still be written.
    if (!file.isNull()) WriteFixture(w.Dir, name.toStdString(), Bytes(file.begin(), file.end()));
    // Another program's lock, as a writer that keeps the file to itself holds.
    const int lock = name == "locked.bmp" ? ::open(w.Dir.File("locked.bmp").c_str(), O_RDONLY) : -1;
    // A flock lock belongs to the open file description, so the form's own opening of the file can
    // conflict with it even within one process.
    if (lock >= 0) QVERIFY(::flock(lock, LOCK_EX) == 0);

    w.Load(path);
    // Closing gives up the lock. It comes before the checks because a failed check returns from
    // the function at once and would leave the descriptor open.
    if (lock >= 0) ::close(lock);

    // Besides counting the messages, this keeps the next lines from indexing an empty list.
    QVERIFY2(w.Errors.Shown.size() == 1, TextsOf(w.Errors.Shown));
    QCOMPARE(w.Errors.Shown[0].Caption, QCoreApplication::applicationName());
    // Only a text with a place marker is filled in, as QString::arg warns when there is none.
    QCOMPARE(w.Errors.Shown[0].Text, text.contains("%1") ? text.arg(path) : text);
    QCOMPARE(Describe(w.Form.ImgLeft->Picture), left);
    QCOMPARE(Describe(w.Form.ImgRight->Picture), right);
  }

  void flipExchangesAndFlipsBack() {
    Window w;
    w.LoadAnaglyph();
    const QByteArray left = Describe(w.Form.ImgLeft->Picture);
    const QByteArray right = Describe(w.Form.ImgRight->Picture);
    // The first exchange is made by a click on the right view and the second from the menu. Two
    // exchanges cancel out, so the frames must end where they began.
    w.Click(w.Form.ImgRight);
    QCOMPARE(Describe(w.Form.ImgLeft->Picture), right);
    QCOMPARE(Describe(w.Form.ImgRight->Picture), left);
    w.Choose(w.Form.PmnMenuFlip);
    QCOMPARE(Describe(w.Form.ImgLeft->Picture), left);
    QCOMPARE(Describe(w.Form.ImgRight->Picture), right);
  }

  // Where FormCreate failed for want of memory there is no exchange buffer:
  // a flip, from a click or the menu, reports that and changes nothing.
  void flipWithoutTheExchangeBufferReportsAnError() {
    Window w;
    w.LoadAnaglyph();
    const QByteArray left = Describe(w.Form.ImgLeft->Picture);
    // Called by hand to bring about the state without a buffer while the window stays open and
    // usable.
    w.Form.FormDestroy(&w.Form);
    w.Click(w.Form.ImgRight);
    w.Choose(w.Form.PmnMenuFlip);
    // One message for the click and one for the menu item.
    QCOMPARE(w.Errors.Shown.size(), 2);
    for (const auto& shown : w.Errors.Shown)
      QCOMPARE(shown.Text, QStringLiteral("Speicher reicht nicht aus."));
    QCOMPARE(Describe(w.Form.ImgLeft->Picture), left);
  }

  void saveWritesTheFrame_data() {
    QTest::addColumn<bool>("saveRight");
    QTest::addColumn<bool>("flipFirst");
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::vector<std::uint32_t>>("frame");
    QTest::newRow("left frame") << false << false << "left.bmp" << kLeftFrame;
    QTest::newRow("right frame") << true << false << "right.bmp" << kRightFrame;
    // The left view is saved but the right frame expected, because the save follows what is shown
    // and not which half the frame came from.
    QTest::newRow("left after a flip") << false << true << "flipped.bmp" << kRightFrame;
    QTest::newRow("no extension added") << false << false << "frame" << kLeftFrame;
    QTest::newRow("named .ico, still a BMP") << true << false << "frame.ico" << kRightFrame;
  }
  void saveWritesTheFrame() {
    QFETCH(bool, saveRight);
    QFETCH(bool, flipFirst);
    QFETCH(QString, name);
    QFETCH(std::vector<std::uint32_t>, frame);
    Window w;
    w.LoadAnaglyph();
    if (flipFirst) w.Click(w.Form.ImgRight);
    // Taken after the flip, so that the last check tells whether saving itself altered the view.
    const QByteArray left = Describe(w.Form.ImgLeft->Picture);
    // The old content is shorter than a BMP and unlike its start, so the byte comparison also
    // fails if the file was kept or appended to.
    testing_support::WriteFile(w.Dir.File(name.toStdString()), {1, 2, 3});  // replaced unasked
    w.Save(saveRight ? w.Form.PmnMenuSaveRight : w.Form.PmnMenuSaveLeft,
           w.Path(name.toUtf8().constData()));
    QVERIFY2(w.Errors.Shown.isEmpty(), TextsOf(w.Errors.Shown));
    QCOMPARE(testing_support::ReadFile(w.Dir.File(name.toStdString())), SavedFrame(frame));
    QCOMPARE(Describe(w.Form.ImgLeft->Picture), left);
  }

  // Before any load there is nothing to write; after a flip there are two
  // empty frames, written as empty files. A cancelled dialog writes nothing.
  void saveWithoutFrames_data() {
    QTest::addColumn<bool>("flipFirst");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("fileMade");
    QTest::newRow("before anything") << false << false << false;
    QTest::newRow("after a flip") << true << false << true;
    // Flips first, as the row above does: there a file is made, so here only the cancelled dialog
    // can account for its absence.
    QTest::newRow("cancelled") << true << true << false;
  }
  void saveWithoutFrames() {
    QFETCH(bool, flipFirst);
    QFETCH(bool, cancel);
    QFETCH(bool, fileMade);
    Window w;
    if (flipFirst) w.Choose(w.Form.PmnMenuFlip);
    if (cancel) {
      AnswerCancel(*w.Form.DlgSave);
      w.Choose(w.Form.PmnMenuSaveRight);
    } else {
      w.Save(w.Form.PmnMenuSaveRight, w.Path("out.bmp"));
    }
    QCOMPARE(std::filesystem::exists(w.Dir.File("out.bmp")), fileMade);
    // Asked only where a file is expected, since file_size throws for a missing one.
    if (fileMade) QCOMPARE(std::filesystem::file_size(w.Dir.File("out.bmp")), 0u);
    QVERIFY2(w.Errors.Shown.isEmpty(), TextsOf(w.Errors.Shown));
  }

  void saveFailureReachesErrorBox_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("missing folder") << "no/such/folder/frame.bmp";
    // The name is that of an existing folder, which can't be opened for writing as a file.
    QTest::newRow("a folder's name") << "folder";
  }
  void saveFailureReachesErrorBox() {
    QFETCH(QString, name);
    Window w;
    w.LoadAnaglyph();
    // Needed by the second row; the first row's path starts at "no", so its folder stays missing.
    std::filesystem::create_directories(w.Dir.File("folder"));
    const QString path = w.Path(name.toUtf8().constData());
    w.Save(w.Form.PmnMenuSaveLeft, path);
    QVERIFY2(w.Errors.Shown.size() == 1, TextsOf(w.Errors.Shown));
    QCOMPARE(w.Errors.Shown[0].Caption, QCoreApplication::applicationName());
    QCOMPARE(w.Errors.Shown[0].Text,
             QStringLiteral("Datei %1 kann nicht erstellt werden.").arg(path));
  }
};

// Supplies a main() that creates the application object, which has to exist before a test makes a
// widget.
QTEST_MAIN(FormCommandsTest)
#include "form_commands_test.moc"
