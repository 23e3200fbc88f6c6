/*
 * Checks file access on real files in a temporary folder that each test makes for itself: opening,
 * reads and writes at offsets, identity, locks, and the replacement of a file as a whole. The
 * replacement tests follow one path: new contents go to a temporary file beside the target, which
 * takes the target's name only on a successful commit. They therefore check both the target's
 * bytes and the number of entries in the folder, where one entry means that no temporary file
 * stayed behind. Behaviour that differs between Windows and other systems is chosen by the
 * preprocessor.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/atomic_file.h"
#include "platform/path.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;

// Reads through the standard library and not through File, so that a mistake in File cannot hide
// itself when the tests check what it wrote. Binary mode keeps Windows from translating line ends.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FileTest, OpensCreatesAndRefusesAsAsked) {
  TempDir dir;
  const std::string path = dir.File("table.dbf");
  // Without a creation argument a missing file is not made, and NotFound() tells this failure from
  // the others.
  File missing = File::Open(path, FileAccess::kReadOnly);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_TRUE(missing.NotFound());

  File made = File::Open(path, FileAccess::kReadWrite, FileCreation::kCreateNew);
  ASSERT_TRUE(made.IsOpen());
  EXPECT_TRUE(made.IsRegular());
  // kCreateNew never opens an existing file, even one this process has just made; the error says
  // that it exists, so NotFound() must be false.
  File again = File::Open(path, FileAccess::kReadWrite, FileCreation::kCreateNew);
  EXPECT_FALSE(again.IsOpen());
  EXPECT_EQ(again.error(), std::errc::file_exists);
  EXPECT_FALSE(again.NotFound());

  // A folder can be opened for reading as well, so IsOpen() does not prove that the path names a
  // file; IsRegular() does.
  File folder = File::Open(dir.path(), FileAccess::kReadOnly);
  ASSERT_TRUE(folder.IsOpen());
  EXPECT_FALSE(folder.IsRegular());
}

TEST(FileTest, ReadsAndWritesAtOffsetsAndTruncates) {
  TempDir dir;
  File file = File::Open(dir.File("data"), FileAccess::kReadWrite, FileCreation::kOpenOrCreate);
  ASSERT_TRUE(file.IsOpen());
  ASSERT_TRUE(file.WriteAt("abcdef", 6, 0));
  // Overwrites "cd" in place: the file becomes "abXYef" and its size stays 6.
  ASSERT_TRUE(file.WriteAt("XY", 2, 2));
  EXPECT_EQ(file.Size(), 6);
  char buffer[8] = {};
  EXPECT_EQ(file.ReadAt(buffer, sizeof buffer, 1), 5u);  // fewer only at the end of the file
  EXPECT_EQ(std::string(buffer, 5), "bXYef");
  // A read that starts past the end, here at 100 in a file of 6 bytes, gives 0 bytes.
  EXPECT_EQ(file.ReadAt(buffer, 4, 100), 0u);
  ASSERT_TRUE(file.Truncate(3));
  EXPECT_EQ(file.Size(), 3);
  EXPECT_TRUE(file.FlushData());
  EXPECT_TRUE(file.Close());
  // Truncate(3) kept the first three bytes of "abXYef".
  EXPECT_EQ(ReadFile(dir.File("data")), "abX");
}

TEST(FileTest, WriteReportsTheBytesWritten) {
  TempDir dir;
  const std::string path = dir.File("out.txt");
  File file = File::Open(path, FileAccess::kReadWrite, FileCreation::kCreateNew);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Write("a\rb"), 3u);
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadFile(path), "a\rb");

#if !defined(_WIN32)  // Windows has no device that is always full
  // This device opens like a file but fails each write for lack of space, so the failure has to
  // show in the byte count (0 of 7) and in error(), not in the opening.
  File full = File::Open("/dev/full", FileAccess::kReadWrite);
  ASSERT_TRUE(full.IsOpen());
  EXPECT_EQ(full.Write("no room"), 0u);
  EXPECT_EQ(full.error(), std::errc::no_space_on_device);
#endif
}

TEST(FileTest, IdentityAndLocksFollowTheFileNotThePath) {
  TempDir dir;
  const std::string path = dir.File("locked");
  File first = File::Open(path, FileAccess::kReadWrite, FileCreation::kCreateNew);
  ASSERT_TRUE(first.IsOpen());
#if defined(_WIN32)  // Wine makes no symbolic links; a hard link is a second path all the same
  fs::create_hard_link(path, dir.File("alias"));
#else
  fs::create_symlink(path, dir.File("alias"));
#endif
  File second = File::Open(dir.File("alias"), FileAccess::kReadWrite);
  ASSERT_TRUE(second.IsOpen());
  // Both handles reach one file by different names, so their identities must be equal although
  // their paths are not.
  EXPECT_EQ(first.Identity(), second.Identity());
  EXPECT_TRUE(IsSameFile(path, dir.File("alias")));
  EXPECT_FALSE(IsSameFile(path, dir.File("missing")));

  // Separate opens hold separate locks, as two processes would.
  EXPECT_TRUE(first.TryLock(FileLock::kShared));
  EXPECT_TRUE(second.TryLock(FileLock::kShared));
  // Shared locks live side by side, but the one that first still holds blocks an exclusive one.
  EXPECT_FALSE(second.TryLock(FileLock::kExclusive));
  // Closing gives up the first handle's lock, so the same exclusive request now succeeds, although
  // second had taken a shared lock before.
  first.Close();
  EXPECT_TRUE(second.TryLock(FileLock::kExclusive));
}

TEST(FileTest, CyrillicPathsAndEveryByteValuePassUnchanged) {
  TempDir dir;
  const std::string folder = dir.File("Данные 16 12 2026");
  // The standard library on Windows reads a plain string path in the system code page, not as
  // UTF-8, so the name must be converted; File::Open gets the UTF-8 text as it is.
  ASSERT_TRUE(fs::create_directory(PathFromUtf8(folder)));
  const std::string path = folder + "/Журнал 1.dbf";
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);  // 0x1A, "\n" and "\r" among them
  File file = File::Open(path, FileAccess::kReadWrite, FileCreation::kCreateNew);
  ASSERT_TRUE(file.IsOpen());
  ASSERT_TRUE(file.WriteAt(bytes.data(), bytes.size(), 0));
  // ReadAt fills memory the caller already owns, so the string must have its full size of 256
  // before the read.
  std::string back(bytes.size(), '\0');
  EXPECT_EQ(file.ReadAt(back.data(), back.size(), 0), bytes.size());
  EXPECT_EQ(back, bytes);
  ASSERT_TRUE(file.Close());
  EXPECT_TRUE(fs::is_regular_file(PathFromUtf8(path)));
  EXPECT_EQ(PathToUtf8(PathFromUtf8(path).filename()), "Журнал 1.dbf");

  // Replaced whole under the same Cyrillic name, with no temporary file left beside it.
  EXPECT_EQ(WriteFileAtomically(path, "\x1A\n"), std::nullopt);
  File again = File::Open(path, FileAccess::kReadOnly);
  ASSERT_TRUE(again.IsOpen());
  // Exactly these two bytes must come back: nothing of the 256 earlier ones remains, and 0x1A,
  // which Windows text mode takes as the end of a file, does not stop the read.
  EXPECT_EQ(again.ReadToEnd(), std::optional<std::string>("\x1A\n"));
  EXPECT_EQ(std::distance(fs::directory_iterator(PathFromUtf8(folder)), fs::directory_iterator()),
            1);
}

TEST(FileTest, DifferentFilesHaveDifferentIdentities) {
  TempDir dir;
  File one = File::Open(dir.File("one"), FileAccess::kReadWrite, FileCreation::kCreateNew);
  File two = File::Open(dir.File("two"), FileAccess::kReadWrite, FileCreation::kCreateNew);
  ASSERT_TRUE(one.IsOpen() && two.IsOpen());
  // An empty identity compares unequal to a filled one, so without this check the next line could
  // pass when only one identity was obtained.
  ASSERT_TRUE(one.Identity().has_value());
  EXPECT_NE(one.Identity(), two.Identity());
  EXPECT_FALSE(IsSameFile(dir.File("one"), dir.File("two")));
}

TEST(FileTest, AnExclusiveLockKeepsAnotherProcessOut) {
  TempDir dir;
  const std::string path = dir.File("DATA 1.DBF");
  File held = File::Open(path, FileAccess::kReadWrite, FileCreation::kCreateNew);
  ASSERT_TRUE(held.IsOpen());
  // The lock must be held before the tool starts and stay held until it ends, so held lives to the
  // end of the test.
  ASSERT_TRUE(held.TryLock(FileLock::kExclusive));
  // The tool, as a second process, asks for the same lock when it opens the table to log into.
  const testing::ProgramRun run =
      testing::RunTool({"collect", "--port", "SIM", "--virtual-time", "--count", "1", path});
  EXPECT_EQ(run.status, 1);
  // The table layer's message, then the system's reason (on Windows a lock violation).
  EXPECT_EQ(run.err,
            "Unable to open file \"" + path + "\"\nthe file is in use by another program\n");
  // The refused program must not have written a header or a record: the file is as empty as when
  // it was made.
  EXPECT_EQ(held.Size(), 0);
}

TEST(FileTest, ExecutableFolderHoldsTheRunningProgram) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  // Without a trailing separator, "/" and a name can be appended directly.
  EXPECT_FALSE(folder.ends_with("/"));
#if defined(_WIN32)
  // The name is that of this test's own executable, so renaming the test program means changing
  // both branches.
  EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "platform_file_test.exe"));
#else
  EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "platform_file_test"));
#endif
}

TEST(AtomicFileTest, ReplacesTheTargetWholeAndKeepsItsPermissions) {
  TempDir dir;
  const std::string path = dir.File("INI.ini");
  // The unnamed stream closes at the end of the statement, so "old" is in the file before it is
  // replaced.
  std::ofstream(path) << "old";
#if !defined(_WIN32)  // Windows files have no permission bits
  // Mode 640 differs from the 644 that a new file gets under the common umask 022, so finding it
  // afterwards shows that it was carried over from the old file.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
  EXPECT_EQ(WriteFileAtomically(path, "new contents"), std::nullopt);
  EXPECT_EQ(ReadFile(path), "new contents");
#if !defined(_WIN32)
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFileTest, WriterInPiecesReplacesTheTargetOnlyWhenCommitted) {
  TempDir dir;
  const std::string path = dir.File("report.xls");
  std::ofstream(path) << "old";
  // Pieces of 1 MiB past the point where the writer starts them on their way to the disk.
  std::string expected;
  {
    ReplacingFile writer(path);
    ASSERT_EQ(writer.failure(), std::nullopt);
    // Ten pieces from 'a' to 'j' make 10 MiB; each has its own letter, so a lost or swapped piece
    // shows in the comparison.
    for (char c = 'a'; c < 'a' + 10; ++c) {
      const std::string piece(1 << 20, c);
      ASSERT_TRUE(writer.Write(piece));
      expected += piece;
    }
    // Until the commit, a reader of the target still finds the old contents, however much has been
    // written.
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(writer.Commit(), std::nullopt);
  }
  EXPECT_EQ(ReadFile(path), expected);
  {
    ReplacingFile abandoned(path);  // never committed: a failed export
    ASSERT_TRUE(abandoned.Write("partial"));
  }
  EXPECT_EQ(ReadFile(path), expected);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFileTest, FailuresNameTheirStepAndLeaveNothingBehind) {
  TempDir dir;
  // Gives the failed step as a number that EXPECT_EQ can compare and print; -1 stands for success.
  const auto step = [](const std::optional<ReplaceFailure>& failure) {
    return failure ? static_cast<int>(failure->step) : -1;
  };
  // The parent folders do not exist, so no temporary file can be made beside the target.
  EXPECT_EQ(step(WriteFileAtomically(dir.File("no/such/folder/x"), "x")),
            static_cast<int>(ReplaceStep::kCreate));
  // A folder that is not empty stands in the target's place: the temporary file can be made beside
  // it, but cannot be renamed over it. The folder must survive, and the temporary file must be
  // gone.
  fs::create_directory(dir.File("taken"));
  fs::create_directory(dir.File("taken/inside"));
  EXPECT_EQ(step(WriteFileAtomically(dir.File("taken"), "x")),
            static_cast<int>(ReplaceStep::kRename));
  EXPECT_TRUE(fs::is_directory(dir.File("taken")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A library that writes by name (libxlsxwriter, the table layer) gets the temporary file's path;
// a file it left empty was written elsewhere, and must not take the target's place.
TEST(AtomicFileTest, LentPathReplacesTheTargetOnceWrittenAndNeverWhenLeftEmpty) {
  TempDir dir;
  const std::string path = dir.File("report.xlsx");
  std::ofstream(path) << "old";
  {
    ReplacingFile file(path);
    const std::string temp = file.LendPath();
    // The temporary file must be in the target's folder, because a rename replaces a file in one
    // step only within one file system.
    EXPECT_EQ(fs::path(temp).parent_path(), fs::path(dir.path()));
    EXPECT_TRUE(fs::is_regular_file(temp));  // made before the writer starts
    std::ofstream(temp, std::ios::binary | std::ios::trunc) << "new";
    EXPECT_EQ(file.Commit(), std::nullopt);
  }
  EXPECT_EQ(ReadFile(path), "new");
  {
    ReplacingFile file(path);
    // Nothing is written to the lent path, so the commit must fail and leave "new" in place.
    file.LendPath();
    const std::optional<ReplaceFailure> failure = file.Commit();
    ASSERT_NE(failure, std::nullopt);
    EXPECT_EQ(static_cast<int>(failure->step), static_cast<int>(ReplaceStep::kEmpty));
  }
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // A path that ends in a separator names no file: refused before anything is made.
  ReplacingFile folder(dir.path() + "/");
  ASSERT_NE(folder.failure(), std::nullopt);
  EXPECT_EQ(static_cast<int>(folder.failure()->step), static_cast<int>(ReplaceStep::kCreate));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFileTest, TemporaryNamesAreHiddenBesideTheTargetAndNeverRepeat) {
  TempDir dir;
  const std::string target = dir.File("report.xls");
  const std::string first = TemporarySiblingPath(target);
  const std::string second = TemporarySiblingPath(target);
  EXPECT_NE(first, second);
  EXPECT_EQ(fs::path(first).parent_path(), fs::path(dir.path()));
  EXPECT_TRUE(fs::path(first).filename().string().starts_with(".report.xls."));
  EXPECT_TRUE(first.ends_with(".tmp"));
  // The leading dot, 250 characters and ".tmp" already make 255, before the part that tells one
  // name from the next. Common file systems allow 255 for a name, so the long name has to be
  // shortened.
  const std::string long_name = std::string(250, 'n');
  EXPECT_LT(fs::path(TemporarySiblingPath(dir.File(long_name))).filename().string().size(), 255u);
}

}  // namespace
}  // namespace ionlog
