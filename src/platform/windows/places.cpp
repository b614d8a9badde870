// SPDX-License-Identifier: GPL-3.0-or-later
// The sketch's folder on Windows: the installer puts it in the folder
// "firmware" beside brivano.exe.
#include "platform/places.h"

#include "platform/windows/wide.h"

#include <windows.h>

#include <cwctype>
#include <string>

namespace platform {
namespace {

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool StartsWithFolder(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || path.size() < folder.size()) return false;
  if (path.size() > folder.size() && path[folder.size()] != L'\\') return false;
  for (std::size_t i = 0; i < folder.size(); ++i)
    if (std::towlower(path[i]) != std::towlower(folder[i])) return false;
  return true;
}

// The installer's own place, %LOCALAPPDATA%\Programs, stays a name the user
// can type into Explorer rather than a long path of their profile.
std::wstring Shortened(const std::wstring& path) {
  wchar_t local[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return path;
  std::wstring folder(local, n);
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  if (!StartsWithFolder(path, folder)) return path;
  return L"%LOCALAPPDATA%" + path.substr(folder.size());
}

}  // namespace

std::u16string FirmwareFolder() {
  const std::wstring program = ProgramFolder();
  if (program.empty()) return {};
  const std::wstring folder = program + L"\\firmware";
  if (!IsFile(folder + L"\\brivano_key\\brivano_key.ino") && !IsFile(folder + L"\\brivano_key.ino"))
    return {};
  return FromWide(Shortened(folder));
}

}  // namespace platform
