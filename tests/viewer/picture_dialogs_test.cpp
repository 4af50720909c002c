// The picture dialogs driven through the real QFileDialog, their picture pane
// and the "Vorschau" window, on the offscreen platform.

#include "viewer/picture_dialogs.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>

#include "support/bmp_builder.h"
#include "support/metafile_builder.h"
#include "support/temp_dir.h"
#include "viewer/application.h"
#include "viewer/picture_pane.h"
#include "viewer/preview_window.h"

using viewer::TPictureDialog;
using Kind = viewer::TPictureDialog::Kind;
// Lets the dialog kind serve as a test data column. The macro keeps the type's name as it is
// written here, hence the full name and not the alias.
Q_DECLARE_METATYPE(viewer::TPictureDialog::Kind)

namespace {

// Positions here count from 0, while SetFilterIndex and FilterIndex count from 1: kRows[2], the
// icons, is filter index 3.
const QStringList kRows{"Alle Dateien (*.bmp;*.ico;*.emf;*.wmf)", "Bitmaps (*.bmp)",
                        "Symbole (*.ico)", "Erweiterte Metadateien (*.emf)", "Metadateien (*.wmf)"};

// The constructor copies the bytes, so the result may outlive the vector it was made from.
QByteArray Bytes(const std::vector<std::uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// A 24-bit bitmap file, every pixel of one colour (0xRRGGBB).
QByteArray BitmapBytes(int width, int height, std::uint32_t colour = 0x336699) {
  testing_support::BmpLayout layout;
  layout.Width = width;
  layout.Height = height;
  layout.PixelData = testing_support::PixelRows(
      24, width, height, std::vector<std::uint32_t>(std::size_t(width) * height, colour));
  return Bytes(testing_support::BuildBmp(layout));
}

// An icon file with one 32-bit image of side x side pixels.
QByteArray IconBytes(int side) {
  using testing_support::PutU16;
  using testing_support::PutU32;
  // For side 16 the colour rows take 4 * 16 * 16 = 1024 bytes. The mask has one bit to the pixel
  // and rows padded to 4 bytes: 16 * ((16 + 31) / 32 * 4) = 64 bytes.
  const std::uint32_t colourBytes = 4u * side * side;
  const std::uint32_t maskBytes = side * ((side + 31) / 32 * 4);
  std::vector<std::uint8_t> out;
  PutU16(out, 0), PutU16(out, 1), PutU16(out, 1);  // ICONDIR: one icon
  // Width and height have one byte each. A side of 256 wraps to 0, which the icon format reads as
  // 256; larger sides cannot be expressed.
  out.insert(out.end(), {std::uint8_t(side), std::uint8_t(side), 0, 0});
  // The entry gives the length of the image data, 40 + 1024 + 64 = 1128 bytes for side 16, and its
  // offset, 22: 6 bytes of file header and 16 of this entry.
  PutU16(out, 1), PutU16(out, 32), PutU32(out, 40 + colourBytes + maskBytes), PutU32(out, 22);
  // BITMAPINFOHEADER; the height counts the colour rows and the mask rows.
  PutU32(out, 40), PutU32(out, side), PutU32(out, 2 * side), PutU16(out, 1), PutU16(out, 32);
  // Six zero fields of 4 bytes complete the header: the fields above take 16 bytes, and 16 + 24 is
  // the 40 it declares.
  for (int field = 0; field < 6; ++field) PutU32(out, 0);
  out.insert(out.end(), colourBytes, 0xC0);
  // A zero mask bit leaves its pixel visible, so the whole square belongs to the icon.
  out.insert(out.end(), maskBytes, 0x00);
  return Bytes(out);
}

// Fixture files in a temporary directory of their own. Declare it before the dialog or pane that
// uses its paths, so that it is destroyed after them.
class Folder {
 public:
  // Builds the path without touching the disk, which is how the tests name files that do not
  // exist.
  QString Path(const QString& name) const {
    return QString::fromStdString(dir_.File(name.toStdString()));
  }
  QString Write(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(name));
    // Stops the whole program, because a test that went on without its fixture would fail later
    // for a misleading reason. A helper that returns a value cannot use QVERIFY, which returns
    // without one.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("no fixture");
    return file.fileName();
  }

 private:
  testing_support::TempDir dir_;
};

// Finds a descendant by type and, if given, by object name; without a name the first match is
// taken. The names are those of Qt's own dialog widgets. The result is a reference, so a missing
// part ends the program at once instead of handing on a null.
template <typename T>
T& Part(QFileDialog& dialog, const char* name = nullptr) {
  T* part = name ? dialog.findChild<T*>(QString::fromLatin1(name)) : dialog.findChild<T*>();
  if (part == nullptr) qFatal("the file dialog has no %s", name ? name : "such part");
  return *part;
}

QLineEdit& NameBox(QFileDialog& dialog) { return Part<QLineEdit>(dialog, "fileNameEdit"); }

// Types over the name box as a user would: the dialog only drops a selection
// in its file list for the typed name while the box has the focus.
void TypeName(QFileDialog& dialog, const QString& name) {
  QLineEdit& box = NameBox(dialog);
  // Focus takes effect only in an active window, so activation is asked for and awaited before
  // setFocus. Failure merely warns: the keys are sent straight to the box in any case.
  dialog.activateWindow();
  if (!QTest::qWaitForWindowActive(&dialog)) qWarning("the dialog never became active");
  box.setFocus();
  // The typed text must replace a remembered name, not be added to it.
  box.selectAll();
  QTest::keyClicks(&box, name);
}

// QFileDialog's accept(), protected there, checks the name as the Open or
// Save button would before it closes the dialog.
void Confirm(QFileDialog& dialog) { static_cast<QDialog&>(dialog).accept(); }

// Picks a filter row with the keyboard, as a user would.
void ChooseRow(QFileDialog& dialog, int index) {
  // Key presses make the combo box report a choice by the user, which setCurrentIndex alone would
  // not. The index must be that of an existing row: past either end the key no longer moves the
  // selection and the loop would not finish.
  auto& combo = Part<QComboBox>(dialog, "fileTypeCombo");
  while (combo.currentIndex() < index) QTest::keyClick(&combo, Qt::Key_Down);
  while (combo.currentIndex() > index) QTest::keyClick(&combo, Qt::Key_Up);
}

// The names the file list shows once it has listed `expected`, or whatever it
// shows when it never does.
QStringList ListedNames(QFileDialog& dialog, const QStringList& expected) {
  // The expected names must be in QString's sort order, capitals before small letters, because the
  // shown ones are sorted that way before comparison: "A.BMP" comes before "b.bmp".
  auto& list = Part<QListView>(dialog, "listView");
  const auto names = [&list] {
    QStringList shown;
    const QAbstractItemModel* model = list.model();
    for (int row = 0; row < model->rowCount(list.rootIndex()); ++row)
      shown.append(model->index(row, 0, list.rootIndex()).data().toString());
    shown.sort();
    return shown;
  };
  // Qt's file system model lists a folder in the background, so the names are read again until
  // they match or the wait runs out. Returning the real list after a failure lets the caller's
  // QCOMPARE print what was there.
  return QTest::qWaitFor([&] { return names() == expected; }) ? expected : names();
}

// What came of one execution, for the test to check after the dialog has closed.
struct TRun {
  bool Confirmed = false;
  bool Asked = false;  // a message box came up while the dialog was open
};

// Answers every message box "No" as soon as it shows, and notes that it did.
class TQuestionCatcher : public QObject {
 public:
  // Installed on the application, the filter sees the events of all objects in the main thread,
  // and so also boxes that the dialog creates itself. Qt removes it when the catcher is destroyed.
  explicit TQuestionCatcher(bool& asked) : asked_(asked) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (auto* box = qobject_cast<QMessageBox*>(watched); box && event->type() == QEvent::Show) {
      asked_ = true;
      // The box is still being shown at this moment, so the answer waits for the next turn of the
      // event loop. With the box as context, the call is dropped should the box be gone by then.
      QTimer::singleShot(0, box, &QMessageBox::reject);
    }
    // False lets the event go on to the box, which must appear as usual.
    return false;
  }

