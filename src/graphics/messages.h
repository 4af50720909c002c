#pragma once
// Every text the picture library shows to a user, byte for byte.
// Placeholders are %s (a path or an extension) and %d (a number).

namespace graphics::messages {

inline constexpr char kUnknownExtension[] = "Unbekannte Bilddateierweiterung (.%s)";
inline constexpr char kCannotOpen[] = "Datei %s kann nicht geöffnet werden";
inline constexpr char kCannotCreate[] = "Datei %s kann nicht erstellt werden";
inline constexpr char kReadError[] = "Stream-Read-Fehler";
inline constexpr char kWriteError[] = "Stream-Write-Fehler";
inline constexpr char kInvalidBitmap[] = "Bitmap ist ungültig";
inline constexpr char kInvalidIcon[] = "Ungültiges Symbol";
inline constexpr char kInvalidMetafile[] = "Metadatei ist ungültig";
inline constexpr char kOutOfMemory[] = "Speicher reicht nicht aus";
inline constexpr char kOutOfResources[] = "Systemressourcen erschöpft.";
inline constexpr char kWin32Error[] = "Fehler von Win32. Code: %d.\n%s";

}  // namespace graphics::messages
