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

#include "run_tool.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using cli_testing::RunResult;
using cli_testing::RunStereoSplit;
using testing_support::TempDir;
using Bgr = std::array<std::uint8_t, 3>;
using Lines = std::multiset<std::string>;

constexpr int kExitSuccess = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;

// A 2 x 1 24-bit picture of two pixels given as 0xRRGGBB.
std::vector<std::uint8_t> Anaglyph(std::uint32_t first, std::uint32_t second) {
  testing_support::BmpLayout layout;
  layout.Width = 2;
  layout.Height = 1;
  layout.PixelData = testing_support::PixelRows(24, 2, 1, {first, second});
  return testing_support::BuildBmp(layout);
}

// Blue 10, green 20, red 200, and red 30, green 100, blue 150.
const std::vector<std::uint8_t> kAnaglyph = Anaglyph(0xC8140A, 0x1E6496);

// The same file beginning with "MB" in place of "BM".
std::vector<std::uint8_t> WithoutSignature(std::vector<std::uint8_t> bytes) {
  std::swap(bytes[0], bytes[1]);
  return bytes;
}

std::vector<Bgr> GreyPair(std::uint8_t first, std::uint8_t second) {
  return {{first, first, first}, {second, second, second}};
}

const std::vector<Bgr> kRedGrey = GreyPair(200, 30);
const std::vector<Bgr> kBlueGrey = GreyPair(10, 150);

// Blue, green and red of both pixels of a saved 2 x 1 frame.
std::vector<Bgr> FramePixels(const std::string& path) {
  // 14-byte file header and 40-byte info header, no colour table, 4 bytes a pixel.
  constexpr std::size_t kPixelData = 54;
  const std::vector<std::uint8_t> bytes = testing_support::ReadFile(path);
  EXPECT_EQ(bytes.size(), kPixelData + 8) << path;
  if (bytes.size() < kPixelData + 8) return {};
  const std::uint8_t* p = bytes.data() + kPixelData;
  return {{p[0], p[1], p[2]}, {p[4], p[5], p[6]}};
}

std::string Put(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  testing_support::WriteFile(path, bytes);
  return path;
}

std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

Lines LinesOf(const std::string& text) {
  EXPECT_TRUE(text.empty() || text.back() == '\n') << text;
  Lines lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.insert(text.substr(start, end - start));
  }
  return lines;
}

std::string ErrorLine(const std::string& input, const std::string& message) {
  return "stereo-split: " + input + ": " + message;
}

std::string CannotOpen(const std::string& path) {
  return "Datei " + path + " kann nicht geöffnet werden.";
}

std::string CannotCreate(const std::string& path) {
  return "Datei " + path + " kann nicht erstellt werden.";
}

// A folder for the inputs, one for the outputs, and the tool's own output
// files beside them.
struct Workspace {
  TempDir Root;
  const std::string In = Root.File("in");
  const std::string Out = Root.File("out");

  Workspace() {
    fs::create_directory(In);
    fs::create_directory(Out);
  }
  RunResult Run(const std::vector<std::string>& args) const {
    return RunStereoSplit(args, Root.Path());
  }
};

struct FormCase {
  const char* Name;
  bool Batch;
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
  const std::string left = w.Out + (c.Batch ? "/stereo-left.bmp" : "/l.bmp");
  const std::string right = w.Out + (c.Batch ? "/stereo-right.bmp" : "/r.bmp");
  if (c.Batch) {
    args.insert(args.end(), {"--out-dir", w.Out, input});
  } else {
    args.insert(args.end(), {input, left, right});
  }

  const RunResult result = w.Run(args);

  EXPECT_EQ(result.ExitStatus, kExitSuccess);
  EXPECT_EQ(result.Err, "");
  EXPECT_EQ(FilesIn(w.Out),
            (std::set{fs::path(left).filename().string(), fs::path(right).filename().string()}));
  EXPECT_EQ(FramePixels(left), c.Flip ? kBlueGrey : kRedGrey);
  EXPECT_EQ(FramePixels(right), c.Flip ? kRedGrey : kBlueGrey);
}

