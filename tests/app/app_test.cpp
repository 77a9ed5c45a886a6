#include "app/app.h"
#include "app/resources.h"
#include "environment/watch_stall.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

// Readable QString values in failure messages (found by argument-dependent lookup).
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Shown = std::vector<std::pair<QString, QString>>;

const QString CONNECTING = QString::fromUtf8("Connecting\u2026");
const QString DISCONNECTING = QString::fromUtf8("Disconnecting\u2026");

// What the fake loops saw and how they behave. Shared by pointer with the detached threads,
// which may outlive a test.
struct Session {
  std::mutex mu;
  std::vector<std::string> calls;          // "monitor sid|token", "environment sid|token"
  std::vector<StopEventPtr> stops;         // the monitor's stop signal, per session
  std::vector<StatusFn> status_fns;        // the monitor's status callback, per session
  std::vector<std::string> warnings;       // "title|text" of each warning dialog
  std::atomic<bool> release{false};        // lets a waiting monitor end without a stop
  std::atomic<bool> hold_teardown{false};  // after the stop, wait for release before teardown
  std::atomic<int> teardown_ms{0};         // how long the teardown takes
  std::atomic<bool> permission{true};      // the window list's guess
  std::atomic<ScreenCaptureAccess> access{ScreenCaptureAccess::unknown};  // the system's answer
  std::atomic<int> capture_requests{0};
  std::atomic<bool> request_on_ui_thread{false};
  std::atomic<int> panes_opened{0};
  std::atomic<bool> pane_on_ui_thread{false};
  std::atomic<bool> handshake_fails{false};  // the monitor returns at once, the environment goes on
  std::atomic<int> activities_begun{0};
  std::atomic<int> activities_held{0};

  std::size_t call_count() {
    std::lock_guard<std::mutex> lock(mu);
    return calls.size();
  }
};

// Like the real monitor loop: passes until the stop, then a teardown that ends in "Disconnected".
void fake_monitor(const std::shared_ptr<Session>& s, const std::string& sid,
                  const std::string& token, StopEventPtr stop, StatusFn status) {
  {
    std::lock_guard<std::mutex> lock(s->mu);
    s->calls.push_back("monitor " + sid + "|" + token);
    s->stops.push_back(stop);
    s->status_fns.push_back(status);
  }
  if (s->handshake_fails) {
    status(StatusVariant::kDanger, "Invalid session/token");
    return;
  }
  while (!stop->is_set() && !s->release) std::this_thread::sleep_for(2ms);
  if (!stop->is_set()) return;
  while (s->hold_teardown && !s->release) std::this_thread::sleep_for(2ms);
  std::this_thread::sleep_for(std::chrono::milliseconds(s->teardown_ms.load()));
  status(StatusVariant::kSecondary, "Disconnected");
}

AppHooks fake_hooks(const std::shared_ptr<Session>& s) {
  AppHooks hooks;
  hooks.monitor = [s](const std::string& sid, const std::string& token, StopEventPtr stop,
                      StatusFn status) { fake_monitor(s, sid, token, stop, status); };
  hooks.environment = [s](const std::string& sid, const std::string& token, StopEventPtr stop) {
    {
      std::lock_guard<std::mutex> lock(s->mu);
      s->calls.push_back("environment " + sid + "|" + token);
    }
    while (!stop->is_set() && !s->release) std::this_thread::sleep_for(2ms);
  };
  hooks.screen_recording_probe = [s] {
    return ScreenRecordingCheck{s->access.load(), s->permission.load()};
  };
  const auto ui_thread = std::this_thread::get_id();
  hooks.request_screen_capture = [s, ui_thread] {
    s->request_on_ui_thread = std::this_thread::get_id() == ui_thread;
    ++s->capture_requests;
  };
  hooks.open_settings_pane = [s, ui_thread] {
    s->pane_on_ui_thread = std::this_thread::get_id() == ui_thread;
    ++s->panes_opened;
  };
  hooks.warn = [s](QWidget*, const QString& title, const QString& text) {
    std::lock_guard<std::mutex> lock(s->mu);
    s->warnings.push_back((title + "|" + text).toStdString());
  };
  hooks.icon_path = QString();  // no icon file
  // Counts what is held, the way the system would see it.
  hooks.hold_activity = [s] {
    ++s->activities_begun;
    ++s->activities_held;
    return ActivityHold(new int(0), [s](const int* p) {
      --s->activities_held;
      delete p;
    });
  };
  return hooks;
}

