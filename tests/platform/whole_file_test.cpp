/*
 * Checks that a file is saved whole or not at all, and that the kind of a path is told correctly.
 * WriteWholeFile takes either the text or a function that writes to a stream, and can report an
 * errno value through an optional pointer. The tests work in temporary folders and count the
 * entries afterwards, so a leftover from a save would show. KindOfFile follows links, and has
 * separate answers for links that lead nowhere or in a circle.
 */
#include "platform/whole_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Counts the folder's direct entries, hidden ones included, without going into subfolders.
size_t Entries(const fs::path& folder) { return size_t(std::distance(fs::directory_iterator(folder), {})); }

TEST(WholeFile, ANewFileIsWrittenWithTheUsualPermissions) {
  TempFolder folder;
  // The umask belongs to the whole process, so it is fixed for this one call and put back at once.
  // With 022 a new file's 0666 becomes 0644, the permissions expected below.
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
  // 0600 differs from the 0644 a new file would get under a umask of 022, so a save that forgot to
  // copy the permissions would be noticed.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  // The link lives in a folder of its own, so that a leftover beside the link and one beside its
  // target would both be found.
  fs::create_directory(folder.File("sub"));
  fs::create_symlink(target, folder.File("sub/link.hex"));

  EXPECT_TRUE(WriteWholeFile(folder.File("sub/link.hex"), std::string_view("new")));
  EXPECT_TRUE(fs::is_symlink(folder.File("sub/link.hex")));
  EXPECT_EQ(ReadWholeFile(target), "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // The target and "sub"; the link is counted in "sub" itself.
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
    // No case expects -1, so each must set the error, even to 0 when the writer gives up and no
    // system call has failed.
    int error = -1;
    const bool refuse = c.refuse;
    EXPECT_FALSE(WriteWholeFile(
        c.path,
        [refuse](std::ostream& out) {
          // Half the text is already written when the writer refuses, yet the old file must stay
          // whole.
          out << "half";
          return !refuse;
        },
        &error));
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(ReadWholeFile(path), "old");
  // The old file, the folder, the pipe and the link, and no partly written file.
  EXPECT_EQ(Entries(folder.Path()), 4u);
  EXPECT_TRUE(fs::is_fifo(folder.File("pipe")));
  EXPECT_TRUE(fs::is_empty(folder.File("taken")));
}

// Told apart by a look at the name, never by opening it: a pipe here has no
// writer, and opening it would wait for one.
TEST(WholeFile, KindsOfFileAreToldWithoutOpeningThem) {
  TempFolder folder;
  const std::string file = folder.Write("file", "x");
  fs::create_directory(folder.File("folder"));
  ASSERT_EQ(::mkfifo(folder.File("pipe").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", folder.File("socket").c_str());
  // Binding creates the socket's name in the folder, and the name stays after the descriptor is
  // closed.
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(sock);
  // Makes the link and returns its path, so the table below can create its links as it is filled.
  // A target may come later: "a" names "b" before "b" exists, and the loop is complete by the time
  // the kinds are checked.
  auto link = [&](const std::string& name, const std::string& to) {
    fs::create_symlink(to, folder.File(name));
    return folder.File(name);
  };
  const struct {
    std::string path;
    FileKind kind;
  } cases[] = {
      {file, FileKind::kFile},
      {link("to-file", file), FileKind::kFile},
      {link("to-link", folder.File("to-file")), FileKind::kFile},
      {folder.File("none"), FileKind::kNone},
      {folder.File("no/such/folder"), FileKind::kNone},
      {file + "/below-a-file", FileKind::kNone},
      {"", FileKind::kNone},
      {folder.File("folder"), FileKind::kFolder},
      {link("to-folder", folder.File("folder")), FileKind::kFolder},
      {folder.File("pipe"), FileKind::kPipe},
      {link("to-pipe", folder.File("pipe")), FileKind::kPipe},
      {"/dev/null", FileKind::kDevice},
      {folder.File("socket"), FileKind::kSocket},
      {link("dangling", folder.File("none")), FileKind::kDanglingLink},
      {link("into-missing", folder.File("no/such/file")), FileKind::kDanglingLink},
      {link("past-a-file", file + "/x"), FileKind::kDanglingLink},
      {link("self", folder.File("self")), FileKind::kLinkLoop},
      {link("a", folder.File("b")), FileKind::kLinkLoop},
      {link("b", folder.File("a")), FileKind::kLinkLoop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A missing name is kNone, even below a plain file, while a link to such a name is
    // kDanglingLink.
    EXPECT_EQ(KindOfFile(c.path), c.kind);
  }
}

// A save onto a link that leads nowhere is refused and the link stays as it
// was: replacing it by a plain file would cut it from the file it names.
TEST(WholeFile, ASaveOntoALinkThatLeadsNowhereLeavesTheLink) {
  TempFolder folder;
  const struct {
    const char* what;
    std::string link;
    std::string to;
    int error;
  } cases[] = {
      {"to nothing", folder.File("dangling.bin"), folder.File("gone.bin"), ENOENT},
      {"into a missing folder", folder.File("into.bin"), folder.File("no/such/file.bin"), ENOENT},
      {"to itself", folder.File("self.bin"), folder.File("self.bin"), ELOOP},
  };
  for (const auto& c : cases) fs::create_symlink(c.to, c.link);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int error = -1;
    EXPECT_FALSE(WriteWholeFile(c.link, std::string_view("new"), &error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(fs::is_symlink(c.link));
    EXPECT_EQ(fs::read_symlink(c.link), c.to);
  }
  // Just the three links: a save that followed "dangling.bin" and created "gone.bin" would make a
  // fourth entry.
  EXPECT_EQ(Entries(folder.Path()), 3u);
}

}  // namespace
