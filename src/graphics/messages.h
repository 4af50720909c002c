#pragma once
// Every text the picture library shows to a user, byte for byte, each with
// its message id. Placeholders are %s (a path or an extension) and %d (a
// number).

#include "graphics/message.h"

namespace graphics::messages {

inline constexpr TMessageId kUnknownExtension{"UnknownExtension",
                                              "Unbekannte Bilddateierweiterung (.%s)"};
inline constexpr TMessageId kCannotOpen{"CannotOpen", "Datei %s kann nicht geöffnet werden"};
inline constexpr TMessageId kCannotCreate{"CannotCreate", "Datei %s kann nicht erstellt werden"};
inline constexpr TMessageId kReadError{"ReadError", "Stream-Read-Fehler"};
inline constexpr TMessageId kWriteError{"WriteError", "Stream-Write-Fehler"};
// The same failure once the file is known (%s): the design's text names
// none, so the window's words stay; the batch tool's name it.
inline constexpr TMessageId kWriteErrorInFile{"WriteErrorInFile", "Stream-Write-Fehler"};
inline constexpr TMessageId kInvalidBitmap{"InvalidBitmap", "Bitmap ist ungültig"};
inline constexpr TMessageId kInvalidIcon{"InvalidIcon", "Ungültiges Symbol"};
inline constexpr TMessageId kInvalidMetafile{"InvalidMetafile", "Metadatei ist ungültig"};
inline constexpr TMessageId kOutOfMemory{"OutOfMemory", "Speicher reicht nicht aus"};
inline constexpr TMessageId kOutOfResources{"OutOfResources", "Systemressourcen erschöpft."};
// Resources run out, in the system's own words (%s).
inline constexpr TMessageId kSystemText{"SystemText", "%s"};
inline constexpr TMessageId kWin32Error{"Win32Error", "Fehler von Win32. Code: %d.\n%s"};
// Thrown by something else: a std::exception's own text (%s), shown as it
// is; or anything at all, which says nothing.
inline constexpr TMessageId kForeign{"Foreign", "%s"};
inline constexpr TMessageId kUnknown{"Unknown", ""};

inline constexpr const TMessageId* kAll[] = {
    &kUnknownExtension, &kCannotOpen,    &kCannotCreate, &kReadError,       &kWriteError,
    &kWriteErrorInFile, &kInvalidBitmap, &kInvalidIcon,  &kInvalidMetafile, &kOutOfMemory,
    &kOutOfResources,   &kSystemText,    &kWin32Error,   &kForeign,         &kUnknown};

}  // namespace graphics::messages