bool wait_until(const std::function<bool()>& done, int ms = 5000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    // Outside a running event loop, closed windows are only deleted when asked for explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void pump(int ms) {
  wait_until([] { return false; }, ms);
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override { open_window(fake_hooks(session)); }

  void TearDown() override {
    session->release = true;
    delete app.data();
  }

  void open_window(AppHooks hooks) {
    app = new App(std::move(hooks));
    QObject::connect(app, &App::status_shown,
                     [this](const QString& v, const QString& t) { shown.emplace_back(v, t); });
    app->show();
  }

  void connect_with(const QString& sid, const QString& token) {
    app->e_sid->setText(sid);
    app->e_tok->setText(token);
    app->btn_connect->click();
  }

  // Connects as ("s", "t") and returns the status callback that the monitor thread received.
  StatusFn start_session() {
    connect_with("s", "t");
    EXPECT_TRUE(wait_until([&] { return session->call_count() == 2; }));
    std::lock_guard<std::mutex> lock(session->mu);
    return session->status_fns.empty() ? StatusFn() : session->status_fns.back();
  }

  bool pill_is(const QString& variant, const QString& text) {
    return wait_until([&] {
      return app->status_pill->text() == text && app->status_pill->property("role") == variant;
    });
  }

  bool locked() {
    return !app->e_sid->isEnabled() && !app->e_tok->isEnabled() && !app->btn_connect->isEnabled() &&
           app->btn_stop->isEnabled();
  }
  bool unlocked() {
    return app->e_sid->isEnabled() && app->e_tok->isEnabled() && app->btn_connect->isEnabled() &&
           !app->btn_stop->isEnabled();
  }

  std::shared_ptr<Session> session = std::make_shared<Session>();
  QPointer<App> app;
  Shown shown;
};

TEST_F(AppTest, StartsIdleWithTheWindowLaidOutAsDesigned) {
  EXPECT_EQ(app->windowTitle(), "Velmora Agent");
  // 600 px wide and as high as its rows (at least the minimum height): below the button row only
  // the card's and the window's 16 px margins and the card's frame, unless the rows need less
  // than the minimum.
  EXPECT_EQ(app->width(), 600);
  EXPECT_EQ(app->minimumSize(), QSize(360, 220));
  pump(20);
  const int below_buttons =
      app->height() - app->btn_connect->mapTo(app, QPoint(0, app->btn_connect->height())).y();
  EXPECT_GE(below_buttons, 32);
  EXPECT_TRUE(below_buttons <= 40 || app->height() == 220)
      << below_buttons << " px below the buttons, window height " << app->height();
  EXPECT_LT(app->height(), 300);
  // The two entries start at one column and are as wide.
  EXPECT_EQ(app->e_sid->mapTo(app, QPoint()).x(), app->e_tok->mapTo(app, QPoint()).x());
  EXPECT_EQ(app->e_sid->width(), app->e_tok->width());
  EXPECT_EQ(app->status_pill->text(), "Idle");
  EXPECT_EQ(app->status_pill->property("role"), "secondary");
  EXPECT_EQ(app->btn_connect->text(), "Connect");
  EXPECT_EQ(app->btn_stop->text(), "Disconnect");
  EXPECT_TRUE(unlocked());
  EXPECT_EQ(app->e_tok->echoMode(), QLineEdit::Password);
  EXPECT_EQ(app->btn_connect->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(app->btn_stop->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(app->permission_hint->isVisible());

  app->activateWindow();
  pump(50);
  EXPECT_NE(QApplication::focusWidget(), app->e_sid);
  EXPECT_NE(QApplication::focusWidget(), app->e_tok);
}

TEST_F(AppTest, ResizingWidensTheEntriesButNotTheLabelsAndStopsAtTheMinimum) {
  QLabel* sid_label = nullptr;
  for (QLabel* l : app->findChildren<QLabel*>()) {
    if (l->text() == "Session ID") sid_label = l;
  }
  ASSERT_NE(sid_label, nullptr);
  pump(20);
  const int label_width = sid_label->width();
  const int entry_width = app->e_sid->width();
  app->resize(900, 400);
  pump(20);
  EXPECT_EQ(sid_label->width(), label_width);
  EXPECT_EQ(app->e_sid->width(), entry_width + 300);
  EXPECT_EQ(app->e_tok->width(), app->e_sid->width());
  app->resize(100, 100);
  pump(20);
  EXPECT_EQ(app->size(), QSize(360, 220));
}

TEST_F(AppTest, EmptyOrBlankFieldsWarnAndStartNothing) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"", "tok"}, {"sid", ""}, {"   ", "tok"}, {"sid", " \t "}, {"", ""}};
  for (const auto& [sid, token] : cases) {
    connect_with(sid, token);
    pump(30);
  }
  EXPECT_EQ(
      session->warnings,
      std::vector<std::string>(cases.size(), "Missing info|Please enter Session ID and Token."));
  EXPECT_EQ(session->call_count(), 0u);
  EXPECT_TRUE(unlocked());
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(app->status_pill->text(), "Idle");
}

