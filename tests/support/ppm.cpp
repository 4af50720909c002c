/*
 * Reads the text header by stream extraction and the pixels as one raw block, throwing unless both
 * are complete.
 */
#include "support/ppm.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace testing_support {

Ppm ReadPpm(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  Ppm ppm;
  file >> magic >> ppm.Width >> ppm.Height >> maxValue;
  file.get();  // the one blank before the pixels
  // A file that can't be opened ends here too, since its magic stays empty.
  if (magic != "P6" || maxValue != 255) throw std::runtime_error("not a P6 file: " + path.string());
  ppm.Rgb.resize(std::size_t{3} * ppm.Width * ppm.Height);
  file.read(reinterpret_cast<char*>(ppm.Rgb.data()), static_cast<std::streamsize>(ppm.Rgb.size()));
  // A read that ends early sets the stream's fail state.
  if (!file) throw std::runtime_error("short PPM: " + path.string());
  return ppm;
}

}  // namespace testing_support
