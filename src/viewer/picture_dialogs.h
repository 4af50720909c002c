#pragma once
// The open and save picture dialogs: Qt's own file dialog widget with a
// picture pane on its right. Each dialog remembers its last path and filter.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

class QFileDialog;
class QWidget;

namespace viewer {

// The five filter rows both dialogs carry, as one stored string.
extern const char kPictureFilter[];

// Where a dialog of the given size opens on a screen: centred across, and a
// third of the free height down (integer divisions).
QPoint DialogTopLeft(const QRect& screen, const QSize& dialog);

class TPictureDialog : public QObject {
  Q_OBJECT
 public:
  enum class Kind { Open, Save };
  // The owner frees the dialog and is the window the dialog stands over.
  TPictureDialog(Kind kind, QWidget* owner);

  // Runs the dialog modally; true when a file name was confirmed. On true,
  // FileName() and FilterIndex() hold what was confirmed; a cancel changes
  // neither.
  bool Execute();

  QString FileName() const { return fileName_; }
  void SetFileName(const QString& name) { fileName_ = name; }
  int FilterIndex() const { return filterIndex_; }  // 1-based, as stored
  void SetFilterIndex(int index) { filterIndex_ = index; }

  // Test seam: when set, Execute calls this in place of showing the dialog.
  // It may change FileName and FilterIndex and returns what Execute returns.
  std::function<bool(TPictureDialog&)> ExecuteOverride;
  // Test seam: called with the live QFileDialog once it is set up and before
  // it runs, so that a test can drive the real widget.
  std::function<void(QFileDialog&)> OnShowing;

 private:
  void SetUp(QFileDialog& dialog) const;
  void Remember(const QFileDialog& dialog);

  Kind kind_;
  QWidget* owner_;
  QString fileName_;
  int filterIndex_ = 1;
};

}  // namespace viewer
