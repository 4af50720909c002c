#pragma once
// What the window tests share: fixture files, dialog answers, a recorder in
// place of the error box, and the frames' pixels as plain bytes.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/picture.h"
#include "graphics/stream.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"
#include "viewer/error_box.h"
#include "viewer/picture_dialogs.h"

namespace viewer_testing {

// Four pixels, top row first: red, green / blue, white.
inline void LoadQuad(graphics::TPicture& picture) {
  testing_support::BmpLayout bmp;
  bmp.Width = 2;
  bmp.Height = 2;
  bmp.PixelData = testing_support::PixelRows(24, 2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
  const std::vector<std::uint8_t> file = testing_support::BuildBmp(bmp);
  graphics::TMemoryStream stream(file);
  picture.LoadFromStream(stream, "quad.bmp");
}

// An uncompressed 32-bit anaglyph, top row first as 0xXXRRGGBB. Such a
// frame is saved with the file's own header values, so its bytes are known.
inline testing_support::BmpLayout Anaglyph32(int width, int height,
                                             const std::vector<std::uint32_t>& pixels) {
  testing_support::BmpLayout bmp;
  bmp.Width = width;
  bmp.Height = height;
  bmp.BitCount = 32;
  bmp.SizeImage = static_cast<std::uint32_t>(4 * width * height);
  bmp.PixelData = testing_support::PixelRows(32, width, height, pixels);
  return bmp;
}

inline QString WriteFixture(const testing_support::TempDir& dir, const std::string& name,
                            const std::vector<std::uint8_t>& bytes) {
  testing_support::WriteFile(dir.File(name), bytes);
  return QString::fromStdString(dir.File(name));
}

// The dialog answers as if the user confirmed `fileName`; counts its runs.
inline void AnswerWith(viewer::TPictureDialog& dialog, const QString& fileName,
                       int* runs = nullptr) {
  dialog.ExecuteOverride = [fileName, runs](viewer::TPictureDialog& self) {
    if (runs != nullptr) ++*runs;
    self.SetFileName(fileName);
    return true;
  };
}

inline void AnswerCancel(viewer::TPictureDialog& dialog, int* runs = nullptr) {
  dialog.ExecuteOverride = [runs](viewer::TPictureDialog&) {
    if (runs != nullptr) ++*runs;
    return false;
  };
}

struct ShownError {
  QString Caption, Text;
};

// Puts a recorder in place of the error box for its lifetime.
class ErrorBoxRecorder {
 public:
  ErrorBoxRecorder() : saved_(viewer::ShowErrorBox) {
    viewer::ShowErrorBox = [this](const QString& caption, const QString& text) {
      Shown.append({caption, text});
    };
  }
  ~ErrorBoxRecorder() { viewer::ShowErrorBox = saved_; }
  ErrorBoxRecorder(const ErrorBoxRecorder&) = delete;
  ErrorBoxRecorder& operator=(const ErrorBoxRecorder&) = delete;

  QList<ShownError> Shown;

 private:
  std::function<void(const QString&, const QString&)> saved_;
};

// A picture's state and pixels: "none" without a graphic, otherwise its size
// and every row from the top, so that two pictures compare as values.
inline QByteArray Describe(const graphics::TPicture& picture) {
  const auto* bitmap = dynamic_cast<const graphics::TBitmap*>(picture.Graphic());
  if (bitmap == nullptr) return picture.Graphic() == nullptr ? "none" : "other";
  QByteArray out = QByteArray::number(bitmap->Width()) + "x" + QByteArray::number(bitmap->Height());
  out += ":";
  for (int row = 0; row < bitmap->Height(); ++row) {
    const auto* line = reinterpret_cast<const char*>(bitmap->ScanLine(row));
    out.append(line, 4 * bitmap->Width());
  }
  return out;
}

// One pixel of a frame as blue, green, red, fourth byte; nothing without one.
inline QList<int> PixelOf(const graphics::TPicture& picture, int x, int y) {
  const auto* bitmap = dynamic_cast<const graphics::TBitmap*>(picture.Graphic());
  if (bitmap == nullptr || x >= bitmap->Width() || y >= bitmap->Height()) return {};
  const std::uint8_t* p = bitmap->ScanLine(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

// The texts of the boxes shown, for failure messages.
inline QByteArray TextsOf(const QList<ShownError>& shown) {
  QStringList texts;
  for (const ShownError& error : shown) texts << error.Text;
  return texts.join(" | ").toUtf8();
}

}  // namespace viewer_testing