INSTANTIATE_TEST_SUITE_P(Forms, FormTest,
                         testing::Values(FormCase{"Single", false, false},
                                         FormCase{"SingleFlipped", false, true},
                                         FormCase{"Batch", true, false},
                                         FormCase{"BatchFlipped", true, true}),
                         [](const auto& info) { return info.param.Name; });

// One input and what it gives. Message: empty for a good input; otherwise
// made from the input's path.
struct InputCase {
  const char* Name;
  const char* FileName;
  enum { kFile, kNothing, kFolder } Kind;
  std::vector<std::uint8_t> Bytes;
  std::string (*Message)(const std::string& input);
};

std::string Fine(const std::string&) { return {}; }

const std::vector<InputCase> kInputCases = {
    {"Good", "good.bmp", InputCase::kFile, kAnaglyph, Fine},
    {"CapitalExtension", "CAPS.BMP", InputCase::kFile, kAnaglyph, Fine},
    {"Missing", "missing.bmp", InputCase::kNothing, {}, CannotOpen},
    {"Folder", "folder.bmp", InputCase::kFolder, {}, CannotOpen},
    // No full stop after the closing bracket.
    {"UnknownExtension", "photo.jpg", InputCase::kFile, kAnaglyph,
     [](const std::string&) { return std::string("Unbekannte Bilddateierweiterung (.jpg)"); }},
    {"NoExtension", "picture", InputCase::kFile, kAnaglyph,
     [](const std::string&) { return std::string("Unbekannte Bilddateierweiterung (.)"); }},
    {"NotBitmap", "swapped.bmp", InputCase::kFile, WithoutSignature(kAnaglyph),
     [](const std::string&) { return std::string("Bitmap ist ungültig."); }},
    {"EndsInFileHeader",
     "short.bmp",
     InputCase::kFile,
     {'B', 'M', 0x3E, 0},
     [](const std::string&) { return std::string("Stream-Read-Fehler."); }},
};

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
    EXPECT_EQ(FilesIn(w.Out), std::set<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, InputTest, testing::ValuesIn(kInputCases),
                         [](const auto& info) { return info.param.Name; });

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
      const std::string name = fs::path(input).stem().string();
      expectedFiles.insert({name + "-left.bmp", name + "-right.bmp"});
    } else {
      expectedLines.insert(ErrorLine(input, message));
    }
  }

  const RunResult result = w.Run(args);

  EXPECT_EQ(result.ExitStatus, kExitSomeFailed);
  EXPECT_EQ(LinesOf(result.Err), expectedLines);
  EXPECT_EQ(FilesIn(w.Out), expectedFiles);
  EXPECT_EQ(FramePixels(w.Out + "/CAPS-left.bmp"), kRedGrey);
  EXPECT_EQ(FramePixels(w.Out + "/CAPS-right.bmp"), kBlueGrey);
}

struct SaveCase {
  const char* Name;
  const char* Left;
  const char* Right;
  const char* Failing;
  bool LeftWritten;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.Name; }

class SaveTest : public testing::TestWithParam<SaveCase> {};

// "taken" stands as a folder in the output folder.
TEST_P(SaveTest, UnwritableTargetIsReported) {
  const SaveCase& c = GetParam();
  Workspace w;
  const std::string input = Put(w.In + "/stereo.bmp", kAnaglyph);
  fs::create_directory(w.Out + "/taken");

  const RunResult result = w.Run({input, w.Out + "/" + c.Left, w.Out + "/" + c.Right});

  EXPECT_EQ(result.ExitStatus, kExitSomeFailed);
  EXPECT_EQ(result.Err, ErrorLine(input, CannotCreate(w.Out + "/" + c.Failing)) + "\n");
  std::set<std::string> expected{"taken"};
  if (c.LeftWritten) expected.insert(c.Left);
  EXPECT_EQ(FilesIn(w.Out), expected);
}

INSTANTIATE_TEST_SUITE_P(Targets, SaveTest,
                         testing::Values(SaveCase{"LeftIsFolder", "taken", "r.bmp", "taken", false},
                                         SaveCase{"RightIsFolder", "l.bmp", "taken", "taken", true},
                                         SaveCase{"LeftFolderMissing", "none/l.bmp", "r.bmp",
                                                  "none/l.bmp", false}),
                         [](const auto& info) { return info.param.Name; });

