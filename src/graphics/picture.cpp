#include "graphics/picture.h"

#include <algorithm>
#include <cctype>

#include "graphics/exceptions.h"
#include "graphics/icon.h"
#include "graphics/metafile.h"

namespace graphics {

std::string ExtensionOf(const std::string& fileName) {
  const auto separator = fileName.find_last_of("\\:/");
  const auto dot = fileName.rfind('.');
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return {};
  return fileName.substr(dot + 1);
}

std::unique_ptr<TGraphic> GraphicForExtension(const std::string& fileName) {
  const std::string extension = ExtensionOf(fileName);
  std::string lower = extension;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "bmp") return std::make_unique<TBitmap>();
  if (lower == "ico") return std::make_unique<TIcon>();
  if (lower == "emf" || lower == "wmf") return std::make_unique<TMetafile>();
  throw EInvalidGraphic::UnknownExtension(extension);
}

TBitmap& TPicture::Bitmap() {
  if (dynamic_cast<TBitmap*>(graphic_.get()) == nullptr) SetGraphic(std::make_unique<TBitmap>());
  return static_cast<TBitmap&>(*graphic_);
}

void TPicture::LoadFromFile(const std::string& fileName) {
  // The kind is judged from the name before the file is touched.
  std::unique_ptr<TGraphic> graphic = GraphicForExtension(fileName);
  {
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
  graphic_->OnChange = [this] { Changed(); };
  Changed();
}

}  // namespace graphics
