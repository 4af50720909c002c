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

// A picture of a file as a preview shows it.
struct TPreview {
  QSize Size;    // the picture's own size
  QImage Image;  // null when the file is no picture that can be shown
  // A bitmap's pixels sampled to the size asked for; else the whole picture.
  bool Sampled = false;
};

// Bitmaps are sampled as they are read, to the size `targetFor` gives for the
// picture's own size, so that no more of a large file is kept than is shown;
// icons are drawn whole by Qt. Metafiles, other files and failed reads give
// no image.
TPreview PreviewOf(const QString& path, const std::function<QSize(const QSize&)>& targetFor);

class TPreviewArea : public QFrame {
 public:
  explicit TPreviewArea(QWidget* parent);

  // Shows the picture in the file; none for an empty path or no picture.
  void SetFile(const QString& path);
  // Shows a whole picture that is no file's.
  void SetImage(const QImage& image);
  const TPreview& Shown() const { return shown_; }
  // What the area writes in its middle: "(Leer)" while it has no picture.
  QString Placeholder() const;

  std::function<void()> OnDoubleClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QRect Target() const;
  void Sample();

  QString path_;
  TPreview shown_;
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

  QString path_;
  QLabel* sizeLine_;
  QToolButton* previewButton_;
  TPreviewArea* area_;
};

}  // namespace viewer