 private:
  bool& asked_;
};

// Executes the dialog and drives the shown widget from its event loop; the
// drive ends with Confirm() or reject(). Should the dialog still be open
// after it (a question was answered "No"), it is cancelled.
TRun Run(TPictureDialog& dialog, const std::function<void(QFileDialog&)>& drive) {
  // Declared before the catcher, which keeps a reference to Asked, and so destroyed after it.
  TRun run;
  TQuestionCatcher catcher(run.Asked);
  // Must be set before Execute, which does not return until the dialog has closed. The hook refers
  // to this call's own variables, and a later Run puts its own hook in place before it executes.
  dialog.OnShowing = [&](QFileDialog& shown) {
    // The zero timer puts the drive off until the dialog's event loop runs; called from the hook
    // itself, it would act before the dialog could respond.
    QTimer::singleShot(0, &shown, [&] {
      drive(shown);
      // An accepted or rejected dialog is already hidden. One left open would keep Execute from
      // returning and hang the test.
      if (shown.isVisible()) shown.reject();
    });
  };
  run.Confirmed = dialog.Execute();
  return run;
}

// Looks once and does not wait, so it suits boxes that would already be up when a call returns.
bool MessageBoxShown() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<QMessageBox*>(widget) && widget->isVisible()) return true;
  return false;
}

}  // namespace

class PictureDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this once before the other slots. It pairs a slot with the one of the same name
  // ending in _data and runs it once for every row found there.
  void initTestCase();
  void speaksGermanBesideTheFilterRows_data();
  void speaksGermanBesideTheFilterRows();
  void showsTheFiveFilterRows_data();
  void showsTheFiveFilterRows();
  void listsFilesOfTheRowWhateverTheirCase_data();
  void listsFilesOfTheRowWhateverTheirCase();
  void choosingARowKeepsTheTypedName();
  void confirmedNameComesBackAsTyped_data();
  void confirmedNameComesBackAsTyped();
  void eachDialogRemembersItsOwnLastConfirmation();
  void dialogTopLeft_data();
  void dialogTopLeft();
  void opensPlacedAndModalWithThePaneOnTheRight();
  void paneShowsTheRememberedFileAtOnce();
  void paneShowsTheSelectedPicture_data();
  void paneShowsTheSelectedPicture();
  void previewRect_data();
  void previewRect();
  void previewAreaPaintsThePicture_data();
  void previewAreaPaintsThePicture();
  void previewWindowSize_data();
  void previewWindowSize();
  void previewWindowStartsWithinTheScreen_data();
  void previewWindowStartsWithinTheScreen();
  void previewWindowStretchesThePicture();
  void previewWindowOpensFromThePane_data();
  void previewWindowOpensFromThePane();
};

// The program's own start-up, German platform texts included.
void PictureDialogsTest::initTestCase() { viewer::SetUpApplication(); }

// Qt's own texts of the dialog, titles included, are the German ones that
// Debian's translation of Qt carries.
void PictureDialogsTest::speaksGermanBesideTheFilterRows_data() {
  QTest::addColumn<Kind>("kind");
  QTest::addColumn<QStringList>("texts");  // title, accept, cancel, three labels
  // The order must match the one in which the test collects the texts. The ampersands mark the
  // keyboard shortcuts and are part of the text.
  const QStringList labels{"Suchen in:", "Datei&name:", "Dateien des Typs:"};
  QTest::newRow("open") << Kind::Open << QStringList{"Öffnen", "&Öffnen", "Abbrechen"} + labels;
  QTest::newRow("save") << Kind::Save
                        << QStringList{"Speichern unter", "S&peichern", "Abbrechen"} + labels;
}

void PictureDialogsTest::speaksGermanBesideTheFilterRows() {
  QFETCH(Kind, kind);
  QFETCH(QStringList, texts);
  TPictureDialog dialog(kind, nullptr);
  // Filled inside the drive and compared after Run: a failed QCOMPARE in the lambda would leave
  // just the lambda, and the test would carry on.
  QStringList shownTexts;
  Run(dialog, [&](QFileDialog& shown) {
    auto& buttons = Part<QDialogButtonBox>(shown, "buttonBox");
    // Relies on the accepting button being the first in the box; its text differs between opening
    // and saving, so it is not looked up by a standard role.
    shownTexts << shown.windowTitle() << buttons.buttons().value(0)->text()
               << buttons.button(QDialogButtonBox::Cancel)->text();
    for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
      shownTexts << Part<QLabel>(shown, label).text();
    shown.reject();
  });
  QCOMPARE(shownTexts, texts);
}

void PictureDialogsTest::showsTheFiveFilterRows_data() {
  QTest::addColumn<Kind>("kind");
  QTest::newRow("open") << Kind::Open;
  QTest::newRow("save") << Kind::Save;
}

void PictureDialogsTest::showsTheFiveFilterRows() {
  QFETCH(Kind, kind);
  TPictureDialog dialog(kind, nullptr);
  QStringList rows;
  QString selected;
  Run(dialog, [&](QFileDialog& shown) {
    rows = shown.nameFilters();
    selected = shown.selectedNameFilter();
    shown.reject();
  });
  QCOMPARE(rows, kRows);
  QCOMPARE(selected, kRows[0]);
}