TEST(BatchTest, MissingOutputFolderFailsEveryInput) {
  Workspace w;
  const std::string out = w.Out + "/none";
  const std::string first = Put(w.In + "/first.bmp", kAnaglyph);
  const std::string second = Put(w.In + "/second.bmp", kAnaglyph);

  const RunResult result = w.Run({"--out-dir", out, first, second});

  EXPECT_EQ(result.ExitStatus, kExitSomeFailed);
  EXPECT_EQ(LinesOf(result.Err),
            (Lines{ErrorLine(first, CannotCreate(out + "/first-left.bmp")),
                   ErrorLine(second, CannotCreate(out + "/second-left.bmp"))}));
  EXPECT_FALSE(fs::exists(out));
}

TEST(BatchTest, SameNameFromAnotherFolderIsRefusedNotOverwritten) {
  Workspace w;
  const std::string first = Put(w.In + "/a/x.bmp", kAnaglyph);
  const std::string second = Put(w.In + "/b/x.bmp", Anaglyph(0x112233, 0x445566));
  const std::string third = Put(w.In + "/c/x.ico", {});
  const std::string other = Put(w.In + "/b/y.bmp", kAnaglyph);
  const auto taken = [&](const std::string& input) {
    return ErrorLine(
        input, "Ausgabedatei " + w.Out + "/x-left.bmp wird schon von " + first + " geschrieben.");
  };

  const RunResult result = w.Run({"--jobs", "4", "--out-dir", w.Out, first, second, third, other});

  EXPECT_EQ(result.ExitStatus, kExitSomeFailed);
  EXPECT_EQ(LinesOf(result.Err), (Lines{taken(second), taken(third)}));
  EXPECT_EQ(FilesIn(w.Out),
            (std::set<std::string>{"x-left.bmp", "x-right.bmp", "y-left.bmp", "y-right.bmp"}));
  EXPECT_EQ(FramePixels(w.Out + "/x-left.bmp"), kRedGrey);
  EXPECT_EQ(FramePixels(w.Out + "/x-right.bmp"), kBlueGrey);
}

// Many inputs, every fourth one bad in one of three ways; input i has red i
// and blue 255 - i in its first pixel, so a mixed-up output shows.
struct ManyInputs {
  std::vector<std::string> Inputs;
  Lines ExpectedLines;
  std::set<std::string> ExpectedFiles;
};

ManyInputs MakeManyInputs(const Workspace& w, int count) {
  ManyInputs many;
  for (int i = 0; i < count; ++i) {
    const std::string stem = w.In + "/p" + std::to_string(i);
    const auto red = static_cast<std::uint32_t>(i % 256);
    const std::vector<std::uint8_t> bytes = Anaglyph(red << 16 | (255 - red), 0x808080);
    std::string input;
    if (i % 4 != 3) {
      input = Put(stem + ".bmp", bytes);
      many.ExpectedFiles.insert({fs::path(stem).filename().string() + "-left.bmp",
                                 fs::path(stem).filename().string() + "-right.bmp"});
    } else if (i % 3 == 0) {
      input = stem + ".bmp";
      many.ExpectedLines.insert(ErrorLine(input, CannotOpen(input)));
    } else if (i % 3 == 1) {
      input = Put(stem + ".jpg", bytes);
      many.ExpectedLines.insert(ErrorLine(input, "Unbekannte Bilddateierweiterung (.jpg)"));
    } else {
      input = Put(stem + ".bmp", WithoutSignature(bytes));
      many.ExpectedLines.insert(ErrorLine(input, "Bitmap ist ungültig."));
    }
    many.Inputs.push_back(input);
  }
  return many;
}

