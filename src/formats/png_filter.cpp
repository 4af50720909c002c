#include "formats/png_filter.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace formats {
namespace {

// The neighbours of a sample: a to its left, b above it, c above a; zero
// where they would lie before the row's start.
struct TNeighbours {
  std::uint8_t A, B, C;
};

TNeighbours NeighboursAt(const std::uint8_t* row, const std::uint8_t* prior, std::size_t i,
                         std::size_t pixelBytes) {
  const bool left = i >= pixelBytes;
  return {left ? row[i - pixelBytes] : std::uint8_t{0}, prior[i],
          left ? prior[i - pixelBytes] : std::uint8_t{0}};
}

std::uint8_t PaethPredictor(TNeighbours n) {
  const int pa = std::abs(int{n.B} - int{n.C});
  const int pb = std::abs(int{n.A} - int{n.C});
  const int pc = std::abs(int{n.A} + int{n.B} - 2 * int{n.C});
  if (pa <= pb && pa <= pc) return n.A;
  return pb <= pc ? n.B : n.C;
}

std::uint8_t Predict(TPngFilter filter, TNeighbours n) {
  switch (filter) {
    case TPngFilter::Sub:
      return n.A;
    case TPngFilter::Up:
      return n.B;
    case TPngFilter::Average:
      return static_cast<std::uint8_t>((n.A + n.B) >> 1);
    case TPngFilter::Paeth:
      return PaethPredictor(n);
    case TPngFilter::None:
      break;
  }
  return 0;
}

// libpng's measure of a filtered byte: its magnitude, read as signed.
unsigned Cost(std::uint8_t v) { return v < 128 ? v : 256u - v; }

constexpr std::array<TPngFilter, 5> kFilters = {TPngFilter::None, TPngFilter::Sub, TPngFilter::Up,
                                                TPngFilter::Average, TPngFilter::Paeth};
using TCosts = std::array<std::uint64_t, kFilters.size()>;

void AddCosts(const std::uint8_t* row, const std::uint8_t* prior, std::size_t begin,
              std::size_t end, std::size_t pixelBytes, TCosts& costs) {
  for (std::size_t i = begin; i < end; ++i) {
    const TNeighbours n = NeighboursAt(row, prior, i, pixelBytes);
    for (std::size_t f = 0; f < kFilters.size(); ++f) {
      costs[f] += Cost(static_cast<std::uint8_t>(row[i] - Predict(kFilters[f], n)));
    }
  }
}

void Filter(TPngFilter filter, const std::uint8_t* row, const std::uint8_t* prior,
            std::size_t begin, std::size_t end, std::size_t pixelBytes, std::uint8_t* out) {
  for (std::size_t i = begin; i < end; ++i) {
    out[i - begin] = static_cast<std::uint8_t>(
        row[i] - Predict(filter, NeighboursAt(row, prior, i, pixelBytes)));
  }
}

#if defined(__SSE2__)
// Sixteen samples at once from the second pixel on, where every
// neighbour lies inside the rows. SSE2 has only unsigned byte minimum and
// saturating arithmetic, so every comparison below is on magnitudes.
constexpr std::size_t kLanes = 16;

struct TLanes {
  __m128i X, A, B, C;
};

TLanes LanesAt(const std::uint8_t* row, const std::uint8_t* prior, std::size_t i,
               std::size_t pixelBytes) {
  const auto load = [](const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  return {load(row + i), load(row + i - pixelBytes), load(prior + i), load(prior + i - pixelBytes)};
}

__m128i AbsDifference(__m128i x, __m128i y) {
  return _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
}
__m128i AtMost(__m128i x, __m128i y) { return _mm_cmpeq_epi8(_mm_min_epu8(x, y), x); }
__m128i Select(__m128i mask, __m128i x, __m128i y) {
  return _mm_or_si128(_mm_and_si128(mask, x), _mm_andnot_si128(mask, y));
}

// pavgb rounds up; PNG's average rounds down, which differs by the low bit
// of a ^ b.
__m128i AveragePredictor(__m128i a, __m128i b) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// pc = |a + b - 2c| = |(a - c) + (b - c)|: pa + pb when a and b lie on the
// same side of c, |pa - pb| otherwise. A sum that saturates at 255 still
// compares as no smaller than pa or pb, which is all it is used for.
__m128i PaethPredictor(__m128i a, __m128i b, __m128i c) {
  const __m128i pa = AbsDifference(b, c);
  const __m128i pb = AbsDifference(a, c);
  const __m128i sameSide = _mm_cmpeq_epi8(AtMost(c, a), AtMost(c, b));
  const __m128i pc = Select(sameSide, _mm_adds_epu8(pa, pb), AbsDifference(pa, pb));
  const __m128i takeA = _mm_and_si128(AtMost(pa, pb), AtMost(pa, pc));
  return Select(takeA, a, Select(AtMost(pb, pc), b, c));
}

template <TPngFilter F>
__m128i Filtered(const TLanes& v) {
  if constexpr (F == TPngFilter::None) return v.X;
  if constexpr (F == TPngFilter::Sub) return _mm_sub_epi8(v.X, v.A);
  if constexpr (F == TPngFilter::Up) return _mm_sub_epi8(v.X, v.B);
  if constexpr (F == TPngFilter::Average) return _mm_sub_epi8(v.X, AveragePredictor(v.A, v.B));
  if constexpr (F == TPngFilter::Paeth) return _mm_sub_epi8(v.X, PaethPredictor(v.A, v.B, v.C));
}

// The magnitudes of sixteen signed bytes, summed into two 64-bit halves.
__m128i CostOf(__m128i v) {
  const __m128i magnitude = _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v));
  return _mm_sad_epu8(magnitude, _mm_setzero_si128());
}

