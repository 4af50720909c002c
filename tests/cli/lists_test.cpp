// Where the inputs come from and which of them a run takes: lists read with
// --files-from, the parts --shard picks, and what --no-clobber skips.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli_fixtures.h"
#include "support/bmp_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace cli_testing;

// Turns stems into the exact set of files a run should leave: "x" gives x-left.bmp and
// x-right.bmp. Comparing whole sets also catches a file that should not be there.
std::set<std::string> PairNames(const std::vector<std::string>& stems) {
  std::set<std::string> names;
  for (const std::string& stem : stems) names.insert({stem + "-left.bmp", stem + "-right.bmp"});
  return names;
}

// Nul picks the separator and adds -0; FromStdin decides whether the list comes in by path or
// through standard input.
struct ListCase {
  const char* Name;
  bool Nul;
  bool FromStdin;
  std::vector<std::string> Stems;  // each input is in/STEM.bmp
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.Name; }

class FilesFromTest : public testing::TestWithParam<ListCase> {};

TEST_P(FilesFromTest, EveryListedNameIsAnInput) {
  const ListCase& c = GetParam();
  Workspace w;
  std::string list;
  for (const std::string& stem : c.Stems) {
    // The separator is added as a single char, so '\0' becomes part of the string instead of
    // ending it. It follows the last name too.
    list += Put(w.In + "/" + stem + ".bmp", kAnaglyph) + (c.Nul ? '\0' : '\n');
    // An empty entry is no name.
    if (!c.Nul) list += '\n';
  }
  const std::string listFile = w.Root.File("list");
  // Built from iterators, the bytes keep embedded NULs, which a conversion through a C string
  // would cut off.
  Put(listFile, {list.begin(), list.end()});
  std::vector<std::string> args{"--out-dir", w.Out, "--files-from", c.FromStdin ? "-" : listFile};
  if (c.Nul) args.push_back("-0");

  // When the list is named by path, standard input is empty, so a tool that read the wrong source
  // would find no names.
  const RunResult result = w.Run(args, {.Stdin = c.FromStdin ? listFile : "/dev/null"});

  EXPECT_EQ(result.ExitStatus, kExitSuccess) << result.Err;
  // The count equals the number of stems, so a blank line taken as an input would show up here.
  EXPECT_EQ(result.Err, SummaryLine(static_cast<int>(c.Stems.size()), 0, 0) + "\n");
  EXPECT_EQ(FilesIn(w.Out), PairNames(c.Stems));
}

// The line cases hold blanks, a leading blank and a tab, so names may be neither trimmed nor split
// at anything but the newline. Names that contain a newline themselves appear only in the NUL
// cases.
INSTANTIATE_TEST_SUITE_P(
    Lists, FilesFromTest,
    testing::Values(ListCase{"Lines", false, false, {"a b", " leading blank", "tab\there", "x"}},
                    ListCase{"LinesFromStdin", false, true, {"one", "two words"}},
                    ListCase{"Nul", true, false, {"new\nline", "a b", "plain"}},
                    ListCase{"NulFromStdin", true, true, {"two\nnew\nlines", "c"}}),
    [](const auto& info) { return info.param.Name; });

TEST(ShardTest, PartsOfOneListAreDisjointAndCoverIt) {
  constexpr int kInputs = 10;
  constexpr int kParts = 3;
  Workspace w;
  std::vector<std::string> inputs;
  std::vector<std::string> stems;
  for (int i = 0; i < kInputs; ++i) {
    stems.push_back("p" + std::to_string(i));
    inputs.push_back(Put(w.In + "/" + stems.back() + ".bmp", kAnaglyph));
  }

  // A multiset keeps duplicates: an output made by two parts would be in it twice and fail the
  // final comparison, where a set would hide it.
  std::multiset<std::string> all;
  for (int k = 1; k <= kParts; ++k) {
    const std::string out = w.Out + "/" + std::to_string(k);
    // Each part gets a folder of its own, so its files can be told from those of the other parts.
    fs::create_directory(out);
    std::vector<std::string> args{"-q", "--shard", std::to_string(k) + "/" + std::to_string(kParts),
                                  "--out-dir", out};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const RunResult result = w.Run(args);
    ASSERT_EQ(result.ExitStatus, kExitSuccess) << result.Err;
    // Decided by position: part k takes inputs k - 1, k - 1 + N, ...
    std::vector<std::string> expected;
    // With 10 inputs and 3 parts, part 1 takes p0, p3, p6 and p9, part 2 takes p1, p4 and p7, and
    // part 3 takes p2, p5 and p8.
    for (int i = k - 1; i < kInputs; i += kParts) expected.push_back(stems[i]);
    EXPECT_EQ(FilesIn(out), PairNames(expected)) << "part " << k;
    for (const std::string& name : FilesIn(out)) all.insert(name);
  }
  const std::set<std::string> everyOutput = PairNames(stems);
  // Every expected name must occur exactly once: a missing one means the parts leave a gap, a
  // repeated one that they overlap.
  EXPECT_EQ(all, std::multiset<std::string>(everyOutput.begin(), everyOutput.end()));
}

