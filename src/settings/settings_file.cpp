#include "settings/settings_file.h"

#include "platform/window.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

namespace settings {

std::array<SettingsRow, kSettingCount> SettingsTable;

namespace {

constexpr int kKeyFieldWidth = 9;
// Enough bytes to hold the first nine UTF-16 code units of a line whatever the
// bytes are: a code point takes at most four bytes, a bad byte decodes to one
// replacement character.
constexpr qsizetype kKeyDecisionBytes = 64;
constexpr std::size_t kReadChunkBytes = 64 * 1024;
// A save's temporary file is "." + the file's name + this; a save takes
// milliseconds, so one this many seconds old belongs to no running save.
constexpr const char* kTempSuffixFormat = ".%ld.%08x.tmp";
constexpr time_t kLeftoverAgeS = 60;

// One decoder for every line: bad bytes become U+FFFD each, and a leading
// byte-order mark stays in the text, so it lands in the first key field.
constexpr QStringDecoder::Flags kDecoderFlags =
    QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
// Room for what the first kKeyDecisionBytes of a line decode to.
using KeyScratch = std::array<char16_t, 2 * kKeyDecisionBytes>;  // left uninitialised

QString& DecodeInto(QString& out, QByteArrayView bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, kDecoderFlags);
  out.resize(decoder.requiredSpace(bytes.size()));
  QChar* end = decoder.appendToBuffer(out.data(), bytes);
  out.truncate(end - out.constData());
  return out;
}

QStringView KeyField(QStringView line) {
  QStringView key = line.first(std::min<qsizetype>(line.size(), kKeyFieldWidth));
  while (!key.isEmpty() && key.back() == u' ') key.chop(1);
  return key;
}

// The key field from the first bytes of a line (the whole line, or at least
// kKeyDecisionBytes of it) without decoding the rest: most lines are skipped.
QStringView KeyFieldOf(QByteArrayView bytes, KeyScratch& scratch) {
  const qsizetype head = std::min<qsizetype>(bytes.size(), kKeyFieldWidth);
  qsizetype units = 0;
  while (units < head && static_cast<uchar>(bytes[units]) < 0x80) {
    scratch[units] = static_cast<char16_t>(bytes[units]);
    ++units;
  }
  if (units < head) {
    QStringDecoder decoder(QStringDecoder::Utf8, kDecoderFlags);
    QByteArrayView prefix = bytes.first(std::min(bytes.size(), kKeyDecisionBytes));
    Q_ASSERT(decoder.requiredSpace(prefix.size()) <= qsizetype(scratch.size()));
    QChar* out = reinterpret_cast<QChar*>(scratch.data());
    units = std::min<qsizetype>(decoder.appendToBuffer(out, prefix) - out, kKeyFieldWidth);
  }
  return KeyField(QStringView(scratch.data(), units));
}

QStringView ValueField(QStringView line) {
  return line.size() > kKeyFieldWidth ? line.sliced(kKeyFieldWidth) : QStringView();
}

const char* FindLineBreak(const char* p, const char* end) {
  const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
  const char* stop = lf ? lf : end;
  const char* cr = static_cast<const char*>(std::memchr(p, '\r', stop - p));
  return cr ? cr : stop;
}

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

// The settings file held exclusively: another program holding its flock makes
// this fail rather than wait. Only a regular file counts, so a directory or a
// device of that name is never read, and O_NONBLOCK keeps a FIFO from hanging
// the open.
FileDescriptor OpenSettingsExclusively(const char* path, int accessMode) {
  FileDescriptor file(::open(path, accessMode | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file) return {};
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return {};
  return file;
}

bool WriteAll(int fd, QByteArrayView bytes) {
  const char* p = bytes.data();
  qsizetype left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, static_cast<std::size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

// Streams the whole file through the reader; false on a read error.
bool StreamFile(int fd, SettingLineReader& reader) {
  std::vector<char> chunk(kReadChunkBytes);
  for (;;) {
    ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    reader.Feed(QByteArrayView(chunk.data(), n));
  }
  reader.Finish();
  return true;
}

void FillSettingsTable(const SettingValues& values) {
  for (int row = 0; row < kSettingCount; ++row) {
    SettingsTable[row].key = QString::fromUtf8(kSettingKeys[row].key);
    SettingsTable[row].value = values[row];
  }
}

SettingValues DefaultValues() {
  SettingValues values;
  for (int row = 0; row < kSettingCount; ++row) {
    values[row] = QString::fromUtf8(kSettingKeys[row].defaultValue);
  }
  return values;
}

// Where a save or a first-run creation puts its file: through a symbolic link
// to the file it names, so a settings file kept elsewhere stays linked.
std::optional<std::string> SettingsFileTarget() {
  char resolved[PATH_MAX];
  if (::realpath(kSettingsFileName, resolved)) return std::string(resolved);
  if (errno == ENOENT) return std::string(kSettingsFileName);
  return std::nullopt;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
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
    std::string dir = DirectoryOf(target);
    if (dir == ".") dir.clear();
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
  // Writes the table and makes it durable before anything points at it.
  bool WriteTable() {
    return WriteSettingsTable(file_.get()) && ::fsync(file_.get()) == 0 && file_.Close();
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

QByteArray SettingsTableBytes() {
  QByteArray bytes;
  for (const SettingsRow& row : SettingsTable) {
    bytes += row.key.toUtf8();
    if (row.key.size() < kKeyFieldWidth) bytes.append(kKeyFieldWidth - row.key.size(), ' ');
    bytes += row.value.toUtf8();
    bytes += "\r\n";
  }
  return bytes;
}

// The whole file from its start; none on a read error.
std::optional<QByteArray> ReadWholeFile(int fd) {
  QByteArray bytes;
  std::vector<char> chunk(kReadChunkBytes);
  for (;;) {
    const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(chunk.data(), n);
  }
}

// Puts these bytes in the file from its start and cuts off what was behind.
bool OverwriteFile(int fd, QByteArrayView bytes) {
  return ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, bytes) &&
         ::ftruncate(fd, bytes.size()) == 0 && ::fsync(fd) == 0;
}

// A folder that takes no new files can still hold a writable settings file:
// the table then goes into the file itself, under the caller's lock, and is
// read back to be sure. When that fails the old bytes are put back, so a
// failed save leaves the file as it was wherever the disk allows.
bool RewriteInPlace(const std::string& target, const struct stat& lockedStat) {
  FileDescriptor file(
      ::open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
  struct stat st {};
  if (!file || ::fstat(file.get(), &st) != 0 || st.st_dev != lockedStat.st_dev ||
      st.st_ino != lockedStat.st_ino)
    return false;
  const std::optional<QByteArray> before = ReadWholeFile(file.get());
  if (!before) return false;
  const QByteArray bytes = SettingsTableBytes();
  if (OverwriteFile(file.get(), bytes) && ReadWholeFile(file.get()) == bytes) return file.Close();
  (void)OverwriteFile(file.get(), *before);
  return false;
}

// The folder, not the disk, refused the temporary file.
bool FolderRefusesNewFiles(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

bool ReplaceSettingsFile() {
  std::optional<std::string> target = SettingsFileTarget();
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
    return old && FolderRefusesNewFiles(error) && RewriteInPlace(*target, oldStat);
  }
  if (old) {
    // Keep who owns the file and who may read it; an unprivileged user cannot
    // give a file away, and then the new file stays the user's own.
    if (oldStat.st_uid != ::geteuid() || oldStat.st_gid != ::getegid()) {
      (void)::fchown(temp->fd(), oldStat.st_uid, oldStat.st_gid);
    }
    if (::fchmod(temp->fd(), oldStat.st_mode & 07777) != 0) return false;
  }
  if (!temp->WriteTable()) return false;
  if (::rename(temp->path().c_str(), target->c_str()) != 0) return false;
  temp->Published();
  SyncDirectoryOf(*target);
  return true;
}

}  // namespace

void RemoveLeftoverSaveFiles() {
  const std::optional<std::string> target = SettingsFileTarget();
  if (!target) return;
  const std::string base = BaseNameOf(*target);
  const std::string dir = DirectoryOf(*target);
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return;
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(listing)) {
    const std::optional<long> saver = SaverOfTempName(entry->d_name, base);
    if (!saver) continue;
    const std::string path = (dir == "." ? std::string() : dir) + entry->d_name;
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

SettingLineReader::SettingLineReader(KeyFilter wanted, LineHandler onLine)
    : wanted_(std::move(wanted)), onLine_(std::move(onLine)) {}

void SettingLineReader::Feed(QByteArrayView chunk) {
  const char* p = chunk.data();
  const char* end = p + chunk.size();
  if (afterCr_ && p < end) {
    if (*p == '\n') ++p;
    afterCr_ = false;
  }
  while (p < end) {
    const char* lineBreak = FindLineBreak(p, end);
    if (lineBreak == end) {
      AddToLine(QByteArrayView(p, end - p));
      break;
    }
    if (!lineStarted_) {
      // The whole line lies in this chunk: no copy needed.
      EmitLine(QByteArrayView(p, lineBreak - p));
    } else {
      AddToLine(QByteArrayView(p, lineBreak - p));
      EmitLine(line_);
      line_.clear();
      state_ = LineState::Deciding;
      lineStarted_ = false;
    }
    p = lineBreak + 1;
    if (*lineBreak == '\r') {
      if (p == end) {
        afterCr_ = true;
      } else if (*p == '\n') {
        ++p;
      }
    }
  }
}

void SettingLineReader::Finish() {
  if (lineStarted_) EmitLine(line_);
  line_.clear();
  state_ = LineState::Deciding;
  lineStarted_ = false;
  afterCr_ = false;
}

void SettingLineReader::AddToLine(QByteArrayView bytes) {
  if (bytes.isEmpty()) return;
  lineStarted_ = true;
  if (state_ == LineState::Skipping) return;
  line_.append(bytes);
  if (state_ == LineState::Deciding && line_.size() >= kKeyDecisionBytes) {
    KeyScratch scratch;
    if (wanted_(KeyFieldOf(line_, scratch))) {
      state_ = LineState::Keeping;
    } else {
      state_ = LineState::Skipping;
      line_.clear();
    }
  }
}

void SettingLineReader::EmitLine(QByteArrayView bytes) {
  if (state_ == LineState::Skipping) return;
  if (state_ == LineState::Deciding) {
    KeyScratch scratch;
    if (!wanted_(KeyFieldOf(bytes, scratch))) return;
  }
  QString text;
  DecodeInto(text, bytes);
  onLine_(KeyField(text), ValueField(text));
}

void ForEachSettingLine(QByteArrayView bytes,
                        const std::function<void(QStringView key, QStringView value)>& onLine) {
  SettingLineReader reader([](QStringView) { return true; }, onLine);
  reader.Feed(bytes);
  reader.Finish();
}

SettingValues LoadSettings() {
  if (!OpenSettingsExclusively(kSettingsFileName, O_RDONLY)) CreateDefaultSettings();
  SettingValues values;
  for (int row = 0; row < kSettingCount; ++row) {
    values[row] = ReadSetting(QString::fromUtf8(kSettingKeys[row].key));
  }
  return values;
}

QString ReadSetting(const QString& key) {
  FileDescriptor file = OpenSettingsExclusively(kSettingsFileName, O_RDONLY);
  QString result;
  SettingLineReader reader(
      [&key](QStringView lineKey) { return lineKey == key; },
      [&result](QStringView, QStringView value) { result = value.toString(); });
  if (!file || !StreamFile(file.get(), reader)) {
    platform::ShowMessageBox(QStringLiteral("Information"),
                             QStringLiteral("Couldn't open the file"));
    return QString();
  }
  return result;
}

void CreateDefaultSettings() {
  FillSettingsTable(DefaultValues());
  if (std::optional<std::string> target = SettingsFileTarget()) {
    if (std::optional<TempFile> temp = TempFile::CreateBeside(*target, 0666)) {
      if (temp->WriteTable() && PublishIfAbsent(*temp, *target)) SyncDirectoryOf(*target);
    }
  }
  ClearSettingsTable();
}

bool WriteSettingsTable(int fd) {
  return WriteAll(fd, SettingsTableBytes());
}

void ClearSettingsTable() {
  for (SettingsRow& row : SettingsTable) row = SettingsRow{};
}

bool SaveSettingsFile(const SettingValues& values) {
  FillSettingsTable(values);
  bool saved = ReplaceSettingsFile();
  ClearSettingsTable();
  return saved;
}

}  // namespace settings
