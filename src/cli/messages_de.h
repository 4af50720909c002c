/*
 * Holds the German half of the tool's wording as compile-time tables, with no code that runs.
 * HelpText picks kTexts when the language is German and reads the two help blocks through it; the
 * other tables pair a message id or an errno value with its words. Everything is inline constexpr,
 * so each table is one object however many sources include it, and its pointers stay valid for the
 * whole run. Values enter through %s and %d, filled strictly from left to right, so a German
 * sentence must be worded to keep the order its caller supplies. The errno table's EWOULDBLOCK
 * entry also answers EAGAIN on Linux, where both are the same number.
 */
#pragma once
// The batch tool's texts in German. The picture library's messages and its
// formats' are German already and are shown as they are, but for the few
// below that the tool words otherwise.

#include <cerrno>

#include "graphics/messages.h"
#include "messages.h"

namespace cli::german {

// HelpText starts with this block and appends the option lines straight after it, so it has to end
// with the heading and exactly one newline. It is copied without passing through Format: a percent
// sign here would be shown as it stands, and the line breaks are the ones typed, since nothing
// wraps the text later.
inline constexpr char kHelpUsage[] =
    "Aufruf: stereo-split [OPTIONEN] EINGABE LINKS RECHTS\n"
    "        stereo-split [OPTIONEN] --pair EINGABE AUSGABE\n"
    "        stereo-split [OPTIONEN] --out-dir ORDNER [EINGABE...]\n"
    "\n"
    "Zerlegt Anaglyphenbilder und -filme in zwei graue Teilbilder, eins je Auge:\n"
    "ohne Angabe Rot-Cyan, das linke aus dem Rotkanal, das rechte aus dem\n"
    "Blaukanal (die anderen unter --anaglyph). Der Typ jeder Ausgabe folgt ihrer\n"
    "Endung: .bmp oder keine, .png, .jpg, .tif, .webp; .jps und .mpo enthalten ein\n"
    "Paar; .mp4 und .mkv sind Filme.\n"
    "EINGABE - liest die Standardeingabe; AUSGABE - mit --pair schreibt die\n"
    "Standardausgabe.\n"
    "\n"
    "Optionen:\n";

// HelpText puts one newline before this block, which makes the blank line after the last option,
// and adds nothing behind it, so the final newline here ends the whole help. In the signal rule N
// is the signal's number: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
inline constexpr char kHelpExitStatus[] =
    "Rückgabewert: 0 jede Eingabe geschrieben oder übersprungen, 1 eine Eingabe\n"
    "fehlgeschlagen, 2 falsche Befehlszeile oder Namenskonflikt (nichts\n"
    "geschrieben), 128 + N nach Signal N (nichts halb geschrieben).\n";

// Designated initialisers must follow the order in which TTexts declares its members, and a member
// left out still compiles but becomes a null pointer, so a new text needs its entry here at the
// same place. Sentences carry no full stop because the printed form adds it. Some texts are made
// to go inside others: with three files, FilesGiven becomes "3 Dateien angegeben" and then fills
// WrongSingleCount, giving "EINGABE LINKS RECHTS erwartet, 3 Dateien angegeben". BadJobs takes the
// upper limit first and the rejected value second.
inline constexpr TTexts kTexts{
    .HelpUsage = kHelpUsage,
    .HelpExitStatus = kHelpExitStatus,
    .UnknownOption = "Unbekannte Option %s",
    .MissingValue = "Option %s braucht einen Wert",
    .BadCommandLine = "Die Befehlszeile ist ungültig",
    .WrongSingleCount = "EINGABE LINKS RECHTS erwartet, %s",
    .WrongPairCount = "--pair EINGABE AUSGABE erwartet, %s",
    .OneFileGiven = "1 Datei angegeben",
    .FilesGiven = "%d Dateien angegeben",
    .NoInputs = "--out-dir ohne Eingabedatei",
    .NeedsOutDir = "%s nur mit --out-dir",
    .NeedsPair = "%s nur mit einem Paar: --pair oder eine .jps-Ausgabe",
    .QuietAndVerbose = "-q und -v schließen einander aus",
    .BadJobs = "--jobs nimmt eine Zahl von 1 bis %d, nicht %s",
    .BadQuality = "--quality nimmt eine Zahl von 1 bis 100, nicht %s",
    .BadCrf = "--crf nimmt eine Zahl von 0 bis 51, nicht %s",
    .BadShard = "--shard nimmt K/N mit 1 <= K <= N, nicht %s",
    .BadMemory = "--memory nimmt eine Größe wie 512M oder 4G, nicht %s",
    .BadAnaglyph = "--anaglyph nimmt eines von %s, nicht %s",
    .BadLayout = "--layout nimmt sbs, sbs-half, tb oder tb-half, nicht %s",
    .FormatWithoutTarget = "--format nur mit --out-dir oder AUSGABE -",
    .StdinInBatch = "- (Standardeingabe) hat keinen Namen für --out-dir",
    .StdoutNeedsPair = "- (Standardausgabe) nimmt nur ein Paar: --pair EINGABE -",
    .StdoutIsTerminal = "- (Standardausgabe) ist ein Terminal: dorthin wird kein Bild geschrieben",
    .DepthNeedsName =
        "--depth wird nach der ersten Ausgabe benannt, und - (Standardausgabe) hat keinen Namen",
    .ListUnreadable = "Liste %s kann nicht gelesen werden",
    .ListTooLong = "Die Liste %s ist länger als 1 GiB",
    .ListHoldsNul = "Die Liste %s enthält ein NUL-Byte: Namen, die mit NUL enden, brauchen -0",
    .UnknownOutputType = "Unbekannter Ausgabetyp (.%s)",
    .PairTypeAsFrame = "Eine .%s-Datei enthält ein Paar: als einzige Ausgabe nennen",
    .MpoHasNoLayout =
        "Eine .mpo-Datei enthält ihre Teilbilder als zwei Bilder und nimmt kein --layout",
    .FilmBesidePicture =
        "Eine Filmausgabe neben einer Bildausgabe: die Ausgaben einer Eingabe "
        "sind alle Filme oder alle Bilder",
    .DepthOfFilm =
        "--depth schreibt die Disparitätskarte eines Bildes, die eine Filmausgabe nicht fassen "
        "kann",
    .NotInThisBuild = "%s ist in diesem Build nicht enthalten",
    .ColourUnloadable = "Das Farbmodul für --colour kann nicht geladen werden: %s",
    .OutDirMissing = "Ausgabeordner %s existiert nicht",
    .OutDirNotFolder = "%s ist kein Ordner",
    .OutsideBase = "nicht unterhalb des --base-Ordners %s",
    .OutputTaken = "Ausgabedatei %s wird schon von %s geschrieben",
    .OutputIsInput = "Ausgabedatei %s ist auch eine Eingabe",
    .Written = "%s geschrieben",
    .SchemeFound = "%s: %s-Anaglyphe erkannt",
    .NoSchemeFound = "%s: kein Anaglyphenschema erkannt, als %s genommen",
    .Summary = "%d geschrieben, %d übersprungen, %d fehlgeschlagen",
    .FramesDone = "Bilder %s",
    .TimeLeft = "noch %s",
    .Interrupted = "abgebrochen durch %s",
};

// Each entry is tied to its id by address, not by position: the order differs from failures::kAll
// in the last two entries, so the two lists cannot be walked side by side. The ids under failures
// are built with a null second member, so a new one needs its German words here. Placeholders
// follow the order noted at the id: kFilmDamagedAt with 0:01:05.250 and a cause reads "Der Film
// ist bei 0:01:05.250 beschädigt: " and then the cause. Texts end without a full stop because
// MessageText may still append a colon and the system error's words.
inline constexpr TMessageText kMessages[] = {
    // The window's text names no file; the tool's does.
    {&graphics::messages::kWriteErrorInFile, "Datei %s kann nicht geschrieben werden"},
    // A text of the standard library or OpenCV is English: a German sentence
    // says what it is.
    {&graphics::messages::kForeign, "Unerwarteter Fehler: %s"},
    {&graphics::messages::kUnknown, "Unbekannter Fehler"},
    {&failures::kStdinTooLarge, "Die Standardeingabe ist größer als das größte Bild"},
    {&failures::kColourFailed, "Die Farbrückgewinnung ist fehlgeschlagen: %s"},
    {&failures::kNeedsMoreMemory,
     "Dieses Bild braucht zum Dekodieren %s Speicher, mehr als dieser Lauf nutzen darf: %s"},
    {&failures::kFilmUnloadable, "Filme brauchen das Filmmodul, das nicht geladen werden kann: %s"},
    {&failures::kFilmUnreadable, "Der Film kann nicht gelesen werden: %s"},
    {&failures::kFilmDamagedAt, "Der Film ist bei %s beschädigt: %s"},
    {&failures::kFilmDamaged, "Der Film ist beschädigt: %s"},
    {&failures::kNoVideoStream, "Die Datei enthält keinen Videostrom"},
    {&failures::kFilmUndecodable, "Das Video des Films kann nicht dekodiert werden: %s"},
    {&failures::kFilmFailed, "Der Film kann nicht umgewandelt werden: %s"},
    {&failures::kFilmNeedsFilmOutputs,
     "Dies ist ein Film: seine Ausgaben müssen .mp4- oder .mkv-Dateien sein"},
    {&failures::kFilmNeedsMoreMemory,
     "Dieser Film braucht zum Umwandeln %s Speicher, mehr als dieser Lauf nutzen darf: %s"},
    {&failures::kPictureIsNoFilm,
     "Dies ist ein Bild, kein Film: .mp4- und .mkv-Ausgaben nehmen nur Filme"},
};

// The causes a user meets when a file cannot be read or written; any other
// error number is given in the C library's English.
inline constexpr TOsErrorText kOsErrors[] = {
    {EPERM, "Die Operation ist nicht erlaubt"},
    {ENOENT, "Datei oder Verzeichnis nicht gefunden"},
    {EIO, "Eingabe-/Ausgabefehler"},
    {ENXIO, "Kein solches Gerät oder Adresse"},
    {ENOMEM, "Nicht genügend Hauptspeicher verfügbar"},
    {EACCES, "Keine Berechtigung"},
    {EBUSY, "Das Gerät oder die Ressource ist belegt"},
    {EEXIST, "Die Datei existiert bereits"},
    {ENOTDIR, "Ist kein Verzeichnis"},
    {EISDIR, "Ist ein Verzeichnis"},
    {EMFILE, "Zu viele offene Dateien"},
    {ETXTBSY, "Das Programm kann nicht ausgeführt oder verändert werden"},
    {EFBIG, "Datei zu groß"},
    {ENOSPC, "Auf dem Gerät ist kein Speicherplatz mehr verfügbar"},
    {EROFS, "Dateisystem nur lesbar"},
    {ENAMETOOLONG, "Der Dateiname ist zu lang"},
    {ELOOP, "Zu viele Ebenen aus symbolischen Verknüpfungen"},
    {EWOULDBLOCK, "Die Ressource ist zur Zeit nicht verfügbar"},
    {EDQUOT, "Der zugewiesene Plattenplatz (Quota) ist überschritten"},
};

}  // namespace cli::german
