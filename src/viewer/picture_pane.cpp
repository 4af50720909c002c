#include "viewer/picture_pane.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <new>

#include "graphics/exceptions.h"
#include "graphics/icon.h"
#include "graphics/picture.h"
#include "graphics/stretch.h"
#include "viewer/preview_window.h"

namespace viewer {
namespace {

constexpr int kPreviewSide = 150;

QImage ImageOfBitmap(const graphics::TBitmap& bitmap) {
  if (bitmap.Empty()) return {};
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
  if (image.isNull()) return {};  // more than Qt would hold
  // At the bitmap's own size this copies the rows and makes every pixel opaque.
  graphics::StretchDraw(bitmap, image.bits(), image.width(), image.height(), image.bytesPerLine());
  return image;
}

QImage ImageOf(const graphics::TGraphic& graphic) {
  if (const auto* bitmap = dynamic_cast<const graphics::TBitmap*>(&graphic))
    return ImageOfBitmap(*bitmap);
  if (const auto* icon = dynamic_cast<const graphics::TIcon*>(&graphic)) {
    const std::vector<std::uint8_t>& bytes = icon->Bytes();
    return QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "ICO");
  }
  return {};  // metafiles are not drawn here
}

}  // namespace

QRect PreviewRect(const QSize& area, const QSize& picture) {
  const int width = picture.width();
  const int height = picture.height();
  if (width <= area.width() && height <= area.height())
    return {(area.width() - width) / 2, (area.height() - height) / 2, width, height};
  if (width > height) return {0, 0, area.width(), qRound(qreal(height) * area.width() / width)};
  return {0, 0, qRound(qreal(width) * area.height() / height), area.height()};
}

QImage PreviewImageOf(const QString& path) {
  // Folders and devices named like pictures are none; reading a pipe would hang.
  if (!QFileInfo(path).isFile()) return {};
  graphics::TPicture picture;
  try {
    picture.LoadFromFile(QFile::encodeName(path).toStdString());
  } catch (const graphics::Exception&) {
    // The pane reads whatever the user passes over while browsing; a file it
    // cannot show is no fault of the user's, so it shows nothing and says nothing.
    return {};
  } catch (const std::bad_alloc&) {
    return {};  // too large to preview is the same: nothing to show
  }
  return ImageOf(*picture.Graphic());
}

TPreviewArea::TPreviewArea(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setMinimumSize(kPreviewSide, kPreviewSide);
}

void TPreviewArea::SetImage(const QImage& image) {
  image_ = image;
  update();
}

QString TPreviewArea::Placeholder() const {
  return image_.isNull() ? QStringLiteral("(Leer)") : QString();
}

void TPreviewArea::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect inside = contentsRect();
  if (image_.isNull()) {
    painter.drawText(inside, Qt::AlignCenter, Placeholder());
    return;
  }
  painter.setClipRect(inside);
  painter.drawImage(PreviewRect(inside.size(), image_.size()).translated(inside.topLeft()), image_);
}

void TPreviewArea::mouseDoubleClickEvent(QMouseEvent*) {
  if (OnDoubleClick) OnDoubleClick();
}

TPicturePane::TPicturePane(QWidget* parent)
    : QWidget(parent),
      sizeLine_(new QLabel(this)),
      previewButton_(new QToolButton(this)),
      area_(new TPreviewArea(this)) {
  previewButton_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  previewButton_->setToolTip(QStringLiteral("Vorschau"));
  connect(previewButton_, &QToolButton::clicked, this, &TPicturePane::ShowPreviewWindow);
  area_->OnDoubleClick = [this] { ShowPreviewWindow(); };

  auto* top = new QHBoxLayout;
  top->addWidget(sizeLine_, 1);
  top->addWidget(previewButton_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addLayout(top);
  column->addWidget(area_, 1);
  ShowFile({});
}

void TPicturePane::ShowFile(const QString& path) {
  const QImage image = path.isEmpty() ? QImage() : PreviewImageOf(path);
  sizeLine_->setText(image.isNull() ? QStringLiteral("Bild:")
                                    : QString::asprintf(" (%dx%d)", image.width(), image.height()));
  previewButton_->setEnabled(!image.isNull());
  area_->SetImage(image);
}

void TPicturePane::ShowPreviewWindow() {
  if (area_->Image().isNull()) return;
  TPreviewWindow preview(area_->Image(), window());
  preview.exec();
}

}  // namespace viewer
