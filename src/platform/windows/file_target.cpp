// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file's name followed through symbolic links on Win32, so that
// a save replaces the linked file within its own folder and keeps the link.

#include "platform/windows/file_target.h"

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {
namespace {

constexpr int kMaxLinkHops = 63;

// The start of a symbolic link's reparse data (the driver kit's
// REPARSE_DATA_BUFFER); the names follow in pathBuffer.
struct SymlinkReparseHeader {
  ULONG tag;
  USHORT dataLength;
  USHORT reserved;
  USHORT substituteOffset;
  USHORT substituteLength;
  USHORT printOffset;
  USHORT printLength;
  ULONG flags;
};

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// A reparse point's tag, and for a symbolic link what it names as a Win32
// path: NT's "\??\" form becomes the plain drive or share path, a relative
// link is read from the link's folder (empty when the data makes no sense).
struct ReparsePoint {
  ULONG tag = 0;
  std::wstring target;
};
std::optional<ReparsePoint> ReadReparsePoint(HANDLE entry, const std::wstring& entryPath) {
  std::vector<BYTE> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!DeviceIoControl(entry, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                       static_cast<DWORD>(data.size()), &got, nullptr) ||
      got < sizeof(ULONG))
    return std::nullopt;
  ReparsePoint point;
  std::memcpy(&point.tag, data.data(), sizeof point.tag);
  SymlinkReparseHeader header{};
  if (point.tag != IO_REPARSE_TAG_SYMLINK || got < sizeof header) return point;
  std::memcpy(&header, data.data(), sizeof header);
  const std::size_t start = sizeof header + header.substituteOffset;
  if (start + header.substituteLength > got || header.substituteLength == 0) return point;
  std::wstring target(header.substituteLength / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), data.data() + start, target.size() * sizeof(wchar_t));
  if ((header.flags & SYMLINK_FLAG_RELATIVE) != 0) {
    point.target = FolderPrefixOf(entryPath) + target;
  } else if (StartsWith(target, L"\\??\\UNC\\")) {
    point.target = L"\\\\" + target.substr(8);
  } else if (StartsWith(target, L"\\??\\")) {
    point.target = target.substr(4);
  } else {
    point.target = std::move(target);
  }
  return point;
}

// The name of the open file with every link on its way resolved; the name it
// was opened by when the file system cannot tell.
std::wstring FinalPath(HANDLE file, const std::wstring& path) {
  std::wstring final(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return path;
    if (n < final.size()) return final.substr(0, n);
    final.resize(n);
  }
  return path;
}

}  // namespace

std::wstring FolderPrefixOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::optional<std::wstring> FileTarget(const std::wstring& name) {
  std::wstring path = name;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    // The entry itself, not what it names; reading its attributes passes
    // another program's hold.
    const HANDLE opened = CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return path;
      return std::nullopt;
    }
    const Handle entry(opened);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(entry.get(), &info)) return std::nullopt;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      std::optional<ReparsePoint> point = ReadReparsePoint(entry.get(), path);
      if (!point) return std::nullopt;
      if (point->tag == IO_REPARSE_TAG_SYMLINK) {
        if (point->target.empty()) return std::nullopt;
        path = std::move(point->target);
        continue;
      }
    }
    // A file (or a folder, or a reparse point of another kind, such as a
    // cloud file): the end of the chain.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return path;
    return FinalPath(entry.get(), path);
  }
  return std::nullopt;
}

}  // namespace platform
