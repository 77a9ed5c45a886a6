// The Win32 window under Wine: its controls, the keyboard, and the lifecycle behind it
// (Connect, Disconnect and its delayed "Idle", close during a session, the end of the user's
// session). Needs a display (tests/win32/with_display.sh gives it a virtual one).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/win32/window_win32.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// What the fake loops saw and what they are told to do.
struct Session {
  std::mutex mu;
  std::vector<std::string> calls;
  std::vector<std::string> warnings;
  StopEventPtr stop;
  std::atomic<int> teardown_ms{0};
};

LifecycleHooks fake_hooks(const std::shared_ptr<Session>& s) {
  LifecycleHooks hooks;
  hooks.monitor = [s](const std::string& sid, const std::string& token, StopEventPtr stop,
                      StatusFn status) {
    {
      std::lock_guard<std::mutex> lock(s->mu);
      s->calls.push_back("monitor " + sid + "|" + token);
      s->stop = stop;
    }
    // Like the real handshake, after the window's own "Connecting…".
    std::this_thread::sleep_for(50ms);
    status(StatusVariant::kSuccess, "Live");
    while (!stop->is_set()) std::this_thread::sleep_for(2ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(s->teardown_ms.load()));
    status(StatusVariant::kSecondary, "Disconnected");
  };
  hooks.environment = [s](const std::string& sid, const std::string& token, StopEventPtr stop) {
    {
      std::lock_guard<std::mutex> lock(s->mu);
      s->calls.push_back("environment " + sid + "|" + token);
    }
    while (!stop->is_set()) std::this_thread::sleep_for(2ms);
  };
  return hooks;
}

class Win32WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window =
        Win32Window::create(GetModuleHandleW(nullptr), fake_hooks(session),
                            [s = session](HWND, std::string_view title, std::string_view text) {
                              std::lock_guard<std::mutex> lock(s->mu);
                              s->warnings.push_back(std::string(title) + "|" + std::string(text));
                            });
    ASSERT_NE(window, nullptr);
    hwnd = window->hwnd();
    window->show(SW_SHOW);
    SetForegroundWindow(hwnd);
    pump(50ms);
  }

  // Handles messages as the agent's loop does until `done` or the time is up.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) Win32Window::dispatch(hwnd, msg);
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  void pump(std::chrono::milliseconds d) {
    pump_until([] { return false; }, d);
  }
  bool pill_is(StatusVariant v, const std::string& text) {
    return window->pill_variant() == v && window->pill_text() == text;
  }
  bool shows(StatusVariant v, const std::string& text) {
    return pump_until([&] { return pill_is(v, text); });
  }
  static void type(HWND edit, const wchar_t* text) { SetWindowTextW(edit, text); }
  // A key as the keyboard sends it to the focused control.
  void key(WPARAM vk) {
    HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, vk, 1);
    PostMessageW(focus, WM_KEYUP, vk, 0xC0000001);
    pump(30ms);
  }
  bool locked() const {
    return !IsWindowEnabled(window->session_id_entry()) &&
           !IsWindowEnabled(window->token_entry()) && !IsWindowEnabled(window->connect_button()) &&
           IsWindowEnabled(window->disconnect_button());
  }
  bool unlocked() const {
    return IsWindowEnabled(window->session_id_entry()) && IsWindowEnabled(window->token_entry()) &&
           IsWindowEnabled(window->connect_button()) &&
           !IsWindowEnabled(window->disconnect_button());
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(session->mu);
    return session->calls;
  }

  std::shared_ptr<Session> session = std::make_shared<Session>();
  std::unique_ptr<Win32Window> window;
  HWND hwnd = nullptr;
};

