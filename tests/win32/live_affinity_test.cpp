// The live Windows inventory: a helper process of this program opens a top-level window with the
// display affinity WDA_EXCLUDEFROMCAPTURE, another helper an ordinary window, and the inventory
// must report the first and not the second. Under Wine the affinity calls are stubs (setting one
// fails), so the test skips there; the windows-2025 CI job runs it on a real Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "windows/inventory.h"

namespace {

constexpr wchar_t kExcludedClass[] = L"VelmoraLiveExcluded";
constexpr wchar_t kOrdinaryClass[] = L"VelmoraLiveOrdinary";

// Helper mode: opens one window of `cls`, with the affinity when asked, signals `ready`, and runs
// its message loop until the parent ends it. Exit code 3: the affinity could not be set.
int run_helper(const wchar_t* cls, bool exclude, const wchar_t* ready) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = cls;
  if (RegisterClassW(&wc) == 0) return 2;
  HWND hwnd = CreateWindowExW(0, cls, L"Velmora live test", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
                              nullptr, nullptr, wc.hInstance, nullptr);
  if (hwnd == nullptr) return 2;
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  const int code = exclude && !SetWindowDisplayAffinity(hwnd, WDA_EXCLUDEFROMCAPTURE) ? 3 : 0;
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready);
  if (event != nullptr) {
    SetEvent(event);
    CloseHandle(event);
  }
  if (code != 0) return code;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

struct Helper {
  PROCESS_INFORMATION pi{};
  bool started = false;
  ~Helper() {
    if (!started) return;
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
};

// Starts this program in helper mode and waits (at most 10 s) until its window is up.
void start_helper(Helper& h, const std::wstring& mode) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const std::wstring ready = L"VelmoraLiveReady" + std::to_wstring(GetCurrentProcessId()) + mode;
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, ready.c_str());
  ASSERT_NE(event, nullptr);
  std::wstring line = L"\"" + std::wstring(self) + L"\" " + mode + L" " + ready;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  ASSERT_TRUE(
      CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &h.pi));
  h.started = true;
  const HANDLE waits[2] = {event, h.pi.hProcess};
  const DWORD got = WaitForMultipleObjects(2, waits, FALSE, 10000);
  CloseHandle(event);
  ASSERT_EQ(got, WAIT_OBJECT_0) << "the helper did not open its window";
}

TEST(LiveAffinity, TheExcludedWindowIsReportedAndTheOrdinaryOneIsNot) {
  Helper excluded, ordinary;
  start_helper(excluded, L"--excluded");
  start_helper(ordinary, L"--ordinary");
  Sleep(200);  // the helper reports its exit code only when the affinity failed
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(excluded.pi.hProcess, &code);
  if (code == 3) GTEST_SKIP() << "SetWindowDisplayAffinity is not available (Wine)";

  std::set<std::int64_t> sticky;
  const std::vector<velmora::WindowRecord> records =
      velmora::_enum_windows(velmora::live_window_platform(), sticky);
  bool saw_excluded = false;
  for (const velmora::WindowRecord& r : records) {
    EXPECT_NE(r.pid, static_cast<std::int64_t>(ordinary.pi.dwProcessId)) << r.class_name;
    if (r.pid != static_cast<std::int64_t>(excluded.pi.dwProcessId)) continue;
    saw_excluded = true;
    EXPECT_EQ(r.class_name, "VelmoraLiveExcluded");
    EXPECT_EQ(r.heuristic, "WDA_EXCLUDEFROMCAPTURE");
    EXPECT_EQ(r.wda, 0x11);
    EXPECT_TRUE(r.visible);
    EXPECT_TRUE(r.exe_short.ends_with(".exe")) << r.exe_short;
  }
  EXPECT_TRUE(saw_excluded);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--excluded") {
    return run_helper(kExcludedClass, true,
                      std::wstring(argv[2], argv[2] + strlen(argv[2])).c_str());
  }
  if (argc == 3 && std::string(argv[1]) == "--ordinary") {
    return run_helper(kOrdinaryClass, false,
                      std::wstring(argv[2], argv[2] + strlen(argv[2])).c_str());
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
