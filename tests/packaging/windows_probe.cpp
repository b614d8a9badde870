// SPDX-License-Identifier: GPL-3.0-or-later
// What the installer left behind, as Windows itself sees it (run under Wine):
//
//   windows_probe folders              the user's APPDATA, LOCALAPPDATA,
//                                      Start-menu Programs and Startup folders
//   windows_probe shortcut FILE.lnk    the shortcut's target, working directory
//                                      and arguments, read by the shell's own
//                                      IShellLinkW
//   windows_probe window TITLE SECONDS waits for a visible top-level window
//                                      whose title begins with TITLE; its
//                                      title and the program that made it
//   windows_probe icon FILE.exe        the icons the shell finds in the
//                                      program (what Explorer shows)
//   windows_probe click TITLE BUTTON SECONDS
//                                      clicks the button labelled BUTTON in
//                                      that window and waits for its program
//                                      to end; the exit code
//   windows_probe press TITLE BUTTON SECONDS
//                                      clicks that button and goes on
//   windows_probe label TITLE NUMBER SECONDS
//                                      the text of control NUMBER in a window
//                                      so titled that has it
//
// One "name=value" line per answer, UTF-8; exit code 1 when the thing is not
// there, 2 for a wrong command line.

#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>

namespace {

void Print(const char* name, const std::wstring& value) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, value.c_str(), static_cast<int>(value.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string utf8(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, value.c_str(), static_cast<int>(value.size()), utf8.data(), n,
                      nullptr, nullptr);
  std::printf("%s=%s\n", name, utf8.c_str());
}

bool PrintKnownFolder(const char* name, REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const bool found = SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path));
  if (found) Print(name, path);
  CoTaskMemFree(path);
  return found;
}

int Folders() {
  const bool all = PrintKnownFolder("appdata", FOLDERID_RoamingAppData) &
                   PrintKnownFolder("localappdata", FOLDERID_LocalAppData) &
                   PrintKnownFolder("programs", FOLDERID_Programs) &
                   PrintKnownFolder("startup", FOLDERID_Startup);
  return all ? 0 : 1;
}

int Shortcut(const wchar_t* file) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  int result = 1;
  IShellLinkW* link = nullptr;
  IPersistFile* persist = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
      SUCCEEDED(persist->Load(file, STGM_READ))) {
    wchar_t target[MAX_PATH] = {};
    wchar_t directory[MAX_PATH] = {};
    wchar_t arguments[1024] = {};
    // SLGP_RAWPATH: the path as stored, not one resolved against this machine.
    if (SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
        SUCCEEDED(link->GetWorkingDirectory(directory, MAX_PATH)) &&
        SUCCEEDED(link->GetArguments(arguments, 1024))) {
      Print("target", target);
      Print("workdir", directory);
      Print("arguments", arguments);
      result = 0;
    }
  }
  if (persist) persist->Release();
  if (link) link->Release();
  CoUninitialize();
  return result;
}

std::wstring TextOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

// The first window the enumeration offers that the test accepts.
struct Search {
  std::function<bool(HWND)> accepts;
  HWND found = nullptr;
};

BOOL CALLBACK Match(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  if (!search->accepts(window)) return TRUE;
  search->found = window;
  return FALSE;
}

