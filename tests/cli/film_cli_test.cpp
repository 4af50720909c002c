// Films through the built tool: each form and layout with FFmpeg's own
// tools making the clips and reading the outputs back, the failures a film
// can have, an interrupt mid-film, and the frames counted on a terminal.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace cli_testing;

const RunOptions kEnglish{.Locale = {"LC_ALL=C"}};

// What a command printed on stdout, and whether it succeeded. The names are
// the tests' own temporary paths, which need no quoting.
struct CommandResult {
  bool Ok = false;
  std::string Out;
};

CommandResult Command(const std::string& line) {
  CommandResult result;
  FILE* pipe = ::popen((line + " 2>/dev/null").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    result.Out.append(buffer, got);
  }
  result.Ok = ::pclose(pipe) == 0;
  return result;
}

bool HaveFfmpeg() { return Command("ffmpeg -version").Ok && Command("ffprobe -version").Ok; }

#define SKIP_WITHOUT_FFMPEG() \
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed"

// A coloured test pattern as the anaglyph, with a tone beside it.
std::string MakeClip(const std::string& path, int frames, const std::string& size = "160x120") {
  const CommandResult made =
      Command("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size +
              ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -frames:v " +
              std::to_string(frames) +
              " -shortest -c:v libx264 -preset ultrafast -pix_fmt yuv420p " + "-c:a aac " + path);
  EXPECT_TRUE(made.Ok) << "ffmpeg could not make " << path;
  return path;
}

// "width,height,frames,codec" of the first video stream.
std::string VideoOf(const std::string& path) {
  std::string out = Command(
                        "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                        "stream=width,height,nb_read_packets,codec_name -of "
                        "csv=p=0:nk=1 " +
                        path)
                        .Out;
  while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
  return out;
}

// The streams' types in order, as "video audio".
std::string StreamTypesOf(const std::string& path) {
  const std::string out =
      Command("ffprobe -v error -show_entries stream=codec_type -of default=nw=1 " + path).Out;
  std::string types;
  const std::regex type("codec_type=(\\w+)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), type); it != std::sregex_iterator();
       ++it) {
    types += (types.empty() ? "" : " ") + (*it)[1].str();
  }
  return types;
}

struct FormCase {
  const char* Name;
  std::vector<std::string> Options;
  std::vector<std::string> Outputs;
  std::string Video;  // what VideoOf says of every output
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.Name; }

class FilmFormTest : public testing::TestWithParam<FormCase> {};