TEST_F(AppTest, ConnectHandsTrimmedValuesToBothLoopsLocksAndShowsConnecting) {
  connect_with("  s-1 ", "\tt-9  ");
  EXPECT_TRUE(locked());
  ASSERT_TRUE(wait_until([&] { return session->call_count() == 2; }));
  {
    std::lock_guard<std::mutex> lock(session->mu);
    std::vector<std::string> calls = session->calls;
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"environment s-1|t-9", "monitor s-1|t-9"}));
  }
  EXPECT_EQ(app->e_sid->text(), "  s-1 ");
  EXPECT_EQ(app->e_tok->text(), "\tt-9  ");
  EXPECT_TRUE(pill_is("warning", CONNECTING));
  EXPECT_TRUE(session->warnings.empty());
  EXPECT_TRUE(app->monitor_thread_alive());
}

TEST_F(AppTest, PillShowsPairsInPostingOrderFromTheMonitorThread) {
  const StatusFn status = start_session();
  std::thread worker([status] {
    for (int i = 0; i < 200; ++i)
      status(i % 2 ? StatusVariant::kSuccess : StatusVariant::kWarning, std::to_string(i));
  });
  worker.join();
  app->set_status(StatusVariant::kDanger,
                  "Invalid session/token");  // posted last, from the UI thread
  ASSERT_TRUE(pill_is("danger", "Invalid session/token"));

  ASSERT_EQ(shown.size(), 202u);
  EXPECT_EQ(shown.front(), std::make_pair(QString("warning"), CONNECTING));
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(shown[i + 1].second, QString::number(i));
    EXPECT_EQ(shown[i + 1].first, i % 2 ? "success" : "warning");
  }
}

struct DisconnectCase {
  int teardown_ms;
  std::vector<QString> tail;  // the pairs after "Disconnecting…"
};

TEST_F(AppTest, DisconnectShowsDisconnectingThenTheLaterOfIdleAndDisconnected) {
  const std::vector<DisconnectCase> cases = {
      {0, {"Disconnected", "Idle"}},     // the loop's teardown beats the 800 ms timer
      {1500, {"Idle", "Disconnected"}},  // a slow teardown is shown last
  };
  for (const auto& c : cases) {
    session->teardown_ms = c.teardown_ms;
    connect_with("s", "t");
    ASSERT_TRUE(pill_is("warning", CONNECTING));
    shown.clear();
    app->btn_stop->click();
    EXPECT_TRUE(unlocked()) << "the controls unlock at once";
    ASSERT_TRUE(wait_until([&] { return shown.size() == 3 && !app->monitor_thread_alive(); }));
    pump(100);  // nothing further arrives
    std::vector<QString> texts;
    for (const auto& [variant, text] : shown) {
      texts.push_back(text);
      EXPECT_EQ(variant, "secondary");
    }
    std::vector<QString> expected = {DISCONNECTING};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(texts, expected) << "teardown " << c.teardown_ms << " ms";
    EXPECT_EQ(app->status_pill->text(), c.tail.back());
  }
}

