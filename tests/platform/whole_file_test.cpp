#include "platform/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <ostream>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

size_t Entries(const fs::path& folder) { return size_t(std::distance(fs::directory_iterator(folder), {})); }

TEST(WholeFile, ANewFileIsWrittenWithTheUsualPermissions) {
  TempFolder folder;
  const mode_t old = ::umask(022);
  int error = -1;
  EXPECT_TRUE(WriteWholeFile(folder.File("new.bin"), std::string_view("abc"), &error));
  ::umask(old);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ReadWholeFile(folder.File("new.bin")), "abc");
  EXPECT_EQ(fs::status(folder.File("new.bin")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(Entries(folder.Path()), 1u);
}

TEST(WholeFile, AReplacedFileKeepsItsPermissionsAndALinkItsTarget) {
  TempFolder folder;
  const std::string target = folder.Write("target.hex", "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(folder.File("sub"));
  fs::create_symlink(target, folder.File("sub/link.hex"));

  EXPECT_TRUE(WriteWholeFile(folder.File("sub/link.hex"), std::string_view("new")));
  EXPECT_TRUE(fs::is_symlink(folder.File("sub/link.hex")));
  EXPECT_EQ(ReadWholeFile(target), "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Entries(folder.Path()), 2u);
  EXPECT_EQ(Entries(folder.File("sub")), 1u);
}

TEST(WholeFile, AFailedSaveLeavesTheOldFileAndNothingElse) {
  TempFolder folder;
  const std::string path = folder.Write("keep.bin", "old");
  fs::create_directory(folder.File("taken"));
  ASSERT_EQ(::mkfifo(folder.File("pipe").c_str(), 0600), 0);
  fs::create_symlink(folder.File("pipe"), folder.File("link"));
  struct Case {
    const char* what;
    std::string path;
    bool refuse;  // the writer gives up half-way
    int error;
  } cases[] = {
      {"the writer gives up", path, true, 0},
      {"no such folder", folder.File("no/such/file.bin"), false, ENOENT},
      {"a folder stands in the way", folder.File("taken"), false, EISDIR},
      {"a pipe stands in the way", folder.File("pipe"), false, ENOTSUP},
      {"a link to a pipe", folder.File("link"), false, ENOTSUP},  // as a link to a device would
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int error = -1;
    const bool refuse = c.refuse;
    EXPECT_FALSE(WriteWholeFile(
        c.path,
        [refuse](std::ostream& out) {
          out << "half";
          return !refuse;
        },
        &error));
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(ReadWholeFile(path), "old");
  EXPECT_EQ(Entries(folder.Path()), 4u);
  EXPECT_TRUE(fs::is_fifo(folder.File("pipe")));
  EXPECT_TRUE(fs::is_empty(folder.File("taken")));
}

}  // namespace
