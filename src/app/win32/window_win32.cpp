// The Win32 window. Layout in device-independent pixels (96 per inch), scaled to the monitor's
// DPI; the manifest declares per-monitor DPI awareness, so WM_DPICHANGED brings the new scale.
//
// Keyboard: the message loop gives every message to IsDialogMessageW first, so Tab and Shift+Tab
// move through the controls in the order they were created (Session ID, Token, Connect,
// Disconnect), Space presses the focused button, and Enter arrives as WM_COMMAND IDOK, which
// presses Connect (or Disconnect while it has the focus).
//
// Microsoft documentation (learn.microsoft.com/windows/win32/api/winuser/...), failure values:
// RegisterClassExW 0; CreateWindowExW NULL; GetDpiForWindow 0 (an invalid window);
// SetWindowTextW/GetWindowTextW 0; PostMessageW 0 (a full queue or a destroyed window);
// SetTimer 0; KillTimer 0; MessageBoxW 0; IsDialogMessageW FALSE when not a dialog message;
// GetMessageW -1 on an invalid window; CreateFontW NULL (wingdi); CreateSolidBrush NULL.
//
// Ending the user's session (learn.microsoft.com/windows/win32/shutdown/wm-queryendsession and
// .../wm-endsession): WM_QUERYENDSESSION asks whether the session may end (TRUE: yes, and the
// answer should come at once); WM_ENDSESSION follows with wParam TRUE when it ends, after which
// the process can be ended at any time; lParam is a bit mask of ENDSESSION_CLOSEAPP (0x1),
// ENDSESSION_CRITICAL (0x40000000) and ENDSESSION_LOGOFF (0x80000000), 0 for a shutdown or restart.
// No console control handler: the agent is a GUI program without a console, and
// CTRL_LOGOFF_EVENT / CTRL_SHUTDOWN_EVENT reach services only (learn.microsoft.com/windows/console/
// handlerroutine).
#include "app/win32/window_win32.h"

#include <array>
#include <chrono>

#include "platform/clock.h"
#include "platform/win32/wide.h"

namespace velmora {
namespace {

constexpr wchar_t kClassName[] = L"VelmoraAgentWindow";
constexpr UINT kStepMessage = WM_APP + 1;  // steps from UiRelay are waiting

// The look "cosmo" (the Qt window's style sheet): base, disabled.
struct Role {
  COLORREF base;
  COLORREF disabled;
};
constexpr Role kPrimary{RGB(0x27, 0x80, 0xe3), RGB(0x71, 0xaa, 0xec)};
constexpr Role kSecondary{RGB(0x37, 0x3a, 0x3c), RGB(0x8a, 0x8c, 0x8d)};
constexpr Role kSuccess{RGB(0x3f, 0xb6, 0x18), RGB(0x82, 0xcf, 0x69)};
constexpr Role kWarning{RGB(0xff, 0x75, 0x18), RGB(0xff, 0xa7, 0x6a)};
constexpr Role kDanger{RGB(0xff, 0x00, 0x39), RGB(0xff, 0x59, 0x7e)};
constexpr COLORREF kBackground = RGB(0xf4, 0xf6, 0xf8);
constexpr COLORREF kCard = RGB(0xff, 0xff, 0xff);
constexpr COLORREF kText = RGB(0x37, 0x3a, 0x3c);
constexpr COLORREF kDisabledEntry = RGB(0xf0, 0xf2, 0xf4);
constexpr COLORREF kWhite = RGB(0xff, 0xff, 0xff);

const Role& role_of(StatusVariant v) {
  switch (v) {
    case StatusVariant::kSuccess:
      return kSuccess;
    case StatusVariant::kWarning:
      return kWarning;
    case StatusVariant::kDanger:
      return kDanger;
    case StatusVariant::kSecondary:
      break;
  }
  return kSecondary;
}

std::string window_text(HWND w) {
  const int len = GetWindowTextLengthW(w);
  if (len <= 0) return {};
  std::wstring text(static_cast<std::size_t>(len) + 1, L'\0');
  const int got = GetWindowTextW(w, text.data(), len + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return win32::to_utf8(text);
}

void fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

}  // namespace

std::unique_ptr<Win32Window> Win32Window::create(HINSTANCE instance, LifecycleHooks hooks,
                                                 WarnFn warn) {
  static const bool registered = [instance] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Win32Window::window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // Resource 1: the agent's icon (velmora.rc).
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
  }();
  if (!registered) return nullptr;