// Qt timers never fire early; the upper bound leaves 450 ms for a loaded machine.
TEST_F(AppTest, IdleFollowsDisconnectAfter800Ms) {
  session->hold_teardown = true;  // no "Disconnected" gets in the way
  connect_with("s", "t");
  ASSERT_TRUE(pill_is("warning", CONNECTING));
  QElapsedTimer clock;
  qint64 idle_at = -1;
  QObject::connect(app, &App::status_shown, [&](const QString&, const QString& text) {
    if (text == "Idle" && idle_at < 0) idle_at = clock.elapsed();
  });
  clock.start();
  app->btn_stop->click();
  ASSERT_TRUE(wait_until([&] { return idle_at >= 0; }, 3000));
  EXPECT_GE(idle_at, 800);
  EXPECT_LT(idle_at, 1250);
}

TEST_F(AppTest, ConnectWhileThePreviousMonitorWindsDownDoesNothing) {
  session->hold_teardown = true;
  connect_with("s", "t");
  ASSERT_TRUE(wait_until([&] { return session->call_count() == 2; }));
  ASSERT_TRUE(pill_is("warning", CONNECTING));
  app->btn_stop->click();
  ASSERT_TRUE(wait_until([&] { return shown.size() == 3; }));  // Connecting, Disconnecting, Idle
  shown.clear();

  app->btn_connect->click();
  pump(100);
  EXPECT_EQ(session->call_count(), 2u);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(unlocked());
  EXPECT_TRUE(session->warnings.empty());

  session->release = true;  // the old monitor finishes its teardown
  ASSERT_TRUE(pill_is("secondary", "Disconnected"));
  ASSERT_TRUE(wait_until([&] { return !app->monitor_thread_alive(); }));
  session->release = false;
  app->btn_connect->click();
  ASSERT_TRUE(wait_until([&] { return session->call_count() == 4; }));
  std::lock_guard<std::mutex> lock(session->mu);
  ASSERT_EQ(session->stops.size(), 2u);
  EXPECT_NE(session->stops[0], session->stops[1]);
  EXPECT_TRUE(session->stops[0]->is_set());
  EXPECT_FALSE(session->stops[1]->is_set());
}

TEST_F(AppTest, CloseWithoutALiveMonitorDestroysTheWindowAtOnce) {
  app->close();
  ASSERT_TRUE(wait_until([&] { return app.isNull(); }, 200));

  open_window(fake_hooks(session));
  connect_with("s", "t");
  ASSERT_TRUE(wait_until([&] { return session->call_count() == 2; }));
  session->release = true;  // the monitor ends by itself; its environment loop ends too
  ASSERT_TRUE(wait_until([&] { return !app->monitor_thread_alive(); }));
  app->close();
  ASSERT_TRUE(wait_until([&] { return app.isNull(); }, 200));
  std::lock_guard<std::mutex> lock(session->mu);
  EXPECT_FALSE(session->stops.at(0)->is_set()) << "no stop when the monitor is gone";
}

TEST_F(AppTest, CloseDuringASessionStopsItAndWaits900Ms) {
  connect_with("s", "t");
  ASSERT_TRUE(wait_until([&] { return session->call_count() == 2; }));
  ASSERT_TRUE(pill_is("warning", CONNECTING));
  QElapsedTimer clock;
  qint64 destroyed_at = -1;
  QObject::connect(app, &QObject::destroyed, [&] { destroyed_at = clock.elapsed(); });
  clock.start();
  app->close();
  {
    std::lock_guard<std::mutex> lock(session->mu);
    EXPECT_TRUE(session->stops.at(0)->is_set());
  }
  ASSERT_TRUE(wait_until([&] { return app.isNull(); }, 3000));
  // Timers never fire early; 450 ms of slack for a loaded machine.
  EXPECT_GE(destroyed_at, 900);
  EXPECT_LT(destroyed_at, 1350);
  // The teardown was quick, so its "Disconnected" made it onto the pill before the end.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().second, "Disconnected");
}

