#pragma once
// The batch tool's texts in German. The picture library's messages are
// German already and are shown as they are.

#include "messages.h"

namespace cli::german {

inline constexpr char kHelp[] =
    "Aufruf: stereo-split [OPTIONEN] EINGABE LINKS RECHTS\n"
    "        stereo-split [OPTIONEN] --pair EINGABE AUSGABE\n"
    "        stereo-split [OPTIONEN] --out-dir ORDNER [EINGABE...]\n"
    "\n"
    "Zerlegt Rot-Cyan-Anaglyphenbilder in zwei graue Teilbilder: das linke aus dem\n"
    "Rotkanal, das rechte aus dem Blaukanal. Der Typ jeder Ausgabe folgt ihrer\n"
    "Endung: .bmp oder keine, .png, .jpg, .tif; .jps und .mpo enthalten ein Paar.\n"
    "EINGABE - liest die Standardeingabe; AUSGABE - mit --pair schreibt die\n"
    "Standardausgabe.\n"
    "\n"
    "Optionen:\n"
    "      --flip            die Teilbilder in jeder Ausgabe vertauschen\n"
    "      --pair            ein Bild mit beiden Teilbildern nebeneinander, links | rechts\n"
    "      --colour, --color das Farbpaar statt grauer Teilbilder zurückgewinnen\n"
    "      --out-dir ORDNER  ORDNER/NAME-left.EXT und ORDNER/NAME-right.EXT schreiben\n"
    "                        (ORDNER/NAME.EXT für ein Paar)\n"
    "      --format EXT      Ausgabetyp mit --out-dir oder AUSGABE - (Vorgabe bmp)\n"
    "      --quality Q       JPEG-Qualität von 1 bis 100 (Vorgabe 95)\n"
    "  -j, --jobs N          so viele Dateien gleichzeitig (Vorgabe: alle Kerne)\n"
    "      --memory GRÖSSE   Speicher für ganz gehaltene Bilder, etwa 512M oder 4G\n"
    "                        (Vorgabe: was Rechner und Grenzen erlauben)\n"
    "  -n, --no-clobber      eine Eingabe überspringen, deren Ausgaben alle existieren\n"
    "      --files-from DATEI die Eingaben aus DATEI lesen, eine je Zeile (- für stdin)\n"
    "  -0, --null            Namen in --files-from enden mit NUL statt Zeilenende\n"
    "      --shard K/N       nur den K-ten von N Teilen der Eingaben nehmen\n"
    "  -q, --quiet           nur Fehler ausgeben\n"
    "  -v, --verbose         jede geschriebene Datei nennen\n"
    "  -h, --help            diese Hilfe zeigen und beenden\n"
    "  -V, --version         die Version zeigen und beenden\n"
    "      --                Ende der Optionen\n"
    "\n"
    "Rückgabewert: 0 jede Eingabe geschrieben oder übersprungen, 1 eine Eingabe\n"
    "fehlgeschlagen, 2 falsche Befehlszeile oder Namenskonflikt (nichts\n"
    "geschrieben), 128 + N nach Signal N (nichts halb geschrieben).\n";

inline constexpr TTexts kTexts{
    .Help = kHelp,
    .UnknownOption = "Unbekannte Option %s",
    .MissingValue = "Option %s braucht einen Wert",
    .BadCommandLine = "Die Befehlszeile ist ungültig",
    .WrongSingleCount = "EINGABE LINKS RECHTS erwartet, %d Dateien angegeben",
    .WrongPairCount = "--pair EINGABE AUSGABE erwartet, %d Dateien angegeben",
    .NoInputs = "--out-dir ohne Eingabedatei",
    .NeedsOutDir = "%s nur mit --out-dir",
    .QuietAndVerbose = "-q und -v schließen einander aus",
    .BadJobs = "--jobs nimmt eine Zahl von 1 bis %d, nicht %s",
    .BadQuality = "--quality nimmt eine Zahl von 1 bis 100, nicht %s",
    .BadShard = "--shard nimmt K/N mit 1 <= K <= N, nicht %s",
    .BadMemory = "--memory nimmt eine Größe wie 512M oder 4G, nicht %s",
    .FormatWithoutTarget = "--format nur mit --out-dir oder AUSGABE -",
    .StdinInBatch = "- (Standardeingabe) hat keinen Namen für --out-dir",
    .StdoutNeedsPair = "- (Standardausgabe) nimmt nur ein Paar: --pair EINGABE -",
    .ListUnreadable = "Liste %s kann nicht gelesen werden",
    .ListTooLong = "Die Liste %s ist länger als 1 GiB",
    .ListHoldsNul = "Die Liste %s enthält ein NUL-Byte: Namen, die mit NUL enden, brauchen -0",
    .UnknownOutputType = "Unbekannter Ausgabetyp (.%s)",
    .PairTypeAsFrame = "Eine .%s-Datei enthält ein Paar: --pair verwenden",
    .NotInThisBuild = "%s ist in diesem Build nicht enthalten",
    .OutDirMissing = "Ausgabeordner %s existiert nicht",
    .OutDirNotFolder = "%s ist kein Ordner",
    .OutputTaken = "Ausgabedatei %s wird schon von %s geschrieben",
    .OutputIsInput = "Ausgabedatei %s ist auch eine Eingabe",
    .StdinTooLarge = "Die Standardeingabe ist größer als das größte Bild",
    .NeedsMoreMemory =
        "Dieses Bild braucht zum Dekodieren %s Speicher, mehr als dieser Lauf nutzen darf: %s",
    .Written = "%s geschrieben",
    .Summary = "%d geschrieben, %d übersprungen, %d fehlgeschlagen",
    .Interrupted = "abgebrochen durch %s",
};

}  // namespace cli::german
