#pragma once
// The outcome decided for each file of the public BMP conformance suite's
// q/, b/ and x/ folders, shared by the library's and the batch tool's tests.
// Every file that loads is 127 x 64 pixels.

#include <map>
#include <string>

namespace testing_support {

inline const std::string kBmpSuiteInvalid = "EInvalidGraphic: Bitmap ist ungültig";
inline const std::string kBmpSuiteLoads = "loads 127x64";

// Why each failing file fails, in short: a layout outside the list (2 bits,
// compression 4, 5 or 6, 64 bits, Huffman), more than 256 colours, a mask of
// zero, planes not 1, a negative width, a picture past the pixel limit, no "BM".
inline const std::map<std::string, std::string> kBmpSuiteOutcomes = {
    {"q/pal1huffmsb.bmp", kBmpSuiteInvalid},  // compression 3 with 1 bit
    {"q/pal1p1.bmp", kBmpSuiteLoads},
    {"q/pal2.bmp", kBmpSuiteInvalid},  // 2 bits
    {"q/pal2color.bmp", kBmpSuiteInvalid},
    {"q/pal4rlecut.bmp", kBmpSuiteLoads},  // undefined pixels black
    {"q/pal4rletrns.bmp", kBmpSuiteLoads},
    {"q/pal8offs.bmp", kBmpSuiteLoads},  // bfOffBits gap honoured
    {"q/pal8os2-hs.bmp", kBmpSuiteLoads},
    {"q/pal8os2-sz.bmp", kBmpSuiteLoads},
    {"q/pal8os2sp.bmp", kBmpSuiteLoads},  // its 252-entry table ends at bfOffBits
    {"q/pal8os2v2-16.bmp", kBmpSuiteLoads},
    {"q/pal8os2v2-40sz.bmp", kBmpSuiteLoads},
    {"q/pal8os2v2-sz.bmp", kBmpSuiteLoads},
    {"q/pal8os2v2.bmp", kBmpSuiteLoads},
    {"q/pal8oversizepal.bmp", kBmpSuiteInvalid},  // clrUsed 300
    {"q/pal8rlecut.bmp", kBmpSuiteLoads},
    {"q/pal8rletrns.bmp", kBmpSuiteLoads},
    {"q/rgb16-231.bmp", kBmpSuiteLoads},
    {"q/rgb16-3103.bmp", kBmpSuiteLoads},  // 10-bit green: its top 8 bits
    {"q/rgb16faketrns.bmp", kBmpSuiteLoads},
    {"q/rgb24jpeg.bmp", kBmpSuiteInvalid},      // compression 4
    {"q/rgb24largepal.bmp", kBmpSuiteInvalid},  // clrUsed 300
    {"q/rgb24lprof.bmp", kBmpSuiteLoads},
    {"q/rgb24png.bmp", kBmpSuiteInvalid},  // compression 5
    {"q/rgb24prof.bmp", kBmpSuiteLoads},
    {"q/rgb24prof2.bmp", kBmpSuiteLoads},    // the profile is not applied
    {"q/rgb24rle24.bmp", kBmpSuiteInvalid},  // compression 4 with 24 bits
    {"q/rgb32-111110.bmp", kBmpSuiteLoads},
    {"q/rgb32-7187.bmp", kBmpSuiteLoads},
    {"q/rgb32-xbgr.bmp", kBmpSuiteLoads},
    {"q/rgb32fakealpha.bmp", kBmpSuiteLoads},  // fourth bytes kept as they are
    {"q/rgb32h52.bmp", kBmpSuiteLoads},
    {"q/rgba16-1924.bmp", kBmpSuiteLoads},  // alpha masks are not used
    {"q/rgba16-4444.bmp", kBmpSuiteLoads},
    {"q/rgba16-5551.bmp", kBmpSuiteLoads},
    {"q/rgba32-1.bmp", kBmpSuiteLoads},
    {"q/rgba32-1010102.bmp", kBmpSuiteLoads},
    {"q/rgba32-2.bmp", kBmpSuiteLoads},
    {"q/rgba32-61754.bmp", kBmpSuiteLoads},
    {"q/rgba32-81284.bmp", kBmpSuiteLoads},
    {"q/rgba32abf.bmp", kBmpSuiteInvalid},  // compression 6
    {"q/rgba32h56.bmp", kBmpSuiteLoads},
    {"q/rgba64.bmp", kBmpSuiteInvalid},       // 64 bits
    {"b/badbitcount.bmp", kBmpSuiteInvalid},  // 30000 bits
    {"b/badbitssize.bmp", kBmpSuiteLoads},    // biSizeImage capped at what the file holds
    {"b/baddens1.bmp", kBmpSuiteLoads},       // resolutions are only kept
    {"b/baddens2.bmp", kBmpSuiteLoads},
    {"b/badfilesize.bmp", kBmpSuiteLoads},       // bfSize is not read
    {"b/badheadersize.bmp", kBmpSuiteLoads},     // 66 bytes read as a Windows header
    {"b/badpalettesize.bmp", kBmpSuiteInvalid},  // clrUsed 305402420
    {"b/badplanes.bmp", kBmpSuiteInvalid},
    {"b/badrle.bmp", kBmpSuiteLoads},  // runs and deltas clipped
    {"b/badrle4.bmp", kBmpSuiteLoads},
    {"b/badrle4bis.bmp", kBmpSuiteLoads},
    {"b/badrle4ter.bmp", kBmpSuiteLoads},
    {"b/badrlebis.bmp", kBmpSuiteLoads},
    {"b/badrleter.bmp", kBmpSuiteLoads},
    {"b/badwidth.bmp", kBmpSuiteInvalid},    // width -127
    {"b/pal8badindex.bmp", kBmpSuiteLoads},  // indices past the table black
    {"b/reallybig.bmp", kBmpSuiteInvalid},   // 3,000,000 x 2,000,000
    {"b/rgb16-880.bmp", kBmpSuiteInvalid},   // blue mask zero
    {"b/rletopdown.bmp", kBmpSuiteLoads},    // top-down RLE decoded top row first
    {"b/shortfile.bmp", kBmpSuiteLoads},     // the rest black
    {"x/ba-bm.bmp", kBmpSuiteInvalid},       // "BA", not "BM"
};

}  // namespace testing_support
