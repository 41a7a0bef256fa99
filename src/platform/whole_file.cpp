#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>

namespace fs = std::filesystem;

namespace {

// An output buffer over a file descriptor that remembers the first failed write.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd), buffer_(new char[kSize]) { setp(buffer_.get(), buffer_.get() + kSize); }
  int Error() const { return error_; }
  bool Drain() {
    const bool ok = WriteAll(pbase(), size_t(pptr() - pbase()));
    setp(buffer_.get(), buffer_.get() + kSize);
    return ok;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    if (count < epptr() - pptr()) return std::streambuf::xsputn(data, count);
    // Large blocks (a whole image) go straight to the file.
    if (!Drain() || !WriteAll(data, size_t(count))) return 0;
    return count;
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  static constexpr size_t kSize = 1 << 16;

  bool WriteAll(const char* data, size_t count) {
    if (error_ != 0) return false;
    while (count > 0) {
      ssize_t written = ::write(fd_, data, count);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        error_ = written < 0 ? errno : EIO;
        return false;
      }
      data += written;
      count -= size_t(written);
    }
    return true;
  }

  int fd_;
  std::unique_ptr<char[]> buffer_;
  int error_ = 0;
};

// The file a save replaces: the target of a symbolic link, else the path
// itself; nothing, with `error` set, when what is there is no file to replace:
// a device or a pipe would be taken from the system and a file put in its
// place, and a link that leads nowhere would stop being a link.
std::optional<fs::path> Target(const std::string& path, int& error) {
  switch (KindOfFile(path)) {
    case FileKind::kFile:
    case FileKind::kNone:
      break;
    case FileKind::kFolder:
      error = EISDIR;
      return std::nullopt;
    case FileKind::kDanglingLink:
      error = ENOENT;
      return std::nullopt;
    case FileKind::kLinkLoop:
      error = ELOOP;
      return std::nullopt;
    default:
      error = ENOTSUP;
      return std::nullopt;
  }
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return path;
  fs::path resolved = fs::canonical(path, ec);
  if (!ec) return resolved;
  error = ec.value();  // the link changed since the look: never replaced by a file
  return std::nullopt;
}

// Creates a temporary file no other save uses, in `folder`. Returns its
// descriptor (-1 with errno set when none can be made) and its path.
int CreateTemporary(const fs::path& folder, fs::path& temporary) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = folder / (".quolvender-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp");
    // 0666 through the umask: what fopen gives a new file.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The rename is on the disk too once the folder is.
void SyncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool WriteWholeFile(const std::string& path, const std::function<bool(std::ostream&)>& write, int* error) {
  int failure = 0;
  auto fail = [&](int code) {
    if (failure == 0) failure = code;
    return false;
  };
  int refused = 0;
  const std::optional<fs::path> found = Target(path, refused);
  if (!found) {
    if (error) *error = refused;
    return false;
  }
  const fs::path& target = *found;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::path temporary;
  const int fd = CreateTemporary(folder, temporary);
  bool ok = fd >= 0 || fail(errno);
  if (ok) {
    DescriptorBuffer buffer(fd);
    std::ostream out(&buffer);
    const bool written = write(out);
    out.flush();
    ok = (buffer.Drain() && out) || fail(buffer.Error() ? buffer.Error() : EIO);
    ok = ok && (written || fail(0));
    struct stat old {};
    if (ok && ::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    ok = ok && (::fsync(fd) == 0 || fail(errno));
    if (::close(fd) != 0 && ok) ok = fail(errno);
    ok = ok && (::rename(temporary.c_str(), target.c_str()) == 0 || fail(errno));
    if (!ok) ::unlink(temporary.c_str());
  }
  if (ok) SyncFolder(folder);
  if (error) *error = ok ? 0 : failure;
  return ok;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, int* error) {
  return WriteWholeFile(
      path,
      [bytes](std::ostream& out) {
        out.write(bytes.data(), std::streamsize(bytes.size()));
        return bool(out);
      },
      error);
}

FileKind KindOfFile(const std::string& path) {
  struct stat there {};
  if (::stat(path.c_str(), &there) == 0) {
    if (S_ISREG(there.st_mode)) return FileKind::kFile;
    if (S_ISDIR(there.st_mode)) return FileKind::kFolder;
    if (S_ISFIFO(there.st_mode)) return FileKind::kPipe;
    if (S_ISSOCK(there.st_mode)) return FileKind::kSocket;
    return FileKind::kDevice;
  }
  const int failure = errno;
  if (failure == ELOOP) return FileKind::kLinkLoop;
  struct stat link {};
  if ((failure == ENOENT || failure == ENOTDIR) && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
    return FileKind::kDanglingLink;
  return FileKind::kNone;
}
