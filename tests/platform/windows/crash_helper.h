// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starts crash_key_up_helper.exe, which sits beside the test program, in one
// of its modes, and waits for it to die: the tests then look at what its
// crash left on COM1.

#include <windows.h>

#include <filesystem>
#include <string>

namespace test {

// The helper's exit code; 0xFFFFFFFF when it could not start.
inline DWORD RunCrashHelper(const char* mode) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::filesystem::path helper =
      std::filesystem::path(self).parent_path() / "crash_key_up_helper.exe";
  std::wstring command = L"\"" + helper.wstring() + L"\" " + std::filesystem::path(mode).wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return 0xFFFFFFFF;
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

}  // namespace test
