// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file on Win32: opened with share mode 0 for one operation, so
// nobody else reads or writes it meanwhile; a save writes a file beside it
// (written through to the disk) and moves it over the old one.

#include "platform/file.h"

#include "platform/text.h"
#include "platform/windows/file_target.h"
#include "platform/windows/wide.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr DWORD kReadChunkBytes = 64 * 1024;
// A save takes milliseconds: a replacement's file this old (in 100 ns steps)
// belongs to no running save.
constexpr ULONGLONG kLeftoverAge = 60ULL * 10'000'000;

// Owns one open file handle.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(HANDLE h) : h_(h) {}
  FileHandle(FileHandle&& other) noexcept : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      Close();
      h_ = std::exchange(other.h_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  ~FileHandle() { Close(); }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(h_, INVALID_HANDLE_VALUE));
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

// A disk file only: a device or pipe of that name is never read or written.
FileHandle OpenExclusively(const std::wstring& name, DWORD access) {
  FileHandle file(
      CreateFileW(name.c_str(), access, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file || GetFileType(file.get()) != FILE_TYPE_DISK) return {};
  return file;
}

bool WriteAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(h, bytes.data(), want, &n, nullptr) || n == 0) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

bool StreamFile(HANDLE h, const std::function<void(std::string_view chunk)>& onChunk) {
  std::vector<char> chunk(kReadChunkBytes);
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, chunk.data(), kReadChunkBytes, &n, nullptr)) return false;
    if (n == 0) return true;
    onChunk(std::string_view(chunk.data(), n));
  }
}

std::optional<std::string> ReadWhole(HANDLE h) {
  if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return std::nullopt;
  std::string bytes;
  if (!StreamFile(h, [&](std::string_view chunk) { bytes.append(chunk); })) return std::nullopt;
  return bytes;
}

bool Overwrite(HANDLE h, std::string_view bytes) {
  return SetFilePointer(h, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
         WriteAll(h, bytes) && SetEndOfFile(h) && FlushFileBuffers(h);
}

// A new file beside the target under a name no one else uses, written through
// to the disk; removed again unless it was moved under the target's name.
class TempFile {
 public:
  static std::optional<TempFile> CreateBeside(const std::wstring& target, DWORD* error) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      std::wstring path = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                          std::to_wstring(GetTickCount() + attempt) + L".tmp";
      HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
      if (h != INVALID_HANDLE_VALUE) return TempFile(std::move(path), h);
      *error = GetLastError();
      if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS) return std::nullopt;
    }
    return std::nullopt;
  }
  TempFile(TempFile&& other) noexcept
      : path_(std::exchange(other.path_, {})), file_(std::move(other.file_)) {}
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile() {
    file_.Close();
    if (!path_.empty()) DeleteFileW(path_.c_str());
  }
  const std::wstring& path() const { return path_; }
  // The bytes on the disk and the file closed, so it can be moved.
  bool Write(std::string_view bytes) {
    const bool ok = WriteAll(file_.get(), bytes) && FlushFileBuffers(file_.get());
    file_.Close();
    return ok;
  }
  // Puts it under the target's name; replaces a file there only when asked.
  bool MoveTo(const std::wstring& target, bool replace) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(path_.c_str(), target.c_str(), flags)) return false;
    path_.clear();
    return true;
  }

 private:
  TempFile(std::wstring path, HANDLE h) : path_(std::move(path)), file_(h) {}
  std::wstring path_;
  FileHandle file_;
};

// A folder that takes no new files can still hold a writable file: the bytes
// then go into the file itself under the hold, and are read back to be sure;
// when that fails the old bytes are put back.
bool RewriteInPlace(HANDLE held, std::string_view bytes) {
  const std::optional<std::string> before = ReadWhole(held);
  if (!before) return false;
  if (Overwrite(held, bytes) && ReadWhole(held) == bytes) return true;
  (void)Overwrite(held, *before);
  return false;
}

bool ReplaceFile(const std::wstring& target, std::string_view bytes) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  // A read-only file is the user's way of freezing the settings.
  if (exists && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    return false;

  // The old file stays held while the new one is written, so no other
  // program reads or writes it half-way; a file held by another program is
  // left alone.
  FileHandle old;
  if (exists) {
    old = OpenExclusively(target, GENERIC_READ | GENERIC_WRITE);
    if (!old) return false;
  }
  DWORD error = 0;
  std::optional<TempFile> temp = TempFile::CreateBeside(target, &error);
  if (!temp) return old && error == ERROR_ACCESS_DENIED && RewriteInPlace(old.get(), bytes);
  if (!temp->Write(bytes)) return false;
  // Windows moves no file over one that is open: the hold ends just before.
  // Should another program take the file in between, the move fails and the
  // old file stays as it was.
  old.Close();
  return temp->MoveTo(target, exists);
}

