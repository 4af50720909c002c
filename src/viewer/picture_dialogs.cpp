#include "viewer/picture_dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>

#include "viewer/picture_pane.h"

namespace viewer {

const char kPictureFilter[] =
    "Alle Dateien (*.bmp;*.ico;*.emf;*.wmf)|*.bmp;*.ico;*.emf;*.wmf|Bitmaps (*.bmp)|*.bmp|"
    "Symbole (*.ico)|*.ico|Erweiterte Metadateien (*.emf)|*.emf|Metadateien (*.wmf)|*.wmf";

namespace {

struct TFilterRow {
  QString Description;
  QStringList Patterns;
};

// The stored filter holds description and patterns by turns, joined by bars;
// the patterns of one row are joined by semicolons.
QList<TFilterRow> FilterRows() {
  const QStringList parts = QString::fromUtf8(kPictureFilter).split(u'|');
  QList<TFilterRow> rows;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    rows.append({parts[i], parts[i + 1].split(u';', Qt::SkipEmptyParts)});
  return rows;
}

QStringList Descriptions(const QList<TFilterRow>& rows) {
  QStringList descriptions;
  for (const TFilterRow& row : rows) descriptions.append(row.Description);
  return descriptions;
}

// Qt's dialog takes a row's patterns from its parentheses split at blanks
// only, so "*.bmp;*.ico;..." would match no file at all; on save it also
// renames the typed extension after the row's first pattern. Its file model
// is given our rows' patterns here instead, and the typed name is left alone.
void FilterByRowPatterns(QFileDialog& dialog, const QList<TFilterRow>& rows) {
  auto* model = dialog.findChild<QFileSystemModel*>();
  auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  if (model == nullptr || combo == nullptr) return;
  const auto useRow = [model, rows](int row) {
    if (row >= 0 && row < rows.size()) model->setNameFilters(rows[row].Patterns);
  };
  QObject::disconnect(combo, &QComboBox::activated, &dialog, nullptr);
  QObject::connect(combo, &QComboBox::activated, &dialog, useRow);
  useRow(combo->currentIndex());
}

void AddPicturePane(QFileDialog& dialog) {
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (grid == nullptr) return;
  auto* pane = new TPicturePane(&dialog);
  grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
  // Wider by the pane, so that the file list keeps the room Qt gave it.
  dialog.resize(dialog.width() + grid->horizontalSpacing() + pane->sizeHint().width(),
                dialog.height());
  QObject::connect(&dialog, &QFileDialog::currentChanged, pane, &TPicturePane::ShowFile);
  // The remembered file was selected before the pane listened, and the list
  // reports no change for it: the pane starts with it by hand.
  pane->ShowFile(dialog.selectedFiles().value(0));
}

void PlaceOnPrimaryScreen(QFileDialog& dialog) {
  // Settles the size with the pane in it; a dialog that was moved keeps its
  // place instead of being centred over its owner when shown.
  dialog.layout()->activate();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    dialog.move(DialogTopLeft(screen->geometry(), dialog.size()));
}

}  // namespace

QPoint DialogTopLeft(const QRect& screen, const QSize& dialog) {
  return screen.topLeft() +
         QPoint((screen.width() - dialog.width()) / 2, (screen.height() - dialog.height()) / 3);
}

TPictureDialog::TPictureDialog(Kind kind, QWidget* owner)
    : QObject(owner), kind_(kind), owner_(owner) {}

bool TPictureDialog::Execute() {
  if (ExecuteOverride) return ExecuteOverride(*this);
  // A fresh widget each time: all that carries over is what this object keeps.
  QFileDialog dialog(owner_);
  SetUp(dialog);
  if (OnShowing) OnShowing(dialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  Remember(dialog);
  return true;
}

void TPictureDialog::SetUp(QFileDialog& dialog) const {
  // Qt's own widget, the same everywhere; no title, suffix or question of ours.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(kind_ == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // Also on open: the name of a file that does not exist is accepted.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setWindowModality(Qt::ApplicationModal);

  const QList<TFilterRow> rows = FilterRows();
  const QStringList descriptions = Descriptions(rows);
  dialog.setNameFilters(descriptions);
  const bool known = filterIndex_ >= 1 && filterIndex_ <= descriptions.size();
  dialog.selectNameFilter(descriptions[known ? filterIndex_ - 1 : 0]);
  FilterByRowPatterns(dialog, rows);

  // Without a path of its own the dialog would start in whatever folder any
  // file dialog of the process visited last; the two dialogs share nothing.
  if (fileName_.isEmpty())
    dialog.setDirectory(QDir::currentPath());
  else
    dialog.selectFile(fileName_);

  AddPicturePane(dialog);
  PlaceOnPrimaryScreen(dialog);
}

void TPictureDialog::Remember(const QFileDialog& dialog) {
  const QStringList files = dialog.selectedFiles();
  if (!files.isEmpty()) fileName_ = files.first();
  const qsizetype row = Descriptions(FilterRows()).indexOf(dialog.selectedNameFilter());
  if (row >= 0) filterIndex_ = static_cast<int>(row) + 1;
}

}  // namespace viewer
