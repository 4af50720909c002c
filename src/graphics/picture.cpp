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

namespace {

// The registered extensions, compared with the name's lower-cased one.
struct TKind {
  const char* Extension;
  std::unique_ptr<TGraphic> (*Make)();
};

template <typename Graphic>
std::unique_ptr<TGraphic> Make() {
  return std::make_unique<Graphic>();
}

constexpr TKind kKinds[] = {
    {"bmp", &Make<TBitmap>},
    {"ico", &Make<TIcon>},
    {"emf", &Make<TMetafile>},
    {"wmf", &Make<TMetafile>},
};

const TKind* KindOf(const std::string& fileName) {
  std::string lower = ExtensionOf(fileName);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const TKind& kind : kKinds) {
    if (lower == kind.Extension) return &kind;
  }
  return nullptr;
}

}  // namespace

bool HasPictureExtension(const std::string& fileName) { return KindOf(fileName) != nullptr; }

std::unique_ptr<TGraphic> GraphicForExtension(const std::string& fileName) {
  const TKind* kind = KindOf(fileName);
  if (!kind) throw EInvalidGraphic::UnknownExtension(ExtensionOf(fileName));
  return kind->Make();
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
