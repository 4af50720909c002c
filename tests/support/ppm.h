#pragma once
// Binary PPM (P6) pictures, the form of the conformance suite's references.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace testing_support {

struct Ppm {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Rgb;  // red, green, blue; top row first
};

// Throws std::runtime_error for anything but a whole 8-bit P6 file.
Ppm ReadPpm(const std::filesystem::path& path);

}  // namespace testing_support
