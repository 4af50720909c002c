// stereo-split run as a process: its files, its messages and its exit status.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli_fixtures.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace cli_testing;
// The same file beginning with "MB" in place of "BM".
std::vector<std::uint8_t> WithoutSignature(std::vector<std::uint8_t> bytes) {
  // The vector is passed by value, so the caller's bytes stay as they were. It must hold at least
  // two bytes.
  std::swap(bytes[0], bytes[1]);
  return bytes;
}

std::vector<Bgr> GreyPair(std::uint8_t first, std::uint8_t second) {
  return {{first, first, first}, {second, second, second}};
}

// The two frames kAnaglyph is expected to split into: grey 200 and 30 from its red, grey 10 and
// 150 from its blue. No two values are equal, so exchanged frames or pixels show.
const std::vector<Bgr> kRedGrey = GreyPair(200, 30);
const std::vector<Bgr> kBlueGrey = GreyPair(10, 150);

constexpr char kMissing[] = "Datei oder Verzeichnis nicht gefunden";
constexpr char kFolder[] = "Ist ein Verzeichnis";

// A missing file is the default cause; the case with a folder as input passes kFolder instead.
std::string CannotOpen(const std::string& path, const char* cause = kMissing) {
  return "Datei " + path + " kann nicht geöffnet werden: " + cause + ".";
}

std::string CannotCreate(const std::string& path, const char* cause) {
  return "Datei " + path + " kann nicht erstellt werden: " + cause + ".";
}

// Blue, green and red of every pixel of a saved frame or pair of height 1.
std::vector<Bgr> PixelsOfBytes(const std::vector<std::uint8_t>& bytes, std::size_t pixels) {
  // 14-byte file header and 40-byte info header, no colour table, 4 bytes a pixel.
  constexpr std::size_t kPixelData = 54;
  // A frame of 2 pixels must have 54 + 8 = 62 bytes and a pair of 4 pixels 54 + 16 = 70. This
  // check only records a failure and lets the function go on.
  EXPECT_EQ(bytes.size(), kPixelData + 4 * pixels);
  // Needed because the check above does not stop: without it the loop would read past the end of a
  // short file. The empty result then fails the caller's comparison as well.
  if (bytes.size() < kPixelData + 4 * pixels) return {};
  std::vector<Bgr> bgr;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = bytes.data() + kPixelData + 4 * i;
    // The fourth byte of a pixel is left out of the comparison.
    bgr.push_back({p[0], p[1], p[2]});
  }
  return bgr;
}

