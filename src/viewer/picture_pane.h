#pragma once
// The picture pane beside the file list of the picture dialogs: the size of
// the selected picture, a button for a larger look, and a small preview.

#include <QFrame>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace viewer {

// Where the preview area shows a picture: at its natural size and centred
// when it fits; else scaled down with its aspect ratio kept, to the area's
// full width when the picture is wider than high and to its full height
// otherwise, from the area's top-left corner.
QRect PreviewRect(const QSize& area, const QSize& picture);

// The picture in a file as the pane shows it: bitmaps through our own reader,
// icons as Qt draws them; a null image for anything else or a failed read.
QImage PreviewImageOf(const QString& path);

class TPreviewArea : public QFrame {
 public:
  explicit TPreviewArea(QWidget* parent);

  void SetImage(const QImage& image);
  const QImage& Image() const { return image_; }
  // What the area writes in its middle: "(Leer)" while it has no picture.
  QString Placeholder() const;

  std::function<void()> OnDoubleClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QImage image_;
};

class TPicturePane : public QWidget {
  Q_OBJECT
 public:
  explicit TPicturePane(QWidget* parent);

  // Shows the picture in the file, or none when it is no readable picture.
  void ShowFile(const QString& path);

  const QLabel& SizeLine() const { return *sizeLine_; }
  QToolButton& PreviewButton() const { return *previewButton_; }
  TPreviewArea& PreviewArea() const { return *area_; }

 private:
  void ShowPreviewWindow();

  QLabel* sizeLine_;
  QToolButton* previewButton_;
  TPreviewArea* area_;
};

}  // namespace viewer
