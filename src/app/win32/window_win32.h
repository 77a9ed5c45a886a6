#pragma once
// The Win32 form of the agent's window: the same fields, buttons and status pill as the macOS
// window, and the same lifecycle (AgentLifecycle) behind them.
#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/lifecycle.h"

namespace velmora {

class Win32Window : private AgentUi {
 public:
  // Shows the modal warning dialog (title, text) and returns once it is dismissed.
  using WarnFn = std::function<void(HWND owner, std::string_view title, std::string_view text)>;

  // Creates the window, hidden; show() shows it. nullptr when the window cannot be created.
  // `warn` null: a MessageBox.
  static std::unique_ptr<Win32Window> create(HINSTANCE instance, LifecycleHooks hooks,
                                             WarnFn warn = nullptr);
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  void show(int show_command);
  // Runs the message loop until the window is destroyed; returns the exit status.
  static int run_message_loop(HWND window);
  // One message as the loop handles it: keyboard navigation first, then the window procedure.
  static void dispatch(HWND window, MSG& msg);

  HWND hwnd() const { return hwnd_; }
  AgentLifecycle& lifecycle() { return *lifecycle_; }
  // What the pill shows, for tests.
  StatusVariant pill_variant() const { return pill_variant_; }
  const std::string& pill_text() const { return pill_text_; }
  // When the window decided to go (DestroyWindow asked), for tests: Wine without a window
  // manager takes a while to take a shown window down after that.
  std::chrono::steady_clock::time_point destroy_asked_at() const { return destroy_asked_at_; }
  HWND session_id_entry() const { return e_sid_; }
  HWND token_entry() const { return e_tok_; }
  HWND connect_button() const { return btn_connect_; }
  HWND disconnect_button() const { return btn_stop_; }

  // Control identifiers.
  static constexpr int kSessionId = 101;
  static constexpr int kToken = 102;
  static constexpr int kConnect = 103;
  static constexpr int kDisconnect = 104;

 private:
  Win32Window() = default;
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT msg, WPARAM wparam, LPARAM lparam);
  bool create_controls();
  void make_fonts();
  void layout();
  void paint();
  void draw_button(const DRAWITEMSTRUCT& item);
  int px(int dips) const { return MulDiv(dips, static_cast<int>(dpi_), 96); }
  void run_steps();
  void destroy();  // DestroyWindow, noting when

  // AgentUi
  std::string session_id_text() const override;
  std::string token_text() const override;
  void lock_controls(bool locked) override;
  void warn(std::string_view title, std::string_view text) override;
  void show_status(StatusVariant variant, const std::string& text) override;
  void show_permission_hint(bool show) override;
  void start_timer(int ms, std::function<void()> step) override;
  void close_window() override;

  WarnFn warn_;
  std::chrono::steady_clock::time_point destroy_asked_at_{};
  HWND hwnd_ = nullptr;
  HWND e_sid_ = nullptr;
  HWND e_tok_ = nullptr;
  HWND btn_connect_ = nullptr;
  HWND btn_stop_ = nullptr;
  HFONT font_ = nullptr;
  HFONT bold_font_ = nullptr;
  HBRUSH entry_brush_ = nullptr;
  HBRUSH disabled_entry_brush_ = nullptr;
  UINT dpi_ = 96;
  RECT card_{};
  RECT pill_{};
  int label_width_ = 0;

  StatusVariant pill_variant_ = StatusVariant::kSecondary;
  std::string pill_text_ = "Idle";

  // Steps from UiRelay, run on the UI thread in posting order.
  std::mutex steps_mu_;
  std::deque<std::function<void()>> steps_;
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR next_timer_ = 1;

  std::shared_ptr<UiRelay> relay_;  // detached when the window is destroyed
  std::unique_ptr<AgentLifecycle> lifecycle_;
};

}  // namespace velmora