TEST_F(AppTest, ASecondCloseDoesNotPostponeTheEnd) {
  session->hold_teardown = true;  // the monitor stays alive through the grace period
  connect_with("s", "t");
  ASSERT_TRUE(pill_is("warning", CONNECTING));
  QElapsedTimer clock;
  clock.start();
  app->close();
  pump(600);
  ASSERT_FALSE(app.isNull());
  EXPECT_TRUE(locked()) << "the controls stay as they were";
  EXPECT_EQ(app->status_pill->text(), CONNECTING);
  app->close();
  ASSERT_TRUE(wait_until([&] { return app.isNull(); }, 3000));
  EXPECT_GE(clock.elapsed(), 900);
  // A restarted grace period would end at 1500 ms at the earliest.
  EXPECT_LT(clock.elapsed(), 1500);
}

TEST_F(AppTest, PairsPostedAfterTheWindowIsGoneAreHarmless) {
  const StatusFn from_worker = start_session();
  StatusFn from_window = app->status_callback();
  from_worker(StatusVariant::kSuccess, "Live");  // queued, not yet applied
  delete app.data();
  from_window(StatusVariant::kSuccess, "Live");
  std::thread late([from_worker] {
    for (int i = 0; i < 50; ++i) from_worker(StatusVariant::kSecondary, "Offline");
  });
  late.join();
  pump(50);
  SUCCEED();
}

// App Nap: a session holds one activity from Connect until both of its loops have ended, also when
// the handshake failed and only the environment loop goes on; the next session holds its own.
TEST_F(AppTest, SessionHoldsItsActivityUntilBothLoopsHaveEnded) {
  for (const bool handshake_fails : {false, true, false}) {
    SCOPED_TRACE(handshake_fails ? "handshake fails" : "session runs");
    session->handshake_fails = handshake_fails;
    const int begun = session->activities_begun;
    const std::size_t calls = session->call_count();
    connect_with("s", "t");
    ASSERT_TRUE(wait_until([&] { return session->call_count() == calls + 2; }));
    EXPECT_EQ(session->activities_begun, begun + 1);
    if (handshake_fails) {
      ASSERT_TRUE(wait_until([&] { return !app->monitor_thread_alive(); }));
    }
    pump(30);
    EXPECT_EQ(session->activities_held, 1);
    app->btn_stop->click();
    EXPECT_TRUE(wait_until([&] { return session->activities_held == 0; }));
    ASSERT_TRUE(wait_until([&] { return !app->monitor_thread_alive(); }));
  }
  EXPECT_EQ(session->activities_begun, 3);
}

TEST_F(AppTest, PermissionHintFollowsTheLatestCheck) {
  session->permission = false;
  const int height_without_hint = app->height();
  connect_with("s", "t");
  ASSERT_TRUE(wait_until([&] { return app->permission_hint->isVisible(); }));
  // The window grows to hold the hint's lines above the buttons.
  pump(20);
  EXPECT_GT(app->height(), height_without_hint);
  EXPECT_GE(app->height() - app->btn_connect->mapTo(app, QPoint(0, app->btn_connect->height())).y(),
            32);

  app->btn_open_settings->click();
  ASSERT_TRUE(wait_until([&] { return session->panes_opened == 1; }));
  EXPECT_FALSE(session->pane_on_ui_thread);

  app->btn_stop->click();
  ASSERT_TRUE(wait_until([&] { return !app->monitor_thread_alive(); }));
  EXPECT_TRUE(app->permission_hint->isVisible()) << "stays until a later check passes";
  session->permission = true;
  app->btn_connect->click();
  ASSERT_TRUE(wait_until([&] { return !app->permission_hint->isVisible(); }));
}

