#pragma once
// The "Vorschau" window of the picture pane: the picture stretched over the
// whole window inside a narrow margin; Esc closes it.

#include <QDialog>
#include <QImage>

namespace viewer {

class TPreviewWindow : public QDialog {
 public:
  static constexpr int kMargin = 5;

  // First sized so that the picture shows at its natural size.
  TPreviewWindow(const QImage& picture, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

}  // namespace viewer