// Every output keeps the input's frames and its sound; its size follows the
// layout and its codec the container and --lossless.
TEST_P(FilmFormTest, WritesEachOutputWithTheFramesAndTheSound) {
  SKIP_WITHOUT_FFMPEG();
  const FormCase& c = GetParam();
  Workspace w;
  const std::string clip = MakeClip(w.In + "/clip.mp4", 30);
  std::vector<std::string> args = c.Options;
  args.push_back(clip);
  for (const std::string& output : c.Outputs) args.push_back(w.Out + "/" + output);
  const RunResult run = w.Run(args, kEnglish);
  ASSERT_EQ(run.ExitStatus, kExitSuccess) << run.Err;
  EXPECT_EQ(run.Err, "");
  for (const std::string& output : c.Outputs) {
    EXPECT_EQ(VideoOf(w.Out + "/" + output), c.Video) << output;
    EXPECT_EQ(StreamTypesOf(w.Out + "/" + output), "video audio") << output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FilmFormTest,
    testing::Values(FormCase{"TwoFilms", {}, {"l.mp4", "r.mp4"}, "h264,160,120,30"},
                    FormCase{"TwoMatroskaFilms", {}, {"l.mkv", "r.mkv"}, "h264,160,120,30"},
                    FormCase{"Lossless", {"--lossless"}, {"l.mkv", "r.mkv"}, "ffv1,160,120,30"},
                    FormCase{"PairSideBySide", {"--pair"}, {"p.mp4"}, "h264,320,120,30"},
                    FormCase{"PairSideBySideHalf",
                             {"--pair", "--layout", "sbs-half"},
                             {"p.mkv"},
                             "h264,160,120,30"},
                    FormCase{"PairTopAndBottom",
                             {"--pair", "--layout", "tb", "--flip"},
                             {"p.mp4"},
                             "h264,160,240,30"},
                    FormCase{"PairTopAndBottomHalf",
                             {"--pair", "--layout", "tb-half"},
                             {"p.mkv"},
                             "h264,160,120,30"}),
    [](const auto& info) { return info.param.Name; });

TEST(FilmBatchTest, NamesTheFilmsAfterTheInputAndNoClobberSkipsThem) {
  SKIP_WITHOUT_FFMPEG();
  Workspace w;
  const std::string clip = MakeClip(w.In + "/holiday.mov", 10);
  const std::vector<std::string> args{"--out-dir", w.Out, "--format", "mp4", clip};
  const RunResult first = w.Run(args, kEnglish);
  ASSERT_EQ(first.ExitStatus, kExitSuccess) << first.Err;
  EXPECT_EQ(FilesIn(w.Out), (std::set<std::string>{"holiday-left.mp4", "holiday-right.mp4"}));
  std::vector<std::string> again = args;
  again.insert(again.begin(), "-n");
  const RunResult second = w.Run(again, kEnglish);
  EXPECT_EQ(second.ExitStatus, kExitSuccess);
  EXPECT_EQ(second.Err, "stereo-split: 0 written, 1 skipped, 0 failed\n");
}

TEST(FilmStreamTest, ReadsAFilmOnStandardInputAndWritesAPairToStandardOutput) {
  SKIP_WITHOUT_FFMPEG();
  Workspace w;
  const std::string clip = MakeClip(w.In + "/clip.mkv", 12);
  const std::string out = w.Root.File("pair.mkv");
  const RunResult run = w.Run({"--pair", "--format", "mkv", "-", "-"},
                              {.Locale = {"LC_ALL=C"}, .Stdin = clip, .Stdout = out});
  ASSERT_EQ(run.ExitStatus, kExitSuccess) << run.Err;
  EXPECT_EQ(VideoOf(out), "h264,320,120,12");
}

// --anaglyph auto tells a film's scheme from its frames, as a picture's: a
// wavy texture whose green is shifted against its red and blue.
TEST(FilmSchemeTest, FindsTheSchemeOfAGreenMagentaFilm) {
  SKIP_WITHOUT_FFMPEG();
  Workspace w;
  const std::string clip = w.In + "/gm.mp4";
  ASSERT_TRUE(Command("ffmpeg -v error -y -f lavfi -i \"color=c=gray:s=320x240:r=25,"
                      "geq=lum='128+100*sin(X/7)*cos(Y/9)+random(1)*40':cb=128:cr=128\" "
                      "-frames:v 30 -filter_complex \"[0:v]format=gbrp,split[l][r];"
                      "[r]crop=iw-12:ih:12:0,pad=iw+12:ih:0:0[rs];"
                      "[l][rs]mergeplanes=0x001112:gbrp\" -c:v libx264 -pix_fmt yuv444p -crf 12 " +
                      clip)
                  .Ok);
  const RunResult run =
      w.Run({"-v", "--anaglyph", "auto", clip, w.Out + "/l.mp4", w.Out + "/r.mp4"}, kEnglish);
  ASSERT_EQ(run.ExitStatus, kExitSuccess) << run.Err;
  EXPECT_EQ(LinesOf(run.Err), (Lines{"stereo-split: " + clip + ": green-magenta anaglyph found",
                                     "stereo-split: " + w.Out + "/l.mp4 written",
                                     "stereo-split: " + w.Out + "/r.mp4 written"}));
}

// Flips a bit of every `step`-th byte of 20000 from a third into the file.
void FlipBits(const std::string& path, std::streamoff step) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  const auto size = static_cast<std::streamoff>(fs::file_size(path));
  for (std::streamoff at = size / 3; at < size / 3 + 20000 && at < size; at += step) {
    file.seekg(at);
    const char byte = static_cast<char>(file.get() ^ 0x10);
    file.seekp(at);
    file.put(byte);
  }
}

