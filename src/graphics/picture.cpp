/*
 * Turns a file name's extension into an empty graphic and lets a picture load, replace and save
 * it. Both loads fill a fresh graphic and pass it to SetGraphic only after decoding returns, so an
 * exception leaves the old one untouched. SetGraphic is where ownership moves and change reports
 * get connected.
 */
#include "graphics/picture.h"

#include <algorithm>
#include <cctype>

#include "graphics/exceptions.h"
#include "graphics/file_kinds.h"
#include "graphics/icon.h"
#include "graphics/metafile.h"

namespace graphics {

std::string ExtensionOf(const std::string& fileName) {
  const auto separator = fileName.find_last_of("\\:/");
  const auto dot = fileName.rfind('.');
  // In "a.b/c" the dot at 1 precedes the separator at 3, so the result is empty.
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return {};
  return fileName.substr(dot + 1);
}

const TFileKindInfo* WindowKindOf(const std::string& fileName) {
  const TFileKindInfo* kind = KindOfExtension(ExtensionOf(fileName));
  return kind && kind->Window ? kind : nullptr;
}

bool HasPictureExtension(const std::string& fileName) { return WindowKindOf(fileName) != nullptr; }

std::unique_ptr<TGraphic> GraphicForExtension(const std::string& fileName) {
  const TFileKindInfo* kind = WindowKindOf(fileName);
  if (!kind) throw EInvalidGraphic::UnknownExtension(ExtensionOf(fileName));
  switch (kind->Kind) {
    case TFileKind::Bitmap:
      return std::make_unique<TBitmap>();
    case TFileKind::Icon:
      return std::make_unique<TIcon>();
    default:
      return std::make_unique<TMetafile>();
  }
}

TBitmap& TPicture::Bitmap() {
  // The cast of a null pointer gives null, so an empty picture takes this branch too.
  if (dynamic_cast<TBitmap*>(graphic_.get()) == nullptr) SetGraphic(std::make_unique<TBitmap>());
  return static_cast<TBitmap&>(*graphic_);
}

void TPicture::LoadFromFile(const std::string& fileName) {
  // The kind is judged from the name before the file is touched.
  std::unique_ptr<TGraphic> graphic = GraphicForExtension(fileName);
  {
    // The inner scope destroys the stream before SetGraphic notifies the view.
    TFileStream stream(fileName);
    graphic->LoadFromStream(stream);
  }
  SetGraphic(std::move(graphic));
}

void TPicture::LoadFromStream(TStream& stream, const std::string& fileName) {
  std::unique_ptr<TGraphic> graphic = GraphicForExtension(fileName);
  graphic->LoadFromStream(stream);
  SetGraphic(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& fileName) const {
  if (graphic_) graphic_->SaveToFile(fileName);
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
  graphic_ = std::move(graphic);
  // Connected only after loading, so changes reported while decoding don't reach the view. The
  // graphic must not be null here.
  graphic_->OnChange = [this] { Changed(); };
  Changed();
}

}  // namespace graphics
