#include "viewer/image_view.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include "graphics/stretch.h"
#include "viewer/error_box.h"

namespace viewer {
namespace {

bool IsPointerButton(Qt::MouseButton button) {
  return button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton;
}

// The pixel under the pointer; positions can carry fractions of a pixel.
QPoint PixelAt(const QMouseEvent& event) {
  const QPointF at = event.position();
  return {qFloor(at.x()), qFloor(at.y())};
}

}  // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {
  // The repaint waits for the next paint of the window, after the running
  // command has returned.
  Picture.OnChange = [this] { update(); };
}

void TImage::paintEvent(QPaintEvent*) {
  const auto* bitmap = dynamic_cast<const graphics::TBitmap*>(Picture.Graphic());
  if (bitmap == nullptr || bitmap->Empty() || width() <= 0 || height() <= 0) return;
  // Sampled afresh at device pixels on every paint; no scaled copy is kept.
  const qreal ratio = devicePixelRatioF();
  QImage scaled(size() * ratio, QImage::Format_RGB32);
  scaled.setDevicePixelRatio(ratio);
  graphics::StretchDraw(*bitmap, scaled.bits(), scaled.width(), scaled.height(),
                        scaled.bytesPerLine());
  QPainter(this).drawImage(QPoint(0, 0), scaled);
}

void TImage::mousePressEvent(QMouseEvent* event) { Press(event, false); }

// Qt gives the second press of a double click here instead of a press.
void TImage::mouseDoubleClickEvent(QMouseEvent* event) { Press(event, true); }

void TImage::Press(QMouseEvent* event, bool doubleClick) {
  const Qt::MouseButton button = event->button();
  if (!IsPointerButton(button)) return;
  // The release of a double click's second press gives no click.
  if (button == Qt::LeftButton) leftPressed_ = !doubleClick;
  const QPoint at = PixelAt(*event);
  const TShiftState shift{event->modifiers(), event->buttons(), doubleClick};
  CallHandler([&] {
    if (OnMouseDown) OnMouseDown(this, button, shift, at.x(), at.y());
  });
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !leftPressed_) return;
  leftPressed_ = false;
  if (!rect().contains(PixelAt(*event))) return;
  CallHandler([&] {
    if (OnClick) OnClick(this);
  });
}

}  // namespace viewer
