#pragma once
// The agent's one window: credentials, Connect and Disconnect, the status pill, and the start and
// stop of the two worker threads of a session.
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/lifecycle.h"

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

// Shows the modal warning dialog and returns once it is dismissed.
using WarnFn = std::function<void(QWidget* parent, const QString& title, const QString& text)>;

// Everything the Qt window reaches outside itself: the lifecycle's hooks, and how it warns and
// where its icon is. live_app_hooks() wires the real loops; tests and the render tool pass their
// own.
struct AppHooks : LifecycleHooks {
  WarnFn warn;                       // null: QMessageBox::warning
  std::optional<QString> icon_path;  // nullopt: resource_path("velmora_logo.icns")
};

// The real loops over one process-wide RunState (live_lifecycle_hooks).
AppHooks live_app_hooks(std::shared_ptr<RunState> run_state);

// The Qt form of the window; the lifecycle behind it is AgentLifecycle.
class App : public QWidget, private AgentUi {
  Q_OBJECT

 public:
  explicit App(AppHooks hooks);

  // Shows (variant, text) on the pill. Callable from any thread while the window lives; pairs are
  // applied on the UI thread in posting order.
  void set_status(StatusVariant variant, const std::string& text);
  // The same as a callback for workers: safe to call after the window is gone (does nothing).
  StatusFn status_callback();

  // Whether the monitor thread of the most recent session still runs.
  bool monitor_thread_alive() const { return lifecycle_.monitor_thread_alive(); }

  void lock_ui(bool locked);
  void start_agent() { lifecycle_.start_agent(); }
  void stop_agent() { lifecycle_.stop_agent(); }

  // Widgets, read by tests and the render tool.
  QLineEdit* e_sid = nullptr;
  QLineEdit* e_tok = nullptr;
  QPushButton* btn_connect = nullptr;
  QPushButton* btn_stop = nullptr;
  QLabel* status_pill = nullptr;
  QWidget* permission_hint = nullptr;
  QPushButton* btn_open_settings = nullptr;

 signals:
  // Emitted on the UI thread each time a pair has been applied to the pill.
  void status_shown(const QString& variant, const QString& text);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void load_icon();
  void build_widgets();
  QWidget* build_field_grid();
  QWidget* build_permission_hint();
  QWidget* build_button_row();
  int content_height(int width) const;  // what the rows need at this width, at least the minimum

  // AgentUi
  std::string session_id_text() const override;
  std::string token_text() const override;
  void lock_controls(bool locked) override { lock_ui(locked); }
  void warn(std::string_view title, std::string_view text) override;
  void show_status(StatusVariant variant, const std::string& text) override;
  void show_permission_hint(bool show) override;
  void start_timer(int ms, std::function<void()> step) override;
  void close_window() override { close(); }

  WarnFn warn_;
  std::optional<QString> icon_path_;
  AgentLifecycle lifecycle_;  // last: it detaches the UI queue before the widgets go
};

}  // namespace velmora
