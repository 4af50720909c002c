#pragma once
// TPicture: what one image view shows: no graphic, or one bitmap, icon or
// metafile. A failed load leaves the picture as it was.

#include <functional>
#include <memory>
#include <string>

#include "graphics/bitmap.h"
#include "graphics/file_kinds.h"
#include "graphics/graphic.h"

namespace graphics {

// The text after the last '.' that follows the last '\' and ':' of the name
// (and the last '/', so that a dot in a folder name is no extension).
std::string ExtensionOf(const std::string& fileName);

class TPicture {
 public:
  TPicture() = default;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  TGraphic* Graphic() const { return graphic_.get(); }
  // The bitmap; a picture holding anything else, or nothing, first gets a new
  // empty bitmap in its place.
  TBitmap& Bitmap();

  // Chooses the kind by extension before the file is opened.
  void LoadFromFile(const std::string& fileName);
  // Loads from bytes as a file of that name would load (tests, fuzzing).
  void LoadFromStream(TStream& stream, const std::string& fileName);
  // Nothing at all without a graphic.
  void SaveToFile(const std::string& fileName) const;

  // Called after every change the view has to show.
  std::function<void()> OnChange;

 private:
  void SetGraphic(std::unique_ptr<TGraphic> graphic);
  void Changed() const {
    if (OnChange) OnChange();
  }

  std::unique_ptr<TGraphic> graphic_;
};

// The window's kind (file_kinds.h) that the name's extension names, in any
// letter case, or nullptr.
const TFileKindInfo* WindowKindOf(const std::string& fileName);
// A new empty graphic of the kind the extension names; EInvalidGraphic else.
std::unique_ptr<TGraphic> GraphicForExtension(const std::string& fileName);
// Whether the name's extension is one of those, in any letter case.
bool HasPictureExtension(const std::string& fileName);

}  // namespace graphics
