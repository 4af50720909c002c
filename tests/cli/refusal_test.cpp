// Commands that cannot succeed are refused before any work: exit 2, one
// line, and not one file written.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace cli_testing;

// Names the cases use: IN a good input, IN2 one of the same name in another
// folder, OUT the output folder, L and R two outputs in it, and links to
// them that a case's Prepare makes.
std::map<std::string, std::string> Places(const Workspace& w) {
  // The braces are part of each key, so {IN} cannot match inside {IN2} or {INLINK}. Only paths are
  // built here: the test writes {IN}, and the other files exist only where a case's Prepare makes
  // them. No Prepare makes {LIST}, which is what ListMissing relies on. Both inputs are called
  // stereo.bmp on purpose, as a batch names its outputs after the input and the two then clash on
  // stereo-left.bmp.
  return {{"{IN}", w.In + "/stereo.bmp"},
          {"{IN2}", w.In + "/other/stereo.bmp"},
          {"{OUT}", w.Out},
          {"{L}", w.Out + "/l.bmp"},
          {"{R}", w.Out + "/r.bmp"},
          {"{LINK}", w.Out + "/link.bmp"},
          {"{HARD}", w.Out + "/hard.bmp"},
          {"{INLINK}", w.Out + "/in-link.bmp"},
          {"{INHARD}", w.Out + "/in-hard.bmp"},
          {"{LIST}", w.In + "/no-list.txt"},
          {"{NULLIST}", w.In + "/nul-list"}};
}

