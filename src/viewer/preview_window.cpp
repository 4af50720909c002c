/*
 * Works out how large a preview may first open on its screen, then paints the picture into that
 * space. PreviewPictureSize lets a caller sample a file to the right size beforehand; the
 * constructor runs the same sum on the sampled image, which then already fits and keeps its size.
 */
#include "viewer/preview_window.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace viewer {
namespace {

constexpr QMargins kMargins(TPreviewWindow::kMargin, TPreviewWindow::kMargin,
                            TPreviewWindow::kMargin, TPreviewWindow::kMargin);

// The room a window's client may take: the screen's available area, less the
// frame of the window it stands over, the best guess of its own before it is
// shown.
QSize ClientRoom(const QWidget* parent) {
  const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  // An invalid size tells PreviewPictureSize that there is no screen to fit, and the picture keeps
  // its natural size.
  if (screen == nullptr) return {};
  QSize room = screen->availableGeometry().size();
  if (parent != nullptr)
    room -= parent->window()->frameGeometry().size() - parent->window()->size();
  return room;
}

}  // namespace

QSize PreviewWindowSize(const QSize& picture, const QSize& room) {
  const QSize natural = picture.grownBy(kMargins);
  if (natural.width() <= room.width() && natural.height() <= room.height()) return natural;
  const QSize inside = room.shrunkBy(kMargins);
  if (picture.isEmpty() || inside.isEmpty()) return room.boundedTo(natural);
  // A 2000 x 1000 picture in a 1010 x 810 room scales to 1000 x 500, giving a 1010 x 510 window. A
  // very thin picture could round to zero on one side, hence the one-pixel minimum.
  return picture.scaled(inside, Qt::KeepAspectRatio).expandedTo({1, 1}).grownBy(kMargins);
}

QSize PreviewPictureSize(const QSize& picture, const QWidget* parent) {
  const QSize room = ClientRoom(parent);
  return room.isValid() ? PreviewWindowSize(picture, room).shrunkBy(kMargins) : picture;
}

TPreviewWindow::TPreviewWindow(const QImage& picture, QWidget* parent)
    : QDialog(parent, Qt::Tool), picture_(picture) {
  setWindowTitle(QStringLiteral("Vorschau"));
  resize(PreviewPictureSize(picture.size(), parent).grownBy(kMargins));
}

void TPreviewWindow::paintEvent(QPaintEvent*) {
  // Taken from the current size, so resizing the window stretches the picture without keeping its
  // aspect.
  const QRect inside = rect().marginsRemoved(kMargins);
  QPainter(this).drawImage(inside, picture_);
}

}  // namespace viewer
