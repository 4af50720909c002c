#include "viewer/preview_window.h"

#include <QPainter>

namespace viewer {

TPreviewWindow::TPreviewWindow(const QImage& picture, QWidget* parent)
    : QDialog(parent, Qt::Tool), picture_(picture) {
  setWindowTitle(QStringLiteral("Vorschau"));
  resize(picture.size().grownBy(QMargins(kMargin, kMargin, kMargin, kMargin)));
}

void TPreviewWindow::paintEvent(QPaintEvent*) {
  const QRect inside = rect().marginsRemoved(QMargins(kMargin, kMargin, kMargin, kMargin));
  QPainter(this).drawImage(inside, picture_);
}

}  // namespace viewer
