#pragma once
// The "Vorschau" window of the picture pane: the picture stretched over the
// whole window inside a narrow margin; Esc closes it.

#include <QDialog>
#include <QImage>
#include <QSize>

namespace viewer {

// The window's first size: the picture at its natural size inside the
// margin, or, where that would not fit into `room`, the largest size with the
// picture's aspect kept that does.
QSize PreviewWindowSize(const QSize& picture, const QSize& room);

// The size a picture is first shown at in the window over `parent`.
QSize PreviewPictureSize(const QSize& picture, const QWidget* parent);

class TPreviewWindow : public QDialog {
 public:
  static constexpr int kMargin = 5;

  // First sized by PreviewWindowSize within the available area of the
  // screen, less the frame that `parent`'s window wears.
  TPreviewWindow(const QImage& picture, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

}  // namespace viewer
