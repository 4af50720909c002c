#pragma once
// Every kind of file the two front ends know, in one table: its extensions,
// its content signature and who reads and writes it. The window opens its
// four kinds by extension; the batch tool tells its inputs by content and
// its outputs by extension. Adding a format is a row here and its reader.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace graphics {

enum class TFileKind {
  Bitmap,
  Icon,
  EnhancedMetafile,
  WindowsMetafile,
  Jpeg,
  Png,
  Tiff,
  WebP,
  Jps,  // a JPEG holding a side-by-side pair
  Mpo,  // JPEGs of both views, one after the other
  // Films, read through FFmpeg's libraries whatever their codec: the two
  // containers the tool writes, and those it only reads.
  Mp4,        // ISO base media files: MP4, MOV, 3GP
  Matroska,   // Matroska and WebM
  OtherFilm,  // AVI, MPEG program and transport streams
};

struct TFileKindInfo {
  TFileKind Kind;
  // Lower case, the usual one first; unused places are empty.
  std::array<std::string_view, 2> Extensions;
  // True when the first bytes (kSignatureBytes or fewer) are this kind's;
  // nullptr for kinds that are another's by content (JPS and MPO are JPEG).
  bool (*Signature)(std::span<const std::uint8_t> first);
  bool Window;      // one of the window's kinds, opened by its reader
  bool ToolWrites;  // an output type of the batch tool
};

// How many first bytes tell every kind apart: a transport stream's second
// packet starts at 188, or at 196 with the 4-byte times of Blu-ray's.
inline constexpr std::size_t kSignatureBytes = 200;

// Each kind's signature on its first bytes; the icon's and the metafiles' are
// defined beside their readers, under the names their formats give the fields.
bool HasBitmapSignature(std::span<const std::uint8_t> first);
bool HasIconSignature(std::span<const std::uint8_t> first);
bool HasEnhancedMetafileSignature(std::span<const std::uint8_t> first);
bool HasWindowsMetafileSignature(std::span<const std::uint8_t> first);
bool HasJpegSignature(std::span<const std::uint8_t> first);
bool HasPngSignature(std::span<const std::uint8_t> first);
bool HasTiffSignature(std::span<const std::uint8_t> first);
bool HasWebpSignature(std::span<const std::uint8_t> first);
bool HasMp4Signature(std::span<const std::uint8_t> first);
bool HasMatroskaSignature(std::span<const std::uint8_t> first);
bool HasOtherFilmSignature(std::span<const std::uint8_t> first);

// Whether the kind is a film's, which the film module reads.
constexpr bool IsFilmKind(TFileKind kind) {
  return kind == TFileKind::Mp4 || kind == TFileKind::Matroska || kind == TFileKind::OtherFilm;
}

// Visible at compile time, so that the batch tool's option table can offer
// the output types as its choices.
inline constexpr TFileKindInfo kFileKinds[] = {
    {TFileKind::Bitmap, {"bmp", ""}, &HasBitmapSignature, true, true},
    {TFileKind::Icon, {"ico", ""}, &HasIconSignature, true, false},
    {TFileKind::EnhancedMetafile, {"emf", ""}, &HasEnhancedMetafileSignature, true, false},
    {TFileKind::WindowsMetafile, {"wmf", ""}, &HasWindowsMetafileSignature, true, false},
    {TFileKind::Jpeg, {"jpg", "jpeg"}, &HasJpegSignature, false, true},
    {TFileKind::Png, {"png", ""}, &HasPngSignature, false, true},
    {TFileKind::Tiff, {"tif", "tiff"}, &HasTiffSignature, false, true},
    {TFileKind::WebP, {"webp", ""}, &HasWebpSignature, false, true},
    {TFileKind::Jps, {"jps", ""}, nullptr, false, true},
    {TFileKind::Mpo, {"mpo", ""}, nullptr, false, true},
    {TFileKind::Mp4, {"mp4", ""}, &HasMp4Signature, false, true},
    {TFileKind::Matroska, {"mkv", ""}, &HasMatroskaSignature, false, true},
    {TFileKind::OtherFilm, {"", ""}, &HasOtherFilmSignature, false, false},
};

inline std::span<const TFileKindInfo> FileKinds() { return kFileKinds; }

// The kind with this extension (without its dot), in any letter case.
const TFileKindInfo* KindOfExtension(std::string_view extension);

// The kind whose signature the file's first bytes carry, or nullptr.
const TFileKindInfo* KindOfContent(std::span<const std::uint8_t> first);

}  // namespace graphics
