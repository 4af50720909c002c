#pragma once
// The common face of the three kinds of picture a file can hold.

#include <functional>
#include <string>

#include "graphics/stream.h"

namespace graphics {

class TGraphic {
 public:
  virtual ~TGraphic() = default;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  bool Empty() const { return Width() == 0 || Height() == 0; }

  // Reads the whole graphic; on failure throws and leaves *this unusable only
  // in ways the caller discards (TPicture throws such a graphic away).
  virtual void LoadFromStream(TStream& stream) = 0;
  // Writes the graphic in its own format, whatever the name's extension.
  virtual void SaveToFile(const std::string& fileName) const = 0;

  // Called after every change a view has to show.
  std::function<void()> OnChange;

 protected:
  void Changed() const {
    if (OnChange) OnChange();
  }
};

}  // namespace graphics