  std::unique_ptr<Win32Window> w(new Win32Window());
  w->warn_ =
      warn ? std::move(warn) : [](HWND owner, std::string_view title, std::string_view text) {
        MessageBoxW(owner, win32::to_wide(text).c_str(), win32::to_wide(title).c_str(),
                    MB_OK | MB_ICONWARNING);
      };
  // The relay hands steps to the window's own queue and wakes it with a posted message; a step
  // stays queued if the post fails (a full message queue) and runs with the next one.
  Win32Window* self = w.get();
  auto relay = std::make_shared<UiRelay>([self](std::function<void()> step) {
    {
      std::lock_guard<std::mutex> lock(self->steps_mu_);
      self->steps_.push_back(std::move(step));
    }
    PostMessageW(self->hwnd_, kStepMessage, 0, 0);
  });
  w->relay_ = relay;
  AgentUi& ui = *w;
  w->lifecycle_ = std::make_unique<AgentLifecycle>(ui, std::move(hooks), std::move(relay));

  // 600 x 300 at 96 DPI; rescaled below once the window knows its monitor.
  HWND hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, L"Velmora Agent",
                              WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                              600, 300, nullptr, nullptr, instance, w.get());
  if (hwnd == nullptr) return nullptr;
  const UINT dpi = GetDpiForWindow(hwnd);
  if (dpi != 0 && dpi != 96) {
    w->dpi_ = dpi;
    SetWindowPos(hwnd, nullptr, 0, 0, w->px(600), w->px(300),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    w->make_fonts();
    w->layout();
  }
  return w;
}

Win32Window::~Win32Window() {
  lifecycle_.reset();  // detaches the relay first: no step reaches a window being torn down
  if (hwnd_ != nullptr) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  for (HGDIOBJ o : std::array<HGDIOBJ, 4>{font_, bold_font_, entry_brush_, disabled_entry_brush_}) {
    if (o != nullptr) DeleteObject(o);
  }
}

void Win32Window::show(int show_command) {
  ShowWindow(hwnd_, show_command);
  UpdateWindow(hwnd_);
}

int Win32Window::run_message_loop(HWND window) {
  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (got == -1) return 1;
    dispatch(window, msg);
  }
  return static_cast<int>(msg.wParam);
}

void Win32Window::dispatch(HWND window, MSG& msg) {
  if (IsWindow(window) && IsDialogMessageW(window, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

LRESULT CALLBACK Win32Window::window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(cs->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, msg, wparam, lparam);
  return self->handle(msg, wparam, lparam);
}

bool Win32Window::create_controls() {
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd_, GWLP_HINSTANCE));
  const auto make = [&](const wchar_t* cls, const wchar_t* text, DWORD style, DWORD ex, int id) {
    return CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, hwnd_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  };
  // Created in Tab order.
  e_sid_ = make(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kSessionId);
  e_tok_ = make(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, WS_EX_CLIENTEDGE, kToken);
  btn_connect_ = make(L"BUTTON", L"Connect", WS_TABSTOP | BS_OWNERDRAW, 0, kConnect);
  btn_stop_ =
      make(L"BUTTON", L"Disconnect", WS_TABSTOP | BS_OWNERDRAW | WS_DISABLED, 0, kDisconnect);
  if (!e_sid_ || !e_tok_ || !btn_connect_ || !btn_stop_) return false;
  entry_brush_ = CreateSolidBrush(kWhite);
  disabled_entry_brush_ = CreateSolidBrush(kDisabledEntry);
  make_fonts();
  layout();
  return true;
}

void Win32Window::make_fonts() {
  for (HFONT* f : {&font_, &bold_font_}) {
    if (*f != nullptr) DeleteObject(*f);
  }
  const auto font = [&](int weight) {
    return CreateFontW(-px(13), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"Segoe UI");
  };
  font_ = font(FW_NORMAL);
  bold_font_ = font(FW_SEMIBOLD);
  for (HWND c : {e_sid_, e_tok_})
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  for (HWND c : {btn_connect_, btn_stop_}) {
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(bold_font_), TRUE);
  }
  // Twelve characters of the field font, as the labels of the macOS window.
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, font_);
  SIZE zero{};
  GetTextExtentPoint32W(dc, L"0", 1, &zero);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  label_width_ = zero.cx * 12;
}