TEST(BatchTest, ManyInputsGiveExactlyTheGoodOutputsAndOneLinePerBadInput) {
  constexpr int kCount = 1000;
  Workspace w;
  const ManyInputs many = MakeManyInputs(w, kCount);
  std::vector<std::string> args{"--out-dir", w.Out};
  args.insert(args.end(), many.Inputs.begin(), many.Inputs.end());

  const RunResult result = w.Run(args);

  EXPECT_EQ(result.ExitStatus, kExitSomeFailed);
  EXPECT_EQ(LinesOf(result.Err), many.ExpectedLines);
  ASSERT_EQ(FilesIn(w.Out), many.ExpectedFiles);
  for (int i = 0; i < kCount; ++i) {
    if (i % 4 == 3) continue;
    const std::string name = w.Out + "/p" + std::to_string(i);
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
  const mode_t previous = ::umask(022);
  w.Run(args);
  ::umask(previous);
  for (const std::string& name : many.ExpectedFiles) {
    EXPECT_EQ(fs::status(w.Out + "/" + name).permissions(), fs::perms(0644)) << name;
  }
}

TEST(BatchTest, OneWorkerWritesWhatAllWorkersWrite) {
  Workspace w;
  const ManyInputs many = MakeManyInputs(w, 24);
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
  const std::string bad = Put(w.In + "/bad.jpg", kAnaglyph);
  const std::string other = Put(w.In + "/other.bmp", kAnaglyph);

  const RunResult batch =
      cli_testing::RunStereoSplitOnTerminal({"--out-dir", w.Out, good, bad, other});
  const RunResult single =
      cli_testing::RunStereoSplitOnTerminal({good, w.Out + "/l.bmp", w.Out + "/r.bmp"});

  EXPECT_EQ(batch.ExitStatus, kExitSomeFailed);
  const std::string line = ErrorLine(bad, "Unbekannte Bilddateierweiterung (.jpg)");
  const std::size_t at = batch.Err.find(line);
  ASSERT_NE(at, std::string::npos) << batch.Err;
  EXPECT_NE(batch.Err.find("] 3/3", at + line.size()), std::string::npos) << batch.Err;
  EXPECT_EQ(single.ExitStatus, kExitSuccess);
  EXPECT_EQ(single.Err, "");
}

// Placeholders in the arguments: IN a good input, OUT the output folder,
// L and R two output files in it.
struct UsageCase {
  const char* Name;
  std::vector<std::string> Args;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.Name; }

class UsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, WrongCommandLineExitsWithTwoAndWritesNothing) {
  Workspace w;
  const std::string input = Put(w.In + "/stereo.bmp", kAnaglyph);
  const std::map<std::string, std::string> places{
      {"IN", input}, {"OUT", w.Out}, {"L", w.Out + "/l.bmp"}, {"R", w.Out + "/r.bmp"}};
  std::vector<std::string> args;
  for (const std::string& arg : GetParam().Args) {
    const auto place = places.find(arg);
    args.push_back(place == places.end() ? arg : place->second);
  }

  const RunResult result = w.Run(args);

  EXPECT_EQ(result.ExitStatus, kExitUsage);
  EXPECT_NE(result.Err, "");
  EXPECT_EQ(FilesIn(w.Out), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, UsageTest,
    testing::Values(UsageCase{"NoArguments", {}}, UsageCase{"InputOnly", {"IN"}},
                    UsageCase{"NoRight", {"IN", "L"}},
                    UsageCase{"OneTooMany", {"IN", "L", "R", "R"}},
                    UsageCase{"UnknownOption", {"--bogus", "IN", "L", "R"}},
                    UsageCase{"JobsWithoutOutDir", {"--jobs", "2", "IN", "L", "R"}},
                    UsageCase{"ZeroJobs", {"--jobs", "0", "--out-dir", "OUT", "IN"}},
                    UsageCase{"JobsNotANumber", {"--jobs", "many", "--out-dir", "OUT", "IN"}},
                    UsageCase{"OutDirWithoutInputs", {"--out-dir", "OUT"}},
                    UsageCase{"OutDirWithoutFolder", {"IN", "--out-dir"}}),
    [](const auto& info) { return info.param.Name; });

TEST(CommandLineTest, HelpAndVersionExitWithZero) {
  Workspace w;

  const RunResult help = w.Run({"--help"});
  const RunResult version = w.Run({"--version"});

  EXPECT_EQ(help.ExitStatus, kExitSuccess);
  for (const char* option : {"--flip", "--out-dir", "--jobs", "--version"}) {
    EXPECT_NE(help.Out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(version.ExitStatus, kExitSuccess);
  EXPECT_EQ(version.Out, "stereo-split " STEREO_VERSION "\n");
}

}  // namespace