// A whole tree: folders holding files of one name, the same input listed
// twice (once through a path that leaves and re-enters its folder), and the
// man page's find pipeline with --base.
TEST(BaseTest, MirrorsTheTreeAndDoesEachInputOnce) {
  Workspace w;
  // The two pictures differ in their colours, so that the outputs, which share a file name, can be
  // told apart by content.
  const std::string a = Put(w.In + "/a/img.bmp", Anaglyph(0x102030, 0x405060));
  const std::string b = Put(w.In + "/b/deep/img.bmp", Anaglyph(0x708090, 0xA0B0C0));
  const std::string again = w.In + "/b/../a/img.bmp";

  const RunResult result = w.Run({"--base", w.In, "--out-dir", w.Out, a, b, again});

  EXPECT_EQ(result.ExitStatus, kExitSuccess) << result.Err;
  // Three arguments count as two written and none skipped: the repeated input is dropped, not
  // reported as a skip.
  EXPECT_EQ(result.Err, SummaryLine(2, 0, 0) + "\n");
  EXPECT_EQ(FilesIn(w.Out + "/a"), PairNames({"img"}));
  EXPECT_EQ(FilesIn(w.Out + "/b/deep"), PairNames({"img"}));
  // Equal contents would mean that one input's frames had ended up in both folders.
  EXPECT_NE(testing_support::ReadFile(w.Out + "/a/img-left.bmp"),
            testing_support::ReadFile(w.Out + "/b/deep/img-left.bmp"));
}

// The four inputs cover the states that matter: both outputs present, one missing, none there, and
// both present but one older than its input. Only the first may be skipped.
TEST(NoClobberTest, SkipsInputsWithEveryOutputUpToDateAndRedoesTheRest) {
  Workspace w;
  const std::string done = Put(w.In + "/done.bmp", kAnaglyph);
  const std::string half = Put(w.In + "/half.bmp", kAnaglyph);
  const std::string fresh = Put(w.In + "/fresh.bmp", kAnaglyph);
  const std::string changed = Put(w.In + "/changed.bmp", kAnaglyph);
  // Three bytes that are no picture mark the files made beforehand, so content or size tells
  // whether the run replaced them.
  const std::vector<std::uint8_t> stale{'o', 'l', 'd'};
  Put(w.Out + "/done-left.bmp", stale);
  Put(w.Out + "/done-right.bmp", stale);
  Put(w.Out + "/half-left.bmp", stale);
  // Both frames exist, but the input changed after one of them was made.
  Put(w.Out + "/changed-left.bmp", stale);
  Put(w.Out + "/changed-right.bmp", stale);
  // The time is set relative to the input's own, so the result does not hang on how fast the test
  // runs or how finely the filesystem keeps times.
  fs::last_write_time(w.Out + "/changed-right.bmp",
                      fs::last_write_time(changed) - std::chrono::seconds(1));

  const RunResult result = w.Run({"-n", "--out-dir", w.Out, done, half, fresh, changed});

  EXPECT_EQ(result.ExitStatus, kExitSuccess);
  // Written are half, fresh and changed; done is the one skipped.
  EXPECT_EQ(result.Err, SummaryLine(3, 1, 0) + "\n");
  EXPECT_EQ(FilesIn(w.Out), PairNames({"done", "half", "fresh", "changed"}));
  EXPECT_EQ(testing_support::ReadFile(w.Out + "/done-left.bmp"), stale);
  EXPECT_EQ(testing_support::ReadFile(w.Out + "/done-right.bmp"), stale);
  // The inputs have identical bytes, so a redone frame must be as large as fresh's.
  // changed-left.bmp is among them although only its partner was made older: one outdated frame
  // causes the whole pair to be redone.
  for (const char* redone : {"/half-left.bmp", "/changed-left.bmp", "/changed-right.bmp"}) {
    EXPECT_EQ(testing_support::ReadFile(w.Out + redone).size(),
              testing_support::ReadFile(w.Out + "/fresh-left.bmp").size())
        << redone;
  }
}

TEST(VerboseTest, NamesEveryFileWrittenAndQuietOnlyErrors) {
  Workspace w;
  const std::string good = Put(w.In + "/good.bmp", kAnaglyph);
  const std::string missing = w.In + "/missing.bmp";

  const RunResult verbose = w.Run({"-v", "--out-dir", w.Out, good});
  // One input succeeds and one fails, which shows that -q drops the summary and the success but
  // keeps the error.
  const RunResult quiet = w.Run({"-q", "--out-dir", w.Out, good, missing});

  EXPECT_EQ(LinesOf(verbose.Err), (Lines{"stereo-split: " + w.Out + "/good-left.bmp geschrieben",
                                         "stereo-split: " + w.Out + "/good-right.bmp geschrieben",
                                         SummaryLine(1, 0, 0)}));
  // The good input does not hide the failed one in the exit status.
  EXPECT_EQ(quiet.ExitStatus, kExitSomeFailed);
  EXPECT_EQ(quiet.Err,
            ErrorLine(missing, "Datei " + missing +
                                   " kann nicht geöffnet werden: Datei oder Verzeichnis nicht "
                                   "gefunden.") +
                "\n");
}

}  // namespace