// Works on its own copy of the text and replaces every key that occurs in it. Arguments and
// expected messages go through the same map, so a message can quote a path exactly as it was
// typed. Text without a key, such as --pair, comes back unchanged.
std::string Expand(std::string text, const std::map<std::string, std::string>& places) {
  for (const auto& [key, value] : places) {
    // Searches from the start again after each replacement, so a key that occurs twice, like {IN}
    // in the message of SameOutputTwice, is replaced both times. This ends only because no path
    // contains its own key; a value that did would be found again forever.
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) {
      // Only the key's own characters go, and what follows stays: {OUT}/./../out/l.bmp becomes the
      // output folder followed by /./../out/l.bmp. The odd spelling survives, which
      // SameOutputSpeltTwoWays needs.
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

using Prepare = void (*)(const std::map<std::string, std::string>& at);

// The default of RefusalCase::Setup, so that the test can call Setup without checking for null.
void Nothing(const std::map<std::string, std::string>&) {}
void LinkToLeft(const std::map<std::string, std::string>& at) {
  // A relative target is resolved from the folder that holds the link, so l.bmp here means {L}.
  // The tool has to see that {L} and {LINK} are one output although neither can be opened yet.
  fs::create_symlink("l.bmp", at.at("{LINK}"));  // dangling until l.bmp is written
}
void HardLinkOfLeft(const std::map<std::string, std::string>& at) {
  // A hard link needs an existing file, so {L} is written first. The three bytes are no picture;
  // they only give the file something to hold.
  Put(at.at("{L}"), {1, 2, 3});
  fs::create_hard_link(at.at("{L}"), at.at("{HARD}"));
}
void LinkToInput(const std::map<std::string, std::string>& at) {
  // Unlike the target in LinkToLeft, this one exists already, because the test writes {IN} before
  // it calls Setup.
  fs::create_symlink(at.at("{IN}"), at.at("{INLINK}"));
}
void HardLinkOfInput(const std::map<std::string, std::string>& at) {
  // A hard link is a second name for the same file, with no link to follow, so comparing resolved
  // paths cannot find this clash; the identity of the file must be compared. Both folders have to
  // be on one file system, or the call throws.
  fs::create_hard_link(at.at("{IN}"), at.at("{INHARD}"));
}
void NulSeparatedList(const std::map<std::string, std::string>& at) {
  // The NUL is added as a char. Added as the string literal "\0" it would count as an empty C
  // string and append nothing. The list holds the input's path twice, each ended by a NUL, the
  // form that the expected message says needs -0.
  const std::string list = at.at("{IN}") + '\0' + at.at("{IN}") + '\0';
  // Copying by iterators takes the whole length of the string, NUL bytes included, where a C
  // string would stop at the first one.
  Put(at.at("{NULLIST}"), {list.begin(), list.end()});
}
// Only BatchSameName needs this file. OutDirMissing names {IN2} as well but does not create it, so
// there the missing folder must be reported rather than the missing input.
void SecondInput(const std::map<std::string, std::string>& at) { Put(at.at("{IN2}"), kAnaglyph); }

// One command line and the refusal expected for it. Name also becomes the end of the test's name
// through the lambda of each suite, so it may hold only letters, digits and underscores and must
// be unique within its suite.
struct RefusalCase {
  const char* Name;
  // One element for each argument, without the program's name. Keys of Places are replaced just
  // before the run, since the folders are known only once the test has its Workspace.
  std::vector<std::string> Args;
  // Holds neither the program's prefix nor the closing newline, as the test adds both. Keys are
  // replaced here too.
  const char* Line;  // what follows "stereo-split: ", in English
  // Stays last with a default, so that a case without preparation can leave it out. It runs after
  // {IN} is written and before the output folder is listed.
  Prepare Setup = Nothing;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusalCase. Without it a failure would show the parameter as raw bytes instead of a name such
// as ZeroJobs.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.Name; }

// Keeps no state of its own. Usage, Clashes and Layouts all instantiate this one fixture, and each
// case builds a new Workspace in the test body.
class RefusalTest : public testing::TestWithParam<RefusalCase> {};

// The order matters: write the input, let the case prepare its links, list the output folder, then
// run. A new case normally needs just another RefusalCase and no change here.
TEST_P(RefusalTest, ExitsWithTwoAndOneLineAndWritesNothing) {
  const RefusalCase& c = GetParam();
  Workspace w;
  const auto places = Places(w);
  // Comes before Setup because LinkToInput and HardLinkOfInput refer to this file, and a hard link
  // cannot be made to a missing one.
  Put(places.at("{IN}"), kAnaglyph);
  c.Setup(places);
  // Taken after Setup, so files made by the case itself are not blamed on the tool.
  // HardLinkOfLeft, for example, leaves l.bmp and hard.bmp in the folder before the run.
  const std::set<std::string> before = FilesIn(w.Out);
  std::vector<std::string> args;
  for (const std::string& arg : c.Args) args.push_back(Expand(arg, places));

  // RunOptions asks for German by default, while the expected lines are English, so the locale has
  // to be set here.
  const RunResult result = w.Run(args, {.Locale = {"LC_ALL=C"}});

  EXPECT_EQ(result.ExitStatus, kExitUsage);
  // Compares all of stderr, so a second line, a usage hint or a missing newline fails as well. For
  // ZeroJobs the full text is "stereo-split: --jobs takes a number from 1 to 4096, not 0." and a
  // newline.
  EXPECT_EQ(result.Err, "stereo-split: " + Expand(c.Line, places) + "\n");
  // Equality works both ways: a refused command may neither add an output nor remove a file that
  // Setup had put there.
  EXPECT_EQ(FilesIn(w.Out), before);
}

// The command line itself.
INSTANTIATE_TEST_SUITE_P(
    Usage, RefusalTest,
    testing::Values(
        RefusalCase{"NoArguments", {}, "INPUT LEFT RIGHT expected, 0 files given."},
        RefusalCase{"InputOnly", {"{IN}"}, "INPUT LEFT RIGHT expected, 1 file given."},
        RefusalCase{"OneTooMany",
                    {"{IN}", "{L}", "{R}", "{R}"},
                    "INPUT LEFT RIGHT expected, 4 files given."},
        RefusalCase{"PairOfThree",
                    {"--pair", "{IN}", "{L}", "{R}"},
                    "--pair INPUT OUTPUT expected, 3 files given."},
        RefusalCase{"PairOfOne", {"--pair", "{IN}"}, "--pair INPUT OUTPUT expected, 1 file given."},
        RefusalCase{"TwoFilesWithoutAPairType",
                    {"{IN}", "{L}"},
                    "INPUT LEFT RIGHT expected, 2 files given."},
        RefusalCase{"UnknownOption", {"--bogus", "{IN}", "{L}", "{R}"}, "Unknown option --bogus."},
        RefusalCase{"UnknownShortOption", {"-x", "{IN}", "{L}", "{R}"}, "Unknown option -x."},
        RefusalCase{"JobsWithoutOutDir",
                    {"--jobs", "2", "{IN}", "{L}", "{R}"},
                    "--jobs only with --out-dir."},
        RefusalCase{"ShardWithoutOutDir",
                    {"--shard", "1/2", "{IN}", "{L}", "{R}"},
                    "--shard only with --out-dir."},
        RefusalCase{"ZeroJobs",
                    {"-j", "0", "--out-dir", "{OUT}", "{IN}"},
                    "--jobs takes a number from 1 to 4096, not 0."},
        RefusalCase{"JobsNotANumber",
                    {"--jobs", "many", "--out-dir", "{OUT}", "{IN}"},
                    "--jobs takes a number from 1 to 4096, not many."},
        RefusalCase{"OutDirWithoutInputs", {"--out-dir", "{OUT}"}, "--out-dir without any input."},
        RefusalCase{
            "OutDirWithoutFolder", {"{IN}", "--out-dir"}, "Option --out-dir needs a value."},
        RefusalCase{
            "QuietAndVerbose", {"-q", "-v", "{IN}", "{L}", "{R}"}, "-q and -v exclude each other."},
        RefusalCase{"QualityZero",
                    {"--quality", "0", "{IN}", "{L}", "{R}"},
                    "--quality takes a number from 1 to 100, not 0."},
        RefusalCase{"ShardPastCount",
                    {"--shard", "4/3", "--out-dir", "{OUT}", "{IN}"},
                    "--shard takes K/N with 1 <= K <= N, not 4/3."},
        RefusalCase{"ShardCountedFromOne",
                    {"--shard", "0/3", "--out-dir", "{OUT}", "{IN}"},
                    "--shard takes K/N with 1 <= K <= N, not 0/3."},
        RefusalCase{"MemoryZero",
                    {"--memory", "0", "{IN}", "{L}", "{R}"},
                    "--memory takes a size such as 512M or 4G, not 0."},
        RefusalCase{"MemoryOfUnknownUnit",
                    {"--memory", "4T", "{IN}", "{L}", "{R}"},
                    "--memory takes a size such as 512M or 4G, not 4T."},
        RefusalCase{"MemoryPastTwoToThe64",
                    {"--memory", "17179869184G", "{IN}", "{L}", "{R}"},
                    "--memory takes a size such as 512M or 4G, not 17179869184G."},
        RefusalCase{"MemoryWithoutSize",
                    {"{IN}", "{L}", "{R}", "--memory"},
                    "Option --memory needs a value."},
        RefusalCase{"StdoutWithoutPair",
                    {"{IN}", "-", "{R}"},
                    "- (standard output) takes only a pair: use --pair INPUT -."},
        RefusalCase{"FormatWithNamedOutputs",
                    {"--format", "bmp", "{IN}", "{L}", "{R}"},
                    "--format only with --out-dir or OUTPUT -."},
        RefusalCase{"StdinInBatch",
                    {"--out-dir", "{OUT}", "-"},
                    "- (standard input) has no name for --out-dir."},
        RefusalCase{"NulInListOfLines",
                    {"--files-from", "{NULLIST}", "--out-dir", "{OUT}"},
                    "The list {NULLIST} holds a NUL byte: names that end with NUL need -0.",
                    NulSeparatedList},
        RefusalCase{"ListMissing",
                    {"--files-from", "{LIST}", "--out-dir", "{OUT}"},
                    "Cannot read the list {LIST}."}),
    [](const auto& info) { return info.param.Name; });

// Names that clash, found before any work however they are spelt.
INSTANTIATE_TEST_SUITE_P(
    Clashes, RefusalTest,
    testing::Values(
        RefusalCase{"SameOutputTwice",
                    {"{IN}", "{L}", "{L}"},
                    "{IN}: Output file {L} is already written by {IN}."},
        RefusalCase{"SameOutputSpeltTwoWays",
                    {"{IN}", "{L}", "{OUT}/./../out/l.bmp"},
                    "{IN}: Output file {OUT}/./../out/l.bmp is already written by {IN}."},
        RefusalCase{"OutputThroughDanglingLink",
                    {"{IN}", "{L}", "{LINK}"},
                    "{IN}: Output file {LINK} is already written by {IN}.",
                    LinkToLeft},
        RefusalCase{"OutputHardLinked",
                    {"{IN}", "{L}", "{HARD}"},
                    "{IN}: Output file {HARD} is already written by {IN}.",
                    HardLinkOfLeft},
        RefusalCase{
            "OutputIsInput", {"{IN}", "{IN}", "{R}"}, "{IN}: Output file {IN} is also an input."},
        RefusalCase{"OutputLinksToInput",
                    {"{IN}", "{L}", "{INLINK}"},
                    "{IN}: Output file {INLINK} is also an input.",
                    LinkToInput},
        RefusalCase{"OutputHardLinkOfInput",
                    {"{IN}", "{INHARD}", "{R}"},
                    "{IN}: Output file {INHARD} is also an input.",
                    HardLinkOfInput},
        RefusalCase{"PairOutputIsInput",
                    {"--pair", "{IN}", "{IN}"},
                    "{IN}: Output file {IN} is also an input."},
        RefusalCase{"BatchSameName",
                    {"-j", "4", "--out-dir", "{OUT}", "{IN}", "{IN2}"},
                    "{IN2}: Output file {OUT}/stereo-left.bmp is already written by {IN}.",
                    SecondInput},
        RefusalCase{"BaseWithoutOutDir",
                    {"--base", "{OUT}", "{IN}", "{OUT}/l.bmp", "{OUT}/r.bmp"},
                    "--base only with --out-dir."},
        RefusalCase{"InputOutsideBase",
                    {"--base", "{OUT}", "--out-dir", "{OUT}", "{IN}"},
                    "{IN}: not below the --base folder {OUT}."},
        RefusalCase{"BatchOutputIsLaterInput",
                    {"--out-dir", "{OUT}", "{IN}", "{OUT}/stereo-left.bmp"},
                    "{IN}: Output file {OUT}/stereo-left.bmp is also an input."},
        RefusalCase{"OutDirMissing",
                    {"--out-dir", "{OUT}/none", "{IN}", "{IN2}"},
                    "Output folder {OUT}/none does not exist."},
        RefusalCase{"OutDirIsFile", {"--out-dir", "{IN}", "{L}"}, "{IN} is not a folder."},
        RefusalCase{"UnknownOutputType",
                    {"{IN}", "{OUT}/l.gif", "{R}"},
                    "{OUT}/l.gif: Unknown output type (.gif)."},
        RefusalCase{"PairTypeAsFrame",
                    {"{IN}", "{L}", "{OUT}/r.MPO"},
                    "{OUT}/r.MPO: A .MPO file holds a pair: name it as the only output."},
        RefusalCase{"UnknownFormat",
                    {"--format", "gif", "--out-dir", "{OUT}", "{IN}"},
                    "--format: Unknown output type (.gif)."}),
    [](const auto& info) { return info.param.Name; });

// --layout only for a pair, and never for a Multi-Picture file.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RefusalTest,
    testing::Values(
        RefusalCase{"LayoutForFrames",
                    {"--layout", "tb", "{IN}", "{L}", "{R}"},
                    "--layout only with a pair: --pair or a .jps output."},
        RefusalCase{"LayoutForBatchFrames",
                    {"--layout", "sbs", "--out-dir", "{OUT}", "{IN}"},
                    "--layout only with a pair: --pair or a .jps output."},
        RefusalCase{"UnknownLayout",
                    {"--pair", "--layout", "diagonal", "{IN}", "{OUT}/p.png"},
                    "--layout takes sbs, sbs-half, tb or tb-half, not diagonal."},
        RefusalCase{"LayoutWithoutValue",
                    {"--pair", "{IN}", "{OUT}/p.png", "--layout"},
                    "Option --layout needs a value."},
        RefusalCase{"MpoWithLayout",
                    {"--layout", "tb", "{IN}", "{OUT}/p.mpo"},
                    "{OUT}/p.mpo: A .mpo file holds its frames as two pictures and takes no "
                    "--layout."},
        RefusalCase{"MpoWithTheDefaultLayoutNamed",
                    {"--pair", "--layout", "sbs", "{IN}", "{OUT}/p.mpo"},
                    "{OUT}/p.mpo: A .mpo file holds its frames as two pictures and takes no "
                    "--layout."},
        RefusalCase{"BatchMpoWithLayout",
                    {"--layout", "sbs-half", "--format", "mpo", "--out-dir", "{OUT}", "{IN}"},
                    "--format: A .mpo file holds its frames as two pictures and takes no "
                    "--layout."}),
    [](const auto& info) { return info.param.Name; });

// The same refusals in German.
TEST(RefusalTest, LayoutRefusalsSpeakGerman) {
  // A plain TEST that shares only the suite's name with the fixture above, so it has no parameter.
  // Both runs use one Workspace and pass no locale, which leaves the German default of RunOptions
  // in force.
  Workspace w;
  const std::string input = Put(w.In + "/stereo.bmp", kAnaglyph);
  // Two named outputs are separate frames, so there is no pair for --layout to arrange. This is
  // the German twin of LayoutForFrames.
  const RunResult frames = w.Run({"--layout", "tb", input, w.Out + "/l.bmp", w.Out + "/r.bmp"});
  EXPECT_EQ(frames.ExitStatus, kExitUsage);
  EXPECT_EQ(frames.Err,
            "stereo-split: --layout nur mit einem Paar: --pair oder eine .jps-Ausgabe.\n");
  // A single .mpo output counts as a pair even without --pair, so this run gets past the refusal
  // above and meets the one for Multi-Picture files.
  const RunResult mpo = w.Run({"--layout", "tb", input, w.Out + "/p.mpo"});
  EXPECT_EQ(mpo.ExitStatus, kExitUsage);
  // This refusal concerns one file, so the path comes first, spelt as in the arguments. The
  // --layout refusal above concerns the options and names no file.
  EXPECT_EQ(mpo.Err, "stereo-split: " + w.Out +
                         "/p.mpo: Eine .mpo-Datei enthält ihre Teilbilder als zwei Bilder und "
                         "nimmt kein --layout.\n");
  // Nothing was prepared in the output folder, so it must still be empty after both runs.
  EXPECT_EQ(FilesIn(w.Out), std::set<std::string>{});
}

}  // namespace