// Filter indices count from 1, and the names stand in the sorted order that ListedNames compares
// with.
void PictureDialogsTest::listsFilesOfTheRowWhateverTheirCase_data() {
  QTest::addColumn<int>("filterIndex");
  QTest::addColumn<QStringList>("listed");
  QTest::newRow("all four kinds") << 1 << QStringList{"A.BMP", "b.bmp", "c.ICO", "d.Emf", "e.wmf"};
  QTest::newRow("bitmaps") << 2 << QStringList{"A.BMP", "b.bmp"};
  QTest::newRow("icons") << 3 << QStringList{"c.ICO"};
  QTest::newRow("enhanced metafiles") << 4 << QStringList{"d.Emf"};
  QTest::newRow("metafiles") << 5 << QStringList{"e.wmf"};
}

void PictureDialogsTest::listsFilesOfTheRowWhateverTheirCase() {
  QFETCH(int, filterIndex);
  QFETCH(QStringList, listed);
  Folder folder;
  // The last three must appear under no row: "f.txt" has a foreign extension, "g.bmp.txt" has .bmp
  // only in the middle, and "bmp" has no dot at all.
  for (const char* name :
       {"A.BMP", "b.bmp", "c.ICO", "d.Emf", "e.wmf", "f.txt", "g.bmp.txt", "bmp"})
    folder.Write(name, "x");
  TPictureDialog dialog(Kind::Open, nullptr);
  // The file does not exist; its path is there to open the dialog in the fixture folder.
  dialog.SetFileName(folder.Path("none.bmp"));
  dialog.SetFilterIndex(filterIndex);
  QStringList names;
  Run(dialog, [&](QFileDialog& shown) {
    names = ListedNames(shown, listed);
    shown.reject();
  });
  QCOMPARE(names, listed);
}

// Qt's own handling would list nothing under the first row and rename the
// typed "frame.bmp" to "frame.wmf", after the suffix of that row's one pattern.
void PictureDialogsTest::choosingARowKeepsTheTypedName() {
  Folder folder;
  for (const char* name : {"a.bmp", "b.ico", "c.emf", "d.wmf"}) folder.Write(name, "x");
  TPictureDialog dialog(Kind::Save, nullptr);
  dialog.SetFileName(folder.Path("old.bmp"));
  // Starts on the bitmaps, so that going to the first row below is a real change of filter.
  dialog.SetFilterIndex(2);
  QString typed;
  QStringList names;
  const TRun run = Run(dialog, [&](QFileDialog& shown) {
    // The name has to be typed before the row changes, since the change is what could alter it.
    TypeName(shown, "frame.bmp");
    ChooseRow(shown, 0);
    names = ListedNames(shown, {"a.bmp", "b.ico", "c.emf", "d.wmf"});
    typed = NameBox(shown).text();
    Confirm(shown);
  });
  QCOMPARE(names, (QStringList{"a.bmp", "b.ico", "c.emf", "d.wmf"}));
  QCOMPARE(typed, QString("frame.bmp"));
  QVERIFY(run.Confirmed);
  QCOMPARE(dialog.FileName(), folder.Path("frame.bmp"));
  // Row 0 of the combo box comes back as filter index 1.
  QCOMPARE(dialog.FilterIndex(), 1);
}

// None of these names may gain an extension, lose one or raise a question. The row with an
// existing file has it written beforehand, so that confirming it would overwrite.
void PictureDialogsTest::confirmedNameComesBackAsTyped_data() {
  QTest::addColumn<Kind>("kind");
  QTest::addColumn<bool>("exists");
  QTest::addColumn<QString>("typed");
  QTest::newRow("open a file that does not exist") << Kind::Open << false << "missing.bmp";
  QTest::newRow("open a name without extension") << Kind::Open << false << "frame";
  QTest::newRow("save a name without extension") << Kind::Save << false << "frame";
  QTest::newRow("save over an existing file, unasked") << Kind::Save << true << "old.bmp";
  QTest::newRow("save under another extension") << Kind::Save << false << "frame.png";
}

void PictureDialogsTest::confirmedNameComesBackAsTyped() {
  QFETCH(Kind, kind);
  QFETCH(bool, exists);
  QFETCH(QString, typed);
  Folder folder;
  if (exists) folder.Write(typed, BitmapBytes(1, 1));
  TPictureDialog dialog(kind, nullptr);
  // A starting name other than the typed one shows that the result comes from the typing, and sets
  // the folder to which the typed name is joined.
  dialog.SetFileName(folder.Path("start.bmp"));
  const TRun run = Run(dialog, [&](QFileDialog& shown) {
    TypeName(shown, typed);
    Confirm(shown);
  });
  // Checked first because Run answers a question with "No" and then cancels; the test would
  // otherwise report a missing confirmation and hide its cause.
  QVERIFY(!run.Asked);
  QVERIFY(run.Confirmed);
  QCOMPARE(dialog.FileName(), folder.Path(typed));
}