// The first visible top-level window so titled that the test also accepts
// (the keyer's two windows share their title).
HWND FindTopLevel(
    const std::wstring& titleStart,
    const std::function<bool(HWND)>& alsoAccepts = [](HWND) { return true; }) {
  Search search{[&](HWND window) {
    return IsWindowVisible(window) && TextOf(window).starts_with(titleStart) && alsoAccepts(window);
  }};
  EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindButton(HWND window, const std::wstring& text) {
  Search search{[&](HWND control) {
    wchar_t className[64] = {};
    GetClassNameW(control, className, 64);
    return _wcsicmp(className, L"Button") == 0 && TextOf(control) == text;
  }};
  EnumChildWindows(window, Match, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

DWORD Milliseconds(const wchar_t* seconds) {
  return 1000 * std::wcstoul(seconds, nullptr, 10);
}

int Window(const wchar_t* titleStart, const wchar_t* seconds) {
  const ULONGLONG until = GetTickCount64() + Milliseconds(seconds);
  for (;;) {
    if (HWND window = FindTopLevel(titleStart)) {
      Print("title", TextOf(window));
      DWORD id = 0;
      GetWindowThreadProcessId(window, &id);
      wchar_t program[MAX_PATH] = {};
      DWORD size = MAX_PATH;
      HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
      if (process && QueryFullProcessImageNameW(process, 0, program, &size))
        Print("program", program);
      if (process) CloseHandle(process);
      return 0;
    }
    if (GetTickCount64() >= until) return 1;
    Sleep(100);
  }
}

// The button so labelled in a window so titled, and the program that shows it.
HWND FindWindowButton(const wchar_t* titleStart, const wchar_t* buttonText, DWORD* program) {
  HWND button = nullptr;
  HWND window = FindTopLevel(titleStart, [&](HWND candidate) {
    return (button = FindButton(candidate, buttonText)) != nullptr;
  });
  if (window) GetWindowThreadProcessId(window, program);
  return window ? button : nullptr;
}

int Click(const wchar_t* titleStart, const wchar_t* buttonText, const wchar_t* seconds) {
  // A window that has just appeared may still be making its controls.
  const ULONGLONG until = GetTickCount64() + Milliseconds(seconds);
  DWORD id = 0;
  HWND button = nullptr;
  while (!button && GetTickCount64() < until) {
    button = FindWindowButton(titleStart, buttonText, &id);
    if (!button) Sleep(100);
  }
  if (!button) return 1;
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (!process) return 1;
  // Posted: the program may end while handling it, so nothing waits for an
  // answer. Under Wine a posted click is now and then lost (seen once in a
  // few runs of a program just started), so it is given again every few
  // seconds, to the button as it is then: a window the program was still
  // rebuilding has a new one. A second click on a closing program does
  // nothing.
  bool ended = false;
  while (!ended && GetTickCount64() < until) {
    DWORD now = 0;
    if (HWND current = FindWindowButton(titleStart, buttonText, &now); current && now == id)
      button = current;
    PostMessageW(button, BM_CLICK, 0, 0);  // fails once the closing program's window is gone
    const ULONGLONG left = until - GetTickCount64();
    ended = WaitForSingleObject(process, static_cast<DWORD>(std::min<ULONGLONG>(left, 3000))) ==
            WAIT_OBJECT_0;
  }
  DWORD exitCode = 0;
  ended = ended && GetExitCodeProcess(process, &exitCode);
  CloseHandle(process);
  if (!ended) return 1;
  Print("exitcode", std::to_wstring(exitCode));
  return 0;
}

// Waits for the control that FIND finds in a window so titled.
HWND WaitForControl(const wchar_t* titleStart, const wchar_t* seconds,
                    const std::function<HWND(HWND)>& find) {
  const ULONGLONG until = GetTickCount64() + Milliseconds(seconds);
  for (;;) {
    HWND control = nullptr;
    FindTopLevel(titleStart, [&](HWND window) { return (control = find(window)) != nullptr; });
    if (control || GetTickCount64() >= until) return control;
    Sleep(100);
  }
}

int Press(const wchar_t* titleStart, const wchar_t* buttonText, const wchar_t* seconds) {
  HWND button = WaitForControl(titleStart, seconds,
                               [&](HWND window) { return FindButton(window, buttonText); });
  return button && PostMessageW(button, BM_CLICK, 0, 0) ? 0 : 1;
}

int Label(const wchar_t* titleStart, const wchar_t* number, const wchar_t* seconds) {
  const int id = static_cast<int>(std::wcstol(number, nullptr, 10));
  HWND label =
      WaitForControl(titleStart, seconds, [&](HWND window) { return GetDlgItem(window, id); });
  if (!label) return 1;
  Print("text", TextOf(label));
  return 0;
}

}  // namespace

int Icon(const wchar_t* program) {
  const UINT count = ExtractIconExW(program, -1, nullptr, nullptr, 0);
  std::printf("icons=%u\n", count);
  return count > 0 ? 0 : 1;
}

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"folders" && argc == 2) return Folders();
  if (command == L"shortcut" && argc == 3) return Shortcut(argv[2]);
  if (command == L"window" && argc == 4) return Window(argv[2], argv[3]);
  if (command == L"icon" && argc == 3) return Icon(argv[2]);
  if (command == L"click" && argc == 5) return Click(argv[2], argv[3], argv[4]);
  if (command == L"press" && argc == 5) return Press(argv[2], argv[3], argv[4]);
  if (command == L"label" && argc == 5) return Label(argv[2], argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: windows_probe folders | shortcut FILE | window TITLE SECONDS |"
               " click|press TITLE BUTTON SECONDS | label TITLE NUMBER SECONDS\n");
  return 2;
}