// Each failure is one line for its input, and the input leaves no output.
TEST(FilmFailureTest, SaysWhatIsWrongAndWritesNothing) {
  SKIP_WITHOUT_FFMPEG();
  Workspace w;
  const std::string clip = MakeClip(w.In + "/clip.mkv", 40, "320x240");
  // Matroska keeps its index at the end: half of it still opens, then ends.
  const std::string cut = w.In + "/cut.mkv";
  fs::copy_file(clip, cut);
  fs::resize_file(cut, fs::file_size(clip) / 2);
  const std::string tone = w.In + "/tone.mka";
  ASSERT_TRUE(Command("ffmpeg -v error -y -f lavfi -i sine=duration=1 -c:a pcm_s16le " + tone).Ok);
  const std::string picture = Put(w.In + "/picture.bmp", kAnaglyph);
  // MPEG-4 Part 2 with a few bits flipped: its frame-threaded decoder once
  // aborted the whole process on it.
  const std::string damaged = w.In + "/damaged.avi";
  ASSERT_TRUE(Command("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v "
                      "100 -c:v mpeg4 -threads 1 " +
                      damaged)
                  .Ok);
  FlipBits(damaged, 997);
  // Matroska's demuxer reads on past broken bytes, dropping the frames there,
  // and says so only in its log.
  const std::string resynced = w.In + "/resynced.webm";
  ASSERT_TRUE(Command("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v "
                      "100 -c:v libvpx-vp9 -deadline realtime " +
                      resynced)
                  .Ok);
  FlipBits(resynced, 37);
  // Sound MP4 cannot hold is not dropped; nor is a video stream without a
  // frame that decodes taken for a film.
  const std::string pcm = w.In + "/pcm.mov";
  ASSERT_TRUE(Command("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i "
                      "sine=duration=1 -frames:v 25 -c:v libx264 -c:a pcm_s16le " +
                      pcm)
                  .Ok);
  const std::string empty = w.In + "/empty.mkv";
  ASSERT_TRUE(Command("ffmpeg -v error -y -i " + clip +
                      " -map 0 -c copy -bsf:v noise=dropamount=1 " + empty)
                  .Ok);

  struct Case {
    std::string Input;
    std::vector<std::string> Outputs;
    std::string Line;  // a pattern
  };
  const std::vector<Case> cases = {
      {cut,
       {"l.mkv", "r.mkv"},
       "stereo-split: " + cut + ": The film is damaged at 0:00:0\\d\\.\\d{3}: .+\\.\n"},
      {tone, {"l.mkv", "r.mkv"}, "stereo-split: " + tone + ": The file holds no video stream\\.\n"},
      {picture,
       {"l.mp4", "r.mp4"},
       "stereo-split: " + picture +
           ": This is a picture, not a film: \\.mp4 and \\.mkv outputs take only films\\.\n"},
      {clip,
       {"l.png", "r.png"},
       "stereo-split: " + clip +
           ": This is a film: its outputs must be \\.mp4 or \\.mkv files\\.\n"},
      {damaged,
       {"l.mkv", "r.mkv"},
       "stereo-split: " + damaged + ": The film is damaged at 0:00:0\\d\\.\\d{3}: .+\\.\n"},
      {resynced,
       {"l.mkv", "r.mkv"},
       "stereo-split: " + resynced + ": The film is damaged at 0:00:0\\d\\.\\d{3}: .+\\.\n"},
      {pcm,
       {"l.mp4", "r.mp4"},
       "stereo-split: " + pcm +
           ": The film could not be converted: pcm_s16le audio cannot be copied into MP4 "
           "\\(MPEG-4 Part 14\\); Matroska \\(\\.mkv\\) takes it\\.\n"},
      {empty,
       {"l.mp4", "r.mp4"},
       "stereo-split: " + empty +
           ": The film is damaged at 0:00:00\\.000: no frame of the video could be decoded\\.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Input);
    const RunResult run =
        w.Run({c.Input, w.Out + "/" + c.Outputs[0], w.Out + "/" + c.Outputs[1]}, kEnglish);
    EXPECT_EQ(run.ExitStatus, kExitSomeFailed);
    EXPECT_TRUE(std::regex_match(run.Err, std::regex(c.Line))) << run.Err;
    EXPECT_EQ(FilesIn(w.Out), std::set<std::string>{});
  }
}

// A film waits for its memory as a picture does, and one that could never
// have it fails with its own sentence, writing nothing.
TEST(FilmBudgetTest, RefusesAFilmThatNeedsMoreThanTheRunMayUse) {
  SKIP_WITHOUT_FFMPEG();
  Workspace w;
  const std::string clip = MakeClip(w.In + "/clip.mp4", 5);
  const RunResult run =
      w.Run({"--memory", "64M", clip, w.Out + "/l.mp4", w.Out + "/r.mp4"}, kEnglish);
  EXPECT_EQ(run.ExitStatus, kExitSomeFailed);
  EXPECT_TRUE(std::regex_match(
      run.Err, std::regex("stereo-split: " + clip +
                          ": Converting this film takes \\d+ MiB of memory, more than this run "
                          "may use: 64 MiB\\.\n")))
      << run.Err;
  EXPECT_EQ(FilesIn(w.Out), std::set<std::string>{});
}

// Refused before any work: a film beside a picture, a depth map of a film.
TEST(FilmRefusalTest, RefusesOutputsThatCannotAllBeFilms) {
  Workspace w;
  const std::string input = Put(w.In + "/a.bmp", kAnaglyph);
  const RunResult mixed = w.Run({input, w.Out + "/l.mp4", w.Out + "/r.png"}, kEnglish);
  EXPECT_EQ(mixed.ExitStatus, kExitUsage);
  EXPECT_EQ(mixed.Err, "stereo-split: " + w.Out +
                           "/r.png: A film output beside a picture output: one input's outputs "
                           "are all films or all pictures.\n");
  const RunResult depth = w.Run({"--depth", input, w.Out + "/l.mkv", w.Out + "/r.mkv"});
  EXPECT_EQ(depth.ExitStatus, kExitUsage);
  EXPECT_EQ(depth.Err, "stereo-split: " + w.Out +
                           "/l.mkv: --depth schreibt die Disparitätskarte eines Bildes, die eine "
                           "Filmausgabe nicht fassen kann.\n");
  EXPECT_EQ(FilesIn(w.Out), std::set<std::string>{});
}

TEST(FilmInterruptTest, StopsMidFilmAndLeavesNothing) {
  SKIP_WITHOUT_FFMPEG();
  Workspace w;
  const std::string clip = MakeClip(w.In + "/long.mp4", 1500, "320x240");
  RunningTool tool({"--pair", clip, w.Out + "/p.mkv"}, w.Root.Path(), kEnglish);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!tool.HoldsFileIn(w.Out) && !tool.EndedOrWaitsForALock() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  tool.Send(SIGINT);
  const RunResult stopped = tool.Wait();
  EXPECT_EQ(stopped.ExitStatus, 130) << "the film was done before the signal came";
  EXPECT_EQ(stopped.Err, "stereo-split: interrupted by SIGINT\n");
  EXPECT_EQ(FilesIn(w.Out), std::set<std::string>{});
}

// On a terminal a film's frames are counted against its length.
TEST(FilmProgressTest, CountsTheFramesOnATerminal) {
  SKIP_WITHOUT_FFMPEG();
  Workspace w;
  const std::string clip = MakeClip(w.In + "/clip.mp4", 50);
  const RunResult run = RunStereoSplitOnTerminal({clip, w.Out + "/l.mp4", w.Out + "/r.mp4"});
  EXPECT_EQ(run.ExitStatus, kExitSuccess) << run.Err;
  EXPECT_TRUE(std::regex_search(run.Err, std::regex("Bilder \\d+/50"))) << run.Err;
}

}  // namespace