void PictureDialogsTest::eachDialogRemembersItsOwnLastConfirmation() {
  Folder folder;
  const QString chosen = folder.Write("a.ico", IconBytes(16));
  TPictureDialog open(Kind::Open, nullptr);
  TPictureDialog save(Kind::Save, nullptr);

  QVERIFY(Run(open, [&](QFileDialog& shown) {
            // Row 2 counted from 0 is the icons row, which FilterIndex reports as 3.
            ChooseRow(shown, 2);
            shown.selectFile(chosen);
            Confirm(shown);
          }).Confirmed);
  QCOMPARE(open.FileName(), chosen);
  QCOMPARE(open.FilterIndex(), 3);

  // Shown again it starts from that confirmation; a cancel keeps it.
  QString row;
  QStringList files;
  QVERIFY(!Run(open, [&](QFileDialog& shown) {
             row = shown.selectedNameFilter();
             files = shown.selectedFiles();
             // Row and name are both changed before the cancel, so the checks below would show
             // either one if it were kept.
             ChooseRow(shown, 4);
             TypeName(shown, "other.wmf");
             shown.reject();
           }).Confirmed);
  QCOMPARE(row, kRows[2]);
  QCOMPARE(files, QStringList{chosen});
  QCOMPARE(open.FileName(), chosen);
  QCOMPARE(open.FilterIndex(), 3);

  // The save dialog took nothing from it, not even the folder.
  QString saveName;
  QDir saveFolder;
  QVERIFY(!Run(save, [&](QFileDialog& shown) {
             row = shown.selectedNameFilter();
             saveName = NameBox(shown).text();
             saveFolder = shown.directory();
             ChooseRow(shown, 1);
             TypeName(shown, "frame.bmp");
             shown.reject();
           }).Confirmed);
  QCOMPARE(row, kRows[0]);
  QCOMPARE(saveName, QString());
  // With no file name set, the save dialog starts in the current directory. The fixture folder
  // here would mean that the open dialog's last folder had leaked into it.
  QCOMPARE(saveFolder.absolutePath(), QDir::currentPath());
  QCOMPARE(save.FileName(), QString());
  QCOMPARE(save.FilterIndex(), 1);
}

// Half of the spare width goes to the left and a third of the spare height above. For 1366 x 768
// and a dialog of 701 x 451 that is 665 / 2 = 332 and 317 / 3 = 105. A dialog that is too large
// gives negative room, cut towards zero: -77 / 2 = -38 and -32 / 3 = -10. The screen's own origin
// is added, as in 1920 + 680 / 2 = 2260.
void PictureDialogsTest::dialogTopLeft_data() {
  QTest::addColumn<QRect>("screen");
  QTest::addColumn<QSize>("dialog");
  QTest::addColumn<QPoint>("topLeft");
  QTest::newRow("even split") << QRect(0, 0, 1920, 1080) << QSize(800, 480) << QPoint(560, 200);
  QTest::newRow("remainders dropped")
      << QRect(0, 0, 1366, 768) << QSize(701, 451) << QPoint(332, 105);
  QTest::newRow("screen off the origin")
      << QRect(1920, 0, 1280, 1024) << QSize(600, 400) << QPoint(2260, 208);
  QTest::newRow("larger than the screen")
      << QRect(0, 0, 1024, 768) << QSize(1101, 800) << QPoint(-38, -10);
}

void PictureDialogsTest::dialogTopLeft() {
  QFETCH(QRect, screen);
  QFETCH(QSize, dialog);
  QFETCH(QPoint, topLeft);
  QCOMPARE(viewer::DialogTopLeft(screen, dialog), topLeft);
}

void PictureDialogsTest::opensPlacedAndModalWithThePaneOnTheRight() {
  Folder folder;
  const QString picture = folder.Write("p.bmp", BitmapBytes(2, 3));
  QWidget owner;
  TPictureDialog dialog(Kind::Open, &owner);
  dialog.SetFileName(picture);
  QPoint at;
  QSize size;
  Qt::WindowModality modality = Qt::NonModal;
  int paneLeft = 0, filesRight = 0;
  QString sizeLine;
  Run(dialog, [&](QFileDialog& shown) {
    at = shown.pos();
    size = shown.size();
    modality = shown.windowModality();
    auto& pane = Part<viewer::TPicturePane>(shown);
    const QWidget& files = Part<QSplitter>(shown, "splitter");
    paneLeft = pane.geometry().left();
    filesRight = files.geometry().right();
    // Called for its wait alone: the row can be selected in the list only after the model has
    // listed the file.
    ListedNames(shown, {"p.bmp"});
    Part<QListView>(shown, "listView")
        .setCurrentIndex(Part<QFileSystemModel>(shown).index(picture));
    sizeLine = pane.SizeLine().text();
    shown.reject();
  });
  // The expected place is worked out from the size the dialog really had, so the test does not
  // depend on the platform's fonts or style.
  QCOMPARE(at, viewer::DialogTopLeft(QGuiApplication::primaryScreen()->geometry(), size));
  QCOMPARE(modality, Qt::ApplicationModal);
  // Compares edges in parent coordinates, which presupposes that the pane and the splitter share a
  // parent.
  QVERIFY2(paneLeft > filesRight,
           qPrintable(QString("pane at %1, files end at %2").arg(paneLeft).arg(filesRight)));
  QCOMPARE(sizeLine, QString(" (2x3)"));
}

