#include "viewer/panel.h"

#include <QPainter>

namespace viewer {
namespace {

// One bevel ring along the edge of `ring`. As a 3-D frame is drawn, the top
// and left lines take `topLeft` with the bottom-left corner, the bottom and
// right lines take `bottomRight` with the top-right corner.
void DrawBevel(QPainter& painter, const QRect& ring, const QColor& topLeft,
               const QColor& bottomRight) {
  if (ring.isEmpty()) return;
  painter.fillRect(ring.left(), ring.top(), 1, ring.height(), topLeft);
  painter.fillRect(ring.left(), ring.top(), ring.width() - 1, 1, topLeft);
  painter.fillRect(ring.right(), ring.top(), 1, ring.height(), bottomRight);
  painter.fillRect(ring.left() + 1, ring.bottom(), ring.width() - 1, 1, bottomRight);
}

}  // namespace

TPanel::TPanel(QWidget* parent) : QWidget(parent) {}

void TPanel::SetBounds(const QRect& bounds) {
  setGeometry(bounds);
  const QRect client = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->setGeometry(client);
  }
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor light = palette().color(QPalette::Light);
  const QColor dark = palette().color(QPalette::Dark);
  const QRect outer = rect();
  DrawBevel(painter, outer, light, dark);
  const QRect inner = outer.adjusted(1, 1, -1, -1);
  DrawBevel(painter, inner, dark, light);
  painter.fillRect(inner.adjusted(1, 1, -1, -1), palette().color(QPalette::Button));
}

}  // namespace viewer
