/*
 * Everything here is constant data, built at compile time and shared by each source that includes
 * it. The help blocks come first because the table of texts refers to them; that table holds the
 * tool's own wording by field name. The last table pairs failure messages, identified by the
 * address of their message object, with an English text. Texts with placeholders are printf-style
 * formats, so the number, type and order of their arguments are fixed by the wording here.
 */
#pragma once
// The batch tool's texts in English, and the English words for every
// failure it reports: the picture library's, its formats' and its own.

#include "formats/messages.h"
#include "graphics/messages.h"
#include "messages.h"

namespace cli::english {

// Stops after "Options:" since the option lines are not written here but come from the option
// table. Each line needs its own \n, as the compiler joins the literals without one, and is broken
// by hand to stay below 80 columns. The output extensions are spelled out, so a new output type
// does not appear here by itself.
inline constexpr char kHelpUsage[] =
    "Usage: stereo-split [OPTIONS] INPUT LEFT RIGHT\n"
    "       stereo-split [OPTIONS] --pair INPUT OUTPUT\n"
    "       stereo-split [OPTIONS] --out-dir DIR [INPUT...]\n"
    "\n"
    "Splits anaglyph pictures and films into two grey frames, one for each eye: by\n"
    "default red/cyan, the left one from the red channel, the right one from the\n"
    "blue channel (see --anaglyph for the others). The type of each output\n"
    "follows its extension: .bmp or none, .png, .jpg, .tif, .webp; .jps and .mpo\n"
    "hold a pair; .mp4 and .mkv are films. INPUT - reads standard input; OUTPUT -\n"
    "with --pair writes standard output.\n"
    "\n"
    "Options:\n";

// The numbers are plain text and must be kept equal to the statuses the program really returns.
// 128 + N follows the shell's convention: an interrupt, SIGINT with number 2, gives 130, and
// SIGTERM with number 15 gives 143.
inline constexpr char kHelpExitStatus[] =
    "Exit status: 0 every input written or skipped, 1 some input failed,\n"
    "2 a wrong command line or a clash of names (nothing written), 128 + N after\n"
    "signal N (nothing half written).\n";

// Designated initialisers must stand in the order in which TTexts declares its fields, and a field
// left out takes its default without an error, so a new text needs its line here. A changed
// wording must keep its placeholders in order: .BadJobs takes the highest number as %d and then
// the rejected text as %s, and .OutputTaken the output first and then what already writes it.
// .WrongSingleCount ends in %s where a phrase such as "2 files given" fits.
inline constexpr TTexts kTexts{
    .HelpUsage = kHelpUsage,
    .HelpExitStatus = kHelpExitStatus,
    .UnknownOption = "Unknown option %s",
    .MissingValue = "Option %s needs a value",
    .BadCommandLine = "The command line cannot be read",
    .WrongSingleCount = "INPUT LEFT RIGHT expected, %s",
    .WrongPairCount = "--pair INPUT OUTPUT expected, %s",
    .OneFileGiven = "1 file given",
    .FilesGiven = "%d files given",
    .NoInputs = "--out-dir without any input",
    .NeedsOutDir = "%s only with --out-dir",
    .NeedsPair = "%s only with a pair: --pair or a .jps output",
    .QuietAndVerbose = "-q and -v exclude each other",
    .BadJobs = "--jobs takes a number from 1 to %d, not %s",
    .BadQuality = "--quality takes a number from 1 to 100, not %s",
    .BadCrf = "--crf takes a number from 0 to 51, not %s",
    .BadShard = "--shard takes K/N with 1 <= K <= N, not %s",
    .BadMemory = "--memory takes a size such as 512M or 4G, not %s",
    .BadAnaglyph = "--anaglyph takes one of %s, not %s",
    .BadLayout = "--layout takes sbs, sbs-half, tb or tb-half, not %s",
    .FormatWithoutTarget = "--format only with --out-dir or OUTPUT -",
    .StdinInBatch = "- (standard input) has no name for --out-dir",
    .StdoutNeedsPair = "- (standard output) takes only a pair: use --pair INPUT -",
    .StdoutIsTerminal = "- (standard output) is a terminal: a picture is not written there",
    .DepthNeedsName =
        "--depth is named after the first output, and - (standard output) has no name",
    .ListUnreadable = "Cannot read the list %s",
    .ListTooLong = "The list %s is longer than 1 GiB",
    .ListHoldsNul = "The list %s holds a NUL byte: names that end with NUL need -0",
    .UnknownOutputType = "Unknown output type (.%s)",
    .PairTypeAsFrame = "A .%s file holds a pair: name it as the only output",
    .MpoHasNoLayout = "A .mpo file holds its frames as two pictures and takes no --layout",
    .FilmBesidePicture =
        "A film output beside a picture output: one input's outputs are all films or all pictures",
    .DepthOfFilm = "--depth writes a picture's disparity map, which a film output cannot hold",
    .NotInThisBuild = "%s is not part of this build",
    .ColourUnloadable = "The colour module for --colour cannot be loaded: %s",
    .OutDirMissing = "Output folder %s does not exist",
    .OutDirNotFolder = "%s is not a folder",
    .OutsideBase = "not below the --base folder %s",
    .OutputTaken = "Output file %s is already written by %s",
    .OutputIsInput = "Output file %s is also an input",
    .Written = "%s written",
    .SchemeFound = "%s: %s anaglyph found",
    .NoSchemeFound = "%s: no anaglyph scheme found, taken as %s",
    .Summary = "%d written, %d skipped, %d failed",
    .FramesDone = "frames %s",
    .TimeLeft = "%s left",
    .Interrupted = "interrupted by %s",
};

// The array takes its length from its rows, so a message without a row does not show up as a wrong
// size; add the row together with the message. Because the key is an address, changing a text
// never changes which message it belongs to. Rows with two placeholders depend on their order:
// kWin32Error takes the code and then the system's text, kNeedsMoreMemory the amount needed and
// then the amount allowed. The pixel limits for JPEG and WebP are digits in the text and follow no
// constant.
inline constexpr TMessageText kMessages[] = {
    {&graphics::messages::kUnknownExtension, "Unknown picture file extension (.%s)"},
    {&graphics::messages::kCannotOpen, "Cannot open file %s"},
    {&graphics::messages::kCannotCreate, "Cannot create file %s"},
    {&graphics::messages::kReadError, "Stream read error"},
    {&graphics::messages::kWriteError, "Stream write error"},
    {&graphics::messages::kWriteErrorInFile, "Cannot write file %s"},
    {&graphics::messages::kInvalidBitmap, "Bitmap image is not valid"},
    {&graphics::messages::kInvalidIcon, "Invalid icon"},
    {&graphics::messages::kInvalidMetafile, "Metafile is not valid"},
    {&graphics::messages::kOutOfMemory, "Out of memory"},
    {&graphics::messages::kOutOfResources, "Out of system resources."},
    {&graphics::messages::kSystemText, "%s"},
    {&graphics::messages::kWin32Error, "System error. Code: %d.\n%s"},
    {&graphics::messages::kForeign, "Unexpected failure: %s"},
    {&graphics::messages::kUnknown, "Unknown failure"},
    {&formats::messages::kUnknownFormat, "Unknown picture format"},
    {&formats::messages::kTruncated, "%s file is truncated"},
    {&formats::messages::kCorrupt, "%s file is corrupt"},
    {&formats::messages::kTooLarge, "%s picture is too large"},
    {&formats::messages::kUnsupported, "%s picture variant is not supported"},
    {&formats::messages::kJpegTooLarge,
     "The picture is too large for JPEG (at most 65500 x 65500 pixels)"},
    {&formats::messages::kWebpTooLarge,
     "The picture is too large for WebP (at most 16383 x 16383 pixels)"},
    {&formats::messages::kEmptyPicture, "An empty picture can only be saved as BMP"},
    {&failures::kStdinTooLarge, "Standard input is larger than the largest picture"},
    {&failures::kColourFailed, "Colour recovery failed: %s"},
    {&failures::kNeedsMoreMemory,
     "Decoding this picture takes %s of memory, more than this run may use: %s"},
    {&failures::kFilmUnloadable, "Films need the film module, which cannot be loaded: %s"},
    {&failures::kFilmUnreadable, "The film cannot be read: %s"},
    {&failures::kFilmDamagedAt, "The film is damaged at %s: %s"},
    {&failures::kFilmDamaged, "The film is damaged: %s"},
    {&failures::kNoVideoStream, "The file holds no video stream"},
    {&failures::kFilmUndecodable, "The film's video cannot be decoded: %s"},
    {&failures::kFilmFailed, "The film could not be converted: %s"},
    {&failures::kFilmNeedsFilmOutputs, "This is a film: its outputs must be .mp4 or .mkv files"},
    {&failures::kFilmNeedsMoreMemory,
     "Converting this film takes %s of memory, more than this run may use: %s"},
    {&failures::kPictureIsNoFilm,
     "This is a picture, not a film: .mp4 and .mkv outputs take only films"},
};

}  // namespace cli::english