// Opened again after a confirmation, the dialog highlights that file; the
// pane shows it before anything else is selected.
void PictureDialogsTest::paneShowsTheRememberedFileAtOnce() {
  Folder folder;
  TPictureDialog dialog(Kind::Open, nullptr);
  dialog.SetFileName(folder.Write("anaglyph.bmp", BitmapBytes(4, 2)));
  QString sizeLine, placeholder;
  Run(dialog, [&](QFileDialog& shown) {
    const auto& pane = Part<viewer::TPicturePane>(shown);
    // Read before anything is selected or typed, so the size can come from nothing but the
    // remembered name.
    sizeLine = pane.SizeLine().text();
    placeholder = pane.PreviewArea().Placeholder();
    shown.reject();
  });
  QCOMPARE(sizeLine, QString(" (4x2)"));
  QCOMPARE(placeholder, QString());
}

void PictureDialogsTest::paneShowsTheSelectedPicture_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("content");  // null: no file; "<folder>": a folder
  QTest::addColumn<QString>("sizeLine");
  const QByteArray bitmap = BitmapBytes(2, 3);
  QTest::newRow("bitmap") << "p.bmp" << bitmap << " (2x3)";
  QTest::newRow("bitmap, upper-case extension") << "P.BMP" << bitmap << " (2x3)";
  QTest::newRow("icon") << "i.ico" << IconBytes(16) << " (16x16)";
  QTest::newRow("metafile") << "m.wmf" << Bytes(testing_support::BuildPlaceableWmf()) << "Bild:";
  // The first 40 bytes end within the headers: 14 bytes of file header and 26 of the one that
  // follows, with no pixel at all.
  QTest::newRow("truncated bitmap") << "t.bmp" << bitmap.left(40) << "Bild:";
  QTest::newRow("bitmap bytes under another extension") << "p.png" << bitmap << "Bild:";
  QTest::newRow("missing file") << "gone.bmp" << QByteArray() << "Bild:";
  QTest::newRow("folder named like a bitmap") << "d.bmp" << QByteArray("<folder>") << "Bild:";
}

void PictureDialogsTest::paneShowsTheSelectedPicture() {
  QFETCH(QString, name);
  QFETCH(QByteArray, content);
  QFETCH(QString, sizeLine);
  Folder folder;
  const QString earlier = folder.Write("earlier.bmp", BitmapBytes(7, 5));
  // The folder marker is tested first, because it is itself a non-null array and would otherwise
  // be written as a file. A null array creates nothing, which gives the missing file.
  if (content == "<folder>")
    QVERIFY(QDir().mkdir(folder.Path(name)));
  else if (!content.isNull())
    folder.Write(name, content);

  // A picture shown before must not linger when the next file fails.
  viewer::TPicturePane pane(nullptr);
  pane.ShowFile(earlier);
  QCOMPARE(pane.SizeLine().text(), QString(" (7x5)"));
  pane.ShowFile(folder.Path(name));

  // The bare label "Bild:" means that no picture is expected; button and placeholder follow from
  // that one column.
  const bool picture = sizeLine != "Bild:";
  QCOMPARE(pane.SizeLine().text(), sizeLine);
  QCOMPARE(pane.PreviewButton().isEnabled(), picture);
  QCOMPARE(pane.PreviewButton().toolTip(), QString("Vorschau"));
  QCOMPARE(pane.PreviewArea().Placeholder(), picture ? QString() : QString("(Leer)"));
  // A file that cannot be shown must be passed over in silence, with no error box while the user
  // browses.
  QVERIFY(!MessageBoxShown());
}