TEST_F(Win32WindowTest, StartsIdleWithItsControls) {
  wchar_t title[64] = {};
  GetWindowTextW(hwnd, title, 64);
  EXPECT_STREQ(title, L"Velmora Agent");
  EXPECT_TRUE(pill_is(StatusVariant::kSecondary, "Idle"));
  EXPECT_TRUE(unlocked());
  EXPECT_NE(GetWindowLongPtrW(window->token_entry(), GWL_STYLE) & ES_PASSWORD, 0);
  EXPECT_EQ(GetWindowLongPtrW(window->session_id_entry(), GWL_STYLE) & ES_PASSWORD, 0);
  // The window's size, at the display's scale.
  RECT r;
  GetWindowRect(hwnd, &r);
  const UINT dpi = GetDpiForWindow(hwnd);
  EXPECT_EQ(r.right - r.left, MulDiv(600, static_cast<int>(dpi), 96));
  EXPECT_EQ(r.bottom - r.top, MulDiv(300, static_cast<int>(dpi), 96));
}

TEST_F(Win32WindowTest, TabOrderIsSessionTokenConnectDisconnect) {
  HWND sid = window->session_id_entry();
  EXPECT_EQ(GetNextDlgTabItem(hwnd, nullptr, FALSE), sid);
  EXPECT_EQ(GetNextDlgTabItem(hwnd, sid, FALSE), window->token_entry());
  EXPECT_EQ(GetNextDlgTabItem(hwnd, window->token_entry(), FALSE), window->connect_button());
  // Disconnect is disabled until a session runs, and Tab skips a disabled control.
  EXPECT_EQ(GetNextDlgTabItem(hwnd, window->connect_button(), FALSE), sid);
  SetFocus(sid);
  key(VK_TAB);
  EXPECT_EQ(GetFocus(), window->token_entry());
}

TEST_F(Win32WindowTest, MissingInfoWarnsAndStartsNothing) {
  type(window->session_id_entry(), L"   ");
  type(window->token_entry(), L"t-1");
  SendMessageW(window->connect_button(), BM_CLICK, 0, 0);
  pump(50ms);
  EXPECT_EQ(session->warnings,
            std::vector<std::string>{"Missing info|Please enter Session ID and Token."});
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(unlocked());
  EXPECT_TRUE(pill_is(StatusVariant::kSecondary, "Idle"));
}

// Enter in a field presses Connect; the loops get the trimmed values; the controls lock.
TEST_F(Win32WindowTest, EnterInAFieldConnectsWithTrimmedCredentials) {
  type(window->session_id_entry(), L"  s-1 ");
  type(window->token_entry(), L"\tt-9  ");
  SetFocus(window->token_entry());
  key(VK_RETURN);
  ASSERT_TRUE(shows(StatusVariant::kSuccess, "Live"));
  EXPECT_TRUE(locked());
  EXPECT_TRUE(pump_until([&] { return calls().size() == 2; }));
  std::vector<std::string> seen = calls();  // the two threads start in either order
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"environment s-1|t-9", "monitor s-1|t-9"}));
  // The entries keep the text as typed.
  wchar_t sid[16] = {};
  GetWindowTextW(window->session_id_entry(), sid, 16);
  EXPECT_STREQ(sid, L"  s-1 ");
}

// Disconnect: "Disconnecting…" at once, and 800 ms later "Idle"; a teardown longer than that
// ends at "Disconnected".
TEST_F(Win32WindowTest, DisconnectShowsIdleAfter800Ms) {
  session->teardown_ms = 1500;
  type(window->session_id_entry(), L"s");
  type(window->token_entry(), L"t");
  SendMessageW(window->connect_button(), BM_CLICK, 0, 0);
  ASSERT_TRUE(shows(StatusVariant::kSuccess, "Live"));
  const auto pressed = std::chrono::steady_clock::now();
  SendMessageW(window->disconnect_button(), BM_CLICK, 0, 0);
  EXPECT_TRUE(unlocked());
  ASSERT_TRUE(shows(StatusVariant::kSecondary, "Disconnecting\u2026"));
  ASSERT_TRUE(shows(StatusVariant::kSecondary, "Idle"));
  EXPECT_GE(std::chrono::steady_clock::now() - pressed, 790ms);
  EXPECT_TRUE(shows(StatusVariant::kSecondary, "Disconnected"));
}

