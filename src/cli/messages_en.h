#pragma once
// The batch tool's texts in English, and the English counterparts of the
// picture library's German messages.

#include "graphics/messages.h"
#include "messages.h"

namespace cli::english {

inline constexpr char kHelp[] =
    "Usage: stereo-split [OPTIONS] INPUT LEFT RIGHT\n"
    "       stereo-split [OPTIONS] --pair INPUT OUTPUT\n"
    "       stereo-split [OPTIONS] --out-dir DIR [INPUT...]\n"
    "\n"
    "Splits red/cyan anaglyph pictures into two grey frames: the left one from the\n"
    "red channel, the right one from the blue channel. The type of each output\n"
    "follows its extension: .bmp or none, .png, .jpg, .tif; .jps and .mpo hold a\n"
    "pair. INPUT - reads standard input; OUTPUT - with --pair writes standard output.\n"
    "\n"
    "Options:\n"
    "      --flip            exchange the frames in every output\n"
    "      --pair            write one side-by-side picture, left | right\n"
    "      --colour, --color recover the colour pair instead of grey frames\n"
    "      --out-dir DIR     write DIR/NAME-left.EXT and DIR/NAME-right.EXT\n"
    "                        (DIR/NAME.EXT for a pair)\n"
    "      --format EXT      output type with --out-dir or OUTPUT - (default bmp)\n"
    "      --quality Q       JPEG quality from 1 to 100 (default 95)\n"
    "  -j, --jobs N          files worked on at once (default: all cores)\n"
    "      --memory SIZE     memory the pictures held whole share, as 512M or 4G\n"
    "                        (default: what the machine and the limits allow)\n"
    "  -n, --no-clobber      skip an input whose outputs all exist\n"
    "      --files-from FILE read the inputs from FILE, one a line (- for stdin)\n"
    "  -0, --null            names in --files-from end with NUL, not newline\n"
    "      --shard K/N       take only the K-th of N parts of the inputs\n"
    "  -q, --quiet           print only errors\n"
    "  -v, --verbose         name each file written\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the version and exit\n"
    "      --                end of the options\n"
    "\n"
    "Exit status: 0 every input written or skipped, 1 some input failed,\n"
    "2 a wrong command line or a clash of names (nothing written), 128 + N after\n"
    "signal N (nothing half written).\n";

inline constexpr TTexts kTexts{
    .Help = kHelp,
    .UnknownOption = "Unknown option %s",
    .MissingValue = "Option %s needs a value",
    .BadCommandLine = "The command line cannot be read",
    .WrongSingleCount = "INPUT LEFT RIGHT expected, %d files given",
    .WrongPairCount = "--pair INPUT OUTPUT expected, %d files given",
    .NoInputs = "--out-dir without any input",
    .NeedsOutDir = "%s only with --out-dir",
    .QuietAndVerbose = "-q and -v exclude each other",
    .BadJobs = "--jobs takes a number from 1 to %d, not %s",
    .BadQuality = "--quality takes a number from 1 to 100, not %s",
    .BadShard = "--shard takes K/N with 1 <= K <= N, not %s",
    .BadMemory = "--memory takes a size such as 512M or 4G, not %s",
    .FormatWithoutTarget = "--format only with --out-dir or OUTPUT -",
    .StdinInBatch = "- (standard input) has no name for --out-dir",
    .StdoutNeedsPair = "- (standard output) takes only a pair: use --pair INPUT -",
    .ListUnreadable = "Cannot read the list %s",
    .ListTooLong = "The list %s is longer than 1 GiB",
    .ListHoldsNul = "The list %s holds a NUL byte: names that end with NUL need -0",
    .UnknownOutputType = "Unknown output type (.%s)",
    .PairTypeAsFrame = "A .%s file holds a pair: use --pair",
    .NotInThisBuild = "%s is not part of this build",
    .OutDirMissing = "Output folder %s does not exist",
    .OutDirNotFolder = "%s is not a folder",
    .OutputTaken = "Output file %s is already written by %s",
    .OutputIsInput = "Output file %s is also an input",
    .StdinTooLarge = "Standard input is larger than the largest picture",
    .NeedsMoreMemory = "Decoding this picture takes %s of memory, more than this run may use: %s",
    .Written = "%s written",
    .Summary = "%d written, %d skipped, %d failed",
    .Interrupted = "interrupted by %s",
};

inline constexpr TTranslation kLibraryMessages[] = {
    {graphics::messages::kUnknownExtension, "Unknown picture file extension (.%s)"},
    {graphics::messages::kCannotOpen, "Cannot open file %s"},
    {graphics::messages::kCannotCreate, "Cannot create file %s"},
    {graphics::messages::kReadError, "Stream read error"},
    {graphics::messages::kWriteError, "Stream write error"},
    {graphics::messages::kInvalidBitmap, "Bitmap image is not valid"},
    {graphics::messages::kInvalidIcon, "Invalid icon"},
    {graphics::messages::kInvalidMetafile, "Metafile is not valid"},
    {graphics::messages::kOutOfMemory, "Out of memory"},
    {graphics::messages::kOutOfResources, "Out of system resources."},
    {graphics::messages::kWin32Error, "System error. Code: %d.\n%s"},
};

}  // namespace cli::english