// A picture that fits keeps its size and gets half the spare room, rounded down: (100 - 11) / 2 =
// 44. Otherwise a picture wider than high takes the full width and any other the full height. The
// picture's own shape decides, not the area's: 120 x 100 in 100 x 40 becomes 100 wide and 100 *
// 100 / 120 = 83 high, more than the area holds.
void PictureDialogsTest::previewRect_data() {
  QTest::addColumn<QSize>("area");
  QTest::addColumn<QSize>("picture");
  QTest::addColumn<QRect>("shown");
  QTest::newRow("fits: centred") << QSize(100, 100) << QSize(20, 10) << QRect(40, 45, 20, 10);
  QTest::newRow("fits, odd room: rounded down")
      << QSize(101, 100) << QSize(20, 11) << QRect(40, 44, 20, 11);
  QTest::newRow("fills exactly") << QSize(100, 80) << QSize(100, 80) << QRect(0, 0, 100, 80);
  QTest::newRow("too wide: full width")
      << QSize(100, 100) << QSize(200, 50) << QRect(0, 0, 100, 25);
  QTest::newRow("too high: full height")
      << QSize(100, 100) << QSize(50, 200) << QRect(0, 0, 25, 100);
  QTest::newRow("square, too large: full height")
      << QSize(100, 60) << QSize(300, 300) << QRect(0, 0, 60, 60);
  QTest::newRow("wide but too high: still full width")
      << QSize(100, 40) << QSize(120, 100) << QRect(0, 0, 100, 83);
}

void PictureDialogsTest::previewRect() {
  QFETCH(QSize, area);
  QFETCH(QSize, picture);
  QFETCH(QRect, shown);
  QCOMPARE(viewer::PreviewRect(area, picture), shown);
}

void PictureDialogsTest::previewAreaPaintsThePicture_data() {
  QTest::addColumn<QSize>("picture");
  QTest::addColumn<QPoint>("covered");  // in the area's 150 x 150 inside
  QTest::addColumn<QPoint>("uncovered");
  // A 2 x 3 picture starts at (74, 73) in the 150 x 150 area, and (75, 75) is its last pixel.
  QTest::newRow("small: centred") << QSize(2, 3) << QPoint(75, 75) << QPoint(1, 1);
  // Scaled to 150 x 50 from the top left, the picture ends at row 49, so row 60 stays bare.
  QTest::newRow("wide: from the top left") << QSize(300, 100) << QPoint(1, 1) << QPoint(1, 60);
}

void PictureDialogsTest::previewAreaPaintsThePicture() {
  QFETCH(QSize, picture);
  QFETCH(QPoint, covered);
  QFETCH(QPoint, uncovered);
  QImage image(picture, QImage::Format_RGB32);
  image.fill(Qt::red);
  viewer::TPreviewArea area(nullptr);
  // The margins are added so that exactly 150 x 150 remain inside, whatever frame the style draws;
  // the sample points are counted from that inner corner.
  area.resize(QSize(150, 150).grownBy(area.contentsMargins()));
  area.SetImage(image);
  const QImage painted = area.grab().toImage();
  const QPoint inside = area.contentsRect().topLeft();
  QCOMPARE(QColor(painted.pixel(inside + covered)), QColor(Qt::red));
  QVERIFY(QColor(painted.pixel(inside + uncovered)) != QColor(Qt::red));
}

// The window is the picture plus 5 pixels on each side. One pixel too many scales it: 791 x 100 in
// a room 800 wide leaves 790 for the picture, 790 * 100 / 791 = 99 high, hence 109. For 1000 x
// 3000 in a height of 768 the picture is 758 high and 758 / 3 = 252 wide, hence 262.
void PictureDialogsTest::previewWindowSize_data() {
  QTest::addColumn<QSize>("picture");
  QTest::addColumn<QSize>("room");
  QTest::addColumn<QSize>("window");
  QTest::newRow("fits: natural size") << QSize(40, 30) << QSize(800, 800) << QSize(50, 40);
  QTest::newRow("fills the room exactly") << QSize(790, 590) << QSize(800, 600) << QSize(800, 600);
  QTest::newRow("one pixel too wide") << QSize(791, 100) << QSize(800, 800) << QSize(800, 109);
  QTest::newRow("8000 x 6000: full width")
      << QSize(8000, 6000) << QSize(800, 800) << QSize(800, 602);
  QTest::newRow("too high: full height")
      << QSize(1000, 3000) << QSize(1024, 768) << QSize(262, 768);
}

void PictureDialogsTest::previewWindowSize() {
  QFETCH(QSize, picture);
  QFETCH(QSize, room);
  QFETCH(QSize, window);
  QCOMPARE(viewer::PreviewWindowSize(picture, room), window);
}

