#include "viewer/picture_pane.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "graphics/bmp_reader.h"
#include "graphics/exceptions.h"
#include "graphics/icon.h"
#include "graphics/picture.h"
#include "graphics/stream.h"
#include "viewer/preview_sampler.h"
#include "viewer/preview_window.h"

namespace viewer {
namespace {

constexpr int kPreviewSide = 150;

// Only the headers are read to learn the size; the rows are sampled after.
TPreview SampledBitmap(const std::string& name,
                       const std::function<QSize(const QSize&)>& targetFor) {
  graphics::TFileStream stream(name);
  const std::unique_ptr<graphics::TRowSource> rows = graphics::OpenBitmapRows(stream);
  const QSize size(rows->Picture().Width, rows->Picture().Height);
  if (size.isEmpty()) return {};
  QImage image = SampleRows(*rows, targetFor(size));
  if (image.isNull()) return {};
  return {size, std::move(image), true};
}

TPreview WholeIcon(const std::string& name, graphics::TGraphic& graphic) {
  graphics::TFileStream stream(name);
  graphic.LoadFromStream(stream);
  const auto* icon = dynamic_cast<const graphics::TIcon*>(&graphic);
  if (icon == nullptr) return {};  // metafiles are not drawn here
  const std::vector<std::uint8_t>& bytes = icon->Bytes();
  QImage image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "ICO");
  return {image.size(), image, false};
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

TPreview PreviewOf(const QString& path, const std::function<QSize(const QSize&)>& targetFor) {
  // Folders and devices named like pictures are none; reading a pipe would hang.
  if (!QFileInfo(path).isFile()) return {};
  const std::string name = QFile::encodeName(path).toStdString();
  try {
    const graphics::TFileKindInfo* kind = graphics::WindowKindOf(name);
    if (kind && kind->Kind == graphics::TFileKind::Bitmap) return SampledBitmap(name, targetFor);
    return WholeIcon(name, *graphics::GraphicForExtension(name));
  } catch (const graphics::Exception&) {
    // The pane reads whatever the user passes over while browsing; a file it
    // cannot show is no fault of the user's, so it shows nothing and says nothing.
    return {};
  } catch (const std::bad_alloc&) {
    return {};  // too large to preview is the same: nothing to show
  }
}

TPreviewArea::TPreviewArea(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setMinimumSize(kPreviewSide, kPreviewSide);
}

void TPreviewArea::SetFile(const QString& path) {
  path_ = path;
  shown_ = {};
  if (!path.isEmpty()) Sample();
  update();
}

void TPreviewArea::SetImage(const QImage& image) {
  path_.clear();
  shown_ = {image.size(), image, false};
  update();
}

QString TPreviewArea::Placeholder() const {
  return shown_.Image.isNull() ? QStringLiteral("(Leer)") : QString();
}

// Where the picture goes inside the frame.
QRect TPreviewArea::Target() const {
  return PreviewRect(contentsRect().size(), shown_.Size).translated(contentsRect().topLeft());
}

void TPreviewArea::Sample() {
  // At least one pixel, so that a sliver of a picture still counts as one.
  TPreview sampled = PreviewOf(path_, [this](const QSize& picture) {
    return PreviewRect(contentsRect().size(), picture).size().expandedTo({1, 1});
  });
  // A file that went away since keeps the last sample, drawn to the new size.
  if (!sampled.Image.isNull() || shown_.Image.isNull()) shown_ = std::move(sampled);
}

void TPreviewArea::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect inside = contentsRect();
  if (shown_.Image.isNull()) {
    painter.drawText(inside, Qt::AlignCenter, Placeholder());
    return;
  }
  // The area changed size since the rows were sampled (it is laid out only
  // once its dialog shows): sampled afresh, so that each pixel is a picture's.
  if (shown_.Sampled && shown_.Image.size() != Target().size().expandedTo({1, 1})) Sample();
  painter.setClipRect(inside);
  painter.drawImage(Target(), shown_.Image);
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
  path_ = path;
  area_->SetFile(path);
  const TPreview& shown = area_->Shown();
  const bool picture = !shown.Image.isNull();
  sizeLine_->setText(picture
                         ? QString::asprintf(" (%dx%d)", shown.Size.width(), shown.Size.height())
                         : QStringLiteral("Bild:"));
  previewButton_->setEnabled(picture);
}

// The window samples the file afresh at its own first size.
void TPicturePane::ShowPreviewWindow() {
  if (area_->Shown().Image.isNull()) return;
  const TPreview preview = PreviewOf(
      path_, [this](const QSize& picture) { return PreviewPictureSize(picture, window()); });
  if (preview.Image.isNull()) return;
  TPreviewWindow window(preview.Image, this->window());
  window.exec();
}

}  // namespace viewer
