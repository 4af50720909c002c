#pragma once
// TPanel: a pane with a 1-pixel raised outer bevel and a 1-pixel lowered
// inner bevel around a button-face fill. Its child fills it less the bevels.

#include <QWidget>

namespace viewer {

class TPanel : public QWidget {
 public:
  // Outer plus inner bevel: the child stands this far in on every side.
  static constexpr int kBorder = 2;

  explicit TPanel(QWidget* parent);

  // Places the panel and lays its child out at once, so that the layout holds
  // even before the window has been shown (Qt delays resize events till then).
  void SetBounds(const QRect& bounds);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace viewer
