#pragma once
// TImage: a view that paints its picture's bitmap stretched over its whole
// area, and turns the pointer's presses and releases into its two events.

#include <QWidget>
#include <functional>

#include "graphics/picture.h"

namespace viewer {

// The modifier keys and buttons held at a press, and whether the press is
// the second one of a double click.
struct TShiftState {
  Qt::KeyboardModifiers Keys;
  Qt::MouseButtons Buttons;
  bool DoubleClick = false;
};

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TMouseEvent =
    std::function<void(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y)>;

class TImage : public QWidget {
 public:
  explicit TImage(QWidget* parent);

  graphics::TPicture Picture;

  // A left press and its release inside this view; a double click is one.
  TNotifyEvent OnClick;
  // Every press of the left, right or middle button, in view coordinates.
  TMouseEvent OnMouseDown;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Press(QMouseEvent* event, bool doubleClick);

  // A left press that may still become a click. Qt's implicit grab sends the
  // release here wherever it happens.
  bool leftPressed_ = false;
};

}  // namespace viewer