std::size_t AddVectorCosts(const std::uint8_t* row, const std::uint8_t* prior, std::size_t begin,
                           std::size_t end, std::size_t pixelBytes, TCosts& costs) {
  __m128i sums[kFilters.size()] = {};
  std::size_t i = begin;
  for (; i + kLanes <= end; i += kLanes) {
    const TLanes v = LanesAt(row, prior, i, pixelBytes);
    sums[0] = _mm_add_epi64(sums[0], CostOf(Filtered<TPngFilter::None>(v)));
    sums[1] = _mm_add_epi64(sums[1], CostOf(Filtered<TPngFilter::Sub>(v)));
    sums[2] = _mm_add_epi64(sums[2], CostOf(Filtered<TPngFilter::Up>(v)));
    sums[3] = _mm_add_epi64(sums[3], CostOf(Filtered<TPngFilter::Average>(v)));
    sums[4] = _mm_add_epi64(sums[4], CostOf(Filtered<TPngFilter::Paeth>(v)));
  }
  for (std::size_t f = 0; f < kFilters.size(); ++f) {
    alignas(16) std::uint64_t halves[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(halves), sums[f]);
    costs[f] += halves[0] + halves[1];
  }
  return i;
}

template <TPngFilter F>
std::size_t FilterVectors(const std::uint8_t* row, const std::uint8_t* prior, std::size_t begin,
                          std::size_t end, std::size_t pixelBytes, std::uint8_t* out) {
  std::size_t i = begin;
  for (; i + kLanes <= end; i += kLanes, out += kLanes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     Filtered<F>(LanesAt(row, prior, i, pixelBytes)));
  }
  return i;
}

std::size_t FilterVectors(TPngFilter filter, const std::uint8_t* row, const std::uint8_t* prior,
                          std::size_t begin, std::size_t end, std::size_t pixelBytes,
                          std::uint8_t* out) {
  switch (filter) {
    case TPngFilter::None:
      return FilterVectors<TPngFilter::None>(row, prior, begin, end, pixelBytes, out);
    case TPngFilter::Sub:
      return FilterVectors<TPngFilter::Sub>(row, prior, begin, end, pixelBytes, out);
    case TPngFilter::Up:
      return FilterVectors<TPngFilter::Up>(row, prior, begin, end, pixelBytes, out);
    case TPngFilter::Average:
      return FilterVectors<TPngFilter::Average>(row, prior, begin, end, pixelBytes, out);
    case TPngFilter::Paeth:
      return FilterVectors<TPngFilter::Paeth>(row, prior, begin, end, pixelBytes, out);
  }
  return begin;
}
#else
std::size_t AddVectorCosts(const std::uint8_t*, const std::uint8_t*, std::size_t begin, std::size_t,
                           std::size_t, TCosts&) {
  return begin;
}
std::size_t FilterVectors(TPngFilter, const std::uint8_t*, const std::uint8_t*, std::size_t begin,
                          std::size_t, std::size_t, std::uint8_t*) {
  return begin;
}
#endif

}  // namespace

TPngFilter ChoosePngFilter(const std::uint8_t* row, const std::uint8_t* prior, std::size_t bytes,
                           int pixelBytes) {
  const auto step = static_cast<std::size_t>(pixelBytes);
  const std::size_t head = std::min(step, bytes);
  TCosts costs{};
  AddCosts(row, prior, 0, head, step, costs);
  const std::size_t done = AddVectorCosts(row, prior, head, bytes, step, costs);
  AddCosts(row, prior, done, bytes, step, costs);
  // The first of the cheapest, as libpng takes it.
  const auto best = std::min_element(costs.begin(), costs.end());
  return kFilters[static_cast<std::size_t>(best - costs.begin())];
}

void FilterPngRow(TPngFilter filter, const std::uint8_t* row, const std::uint8_t* prior,
                  std::size_t begin, std::size_t end, int pixelBytes, std::uint8_t* out) {
  const auto step = static_cast<std::size_t>(pixelBytes);
  // The first pixel's samples have no left neighbours; the vectors start after it.
  const std::size_t head = std::clamp(step, begin, end);
  Filter(filter, row, prior, begin, head, step, out);
  const std::size_t done = FilterVectors(filter, row, prior, head, end, step, out + (head - begin));
  Filter(filter, row, prior, done, end, step, out + (done - begin));
}

}  // namespace formats