void Win32Window::layout() {
  RECT client;
  GetClientRect(hwnd_, &client);
  const int margin = px(16);
  const int title = px(9);  // the card's title sits on its top border
  card_ = {client.left + margin, client.top + margin + title, client.right - margin,
           client.bottom - margin};
  const int inner_left = card_.left + px(16);
  const int inner_right = card_.right - px(16);
  const int entry_h = px(28);
  int y = card_.top + px(16) + px(4);
  const int entry_left = inner_left + label_width_;
  MoveWindow(e_sid_, entry_left + px(8), y, inner_right - entry_left - px(8), entry_h, TRUE);
  y += entry_h + px(8);
  MoveWindow(e_tok_, entry_left, y, inner_right - entry_left, entry_h, TRUE);
  y += entry_h + px(14);
  const int button_h = px(32);
  MoveWindow(btn_connect_, inner_left, y, px(100), button_h, TRUE);
  MoveWindow(btn_stop_, inner_left + px(108), y, px(116), button_h, TRUE);
  // The pill at the right end of the button row, as wide as its text.
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, bold_font_);
  const std::wstring text = win32::to_wide(pill_text_);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  const int pill_h = size.cy + px(6);
  const int pill_top = y + (button_h - pill_h) / 2;
  pill_ = {inner_right - size.cx - px(20), pill_top, inner_right, pill_top + pill_h};
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Win32Window::paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT client;
  GetClientRect(hwnd_, &client);
  fill(dc, client, kBackground);
  // The card: a white frame with a primary border and its title "Connect".
  fill(dc, card_, kPrimary.base);
  RECT inner = {card_.left + 1, card_.top + 1, card_.right - 1, card_.bottom - 1};
  fill(dc, inner, kCard);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = SelectObject(dc, bold_font_);
  SIZE title{};
  GetTextExtentPoint32W(dc, L"Connect", 7, &title);
  RECT title_box = {card_.left + px(12), card_.top - title.cy / 2,
                    card_.left + px(12) + title.cx + px(10), card_.top + title.cy / 2 + 1};
  fill(dc, title_box, kCard);
  SetTextColor(dc, kPrimary.base);
  TextOutW(dc, title_box.left + px(5), title_box.top, L"Connect", 7);
  // The field labels, left-aligned and vertically centred on their entries.
  SelectObject(dc, font_);
  SetTextColor(dc, kText);
  const int inner_left = card_.left + px(16);
  for (const auto& [entry, label] :
       {std::pair{e_sid_, L"Session ID"}, std::pair{e_tok_, L"Token ID"}}) {
    RECT r;
    GetWindowRect(entry, &r);
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
    RECT box = {inner_left, r.top, inner_left + label_width_, r.bottom};
    DrawTextW(dc, label, -1, &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  // The status pill: the role's colour behind white text.
  HBRUSH brush = CreateSolidBrush(role_of(pill_variant_).base);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  const int radius = pill_.bottom - pill_.top;
  RoundRect(dc, pill_.left, pill_.top, pill_.right + 1, pill_.bottom + 1, radius, radius);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(brush);
  SelectObject(dc, bold_font_);
  SetTextColor(dc, kWhite);
  const std::wstring text = win32::to_wide(pill_text_);
  RECT pill_text_box = pill_;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &pill_text_box,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
  EndPaint(hwnd_, &ps);
}

void Win32Window::draw_button(const DRAWITEMSTRUCT& item) {
  const bool connect = item.hwndItem == btn_connect_;
  const Role& role = connect ? kSuccess : kDanger;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  fill(item.hDC, item.rcItem, disabled ? role.disabled : role.base);
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, kWhite);
  HGDIOBJ old = SelectObject(item.hDC, bold_font_);
  RECT r = item.rcItem;
  DrawTextW(item.hDC, connect ? L"Connect" : L"Disconnect", -1, &r,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(item.hDC, old);
  if ((item.itemState & ODS_FOCUS) != 0) {
    RECT focus = {r.left + px(3), r.top + px(3), r.right - px(3), r.bottom - px(3)};
    DrawFocusRect(item.hDC, &focus);
  }
}

void Win32Window::run_steps() {
  // Every waiting step, in posting order; steps posted meanwhile wait for their own message.
  std::deque<std::function<void()>> ready;
  {
    std::lock_guard<std::mutex> lock(steps_mu_);
    ready.swap(steps_);
  }
  for (auto& step : ready) step();
}

void Win32Window::destroy() {
  destroy_asked_at_ = std::chrono::steady_clock::now();
  DestroyWindow(hwnd_);
}

LRESULT Win32Window::handle(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_CREATE:
      return create_controls() ? 0 : -1;
    case WM_SIZE:
      layout();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize = {px(360), px(220)};
      return 0;
    }
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wparam);
      const auto* r = reinterpret_cast<const RECT*>(lparam);
      make_fonts();
      SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      layout();
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills everything
    case WM_PAINT:
      paint();
      return 0;
    case WM_CTLCOLOREDIT:
      SetBkColor(reinterpret_cast<HDC>(wparam), kWhite);
      SetTextColor(reinterpret_cast<HDC>(wparam), kText);
      return reinterpret_cast<LRESULT>(entry_brush_);
    case WM_CTLCOLORSTATIC:  // a disabled entry
      SetBkColor(reinterpret_cast<HDC>(wparam), kDisabledEntry);
      SetTextColor(reinterpret_cast<HDC>(wparam), RGB(0x86, 0x8e, 0x96));
      return reinterpret_cast<LRESULT>(disabled_entry_brush_);
    case WM_DRAWITEM:
      draw_button(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case kConnect:
          lifecycle_->start_agent();
          return 0;
        case kDisconnect:
          lifecycle_->stop_agent();
          return 0;
        case IDOK:  // Enter
          if (GetFocus() == btn_stop_) {
            if (IsWindowEnabled(btn_stop_)) lifecycle_->stop_agent();
          } else if (IsWindowEnabled(btn_connect_)) {
            lifecycle_->start_agent();
          }
          return 0;
        default:
          break;
      }
      break;
    case kStepMessage:
      run_steps();
      return 0;
    case WM_TIMER: {
      KillTimer(hwnd_, wparam);
      auto it = timers_.find(wparam);
      if (it == timers_.end()) return 0;
      std::function<void()> step = std::move(it->second);
      timers_.erase(it);
      step();
      return 0;
    }
    case WM_CLOSE:
      if (lifecycle_->close_requested()) destroy();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;  // never holds up or vetoes the end, whatever lParam says
    case WM_ENDSESSION:
      // wParam TRUE: the session really ends (lParam: log-off, shutdown, or an installer closing
      // the agent). Windows may end the process as soon as this returns, so the monitor loop gets
      // the window's close grace here, and then the window goes (an installer's close expects
      // the program to end by itself). FALSE: the end was called off; the session goes on.
      if (wparam != FALSE) {
        lifecycle_->session_ending(real_clock());
        destroy();
      }
      return 0;
    case WM_DESTROY:
      // No step may be handed to this window from here on (the relay reads hwnd_ under its lock).
      relay_->detach();
      hwnd_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wparam, lparam);
}

std::string Win32Window::session_id_text() const { return window_text(e_sid_); }

std::string Win32Window::token_text() const { return window_text(e_tok_); }

void Win32Window::lock_controls(bool locked) {
  EnableWindow(e_sid_, !locked);
  EnableWindow(e_tok_, !locked);
  EnableWindow(btn_connect_, !locked);
  EnableWindow(btn_stop_, locked);
}

void Win32Window::warn(std::string_view title, std::string_view text) { warn_(hwnd_, title, text); }

void Win32Window::show_status(StatusVariant variant, const std::string& text) {
  pill_text_ = text;
  pill_variant_ = variant;
  layout();
}

void Win32Window::show_permission_hint(bool /*show*/) {
  // Windows lets the agent read other applications' windows without a permission: no hint.
}

void Win32Window::start_timer(int ms, std::function<void()> step) {
  if (hwnd_ == nullptr) return;
  const UINT_PTR id = next_timer_++;
  if (SetTimer(hwnd_, id, static_cast<UINT>(ms), nullptr) == 0) return;
  timers_.emplace(id, std::move(step));
}

void Win32Window::close_window() {
  if (hwnd_ != nullptr) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

}  // namespace velmora