TEST_F(AppTest, MissingAccessAsksOncePerRunAndTheHintSaysToReopen) {
  session->access = ScreenCaptureAccess::missing;
  session->permission = true;  // the system's answer outranks the window list's guess
  connect_with("s", "t");
  ASSERT_TRUE(wait_until([&] { return app->permission_hint->isVisible(); }));
  ASSERT_TRUE(wait_until([&] { return session->capture_requests == 1; }));
  EXPECT_FALSE(session->request_on_ui_thread);
  const auto* text = app->permission_hint->findChild<QLabel*>(QStringLiteral("permission_text"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(),
            "Screen Recording is off, so other apps' windows can't be checked. After allowing "
            "it, quit and reopen Velmora Agent.");

  app->btn_stop->click();
  ASSERT_TRUE(wait_until([&] { return !app->monitor_thread_alive(); }));
  app->btn_connect->click();  // a second session of the same run: no second request
  ASSERT_TRUE(wait_until([&] { return app->monitor_thread_alive(); }));
  pump(100);
  EXPECT_EQ(session->capture_requests, 1);
  EXPECT_TRUE(app->permission_hint->isVisible());

  app->btn_stop->click();
  ASSERT_TRUE(wait_until([&] { return !app->monitor_thread_alive(); }));
  session->access = ScreenCaptureAccess::granted;
  session->permission = false;
  app->btn_connect->click();
  ASSERT_TRUE(wait_until([&] { return !app->permission_hint->isVisible(); }));
  EXPECT_EQ(session->capture_requests, 1);
}

TEST_F(AppTest, NoRequestWhenTheSystemGivesNoAnswer) {
  session->permission = false;  // unknown access: the window list's guess decides
  connect_with("s", "t");
  ASSERT_TRUE(wait_until([&] { return app->permission_hint->isVisible(); }));
  pump(100);
  EXPECT_EQ(session->capture_requests, 0);
}

struct IconCase {
  const char* name;
  QString path;
  std::string output;
  bool has_icon;
};

TEST(AppIcon, LoadsAUsableFileAndReportsOnlyAnUnusableOne) {
  const QString broken = QDir::temp().filePath(QStringLiteral("velmora_broken_icon.icns"));
  {
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("icns\0\0\0\x10garbage!", 16);
  }
  const std::vector<IconCase> cases = {
      {"logo", QStringLiteral(VELMORA_LOGO_ICNS), "", true},
      {"unusable file", broken, "Icon load failed\n", false},
      {"missing file", QStringLiteral("/nonexistent/velmora_logo.icns"), "", false},
  };
  for (const auto& c : cases) {
    auto session = std::make_shared<Session>();
    AppHooks hooks = fake_hooks(session);
    hooks.icon_path = c.path;
    std::ostringstream out;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    auto* app = new App(std::move(hooks));
    std::cout.rdbuf(old);
    EXPECT_EQ(out.str(), c.output) << c.name;
    EXPECT_EQ(!app->windowIcon().isNull(), c.has_icon) << c.name;
    EXPECT_EQ(app->status_pill->text(), "Idle") << c.name << ": the window is complete";
    delete app;
  }
  QFile::remove(broken);
}

TEST(ResourceDir, IsTheBundleResourcesOrTheProgramFolder) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"/Applications/Velmora Agent.app/Contents/MacOS",
       "/Applications/Velmora Agent.app/Contents/Resources"},
      {"/Applications/Velmora Agent.app/Contents/MacOS/",
       "/Applications/Velmora Agent.app/Contents/Resources"},
      {"/opt/velmora/bin", "/opt/velmora/bin"},
      {"/home/u/build/src/app", "/home/u/build/src/app"},
      {"/x/Contents/MacOS", "/x/Contents/MacOS"},  // not inside an .app bundle
  };
  for (const auto& [exe_dir, expected] : cases) {
    EXPECT_EQ(resource_dir_for(exe_dir), expected) << exe_dir.toStdString();
  }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// A monitor thread frozen inside a pass sets no pair: the window's own timer sees its beat
// overdue and shows the stalled state instead of the last "Live".
TEST(AppLoopCheck, AFrozenMonitorShowsAsStalled) {
  AppHooks hooks;
  hooks.monitor = [](const std::string&, const std::string&, StopEventPtr stop, StatusFn status) {
    status(StatusVariant::kSuccess, "Live");
    stop->beats().monitor_pass(real_clock().monotonic() - 2 * MONITOR_STALL_SEC);
    while (!stop->is_set()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  hooks.environment = [](const std::string&, const std::string&, StopEventPtr stop) {
    while (!stop->is_set()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  hooks.icon_path = QString();
  App app(hooks);
  app.e_sid->setText(QStringLiteral("s"));
  app.e_tok->setText(QStringLiteral("t"));
  app.start_agent();
  const QString stalled = QString::fromUtf8(kWindowWatchStalled.data());
  QElapsedTimer waited;
  waited.start();
  while (app.status_pill->text() != stalled && waited.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_EQ(app.status_pill->text(), stalled);
  EXPECT_EQ(app.status_pill->property("role").toString(), QStringLiteral("warning"));
  app.stop_agent();
}

}  // namespace
}  // namespace velmora
