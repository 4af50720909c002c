#include "viewer/panel.h"

#include <QPainter>
#include <QtMath>
#include <algorithm>

namespace viewer {
namespace {

// One bevel ring `line` device pixels wide along the edge of `ring`. As a 3-D
// frame is drawn, the top and left lines take `topLeft` with the bottom-left
// corner, the bottom and right lines take `bottomRight` with the top-right one.
void DrawBevel(QPainter& painter, const QRect& ring, int line, const QColor& topLeft,
               const QColor& bottomRight) {
  if (ring.width() < 2 * line || ring.height() < 2 * line) return;
  const int left = ring.left(), top = ring.top(), width = ring.width(), height = ring.height();
  painter.fillRect(left, top, line, height, topLeft);
  painter.fillRect(left, top, width - line, line, topLeft);
  painter.fillRect(left + width - line, top, line, height, bottomRight);
  painter.fillRect(left + line, top + height - line, width - line, line, bottomRight);
}

// The device pixels Qt lets the widget paint: it scales the clip of a widget
// edge by edge and rounds each edge to the nearest device pixel.
QRect CoveredPixels(const QTransform& toDevice, const QSize& size) {
  const QPointF from = toDevice.map(QPointF(0, 0));
  const QPointF to = toDevice.map(QPointF(size.width(), size.height()));
  return QRect(QPoint(qRound(from.x()), qRound(from.y())),
               QPoint(qRound(to.x()) - 1, qRound(to.y()) - 1));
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

// Drawn in device pixels: at a scale factor of 1.25 a line one point wide
// would come out one pixel wide on some sides and two on others. Each line is
// the whole part of the scale factor wide, so that both bevels stay inside
// the 2-point border that the child leaves free.
void TPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QTransform toDevice = painter.deviceTransform();
  const int line = std::max(1, qFloor(toDevice.m11()));
  const QRect outer = CoveredPixels(toDevice, size());
  painter.setWorldTransform(toDevice.inverted());
  const QColor light = palette().color(QPalette::Light);
  const QColor dark = palette().color(QPalette::Dark);
  DrawBevel(painter, outer, line, light, dark);
  const QRect inner = outer.adjusted(line, line, -line, -line);
  DrawBevel(painter, inner, line, dark, light);
  painter.fillRect(inner.adjusted(line, line, -line, -line), palette().color(QPalette::Button));
}

}  // namespace viewer
