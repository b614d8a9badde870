// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 facilities on the real system calls: the settings file's
// exclusive hold and atomic save, the clocks (the serial ports are
// win32_serial_test's).

#include "platform/clock.h"
#include "platform/file.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A fresh folder of its own as the working directory, removed afterwards.
class InTempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    folder_ = fs::temp_directory_path() /
              ("brivano-" + std::to_string(GetCurrentProcessId()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  static std::string Contents(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Put(const char* name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // Another program holding the file as the keyer does: share mode 0.
  static HANDLE Hold(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  static std::string Read(std::u16string_view name) {
    std::string bytes;
    if (!platform::ReadFileExclusively(name, [&](std::string_view c) { bytes.append(c); }))
      return "<unreadable>";
    return bytes;
  }

  fs::path previous_;
  fs::path folder_;
};

using SettingsFileTest = InTempFolder;

TEST_F(SettingsFileTest, CreatedOnlyWhereNoFileIsAndReadBackWhole) {
  EXPECT_FALSE(platform::FileOpensExclusively(u"morlinde.cnf"));
  const std::string lines = "ZB001    800\r\nZB002    50\r\n";
  ASSERT_TRUE(platform::CreateFileIfAbsent(u"morlinde.cnf", lines));
  EXPECT_TRUE(platform::FileOpensExclusively(u"morlinde.cnf"));
  EXPECT_EQ(Read(u"morlinde.cnf"), lines);
  // A file that is there is never written over by the creation.
  EXPECT_FALSE(platform::CreateFileIfAbsent(u"morlinde.cnf", "other"));
  EXPECT_EQ(Contents("morlinde.cnf"), lines);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

TEST_F(SettingsFileTest, ReplacedWholeWithoutLeftovers) {
  Put("morlinde.cnf", std::string(100000, 'x'));
  ASSERT_TRUE(platform::ReplaceFileWhole(u"morlinde.cnf", "short\r\n"));
  EXPECT_EQ(Contents("morlinde.cnf"), "short\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
  // A save where no file was yet makes one.
  ASSERT_TRUE(platform::ReplaceFileWhole(u"new.cnf", "new\r\n"));
  EXPECT_EQ(Contents("new.cnf"), "new\r\n");
}

TEST_F(SettingsFileTest, AFileHeldByAnotherProgramIsNeitherReadNorReplaced) {
  Put("morlinde.cnf", "old\r\n");
  const HANDLE other = Hold(L"morlinde.cnf");
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(platform::FileOpensExclusively(u"morlinde.cnf"));
  EXPECT_EQ(Read(u"morlinde.cnf"), "<unreadable>");
  EXPECT_FALSE(platform::ReplaceFileWhole(u"morlinde.cnf", "new\r\n"));
  EXPECT_FALSE(platform::CreateFileIfAbsent(u"morlinde.cnf", "new\r\n"));
  CloseHandle(other);
  EXPECT_EQ(Contents("morlinde.cnf"), "old\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
  // While the keyer holds it, the other program's open fails in turn.
  bool otherOpened = true;
  ASSERT_TRUE(platform::ReadFileExclusively(u"morlinde.cnf", [&](std::string_view) {
    const HANDLE h = Hold(L"morlinde.cnf");
    otherOpened = h != INVALID_HANDLE_VALUE;
    if (otherOpened) CloseHandle(h);
  }));
  EXPECT_FALSE(otherOpened);
}

TEST_F(SettingsFileTest, ReadOnlyFilesAndFoldersAreLeftAlone) {
  Put("morlinde.cnf", "frozen\r\n");
  ASSERT_TRUE(SetFileAttributesW(L"morlinde.cnf", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(platform::ReplaceFileWhole(u"morlinde.cnf", "new\r\n"));
  EXPECT_EQ(Contents("morlinde.cnf"), "frozen\r\n");
  SetFileAttributesW(L"morlinde.cnf", FILE_ATTRIBUTE_NORMAL);

  fs::create_directory("folder.cnf");
  EXPECT_FALSE(platform::FileOpensExclusively(u"folder.cnf"));
  EXPECT_FALSE(platform::ReplaceFileWhole(u"folder.cnf", "new\r\n"));
  EXPECT_FALSE(platform::CreateFileIfAbsent(u"folder.cnf", "new\r\n"));
  EXPECT_TRUE(fs::is_directory("folder.cnf"));
}

// A process that does nothing: this program, started suspended; ended by
// End or at the latest by the destructor.
class IdleProcess {
 public:
  IdleProcess() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                       nullptr, &startup, &process_))
      CloseHandle(process_.hThread);
  }
  IdleProcess(const IdleProcess&) = delete;
  IdleProcess& operator=(const IdleProcess&) = delete;
  ~IdleProcess() { End(); }
  DWORD id() const { return process_.dwProcessId; }
  void End() {
    if (process_.hProcess == nullptr) return;
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, 10000);
    CloseHandle(process_.hProcess);
    process_.hProcess = nullptr;
  }

 private:
  PROCESS_INFORMATION process_{};
};

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What a save cut off by a kill leaves goes at the next start; a save running
// right now in another keyer keeps its file, and other names stay.
TEST_F(SettingsFileTest, LeftoversOfCutOffSavesGoAndOnlyThey) {
  IdleProcess saving;  // another keyer, in the middle of a save
  IdleProcess ended;
  ASSERT_NE(saving.id(), 0u);
  ASSERT_NE(ended.id(), 0u);
  const DWORD gone = ended.id();
  ended.End();
  auto temp = [](DWORD process, const char* tick = "4242") {
    return "morlinde.cnf." + std::to_string(process) + "." + tick + ".tmp";
  };
  const std::string removed[] = {temp(gone), temp(GetCurrentProcessId()), temp(saving.id(), "1")};
  const std::string kept[] = {"morlinde.cnf",
                              temp(saving.id()),
                              temp(gone, "4243"),  // held: still being written
                              temp(gone) + "x",
                              "morlinde.cnf.x.4242.tmp",
                              "morlinde.cnf." + std::to_string(gone) + ".tmp",
                              "other.cnf." + std::to_string(gone) + ".4242.tmp",
                              "morlinde.cnf.bak"};
  for (const std::string& name : removed) Put(name.c_str(), "half");
  for (const std::string& name : kept) Put(name.c_str(), "kept");
  // The running keyer's file that no save could still be writing.
  const HANDLE stale = CreateFileW(fs::path(temp(saving.id(), "1")).c_str(), FILE_WRITE_ATTRIBUTES,
                                   0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(stale, INVALID_HANDLE_VALUE);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER old{};
  old.LowPart = now.dwLowDateTime;
  old.HighPart = now.dwHighDateTime;
  old.QuadPart -= 120ULL * 10'000'000;  // two minutes
  const FILETIME oldTime{old.LowPart, old.HighPart};
  ASSERT_TRUE(SetFileTime(stale, nullptr, nullptr, &oldTime));
  CloseHandle(stale);
  const HANDLE writer = Hold(fs::path(temp(gone, "4243")).c_str());
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);

  platform::RemoveLeftoverReplacements(u"morlinde.cnf");
  CloseHandle(writer);
  std::vector<std::string> expected(std::begin(kept), std::end(kept));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesIn("."), expected);
  EXPECT_EQ(Contents("morlinde.cnf"), "kept");
}

bool IsLink(const fs::path& name) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Every name under the folder; links marked.
std::vector<std::string> Tree(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(entry.path().lexically_relative(folder).string() +
                    (IsLink(entry.path()) ? " (link)" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

// Windows' own symbolic links: the file at their end is created and replaced
// in its own folder, the links stay. Wine 8 makes none (its
// CreateSymbolicLinkW does nothing and says it did), so there this skips.
TEST_F(SettingsFileTest, SymbolicLinksAreSavedThrough) {
  struct Case {
    const char* name;
    std::vector<const char*> folders;
    std::vector<std::pair<const wchar_t*, const wchar_t*>> links;  // link, what it names
    const char* existing;                                          // holds "old\r\n" before
    const char* file;  // where the bytes go; none when refused
  };
  const std::vector<Case> cases = {
      {"link to a file in another folder",
       {"kept"},
       {{L"morlinde.cnf", L"kept\\real.cnf"}},
       "kept\\real.cnf",
       "kept\\real.cnf"},
      {"target not there yet, its folder is",
       {"kept"},
       {{L"morlinde.cnf", L"kept\\real.cnf"}},
       nullptr,
       "kept\\real.cnf"},
      {"chain, relative to each link's folder",
       {"a", "b"},
       {{L"morlinde.cnf", L"a\\next"}, {L"a\\next", L"..\\b\\real.cnf"}},
       "b\\real.cnf",
       "b\\real.cnf"},
      {"target's folder missing", {}, {{L"morlinde.cnf", L"gone\\real.cnf"}}, nullptr, nullptr},
      {"link to itself", {}, {{L"morlinde.cnf", L"morlinde.cnf"}}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    for (const char* folder : c.folders) fs::create_directory(folder);
    for (const auto& [link, target] : c.links) {
      CreateSymbolicLinkW(link, target, SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
      if (!IsLink(link)) GTEST_SKIP() << "this system makes no symbolic links";
    }
    if (c.existing) Put(c.existing, "old\r\n");
    const std::vector<std::string> before = Tree(".");

    EXPECT_EQ(platform::CreateFileIfAbsent(u"morlinde.cnf", "first\r\n"), c.file && !c.existing);
    EXPECT_EQ(platform::ReplaceFileWhole(u"morlinde.cnf", "new\r\n"), c.file != nullptr);
    if (!c.file) {
      EXPECT_EQ(Tree("."), before);
      continue;
    }
    EXPECT_EQ(Contents(c.file), "new\r\n");
    EXPECT_EQ(Read(u"morlinde.cnf"), "new\r\n");
    std::vector<std::string> expected = before;
    if (!c.existing) expected.push_back(c.file);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree("."), expected);
  }
}

// Runs a Unix program, which Wine starts as it is but cannot wait for: its
// end is `done` turning true (within five seconds).
bool RunUnix(std::wstring command, const std::function<bool()>& done) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (int i = 0; i < 500 && !done(); ++i) Sleep(10);
  return done();
}

// Under Wine a link of the Unix file system is no reparse point: Wine opens
// the file it names, and a save finds that file by its final path and
// replaces it, in its folder, instead of the link.
TEST_F(SettingsFileTest, UnderWineAUnixLinkIsSavedThrough) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) GTEST_SKIP() << "Wine only";
  char* folder = unixName(folder_.wstring().c_str());
  ASSERT_NE(folder, nullptr);
  const std::string link = std::string(folder) + "/morlinde.cnf";
  HeapFree(GetProcessHeap(), 0, folder);
  // Removed by Unix at the end, whatever happens: Wine's DeleteFileW would
  // delete the file it names, and the folder's removal would not end.
  struct RemovedAtEnd {
    std::wstring link;
    ~RemovedAtEnd() {
      RunUnix(L"/bin/rm -f " + link, [] {
        const std::vector<std::string> names = NamesIn(".");
        return std::find(names.begin(), names.end(), "morlinde.cnf") == names.end();
      });
    }
  } removed{fs::path(link).wstring()};
  fs::create_directory("kept");
  Put("kept\\real.cnf", "old\r\n");
  ASSERT_TRUE(RunUnix(L"/bin/ln -s kept/real.cnf " + fs::path(link).wstring(),
                      [] { return fs::exists("morlinde.cnf"); }));
  ASSERT_EQ(Contents("morlinde.cnf"), "old\r\n");

  ASSERT_TRUE(platform::ReplaceFileWhole(u"morlinde.cnf", "new\r\n"));
  EXPECT_EQ(Contents("kept\\real.cnf"), "new\r\n");
  // Still a link: what is put into the file shows through it.
  Put("kept\\real.cnf", "by hand\r\n");
  EXPECT_EQ(Contents("morlinde.cnf"), "by hand\r\n");
  EXPECT_EQ(NamesIn("kept"), std::vector<std::string>{"real.cnf"});
}

TEST(Clocks, LocalTimeIsTheSystemsAndWaitsEndAfterTheirDeadline) {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  const platform::LocalTime now = platform::LocalNow();
  EXPECT_EQ(now.year, st.wYear);
  EXPECT_EQ(now.month, st.wMonth);
  EXPECT_EQ(now.day, st.wDay);

  const std::int64_t start = platform::MonotonicNs();
  for (std::int64_t step : {0, 1'000'000, 5'000'000, 20'000'000}) {
    const std::int64_t deadline = platform::MonotonicNs() + step;
    platform::SleepUntilNs(deadline);
    EXPECT_GE(platform::MonotonicNs(), deadline);
  }
  EXPECT_GT(platform::MonotonicNs(), start);
}

}  // namespace
