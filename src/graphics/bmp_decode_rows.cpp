// Row converters of the bitmap reader, one per source layout.

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <algorithm>
#include <bit>
#include <cstring>

#include "graphics/bmp_decode.h"
#include "graphics/le.h"

namespace graphics::bmp {
namespace {

// Repeats an n-bit value down to 8 bits (v << 3 | v >> 2 for 5 bits), so that
// the largest value becomes 255 and 0 stays 0.
std::uint8_t Replicate(std::uint32_t value, int bits) {
  std::uint32_t wide = 0;
  int have = 0;
  // Whole copies are joined until at least 8 bits are there, then the surplus is shifted off the
  // low end: 3-bit 5 becomes 101101101, and dropping one bit gives 182. `bits` must be at least 1,
  // or the loop never ends.
  while (have < 8) {
    wide = wide << bits | value;
    have += bits;
  }
  return static_cast<std::uint8_t>(wide >> (have - 8));
}

// Shifts the lowest set bit to bit 0; adding 1 to an unbroken run then clears it. 0x03E0 gives
// 0x1F & 0x20 = 0, while 0x0500 gives 5 & 6 = 4. The mask must not be 0, since that would shift by
// 32.
bool Contiguous(std::uint32_t mask) {
  const std::uint32_t low = mask >> std::countr_zero(mask);
  return (low & (low + 1)) == 0;
}

template <int Bits>
void ConvertIndexed(const TPixelLayout& layout, std::span<const std::uint8_t> row,
                    std::uint8_t* out, int pixels) {
  constexpr int kPerByte = 8 / Bits;
  constexpr unsigned kIndexMask = (1u << Bits) - 1;
  for (int x = 0; x < pixels; ++x) {
    // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
    const int shift = 8 - Bits * (x % kPerByte + 1);
    const unsigned index = (row[static_cast<std::size_t>(x / kPerByte)] >> shift) & kIndexMask;
    std::memcpy(out + std::size_t{4} * x, layout.Palette[index].data(), 4);
  }
}

#if defined(__x86_64__)
// Four pixels a step: one 16-byte load, one shuffle that spreads three bytes
// into four (the fourth zero), one store. Stops while a whole load still
// lies inside the row.
[[gnu::target("ssse3")]] int ConvertRgb24Ssse3(std::span<const std::uint8_t> row, std::uint8_t* out,
                                               int pixels) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int x = 0;
  // Each load takes 16 bytes but uses 12, so the row's end stops it early: with 8 pixels in 24
  // bytes, the step at x = 4 would need 28, and 4 is returned.
  for (; x + 4 <= pixels && std::size_t{3} * x + 16 <= row.size(); x += 4) {
    const __m128i in =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.data() + std::size_t{3} * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::size_t{4} * x),
                     _mm_shuffle_epi8(in, spread));
  }
  return x;
}
#endif

void ConvertRgb24(const TPixelLayout&, std::span<const std::uint8_t> row, std::uint8_t* out,
                  int pixels) {
  int x = 0;
#if defined(__x86_64__)
  // Asked once and kept; the SSSE3 code must not run on a processor without it.
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) x = ConvertRgb24Ssse3(row, out, pixels);
#endif
  // Finishes the pixels the vector loop left, or does the whole row where it did not run.
  for (; x < pixels; ++x) {
    const std::uint8_t* in = row.data() + std::size_t{3} * x;
    std::uint8_t* pixel = out + std::size_t{4} * x;
    pixel[0] = in[0];
    pixel[1] = in[1];
    pixel[2] = in[2];
    pixel[3] = 0;
  }
}

void PutMasked(const TPixelLayout& layout, std::uint32_t value, std::uint8_t* pixel) {
  pixel[0] = layout.Blue.Take(value);
  pixel[1] = layout.Green.Take(value);
  pixel[2] = layout.Red.Take(value);
  pixel[3] = 0;
}

void ConvertMasked16(const TPixelLayout& layout, std::span<const std::uint8_t> row,
                     std::uint8_t* out, int pixels) {
  for (int x = 0; x < pixels; ++x) {
    PutMasked(layout, le::U16(row, std::size_t{2} * x), out + std::size_t{4} * x);
  }
}

void ConvertMasked32(const TPixelLayout& layout, std::span<const std::uint8_t> row,
                     std::uint8_t* out, int pixels) {
  for (int x = 0; x < pixels; ++x) {
    PutMasked(layout, le::U32(row, std::size_t{4} * x), out + std::size_t{4} * x);
  }
}

}  // namespace

// Takes the number of set bits as the channel's width, so the mask must be one unbroken run. A
// 10-bit mask gets Drop 2 and a 256-entry Widen table; 0x03E0 gets Shift 5, Drop 0 and 32 entries.
TChannel ChannelOf(std::uint32_t mask) {
  TChannel channel;
  if (mask == 0) return channel;  // a channel that is always 0
  channel.Mask = mask;
  channel.Shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  channel.Drop = bits > 8 ? bits - 8 : 0;
  const int kept = bits - channel.Drop;
  for (std::uint32_t value = 0; value < (1u << kept); ++value) {
    channel.Widen[value] = Replicate(value, kept);
  }
  return channel;
}

bool MasksAreUsable(const std::array<std::uint32_t, 3>& masks, int bitCount) {
  // 64 bits wide because a bitCount of 32 would overflow a 32-bit shift.
  const std::uint64_t reach = std::uint64_t{1} << bitCount;
  for (std::uint32_t mask : masks) {
    // The zero test has to come before Contiguous, which cannot take 0.
    if (mask == 0 || !Contiguous(mask) || mask >= reach) return false;
  }
  const auto [r, g, b] = masks;
  return (r & g) == 0 && (r & b) == 0 && (g & b) == 0;
}

TPixelLayout PaletteLayout(int bitCount, const std::vector<TColourEntry>& table) {
  TPixelLayout layout;
  layout.BitCount = bitCount;
  // The table may be longer or shorter than the palette: surplus entries are ignored, and missing
  // ones keep the layout's initial value.
  const std::size_t used = std::min(table.size(), layout.Palette.size());
  for (std::size_t i = 0; i < used; ++i) {
    layout.Palette[i] = {table[i].Blue, table[i].Green, table[i].Red, 0};
  }
  return layout;
}

TPixelLayout MaskLayout(int bitCount, const std::array<std::uint32_t, 3>& masks) {
  TPixelLayout layout;
  layout.BitCount = bitCount;
  layout.Red = ChannelOf(masks[0]);
  layout.Green = ChannelOf(masks[1]);
  layout.Blue = ChannelOf(masks[2]);
  return layout;
}

// The converters do not check `pixels` against the row, so the caller must cap it, as ReadChunk
// does: 10 bytes at 24 bits allow 3 pixels.
TRowConverter ConverterFor(const TPixelLayout& layout) {
  switch (layout.BitCount) {
    case 1:
      return ConvertIndexed<1>;
    case 4:
      return ConvertIndexed<4>;
    case 8:
      return ConvertIndexed<8>;
    case 16:
      return ConvertMasked16;
    case 24:
      return ConvertRgb24;
    // 32-bit files with bit fields; ReadChunk copies plain 32-bit rows without asking here.
    default:
      return ConvertMasked32;
  }
}

}  // namespace graphics::bmp