// Closing during a session stops it and keeps the window 900 ms; a second close does not
// postpone the end.
TEST_F(Win32WindowTest, CloseDuringASessionWaits900Ms) {
  session->teardown_ms = 5000;
  type(window->session_id_entry(), L"s");
  type(window->token_entry(), L"t");
  SendMessageW(window->connect_button(), BM_CLICK, 0, 0);
  ASSERT_TRUE(shows(StatusVariant::kSuccess, "Live"));
  const auto asked = std::chrono::steady_clock::now();
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  pump(400ms);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(session->stop->is_set());
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  ASSERT_TRUE(pump_until([&] { return !IsWindow(hwnd); }));
  const auto took = window->destroy_asked_at() - asked;
  EXPECT_GE(took, 880ms);
  EXPECT_LT(took, 1200ms);
}

TEST_F(Win32WindowTest, CloseWithoutASessionIsImmediate) {
  const auto asked = std::chrono::steady_clock::now();
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  ASSERT_TRUE(pump_until([&] { return !IsWindow(hwnd); }));
  EXPECT_LT(window->destroy_asked_at() - asked, 100ms);
}

// Logging off or shutting down: Windows may end the process as soon as WM_ENDSESSION returns, so
// the window gives the monitor loop its 900 ms there, no more, and then goes by itself.
TEST_F(Win32WindowTest, EndOfTheUsersSessionStopsTheSessionWithinTheGraceThenCloses) {
  struct Case {
    const char* name;
    LPARAM why;
    int teardown_ms;  // the monitor loop's teardown after the stop signal
    bool ends_in_time;
  };
  const Case cases[] = {
      {"log-off, a quick teardown", ENDSESSION_LOGOFF, 100, true},
      {"shutdown (lParam 0), a teardown that cannot finish", 0, 5000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!IsWindow(hwnd)) {  // a fresh window for each case after the first
      session = std::make_shared<Session>();
      SetUp();
    }
    session->teardown_ms = c.teardown_ms;
    type(window->session_id_entry(), L"s");
    type(window->token_entry(), L"t");
    SendMessageW(window->connect_button(), BM_CLICK, 0, 0);
    ASSERT_TRUE(shows(StatusVariant::kSuccess, "Live"));
    // The end is never held up or called off.
    EXPECT_EQ(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, c.why), TRUE);
    EXPECT_FALSE(session->stop->is_set());
    const auto start = std::chrono::steady_clock::now();
    SendMessageW(hwnd, WM_ENDSESSION, TRUE, c.why);
    EXPECT_TRUE(session->stop->is_set());
    EXPECT_FALSE(IsWindow(hwnd));  // the window went before the message returned
    const auto took = window->destroy_asked_at() - start;
    EXPECT_EQ(window->lifecycle().monitor_thread_alive(), !c.ends_in_time);
    if (c.ends_in_time) {
      EXPECT_LT(took, 800ms);
    } else {
      EXPECT_GE(took, 880ms);
      EXPECT_LT(took, 1300ms);
    }
  }
}

// An end that was called off (wParam FALSE) changes nothing: the session goes on.
TEST_F(Win32WindowTest, CalledOffEndOfSessionChangesNothing) {
  type(window->session_id_entry(), L"s");
  type(window->token_entry(), L"t");
  SendMessageW(window->connect_button(), BM_CLICK, 0, 0);
  ASSERT_TRUE(shows(StatusVariant::kSuccess, "Live"));
  EXPECT_EQ(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  SendMessageW(hwnd, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
  pump(100ms);
  EXPECT_FALSE(session->stop->is_set());
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(locked());
  SendMessageW(window->disconnect_button(), BM_CLICK, 0, 0);
}

}  // namespace
}  // namespace velmora