// On the 800 x 800 offscreen screen a picture of twice its size opens the
// window scaled down into the screen's available area.
void PictureDialogsTest::previewWindowStartsWithinTheScreen_data() {
  QTest::addColumn<QSize>("picture");
  QTest::addColumn<QSize>("window");
  QTest::newRow("natural size in its margin") << QSize(40, 30) << QSize(50, 40);
  // The picture gets 800 - 10 = 790 across and 790 * 1200 / 1600 = 592 down, and the margins make
  // that 800 x 602.
  QTest::newRow("larger than the screen") << QSize(1600, 1200) << QSize(800, 602);
}

void PictureDialogsTest::previewWindowStartsWithinTheScreen() {
  QFETCH(QSize, picture);
  QFETCH(QSize, window);
  // The expected sizes hold for this screen alone, so a different platform set-up fails here with
  // a clear cause.
  QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
  // The image's pixels are left unset, as this test reads no more than sizes and window
  // properties.
  viewer::TPreviewWindow preview(QImage(picture, QImage::Format_RGB32), nullptr);
  QCOMPARE(preview.size(), window);
  QCOMPARE(preview.windowTitle(), QString("Vorschau"));
  QCOMPARE(preview.windowType(), Qt::Tool);
}

void PictureDialogsTest::previewWindowStretchesThePicture() {
  QImage image(2, 1, QImage::Format_RGB32);
  image.setPixel(0, 0, qRgb(255, 0, 0));
  image.setPixel(1, 0, qRgb(0, 0, 255));
  viewer::TPreviewWindow window(image, nullptr);
  // Inside the 5-pixel margin 100 x 50 remain, so each source pixel becomes 50 wide: red from x =
  // 5 to 54 and blue from 55 to 104, both from y = 5 to 54. The samples lie at or near those
  // edges.
  window.resize(110, 60);
  const QImage painted = window.grab().toImage();
  QCOMPARE(QColor(painted.pixel(6, 6)), QColor(Qt::red));
  QCOMPARE(QColor(painted.pixel(54, 53)), QColor(Qt::red));
  QCOMPARE(QColor(painted.pixel(56, 6)), QColor(Qt::blue));
  QCOMPARE(QColor(painted.pixel(104, 54)), QColor(Qt::blue));
  // Points to the top left, to the bottom right and above the seam between the colours; the
  // stretched picture must reach none of them.
  for (const QPoint margin : {QPoint(2, 2), QPoint(107, 57), QPoint(55, 2)})
    QVERIFY(QColor(painted.pixel(margin)) != QColor(Qt::red) &&
            QColor(painted.pixel(margin)) != QColor(Qt::blue));
}

void PictureDialogsTest::previewWindowOpensFromThePane_data() {
  QTest::addColumn<bool>("viaButton");
  QTest::addColumn<bool>("withPicture");
  QTest::newRow("button") << true << true;
  QTest::newRow("double click on the preview") << false << true;
  QTest::newRow("double click with no picture") << false << false;
}

void PictureDialogsTest::previewWindowOpensFromThePane() {
  QFETCH(bool, viaButton);
  QFETCH(bool, withPicture);
  Folder folder;
  viewer::TPicturePane pane(nullptr);
  pane.ShowFile(withPicture ? folder.Write("p.bmp", BitmapBytes(40, 30)) : folder.Path("none"));
  pane.show();
  QVERIFY(QTest::qWaitForWindowExposed(&pane));

  bool looked = false, closedByEsc = false;
  QString title;
  QSize size;
  // Set up before the click, because a modal window may hold the click until it closes; the timer
  // then fires from the window's own event loop.
  QTimer::singleShot(0, &pane, [&] {
    // Set before the early return, so that the wait below also ends when no window has opened.
    looked = true;
    QWidget* window = QApplication::activeModalWidget();
    if (window == nullptr) return;
    title = window->windowTitle();
    size = window->size();
    QTest::keyClick(window, Qt::Key_Escape);
    closedByEsc = !window->isVisible();
    // If Escape had no effect, the window is closed here, so that the click can return and the
    // test fails instead of hanging.
    if (!closedByEsc) window->close();
  });
  if (viaButton)
    pane.PreviewButton().click();
  else
    QTest::mouseDClick(&pane.PreviewArea(), Qt::LeftButton);
  // With no picture the double click opens nothing and returns at once; the timer then fires only
  // while this wait processes events.
  QVERIFY(QTest::qWaitFor([&] { return looked; }));

  QCOMPARE(title, withPicture ? QString("Vorschau") : QString());
  if (withPicture) {
    // The 40 x 30 picture at natural size with 5 pixels of margin on each side.
    QCOMPARE(size, QSize(50, 40));
    QVERIFY(closedByEsc);
  }
}

QTEST_MAIN(PictureDialogsTest)
#include "picture_dialogs_test.moc"
