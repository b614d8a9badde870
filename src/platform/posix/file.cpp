// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file on POSIX: an flock held for one operation, a save as a
// temporary file renamed over the old one.

#include "platform/file.h"

#include "platform/text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;
// A replacement's temporary file is "." + the file's name + this; a save
// takes milliseconds, so one this many seconds old belongs to no running save.
constexpr const char* kTempSuffixFormat = ".%ld.%08x.tmp";
constexpr time_t kLeftoverAgeS = 60;
// As many links as the kernel follows in one path.
constexpr int kMaxLinkHops = 40;

// Owns one open file descriptor.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~FileDescriptor() { Close(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // False when the kernel reports a late write error at close.
  bool Close() {
    if (fd_ < 0) return true;
    return ::close(std::exchange(fd_, -1)) == 0;
  }

 private:
  int fd_ = -1;
};

// The file held exclusively: another program holding its flock makes this
// fail rather than wait. Only a regular file counts, so a directory or a
// device of that name is never read, and O_NONBLOCK keeps a FIFO from hanging
// the open.
FileDescriptor OpenExclusively(const char* path, int accessMode) {
  FileDescriptor file(::open(path, accessMode | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file) return {};
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return {};
  return file;
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, static_cast<std::size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Feeds the whole file to onChunk; false on a read error.
bool StreamFile(int fd, const std::function<void(std::string_view chunk)>& onChunk) {
  std::vector<char> chunk(kReadChunkBytes);
  for (;;) {
    ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    onChunk(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
  }
  return true;
}

// The folder part of a path with its slash, empty for a bare name.
std::string FolderPrefixOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where a save or a first-run creation puts its file: the end of the chain of
// symbolic links the name starts, each relative one read from its own folder,
// so a settings file kept elsewhere stays linked and is replaced within its
// own folder. A link whose target is not there yet names the file to create
// (its folder must exist, or the creation fails). None when the chain cannot
// be followed: a loop, an unreadable folder, a link too long.
std::optional<std::string> FileTarget(const std::string& name) {
  std::string path = name;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      return std::nullopt;
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::vector<char> next(PATH_MAX);
    const ssize_t n = ::readlink(path.c_str(), next.data(), next.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= next.size()) return std::nullopt;
    std::string linked(next.data(), static_cast<std::size_t>(n));
    path = linked[0] == '/' ? std::move(linked) : FolderPrefixOf(path) + linked;
  }
  errno = ELOOP;
  return std::nullopt;
}

std::string DirectoryOf(const std::string& path) {
  const std::string folder = FolderPrefixOf(path);
  return folder.empty() ? std::string(".") : folder;
}

std::string BaseNameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new file beside the target, under a name no one else uses; removed again
// unless it was published under the target's name.
class TempFile {
 public:
  static std::optional<TempFile> CreateBeside(const std::string& target, mode_t mode) {
    std::random_device random;
    const std::string dir = FolderPrefixOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
      char unique[48];
      std::snprintf(unique, sizeof unique, kTempSuffixFormat, static_cast<long>(::getpid()),
                    static_cast<unsigned>(random()));
      std::string path = dir + "." + BaseNameOf(target) + unique;
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
      if (fd >= 0) return TempFile(std::move(path), fd);
      if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
  }
  TempFile(TempFile&& other) noexcept
      : path_(std::exchange(other.path_, {})), file_(std::move(other.file_)) {}
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile() {
    file_.Close();
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  int fd() const { return file_.get(); }
  const std::string& path() const { return path_; }
  // Writes the bytes and makes them durable before anything points at them.
  bool Write(std::string_view bytes) {
    return WriteAll(file_.get(), bytes) && ::fsync(file_.get()) == 0 && file_.Close();
  }
  void Published() { path_.clear(); }

 private:
  TempFile(std::string path, int fd) : path_(std::move(path)), file_(fd) {}
  std::string path_;
  FileDescriptor file_;
};

void SyncDirectoryOf(const std::string& path) {
  FileDescriptor dir(::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
}

// Whether a name is one of TempFile's for the target's base name, and the
// process that made it.
std::optional<long> SaverOfTempName(const std::string& name, const std::string& base) {
  const std::string prefix = "." + base + ".";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return {};
  const char* rest = name.c_str() + prefix.size();
  long pid = 0;
  unsigned random = 0;
  if (std::sscanf(rest, "%ld.%8x", &pid, &random) != 2 || pid <= 0) return {};
  // Exactly the form TempFile writes, nothing more or less.
  char again[48];
  std::snprintf(again, sizeof again, kTempSuffixFormat + 1, pid, random);
  if (std::strcmp(again, rest) != 0) return {};
  return pid;
}

// Puts the finished temporary file under the target's name only when no file
// of that name exists: a file that is there but could not be read (held by
// another program, unreadable, a directory) is never written over or into.
bool PublishIfAbsent(TempFile& temp, const std::string& target) {
  if (::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    temp.Published();
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace rename still refuse a hard link onto
  // an existing name; the temporary name is removed by the destructor.
  return ::link(temp.path().c_str(), target.c_str()) == 0;
}

// A file nobody may write to (no write bit at all) is the user's way of
// freezing the settings; root passes every access check, so the mode bits
// decide as well.
bool MayReplace(const std::string& target, const struct stat& st) {
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

// The whole file from its start; none on a read error.
std::optional<std::string> ReadWholeFile(int fd) {
  std::string bytes;
  std::vector<char> chunk(kReadChunkBytes);
  for (;;) {
    const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

// Puts these bytes in the file from its start and cuts off what was behind.
bool OverwriteFile(int fd, std::string_view bytes) {
  return ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, bytes) &&
         ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
}

// A folder that takes no new files can still hold a writable file: the bytes
// then go into the file itself, under the caller's lock, and is
// read back to be sure. When that fails the old bytes are put back, so a
// failed save leaves the file as it was wherever the disk allows.
bool RewriteInPlace(const std::string& target, const struct stat& lockedStat,
                    std::string_view bytes) {
  FileDescriptor file(
      ::open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
  struct stat st {};
  if (!file || ::fstat(file.get(), &st) != 0 || st.st_dev != lockedStat.st_dev ||
      st.st_ino != lockedStat.st_ino)
    return false;
  const std::optional<std::string> before = ReadWholeFile(file.get());
  if (!before) return false;
  if (OverwriteFile(file.get(), bytes) && ReadWholeFile(file.get()) == bytes) return file.Close();
  (void)OverwriteFile(file.get(), *before);
  return false;
}

// The folder, not the disk, refused the temporary file.
bool FolderRefusesNewFiles(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

bool ReplaceFile(const std::string& name, std::string_view bytes) {
  std::optional<std::string> target = FileTarget(name);
  if (!target) return false;

  // The old file stays locked until the new one has taken its name, so no
  // other program reads or writes it half-way through.
  FileDescriptor old(::open(target->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!old && errno == EACCES) {
    old = FileDescriptor(::open(target->c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  }
  struct stat oldStat {};
  if (old) {
    if (::fstat(old.get(), &oldStat) != 0 || !S_ISREG(oldStat.st_mode)) return false;
    if (::flock(old.get(), LOCK_EX | LOCK_NB) != 0) return false;
    if (!MayReplace(*target, oldStat)) return false;
  } else if (errno != ENOENT) {
    return false;
  }

  std::optional<TempFile> temp = TempFile::CreateBeside(*target, old ? 0600 : 0666);
  if (!temp) {
    const int error = errno;
    return old && FolderRefusesNewFiles(error) && RewriteInPlace(*target, oldStat, bytes);
  }
  if (old) {
    // Keep who owns the file and who may read it; an unprivileged user cannot
    // give a file away, and then the new file stays the user's own.
    if (oldStat.st_uid != ::geteuid() || oldStat.st_gid != ::getegid()) {
      (void)::fchown(temp->fd(), oldStat.st_uid, oldStat.st_gid);
    }
    if (::fchmod(temp->fd(), oldStat.st_mode & 07777) != 0) return false;
  }
  if (!temp->Write(bytes)) return false;
  if (::rename(temp->path().c_str(), target->c_str()) != 0) return false;
  temp->Published();
  SyncDirectoryOf(*target);
  return true;
}

}  // namespace

bool FileOpensExclusively(std::u16string_view name) {
  return static_cast<bool>(OpenExclusively(ToUtf8(name).c_str(), O_RDONLY));
}

bool ReadFileExclusively(std::u16string_view name,
                         const std::function<void(std::string_view chunk)>& onChunk) {
  FileDescriptor file = OpenExclusively(ToUtf8(name).c_str(), O_RDONLY);
  return file && StreamFile(file.get(), onChunk);
}

bool CreateFileIfAbsent(std::u16string_view name, std::string_view bytes) {
  const std::optional<std::string> target = FileTarget(ToUtf8(name));
  if (!target) return false;
  std::optional<TempFile> temp = TempFile::CreateBeside(*target, 0666);
  if (!temp || !temp->Write(bytes) || !PublishIfAbsent(*temp, *target)) return false;
  SyncDirectoryOf(*target);
  return true;
}

bool ReplaceFileWhole(std::u16string_view name, std::string_view bytes) {
  return ReplaceFile(ToUtf8(name), bytes);
}

void RemoveLeftoverReplacements(std::u16string_view name) {
  const std::optional<std::string> target = FileTarget(ToUtf8(name));
  if (!target) return;
  const std::string base = BaseNameOf(*target);
  const std::string dir = DirectoryOf(*target);
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return;
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(listing)) {
    const std::optional<long> saver = SaverOfTempName(entry->d_name, base);
    if (!saver) continue;
    const std::string path = FolderPrefixOf(*target) + entry->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Another keyer may be saving into this folder right now: its file is
    // fresh and its process alive. After a reboot the number may belong to
    // anyone, so an old file goes whoever has the number now.
    const bool saverAlive =
        *saver != ::getpid() && (::kill(static_cast<pid_t>(*saver), 0) == 0 || errno == EPERM);
    if (saverAlive && now - st.st_mtime < kLeftoverAgeS) continue;
    ::unlink(path.c_str());
  }
  ::closedir(listing);
}

}  // namespace platform
