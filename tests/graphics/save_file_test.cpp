/*
 * Checks how an output file is replaced: the new contents go to a temporary beside the target,
 * which takes the target's name on commit. ReplaceFile does this for one file, while TPendingFile
 * splits it into Write, Finish and CommitTogether so that a left and a right frame appear
 * together. Hooks for writing, flushing and the step between commits let the tests fail at a
 * chosen moment. After a failure the old contents must still be there and no temporary may remain.
 * The hooks outlast a single test, so each test that sets one must put it back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "graphics/exceptions.h"
#include "graphics/safe_file.h"
#include "support/bmp_builder.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::vector<std::uint8_t> kOld = {'o', 'l', 'd'};
// Twelve bytes against the three of kOld, so the size alone tells which contents a file holds.
const std::string kNew = "new contents";

// ReplaceFile takes a list of pieces; here it is a list of one.
void Replace(const std::string& path) {
  const std::span<const std::byte> piece = std::as_bytes(std::span(kNew));
  graphics::ReplaceFile(path, std::span(&piece, 1));
}

// Counts hidden names too, so a leftover temporary shows up as one entry too many.
std::size_t EntriesIn(const std::string& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const graphics::Exception& error) {
    return error.Message();
  }
  return "no error";
}

TEST(ReplaceFileTest, ReplacesAnExistingFileAndKeepsItsMode) {
  TempDir dir;
  const std::string target = dir.File("frame.bmp");
  WriteFile(target, kOld);
  // Unlike the 0644 that a new file gets under the common umask 022, so the mode checked below
  // must have been taken over from the old file.
  fs::permissions(target, fs::perms(0640));
  Replace(target);
  EXPECT_EQ(ReadFile(target), std::vector<std::uint8_t>(kNew.begin(), kNew.end()));
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);  // no temporary file left
}

TEST(ReplaceFileTest, WritesThroughASymbolicLink) {
  TempDir dir;
  WriteFile(dir.File("real.bmp"), kOld);
  // A relative link, resolved from the folder that holds it. Renaming onto the link's own name
  // would turn it into a plain file and leave real.bmp old.
  fs::create_symlink("real.bmp", dir.File("link.bmp"));
  Replace(dir.File("link.bmp"));
  EXPECT_TRUE(fs::is_symlink(dir.File("link.bmp")));
  EXPECT_EQ(ReadFile(dir.File("real.bmp")).size(), kNew.size());
}

TEST(ReplaceFileTest, TargetsThatCannotBeCreated) {
  TempDir dir;
  WriteFile(dir.File("readonly.bmp"), kOld);
  // A rename needs write permission on the folder, not on the file it replaces, so a read-only
  // target has to be refused by a check of its own.
  fs::permissions(dir.File("readonly.bmp"), fs::perms(0444));
  fs::create_directory(dir.File("folder.bmp"));
  const std::string cases[] = {dir.File("missing/frame.bmp"), dir.File("folder.bmp"),
                               dir.File("readonly.bmp")};
  for (const std::string& target : cases) {
    EXPECT_EQ(MessageOf([&] { Replace(target); }),
              "Datei " + target + " kann nicht erstellt werden");
  }
  EXPECT_EQ(ReadFile(dir.File("readonly.bmp")), kOld);
  // The file and the folder made above, and nothing left by the three refused saves.
  EXPECT_EQ(EntriesIn(dir.Path()), 2u);
}

TEST(ReplaceFileTest, FolderWithoutWritePermission) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  TempDir dir;
  fs::create_directory(dir.File("locked"));
  fs::permissions(dir.File("locked"), fs::perms(0555));
  const std::string target = dir.File("locked/frame.bmp");
  EXPECT_EQ(MessageOf([&] { Replace(target); }), "Datei " + target + " kann nicht erstellt werden");
}

// Puts up to four bytes into the file but reports 0 written, so the temporary is partly filled
// when the save gives up. A caller that simply retried on 0 would loop without end.
long ShortWrite(int fd, const void* data, std::size_t count) {
  return ::write(fd, data, count > 4 ? 4 : count) > 0 ? 0 : -1;  // then "disk full"
}

long FailingWrite(int, const void*, std::size_t) {
  errno = EIO;
  return -1;
}

TEST(ReplaceFileTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  for (auto write : {&ShortWrite, &FailingWrite}) {
    TempDir dir;
    WriteFile(dir.File("frame.bmp"), kOld);
    graphics::SetWriteFunctionForTesting(write);
    const std::string message = MessageOf([&] { Replace(dir.File("frame.bmp")); });
    // Put back before the checks, because ReplaceFile would otherwise go on failing in later
    // tests.
    graphics::SetWriteFunctionForTesting(nullptr);
    EXPECT_EQ(message, "Stream-Write-Fehler");
    EXPECT_EQ(ReadFile(dir.File("frame.bmp")), kOld);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
  }
}

// With no old file to keep, the folder must end up empty: not even an empty new.bmp may stay.
TEST(ReplaceFileTest, FailedWriteOfANewFileLeavesNothing) {
  TempDir dir;
  graphics::SetWriteFunctionForTesting(&FailingWrite);
  EXPECT_THROW(Replace(dir.File("new.bmp")), graphics::EWriteError);
  graphics::SetWriteFunctionForTesting(nullptr);
  EXPECT_EQ(EntriesIn(dir.Path()), 0u);
}

// Records what was flushed: the descriptor's file, or "folder" for a folder.
std::vector<std::string> g_synced;

// Only a descriptor arrives here, so fstat tells a folder from a file. The real fsync still runs
// and its result is passed on.
int RecordingSync(int fd) {
  struct stat info {};
  ::fstat(fd, &info);
  g_synced.push_back(S_ISDIR(info.st_mode) ? "folder" : "file");
  return ::fsync(fd);
}

// The first save creates the file and has no old contents to lose, so it flushes nothing. The
// second replaces it and flushes the file, so that its name cannot come to stand for data not yet
// on disk, then the folder, which records the rename.
TEST(ReplaceFileTest, FlushesBeforeTheRenameOnlyWhenAFileIsReplaced) {
  TempDir dir;
  graphics::SetSyncFunctionForTesting(&RecordingSync);
  g_synced.clear();
  Replace(dir.File("new.bmp"));
  const std::vector<std::string> forNewFile = g_synced;
  g_synced.clear();
  Replace(dir.File("new.bmp"));
  const std::vector<std::string> forReplacement = g_synced;
  graphics::SetSyncFunctionForTesting(nullptr);

  EXPECT_TRUE(forNewFile.empty());
  EXPECT_EQ(forReplacement, (std::vector<std::string>{"file", "folder"}));
}

int FailingSync(int) {
  errno = EIO;
  return -1;
}

// A failed flush counts as a failed write: the replacement is given up while the old file still
// has its name.
TEST(ReplaceFileTest, FailedFlushKeepsTheOldFile) {
  TempDir dir;
  WriteFile(dir.File("frame.bmp"), kOld);
  graphics::SetSyncFunctionForTesting(&FailingSync);
  const std::string message = MessageOf([&] { Replace(dir.File("frame.bmp")); });
  graphics::SetSyncFunctionForTesting(nullptr);
  EXPECT_EQ(message, "Stream-Write-Fehler");
  EXPECT_EQ(ReadFile(dir.File("frame.bmp")), kOld);
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

// The entries a user sees: none of a save's temporaries.
std::size_t OutputsIn(const std::string& folder) {
  return static_cast<std::size_t>(std::count_if(
      fs::directory_iterator(folder), fs::directory_iterator(),
      [](const fs::directory_entry& e) { return !e.path().filename().string().starts_with("."); }));
}

TEST(PendingFileTest, OutputsAppearTogetherOrNotAtAll) {
  TempDir dir;
  {
    graphics::TPendingFile left(dir.File("l.bmp")), right(dir.File("r.bmp"));
    left.Write(std::as_bytes(std::span(kNew)));
    left.Finish();
    // Finishing alone publishes nothing. Dot names are left out of this count because a temporary
    // may still be visible in the folder.
    EXPECT_EQ(OutputsIn(dir.Path()), 0u);
  }  // the right one failed before it was finished: both are abandoned
  EXPECT_EQ(EntriesIn(dir.Path()), 0u);

  graphics::TPendingFile left(dir.File("l.bmp")), right(dir.File("r.bmp"));
  left.Write(std::as_bytes(std::span(kNew)));
  // Twelve bytes written from offset 2 make a file of 14, the gap included.
  right.WriteAt(std::as_bytes(std::span(kNew)), 2);
  left.Finish();
  right.Finish();
  // The order in the array is the order of the commit, which the removed-folder cases below depend
  // on.
  graphics::TPendingFile* const both[] = {&left, &right};
  graphics::CommitTogether(both);
  EXPECT_EQ(ReadFile(dir.File("l.bmp")).size(), kNew.size());
  EXPECT_EQ(ReadFile(dir.File("r.bmp")).size(), kNew.size() + 2);
  EXPECT_EQ(EntriesIn(dir.Path()), 2u);
}

// A commit of a left frame in folder a/ and a right one in b/, where b/ is
// removed at a chosen moment: before the commit (while the picture was
// read) or after the left frame was put in place.
std::string g_removeAfterStep;

// The step hook is given just a file name, so the folder to remove comes from the global. While
// that is empty the hook does nothing, as in the cases that remove b/ before the commit.
void RemoveFolderAfterStep(const std::string& fileName) {
  if (!g_removeAfterStep.empty() && fileName.ends_with("l.bmp")) fs::remove_all(g_removeAfterStep);
}

struct RemovedFolderCase {
  const char* Name;
  bool OldLeft;         // a/l.bmp exists before the commit
  bool BetweenCommits;  // b/ goes after l.bmp is in place, else before the commit
  bool Named = false;   // temporaries as on filesystems without unnamed files
};

class RemovedFolderTest : public testing::TestWithParam<RemovedFolderCase> {};

// The right frame cannot be put in place because its folder is gone. A left frame already in place
// must be taken back: its old contents return if there were any, otherwise the new file
// disappears.
TEST_P(RemovedFolderTest, LeavesEveryOldOutputAsItWas) {
  const RemovedFolderCase& c = GetParam();
  TempDir dir;
  fs::create_directory(dir.File("a"));
  fs::create_directory(dir.File("b"));
  if (c.OldLeft) WriteFile(dir.File("a/l.bmp"), kOld);
  graphics::SetUnnamedTemporariesForTesting(!c.Named);
  graphics::TPendingFile left(dir.File("a/l.bmp")), right(dir.File("b/r.bmp"));
  left.Write(std::as_bytes(std::span(kNew)));
  right.Write(std::as_bytes(std::span(kNew)));
  left.Finish();
  right.Finish();
  if (c.BetweenCommits) {
    g_removeAfterStep = dir.File("b");
  } else {
    fs::remove_all(dir.File("b"));
  }
  graphics::SetCommitStepForTesting(&RemoveFolderAfterStep);
  graphics::TPendingFile* const both[] = {&left, &right};
  const std::string message = MessageOf([&] { graphics::CommitTogether(both); });
  // These settings hold for the whole process, so they are put back for the tests that follow.
  graphics::SetCommitStepForTesting(nullptr);
  graphics::SetUnnamedTemporariesForTesting(true);
  g_removeAfterStep.clear();

  EXPECT_EQ(message, "Datei " + dir.File("b/r.bmp") + " kann nicht erstellt werden");
  if (c.OldLeft) {
    EXPECT_EQ(ReadFile(dir.File("a/l.bmp")), kOld);
    // One entry means that no temporary or saved copy of the old file stays beside it.
    EXPECT_EQ(EntriesIn(dir.File("a")), 1u);
  } else {
    EXPECT_EQ(EntriesIn(dir.File("a")), 0u);
  }
}

// The names become part of the test names, where googletest accepts letters, digits and
// underscores but no spaces.
INSTANTIATE_TEST_SUITE_P(
    Commits, RemovedFolderTest,
    testing::Values(RemovedFolderCase{"ReplacingBeforeTheCommit", true, false},
                    RemovedFolderCase{"ReplacingBetweenTheCommits", true, true},
                    RemovedFolderCase{"NewBetweenTheCommits", false, true},
                    RemovedFolderCase{"NamedReplacingBeforeTheCommit", true, false, true},
                    RemovedFolderCase{"NamedReplacingBetweenTheCommits", true, true, true},
                    RemovedFolderCase{"NamedNewBetweenTheCommits", false, true, true}),
    [](const auto& info) { return info.param.Name; });

// A killed process's temporaries carry its id; the next commit into their
// folder removes those that no live process holds an flock on.
TEST(PendingFileTest, CommitRemovesOnlyTheTemporariesOfGoneOwners) {
  TempDir dir;
  // A temporary is named with a dot, the target's name, .stereo-, a process number and six more
  // characters. The lookalikes each break one part of that: three characters at the end, a letter
  // for the number, or no leading dot.
  const std::string stale = dir.File(".frame.bmp.stereo-4242-a1b2c3");
  const std::string held = dir.File(".frame.bmp.stereo-4243-d4e5f6");
  const std::string lookalikes[] = {dir.File(".frame.bmp.stereo-4242-abc"),
                                    dir.File(".frame.bmp.stereo-x-abcdef"),
                                    dir.File("frame.bmp.stereo-4242-abcdef")};
  for (const std::string& name : {stale, held}) WriteFile(name, kOld);
  for (const std::string& name : lookalikes) WriteFile(name, kOld);
  // flock belongs to the open file, not to the process, so this lock keeps the sweep off even
  // though both run in the same process.
  const int holder = ::open(held.c_str(), O_RDWR);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  Replace(dir.File("frame.bmp"));
  ::close(holder);

  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(held));
  for (const std::string& name : lookalikes) EXPECT_TRUE(fs::exists(name)) << name;
}

// Abandoning is for good, so it runs in a child process of its own.
int AbandonThenCommit(const TempDir& dir) {
  // One file is finished and the other is not, so abandoning is tried on both states.
  graphics::TPendingFile a(dir.File("a.bmp"));
  graphics::TPendingFile b(dir.File("b.bmp"));
  a.Finish();
  graphics::AbandonAllPendingFiles();
  // Counted while both objects are alive, so the removal is not the work of their destructors.
  const bool empty = EntriesIn(dir.Path()) == 0;
  graphics::TPendingFile* const one[] = {&a};
  const std::string message = MessageOf([&] { graphics::CommitTogether(one); });
  return empty && message == "Datei " + dir.File("a.bmp") + " kann nicht erstellt werden" ? 0 : 1;
}

TEST(PendingFileTest, AbandoningRemovesEveryTemporaryAndRefusesLaterCommits) {
  TempDir dir;
  // The result travels as the exit code. std::exit does not destroy local objects, so the child
  // leaves without running the destructor of its copy of dir.
  EXPECT_EXIT(std::exit(AbandonThenCommit(dir)), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(EntriesIn(dir.Path()), 0u);
}

}  // namespace