ULONGLONG Ticks(const FILETIME& time) {
  return (ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// Digits only, as many as a DWORD holds; none for anything else.
std::optional<DWORD> ParseDecimal(std::wstring_view digits) {
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  ULONGLONG value = 0;
  for (wchar_t c : digits) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + static_cast<ULONGLONG>(c - L'0');
  }
  if (value > MAXDWORD) return std::nullopt;
  return static_cast<DWORD>(value);
}

// The process that made a replacement's file of the target's base name:
// exactly "<base>.<process>.<tick>.tmp" as TempFile writes it. The search's
// wildcards let more through (any text between the dots, and longer endings
// by way of short 8.3 names).
std::optional<DWORD> SaverOfTempName(std::wstring_view name, std::wstring_view base) {
  constexpr std::wstring_view kEnd = L".tmp";
  if (name.size() < base.size() + 1 + kEnd.size() ||
      CompareStringOrdinal(name.data(), static_cast<int>(base.size()), base.data(),
                           static_cast<int>(base.size()), TRUE) != CSTR_EQUAL ||
      name[base.size()] != L'.' ||
      CompareStringOrdinal(name.data() + name.size() - kEnd.size(), static_cast<int>(kEnd.size()),
                           kEnd.data(), static_cast<int>(kEnd.size()), TRUE) != CSTR_EQUAL)
    return std::nullopt;
  const std::wstring_view middle =
      name.substr(base.size() + 1, name.size() - base.size() - 1 - kEnd.size());
  const std::size_t dot = middle.find(L'.');
  if (dot == std::wstring_view::npos || !ParseDecimal(middle.substr(dot + 1))) return std::nullopt;
  return ParseDecimal(middle.substr(0, dot));
}

// Whether a process of that number runs now; one that the keyer may not look
// at (another user's) counts as running.
bool ProcessRuns(DWORD process) {
  const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, process);
  if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool runs = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return runs;
}

// The file the name stands for (see file_target.h); none for a name no file
// can have.
std::optional<std::wstring> Target(std::u16string_view name) {
  const std::wstring wide = Wide(name);
  if (wide.empty() || wide.find(L'\0') != std::wstring::npos) return std::nullopt;
  return FileTarget(wide);
}

}  // namespace

bool FileOpensExclusively(std::u16string_view name) {
  return static_cast<bool>(OpenExclusively(Wide(name), GENERIC_READ));
}

bool ReadFileExclusively(std::u16string_view name,
                         const std::function<void(std::string_view chunk)>& onChunk) {
  FileHandle file = OpenExclusively(Wide(name), GENERIC_READ);
  return file && StreamFile(file.get(), onChunk);
}

bool CreateFileIfAbsent(std::u16string_view name, std::string_view bytes) {
  const std::optional<std::wstring> target = Target(name);
  if (!target) return false;
  DWORD error = 0;
  std::optional<TempFile> temp = TempFile::CreateBeside(*target, &error);
  // Without replacing, the move fails when a file of that name is there.
  return temp && temp->Write(bytes) && temp->MoveTo(*target, false);
}

void RemoveLeftoverReplacements(std::u16string_view name) {
  const std::optional<std::wstring> target = Target(name);
  if (!target) return;
  const std::wstring folder = FolderPrefixOf(*target);
  const std::wstring base = target->substr(folder.size());
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((*target + L".*.*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME nowTime{};
  GetSystemTimeAsFileTime(&nowTime);
  const ULONGLONG now = Ticks(nowTime);
  do {
    const std::optional<DWORD> saver = SaverOfTempName(found.cFileName, base);
    if (!saver || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    // Another keyer may be saving into this folder right now: its file is
    // fresh and its process alive. Process numbers come round again, so an
    // old file goes whoever has the number now; this keyer has begun no save
    // yet, so a file under its own number is a predecessor's. A file that is
    // still being written is held with share mode 0, and its deletion fails.
    const ULONGLONG written = Ticks(found.ftLastWriteTime);
    const bool fresh = written > now || now - written < kLeftoverAge;
    if (*saver != GetCurrentProcessId() && ProcessRuns(*saver) && fresh) continue;
    DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

bool ReplaceFileWhole(std::u16string_view name, std::string_view bytes) {
  const std::optional<std::wstring> target = Target(name);
  return target && ReplaceFile(*target, bytes);
}

}  // namespace platform