// With a height of 1, a pair's only row is the left frame's pixels followed by the right frame's,
// so joining the lists gives the expected row.
std::vector<Bgr> Joined(std::vector<Bgr> left, const std::vector<Bgr>& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// Blue, green and red of both pixels of a saved 2 x 1 frame.
std::vector<Bgr> FramePixels(const std::string& path) {
  return PixelsOfBytes(testing_support::ReadFile(path), 2);
}

// One way of calling the program, with or without --flip. The Pair forms expect both frames side
// by side in one output.
struct FormCase {
  const char* Name;
  enum { kSingle, kBatch, kPair, kBatchPair, kPairToStdout } Form;
  bool Flip;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.Name; }

class FormTest : public testing::TestWithParam<FormCase> {};

TEST_P(FormTest, LeftIsGreyFromRedRightFromBlueUnlessFlipped) {
  const FormCase& c = GetParam();
  Workspace w;
  const std::string input = Put(w.In + "/stereo.bmp", kAnaglyph);
  std::vector<std::string> args;
  if (c.Flip) args.push_back("--flip");
  std::vector<std::string> outputs;
  // For the single and pair forms these paths are also passed as arguments. For the batch forms
  // they are what the program must derive from stereo.bmp: stereo-left.bmp and stereo-right.bmp
  // for frames, the unchanged name for a pair.
  switch (c.Form) {
    case FormCase::kSingle:
      outputs = {w.Out + "/l.bmp", w.Out + "/r.bmp"};
      break;
    case FormCase::kBatch:
      outputs = {w.Out + "/stereo-left.bmp", w.Out + "/stereo-right.bmp"};
      break;
    case FormCase::kPair:
      outputs = {w.Out + "/pair.bmp"};
      break;
    case FormCase::kBatchPair:
      outputs = {w.Out + "/stereo.bmp"};
      break;
    case FormCase::kPairToStdout:
      outputs = {"-"};
      break;
  }
  const bool batch = c.Form == FormCase::kBatch || c.Form == FormCase::kBatchPair;
  // The forms with one output are exactly the pair forms; the dash for standard output counts as
  // one.
  const bool pair = outputs.size() == 1;
  if (pair) args.push_back("--pair");
  if (batch) {
    args.insert(args.end(), {"--out-dir", w.Out, input});
  } else {
    args.push_back(input);
    args.insert(args.end(), outputs.begin(), outputs.end());
  }

  const RunResult result = w.Run(args);

  EXPECT_EQ(result.ExitStatus, kExitSuccess);
  // A single run that succeeds says nothing, while a batch always ends with its summary, here for
  // one good input.
  EXPECT_EQ(result.Err, batch ? SummaryLine(1, 0, 0) + "\n" : "");
  // Flipping exchanges which channel goes to which side; the grey values themselves stay the same.
  const std::vector<Bgr> left = c.Flip ? kBlueGrey : kRedGrey;
  const std::vector<Bgr> right = c.Flip ? kRedGrey : kBlueGrey;
  // Handled apart because the picture arrives in the captured output. The code below would look
  // for a file named "-".
  if (c.Form == FormCase::kPairToStdout) {
    EXPECT_EQ(FilesIn(w.Out), std::set<std::string>{});
    EXPECT_EQ(PixelsOfBytes({result.Out.begin(), result.Out.end()}, 4), Joined(left, right));
    return;
  }
  std::set<std::string> names;
  for (const std::string& output : outputs) names.insert(fs::path(output).filename().string());
  // Compares the full set of names, so a leftover or additional file fails too.
  EXPECT_EQ(FilesIn(w.Out), names);
  if (pair) {
    EXPECT_EQ(PixelsOfBytes(testing_support::ReadFile(outputs[0]), 4), Joined(left, right));
  } else {
    EXPECT_EQ(FramePixels(outputs[0]), left);
    EXPECT_EQ(FramePixels(outputs[1]), right);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, FormTest,
                         testing::Values(FormCase{"Single", FormCase::kSingle, false},
                                         FormCase{"SingleFlipped", FormCase::kSingle, true},
                                         FormCase{"Batch", FormCase::kBatch, false},
                                         FormCase{"BatchFlipped", FormCase::kBatch, true},
                                         FormCase{"Pair", FormCase::kPair, false},
                                         FormCase{"PairFlipped", FormCase::kPair, true},
                                         FormCase{"BatchPair", FormCase::kBatchPair, false},
                                         FormCase{"PairToStdout", FormCase::kPairToStdout, true}),
                         [](const auto& info) { return info.param.Name; });

// One input and what it gives. Message: empty for a good input; otherwise
// made from the input's path.
struct InputCase {
  const char* Name;
  const char* FileName;
  // Decides what MakeInput puts at the path: a file with Bytes, nothing at all, or a folder. This
  // kFolder is reached as InputCase::kFolder; the plain kFolder in the table's lambdas is the
  // message text.
  enum { kFile, kNothing, kFolder } Kind;
  std::vector<std::uint8_t> Bytes;
  // A function rather than a string, because the path is known only once a test has its workspace.
  // Lambdas without captures convert to it.
  std::string (*Message)(const std::string& input);
};

std::string Fine(const std::string&) { return {}; }

// The batch test puts all of these into one run with one output folder, so file names need
// distinct stems. The same swapped bytes appear under two names: as .jpg they are an unknown
// format, as .bmp an invalid bitmap.
const std::vector<InputCase> kInputCases = {
    {"Good", "good.bmp", InputCase::kFile, kAnaglyph, Fine},
    {"CapitalExtension", "CAPS.BMP", InputCase::kFile, kAnaglyph, Fine},
    {"Missing",
     "missing.bmp",
     InputCase::kNothing,
     {},
     [](const std::string& input) { return CannotOpen(input); }},
    {"Folder",
     "folder.bmp",
     InputCase::kFolder,
     {},
     [](const std::string& input) { return CannotOpen(input, kFolder); }},
    // Names the window does not read are judged by their content, the
    // window's own kinds included, as standard input is.
    {"BitmapUnderAnotherName", "photo.jpg", InputCase::kFile, kAnaglyph, Fine},
    {"NoExtension", "picture", InputCase::kFile, kAnaglyph, Fine},
    {"NothingKnownUnderAnotherName", "other.jpg", InputCase::kFile, WithoutSignature(kAnaglyph),
     [](const std::string&) { return std::string("Unbekanntes Bildformat."); }},
    {"NotBitmap", "swapped.bmp", InputCase::kFile, WithoutSignature(kAnaglyph),
     [](const std::string&) { return std::string("Bitmap ist ungültig."); }},
    {"EndsInFileHeader",
     "short.bmp",
     InputCase::kFile,
     {'B', 'M', 0x3E, 0},
     [](const std::string&) { return std::string("Stream-Read-Fehler."); }},
};

// Returns the path even when nothing is created there, which is what the Missing case needs.
std::string MakeInput(const Workspace& w, const InputCase& c) {
  const std::string path = w.In + "/" + c.FileName;
  if (c.Kind == InputCase::kFile) Put(path, c.Bytes);
  if (c.Kind == InputCase::kFolder) fs::create_directory(path);
  return path;
}

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.Name; }

class InputTest : public testing::TestWithParam<InputCase> {};

TEST_P(InputTest, SingleFormWritesBothFramesOrReportsWhyNot) {
  const InputCase& c = GetParam();
  Workspace w;
  const std::string input = MakeInput(w, c);

  const RunResult result = w.Run({input, w.Out + "/l.bmp", w.Out + "/r.bmp"});

  const std::string message = c.Message(input);
  if (message.empty()) {
    EXPECT_EQ(result.ExitStatus, kExitSuccess);
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(FilesIn(w.Out), (std::set<std::string>{"l.bmp", "r.bmp"}));
  } else {
    EXPECT_EQ(result.ExitStatus, kExitSomeFailed);
    EXPECT_EQ(result.Err, ErrorLine(input, message) + "\n");
    // A failed input must leave nothing behind, not even an empty file.
    EXPECT_EQ(FilesIn(w.Out), std::set<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, InputTest, testing::ValuesIn(kInputCases),
                         [](const auto& info) { return info.param.Name; });

// Runs the whole table of cases at once, to show that a bad input does not stop the good ones
// beside it.
TEST(BatchTest, ReportsEachBadInputAndWritesEveryGoodOne) {
  Workspace w;
  std::vector<std::string> args{"--out-dir", w.Out};
  Lines expectedLines;
  std::set<std::string> expectedFiles;
  for (const InputCase& c : kInputCases) {
    const std::string input = MakeInput(w, c);
    args.push_back(input);
    const std::string message = c.Message(input);
    if (message.empty()) {
      // Output names come from the stem, so CAPS.BMP gives CAPS-left.bmp and picture, which has no
      // extension, gives picture-left.bmp.
      const std::string name = fs::path(input).stem().string();
      expectedFiles.insert({name + "-left.bmp", name + "-right.bmp"});
    } else {
      expectedLines.insert(ErrorLine(input, message));
    }
  }

  const RunResult result = w.Run(args);

  EXPECT_EQ(result.ExitStatus, kExitSomeFailed);
  // Each good input adds two files, hence the division. Both sizes are taken before the summary
  // itself is inserted, so it is not counted as a failure: the table gives 4 good and 5 failed.
  expectedLines.insert(SummaryLine(static_cast<int>(expectedFiles.size() / 2), 0,
                                   static_cast<int>(expectedLines.size())));
  EXPECT_EQ(LinesOf(result.Err), expectedLines);
  EXPECT_EQ(FilesIn(w.Out), expectedFiles);
  EXPECT_EQ(FramePixels(w.Out + "/CAPS-left.bmp"), kRedGrey);
  EXPECT_EQ(FramePixels(w.Out + "/CAPS-right.bmp"), kBlueGrey);
}

// Left and Right are paths below the output folder. Failing is the one the message must name, and
// Cause the reason it must give.
struct SaveCase {
  const char* Name;
  const char* Left;
  const char* Right;
  const char* Failing;
  const char* Cause;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.Name; }

class SaveTest : public testing::TestWithParam<SaveCase> {};

// "taken" stands as a folder in the output folder. An input's outputs
// appear together or not at all, so a good left frame is not kept either.
TEST_P(SaveTest, UnwritableTargetIsReportedAndNoOutputKept) {
  const SaveCase& c = GetParam();
  Workspace w;
  const std::string input = Put(w.In + "/stereo.bmp", kAnaglyph);
  fs::create_directory(w.Out + "/taken");

  const RunResult result = w.Run({input, w.Out + "/" + c.Left, w.Out + "/" + c.Right});

  EXPECT_EQ(result.ExitStatus, kExitSomeFailed);
  EXPECT_EQ(result.Err, ErrorLine(input, CannotCreate(w.Out + "/" + c.Failing, c.Cause)) + "\n");
  // Only the folder made above may remain. This also shows that a missing target folder is not
  // created.
  EXPECT_EQ(FilesIn(w.Out), std::set<std::string>{"taken"});
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SaveTest,
    testing::Values(SaveCase{"LeftIsFolder", "taken", "r.bmp", "taken", kFolder},
                    SaveCase{"RightIsFolder", "l.bmp", "taken", "taken", kFolder},
                    SaveCase{"LeftFolderMissing", "none/l.bmp", "r.bmp", "none/l.bmp", kMissing}),
    [](const auto& info) { return info.param.Name; });

// Many inputs, every fourth one bad in one of three ways; input i has red i
// and blue 255 - i in its first pixel, so a mixed-up output shows.
struct ManyInputs {
  // All paths in the order they were generated, good and bad mixed, ready to be appended to the
  // arguments.
  std::vector<std::string> Inputs;
  // Error lines only. A test that compares the full output adds the summary itself.
  Lines ExpectedLines;
  std::set<std::string> ExpectedFiles;
};

// Creates the files in the input folder and works out the expected result alongside. The output
// names follow the batch form without --pair.
ManyInputs MakeManyInputs(const Workspace& w, int count) {
  ManyInputs many;
  for (int i = 0; i < count; ++i) {
    const std::string stem = w.In + "/p" + std::to_string(i);
    const auto red = static_cast<std::uint32_t>(i % 256);
    // A colour is written as 0xRRGGBB: for i = 5, red 5 and blue 250 give 0x0500FA. The second
    // pixel is the same grey, 128, in every input.
    const std::vector<std::uint8_t> bytes = Anaglyph(red << 16 | (255 - red), 0x808080);
    std::string input;
    // Inputs 3, 7, 11 and so on are bad. The remainder by 3 picks the kind: 3 is missing, 7 is an
    // unknown format under .jpg, 11 an invalid .bmp. The pattern repeats every 12 inputs.
    if (i % 4 != 3) {
      input = Put(stem + ".bmp", bytes);
      many.ExpectedFiles.insert({fs::path(stem).filename().string() + "-left.bmp",
                                 fs::path(stem).filename().string() + "-right.bmp"});
    } else if (i % 3 == 0) {
      input = stem + ".bmp";
      many.ExpectedLines.insert(ErrorLine(input, CannotOpen(input)));
    } else if (i % 3 == 1) {
      input = Put(stem + ".jpg", WithoutSignature(bytes));
      many.ExpectedLines.insert(ErrorLine(input, "Unbekanntes Bildformat."));
    } else {
      input = Put(stem + ".bmp", WithoutSignature(bytes));
      many.ExpectedLines.insert(ErrorLine(input, "Bitmap ist ungültig."));
    }
    many.Inputs.push_back(input);
  }
  return many;
}

TEST(BatchTest, ManyInputsGiveExactlyTheGoodOutputsAndOneLinePerBadInput) {
  // Gives 750 good inputs with 1500 output files, and 250 bad ones.
  constexpr int kCount = 1000;
  Workspace w;
  const ManyInputs many = MakeManyInputs(w, kCount);
  std::vector<std::string> args{"--out-dir", w.Out};
  args.insert(args.end(), many.Inputs.begin(), many.Inputs.end());

  const RunResult result = w.Run(args);

  EXPECT_EQ(result.ExitStatus, kExitSomeFailed);
  Lines expectedLines = many.ExpectedLines;
  expectedLines.insert(SummaryLine(static_cast<int>(many.ExpectedFiles.size() / 2), 0,
                                   static_cast<int>(many.ExpectedLines.size())));
  EXPECT_EQ(LinesOf(result.Err), expectedLines);
  // Stops the test on a difference, since the loop below opens each of these files.
  ASSERT_EQ(FilesIn(w.Out), many.ExpectedFiles);
  for (int i = 0; i < kCount; ++i) {
    if (i % 4 == 3) continue;
    const std::string name = w.Out + "/p" + std::to_string(i);
    // The cast wraps just as i % 256 does in MakeManyInputs: for i = 300 both give 44.
    const auto red = static_cast<std::uint8_t>(i);
    EXPECT_EQ(FramePixels(name + "-left.bmp"), GreyPair(red, 128)) << i;
    EXPECT_EQ(FramePixels(name + "-right.bmp"), GreyPair(255 - red, 128)) << i;
  }
}

// Many workers saving at once must all see the user's umask: new outputs are
// 0644 under umask 022, none of them writable by others.
TEST(BatchTest, EveryNewOutputTakesTheUmask) {
  Workspace w;
  const ManyInputs many = MakeManyInputs(w, 200);
  std::vector<std::string> args{"--jobs", "32", "--out-dir", w.Out};
  args.insert(args.end(), many.Inputs.begin(), many.Inputs.end());
  // The child process inherits the mask, so it is set here. It belongs to the whole test process
  // and is put back right after the run, before any check.
  const mode_t previous = ::umask(022);
  w.Run(args);
  ::umask(previous);
  for (const std::string& name : many.ExpectedFiles) {
    EXPECT_EQ(fs::status(w.Out + "/" + name).permissions(), fs::perms(0644)) << name;
  }
}

TEST(BatchTest, OneWorkerWritesWhatAllWorkersWrite) {
  Workspace w;
  // Two full rounds of the pattern: 18 good inputs and 2 of each bad kind.
  const ManyInputs many = MakeManyInputs(w, 24);
  // Both runs produce the same file names, so each needs its own folder to keep the second from
  // replacing the first's output.
  const std::string one = w.Out + "/one";
  const std::string all = w.Out + "/all";
  fs::create_directory(one);
  fs::create_directory(all);
  std::vector<std::string> oneArgs{"--jobs", "1", "--out-dir", one};
  std::vector<std::string> allArgs{"--out-dir", all};
  oneArgs.insert(oneArgs.end(), many.Inputs.begin(), many.Inputs.end());
  allArgs.insert(allArgs.end(), many.Inputs.begin(), many.Inputs.end());

  const RunResult withOne = w.Run(oneArgs);
  const RunResult withAll = w.Run(allArgs);

  EXPECT_EQ(withOne.ExitStatus, withAll.ExitStatus);
  // Lines takes values without a position, so the order in which workers report does not matter.
  EXPECT_EQ(LinesOf(withOne.Err), LinesOf(withAll.Err));
  ASSERT_EQ(FilesIn(one), many.ExpectedFiles);
  ASSERT_EQ(FilesIn(all), many.ExpectedFiles);
  for (const std::string& name : many.ExpectedFiles) {
    EXPECT_EQ(testing_support::ReadFile(one + "/" + name),
              testing_support::ReadFile(all + "/" + name))
        << name;
  }
}

TEST(BatchTest, TerminalShowsBarOfFilesDoneAndEveryMessage) {
  Workspace w;
  const std::string good = Put(w.In + "/good.bmp", kAnaglyph);
  // The bad input stands between two good ones, so the bar has to go on after an error.
  const std::string bad = Put(w.In + "/bad.jpg", WithoutSignature(kAnaglyph));
  const std::string other = Put(w.In + "/other.bmp", kAnaglyph);

  const RunResult batch =
      cli_testing::RunStereoSplitOnTerminal({"--out-dir", w.Out, good, bad, other});
  const RunResult single =
      cli_testing::RunStereoSplitOnTerminal({good, w.Out + "/l.bmp", w.Out + "/r.bmp"});

  EXPECT_EQ(batch.ExitStatus, kExitSomeFailed);
  const std::string line = ErrorLine(bad, "Unbekanntes Bildformat.");
  const std::size_t at = batch.Err.find(line);
  // Must stop the test here, because the next search starts from this position.
  ASSERT_NE(at, std::string::npos) << batch.Err;
  // The search begins behind the error line, so the bar must be drawn again after the message. Its
  // 3/3 counts the bad input as done.
  EXPECT_NE(batch.Err.find("] 3/3", at + line.size()), std::string::npos) << batch.Err;
  EXPECT_EQ(single.ExitStatus, kExitSuccess);
  // The single form stays silent on a terminal as well: no bar and no summary.
  EXPECT_EQ(single.Err, "");
}

TEST(CommandLineTest, APairIsNotPouredOntoATerminal) {
  Workspace w;
  const std::string input = Put(w.In + "/in.bmp", kAnaglyph);

  const RunResult result = cli_testing::RunStereoSplitOnTerminal({"--pair", input, "-"});

  EXPECT_EQ(result.ExitStatus, kExitUsage);
  EXPECT_NE(result.Err.find("- (Standardausgabe) ist ein Terminal: dorthin wird kein Bild "
                            "geschrieben."),
            std::string::npos)
      << result.Err;
  // A bitmap begins with these two letters, so finding them would mean that picture bytes had
  // reached the terminal.
  EXPECT_EQ(result.Err.find("BM"), std::string::npos) << result.Err;
}

TEST(CommandLineTest, HelpAndVersionExitWithZero) {
  Workspace w;

  const RunResult help = w.Run({"--help"});
  const RunResult version = w.Run({"--version"});

  EXPECT_EQ(help.ExitStatus, kExitSuccess);
  // Only the presence of some options is checked, so the help text can be reworded freely.
  for (const char* option : {"--flip", "--out-dir", "--jobs", "--version"}) {
    EXPECT_NE(help.Out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(version.ExitStatus, kExitSuccess);
  // STEREO_VERSION has to be a string literal: the compiler joins it with its neighbours into one
  // line.
  EXPECT_EQ(version.Out, "stereo-split " STEREO_VERSION "\n");
}

TEST(StandardStreamTest, InputDashIsReadByContentAndPairDashGoesToStdout) {
  Workspace w;
  const std::string anaglyph = Put(w.Root.File("anaglyph.dat"), kAnaglyph);
  // Four bytes that are expected to match no known format.
  const std::string garbage = Put(w.Root.File("garbage.dat"), {'G', 'I', 'F', '8'});

  const RunResult frames = w.Run({"-", w.Out + "/l.bmp", w.Out + "/r.bmp"}, {.Stdin = anaglyph});
  // The first dash is the input and the second the output, so this run reads and writes without
  // naming any file.
  const RunResult pair = w.Run({"--flip", "--pair", "-", "-"}, {.Stdin = anaglyph});
  const RunResult unknown = w.Run({"-", w.Out + "/x.bmp", w.Out + "/y.bmp"}, {.Stdin = garbage});

  EXPECT_EQ(frames.ExitStatus, kExitSuccess) << frames.Err;
  EXPECT_EQ(FramePixels(w.Out + "/l.bmp"), kRedGrey);
  EXPECT_EQ(FramePixels(w.Out + "/r.bmp"), kBlueGrey);
  EXPECT_EQ(pair.ExitStatus, kExitSuccess) << pair.Err;
  // With --flip the frame made from blue comes first.
  EXPECT_EQ(PixelsOfBytes({pair.Out.begin(), pair.Out.end()}, 4), Joined(kBlueGrey, kRedGrey));
  EXPECT_EQ(unknown.ExitStatus, kExitSomeFailed);
  EXPECT_EQ(unknown.Err, ErrorLine("-", "Unbekanntes Bildformat.") + "\n");
  // Covers all three runs: the pair went to standard output only, and the unknown input left
  // neither x.bmp nor y.bmp.
  EXPECT_EQ(FilesIn(w.Out), (std::set<std::string>{"l.bmp", "r.bmp"}));
}

}  // namespace
