// Fault soak: the agent window runs a session while the development server cycles through its
// fault modes and back to normal. The agent must not crash, the UI thread must never stall, the
// status must follow the time since the last delivery, memory must stay flat, and the server must
// see the sequence numbers strictly increasing.
//
// One cycle of faults takes about a minute; VELMORA_SOAK_MINUTES=N repeats it for N minutes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "devserver_process.h"
#include "fakes/headless.h"
#include "fakes/test_pki.h"
#include "fakes/test_server.h"
#include "soak_session.h"

namespace velmora::soak {
namespace {

using namespace std::chrono_literals;

constexpr double kLoopScale = 25.0;  // loop seconds per real second
constexpr double kTimeoutS = 0.5;    // every network wait of the agent
constexpr int kSlowAnswerMs = 100;   // "slow answers": well inside the time-out
#if VELMORA_SOAK_TSAN
// ThreadSanitizer slows every memory access and lock, in Qt's code too (its interceptors), by
// several times; the other builds hold the window to the real bound.
constexpr double kUiStallMs = 150.0;
#else
constexpr double kUiStallMs = 50.0;  // longest acceptable step on the UI thread
#endif
constexpr double kGapToleranceS = 2.5;  // loop seconds around a threshold left unjudged
constexpr double kMaxRssGrowthMb = 3.0;

const std::string kSid = "soak-session";
const std::string kToken = "soak-token-7f3a";

// ---- UI-thread timing
// ----------------------------------------------------------------------------

// Times every event the UI thread handles, outermost dispatch only. On a loaded machine a step
// can also wait for a CPU; that is the machine, not the window, so the time this thread spent
// ready but not running (the scheduler's run-queue wait) is taken off. What remains is the longest
// time the window could not react because of its own work or waiting.
class TimedApplication : public QApplication {
 public:
  TimedApplication(int& argc, char** argv)
      : QApplication(argc, argv), schedstat_(::open("/proc/thread-self/schedstat", O_RDONLY)) {}
  ~TimedApplication() override {
    if (schedstat_ >= 0) ::close(schedstat_);
  }

  bool notify(QObject* receiver, QEvent* event) override {
    if (QThread::currentThread() != thread() || !measuring_ || depth_ > 0) {
      return QApplication::notify(receiver, event);
    }
    ++depth_;
    const double queued_before = run_queue_ms();
    QElapsedTimer t;
    t.start();
    const bool handled = QApplication::notify(receiver, event);
    const double wall_ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    --depth_;
    longest_wall_ms_ = std::max(longest_wall_ms_, wall_ms);
    const double stalled_ms = wall_ms - (run_queue_ms() - queued_before);
    if (stalled_ms > longest_ms_) {
      longest_ms_ = stalled_ms;
      longest_type_ = static_cast<int>(event->type());
    }
    return handled;
  }

  void measure(bool on) { measuring_ = on; }
  double longest_ms() const { return longest_ms_; }
  double longest_wall_ms() const { return longest_wall_ms_; }
  int longest_type() const { return longest_type_; }

 private:
  // Second field of schedstat: nanoseconds spent waiting on a run queue.
  double run_queue_ms() const {
    char buf[96] = {};
    if (schedstat_ < 0 || ::pread(schedstat_, buf, sizeof buf - 1, 0) <= 0) return 0;
    const char* second = std::strchr(buf, ' ');
    return second == nullptr ? 0 : std::strtod(second, nullptr) / 1e6;
  }

  int schedstat_ = -1;
  bool measuring_ = false;
  int depth_ = 0;
  double longest_ms_ = 0;
  double longest_wall_ms_ = 0;
  int longest_type_ = 0;
};

// Gaps between the ticks of a 10 ms timer: how late the UI thread came back to its timers. Kept
// as a histogram of whole milliseconds, so it takes no more memory in a long soak.
struct TickGaps {
  std::array<long, 1001> by_ms{};  // the last bucket holds everything from 1 s up
  double longest = 0;
  void add(double ms) {
    longest = std::max(longest, ms);
    ++by_ms[std::min<std::size_t>(static_cast<std::size_t>(ms), by_ms.size() - 1)];
  }
  double percentile(double p) const {
    long total = 0;
    for (const long n : by_ms) total += n;
    long seen = 0;
    for (std::size_t ms = 0; ms < by_ms.size(); ++ms) {
      seen += by_ms[ms];
      if (static_cast<double>(seen) >= p * static_cast<double>(total))
        return static_cast<double>(ms);
    }
    return longest;
  }
};

// ---- the course of faults
// ------------------------------------------------------------------------

struct Phase {
  std::string
      fault;  // a devserver fault mode, or "untrusted": HTTPS with a certificate we don't trust
  double seconds;
  bool failing;  // no delivery can succeed while it lasts
};

const std::vector<Phase>& fault_cycle() {
  static const std::vector<Phase> cycle = {
      {"normal", 3, false},    {"refuse_signed", 4, false}, {"normal", 2, false},
      {"refuse_all", 8, true}, {"normal", 3, false},        {"delay", 4, false},
      {"normal", 2, false},    {"hang", 8, true},           {"normal", 3, false},
      {"drop", 8, true},       {"normal", 3, false},        {"untrusted", 8, true},
      {"normal", 4, false}};
  return cycle;
}

int cycles_to_run() {
  const char* minutes = std::getenv("VELMORA_SOAK_MINUTES");
  double cycle_s = 0;
  for (const auto& p : fault_cycle()) cycle_s += p.seconds;
  if (minutes == nullptr || std::atof(minutes) <= 0) return 1;
  return std::max(1, static_cast<int>(std::ceil(std::atof(minutes) * 60 / cycle_s)));
}

double rss_mb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// What the driver leaves for the checks.
Record marker(Record::Kind kind, const std::string& text, double loop) {
  Record r;
  r.kind = kind;
  r.loop = loop;
  r.text = text;
  return r;
}
Record phase_record(const std::string& name, double loop) {
  return marker(Record::Kind::phase, name, loop);
}
Record shown_record(const std::string& text, double loop) {
  return marker(Record::Kind::shown, text, loop);
}

struct Outcome {
  std::string error;
  double rss_warm_mb = 0;  // both without the soak's own log
  double rss_end_mb = 0;
  nlohmann::json server_log;
  std::string server_log_file;
};

template <typename F>
void on_ui_thread(QObject* context, F f) {
  QMetaObject::invokeMethod(context, std::move(f), Qt::BlockingQueuedConnection);
}

template <typename Pred>
bool wait_until(Pred pred, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool saw_status(const SoakAgent& agent, const std::string& text) {
  const auto records = agent.log.records();
  return std::any_of(records.begin(), records.end(), [&](const Record& r) {
    return r.kind == Record::Kind::status && r.text == text;
  });
}

// Runs on its own thread: everything here may wait, the UI thread must not.
class Driver {
 public:
  Driver(SoakAgent& agent, App& app, DevServerProcess& server, std::vector<int> refusing)
      : agent_(agent), app_(app), server_(server), refusing_(std::move(refusing)) {}

  Outcome run() {
    Outcome out;
    try {
      connect_agent();
      run_cycles(out);
      disconnect_agent(out);
    } catch (const std::exception& e) {
      out.error = e.what();
      on_ui_thread(&app_, [this] { app_.btn_stop->click(); });
    }
    out.server_log_file = server_.log_file();
    server_.stop();
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return out;
  }

 private:
  void connect_agent() {
    server_.start();
    // Like the built-in list: the base is entry 2; the other entries refuse every connection.
    DeliveryOptions delivery = agent_.delivery();
    delivery.servers = {url(refusing_[0], "https"), server_.base_url(), url(refusing_[1], "https"),
                        url(refusing_[2], "http")};
    agent_.set_delivery(std::move(delivery));
    on_ui_thread(&app_, [this] {
      app_.e_sid->setText(QString::fromStdString(kSid));
      app_.e_tok->setText(QString::fromStdString(kToken));
      app_.btn_connect->click();
    });
    if (!wait_until([this] { return saw_status(agent_, "Live"); }, 30s)) {
      throw std::runtime_error("the handshake did not succeed");
    }
    agent_.loop_clock.speed_up(kLoopScale);
  }

  void run_cycles(Outcome& out) {
    const int cycles = cycles_to_run();
    std::string previous = "normal";
    for (int c = 0; c < cycles; ++c) {
      for (const Phase& phase : fault_cycle()) {
        apply(phase.fault, previous);
        previous = phase.fault;
        agent_.log.add(phase_record(phase.fault, agent_.clock.monotonic()));
        std::this_thread::sleep_for(std::chrono::duration<double>(phase.seconds));
        if (out.rss_warm_mb == 0) out.rss_warm_mb = rss_mb() - agent_.log.megabytes();
      }
    }
    out.rss_end_mb = rss_mb() - agent_.log.megabytes();
    agent_.log.add(phase_record("end", agent_.clock.monotonic()));
  }

  void apply(const std::string& fault, const std::string& previous) {
    if (previous == "untrusted") server_.start();  // back to the trusted certificate
    if (fault == "untrusted") {
      // Let requests in flight finish refused, so that none is stored without an answer.
      server_.set_fault("refuse_all");
      std::this_thread::sleep_for(100ms);
      const auto& cert = velmora::testing::test_pki().untrusted;
      server_.start(cert.cert_file, cert.key_file);
      return;
    }
    if (!server_.set_fault(fault, fault == "delay" ? kSlowAnswerMs : 0)) {
      throw std::runtime_error("the devserver refused fault mode " + fault);
    }
  }

  void disconnect_agent(Outcome& out) {
    on_ui_thread(&app_, [this] { app_.btn_stop->click(); });
    if (!wait_until([this] { return agent_.monitor_done && agent_.environment_done; }, 120s)) {
      throw std::runtime_error("the worker threads did not end after Disconnect");
    }
    out.server_log = server_.event_log();
  }

  static std::string url(int port, const char* scheme) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/";
  }

  SoakAgent& agent_;
  App& app_;
  DevServerProcess& server_;
  std::vector<int> refusing_;
};

// ---- checks
// ----------------------------------------------------------------------------------------

bool is_liveness(const std::string& text) {
  return text == "Live" || text == "Idle" || text == "Offline";
}

// Whether the environment loop delivered a finding within kGapToleranceS before `loop`: a wait
// the monitor loop read may then have ended before the status's own reading of it.
bool env_delivered_just_before(const std::vector<double>& env_deliveries, double loop) {
  const auto after = std::upper_bound(env_deliveries.begin(), env_deliveries.end(), loop);
  return after != env_deliveries.begin() && loop - *std::prev(after) < kGapToleranceS;
}

std::vector<double> env_delivery_times(const std::vector<Record>& records) {
  std::vector<double> out;
  for (const Record& r : records) {
    if (r.kind == Record::Kind::env_post && r.ok) out.push_back(r.loop);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every liveness report must be the one that the time since the last delivered snapshot (the
// handshake before the first) and the wait of the oldest environment finding call for; a
// delivered heartbeat keeps nothing "Live", and a finding that waits longer than the idle gap
// shows "Idle". Reports within kGapToleranceS of a threshold are left unjudged, since our clock
// readings and the loop's differ by the time between them, and so is an "Idle" right after an
// environment delivery that may have ended the wait the loop saw.
void expect_status_follows_gap(const std::vector<Record>& records) {
  const std::vector<double> env_deliveries = env_delivery_times(records);
  std::optional<double> last_delivery;
  int judged = 0, judged_waits = 0;
  for (const Record& r : records) {
    if (r.kind == Record::Kind::post && r.ok && (r.text == "SNAPSHOT" || !last_delivery)) {
      // A snapshot counts from the pass time read before it was built; the handshake from when
      // it returned.
      last_delivery = r.text == "SNAPSHOT" ? r.loop_before : r.loop;
    }
    if (r.kind != Record::Kind::status || !is_liveness(r.text) || !last_delivery) continue;
    const double gap = r.loop - *last_delivery;
    if (std::abs(gap - 30) < kGapToleranceS || std::abs(gap - 120) < kGapToleranceS ||
        std::abs(r.waited - 30) < kGapToleranceS) {
      continue;
    }
    const char* expected = gap > 120 ? "Offline" : gap > 30 || r.waited > 30 ? "Idle" : "Live";
    if (r.text != expected && r.text == std::string("Idle") &&
        env_delivered_just_before(env_deliveries, r.loop)) {
      continue;
    }
    EXPECT_EQ(r.text, expected) << "gap " << gap << " s, oldest finding waited " << r.waited
                                << " s, at loop time " << r.loop;
    ++judged;
    judged_waits += gap <= 30 && r.waited > 30;
  }
  std::printf(
      "soak: %d liveness reports judged, %d of them by an environment finding's wait alone\n",
      judged, judged_waits);
  EXPECT_GT(judged, 50) << "too few liveness reports to judge";
  EXPECT_GT(judged_waits, 0) << "no report judged by an environment finding's wait alone";
}

struct PhaseSpan {
  std::string fault;
  double begin = 0, end = 0;  // loop time
  bool failing = false;
};

std::vector<PhaseSpan> phase_spans(const std::vector<Record>& records) {
  std::vector<PhaseSpan> spans;
  for (const Record& r : records) {
    if (r.kind != Record::Kind::phase) continue;
    if (!spans.empty()) spans.back().end = r.loop;
    if (r.text == "end") break;
    const auto& cycle = fault_cycle();
    const auto p = std::find_if(cycle.begin(), cycle.end(),
                                [&](const Phase& ph) { return ph.fault == r.text; });
    spans.push_back({r.text, r.loop, r.loop, p->failing});
  }
  return spans;
}

std::vector<const Record*> within(const std::vector<Record>& records, const PhaseSpan& span,
                                  Record::Kind kind) {
  std::vector<const Record*> out;
  for (const Record& r : records) {
    if (r.kind == kind && r.loop >= span.begin && r.loop < span.end) out.push_back(&r);
  }
  return out;
}

// After a failing phase: the first pass that delivers a snapshot again, once no environment
// finding has waited longer than the idle gap, reports "Live" (a delivered heartbeat or NEW alone
// does not).
void expect_live_after_recovery(const std::vector<Record>& records, const PhaseSpan& span,
                                const std::vector<double>& env_deliveries) {
  auto r = std::find_if(records.begin(), records.end(), [&](const Record& x) {
    return x.kind == Record::Kind::post && x.ok && x.text == "SNAPSHOT" && x.loop >= span.begin;
  });
  ASSERT_NE(r, records.end()) << "nothing delivered after recovery";
  EXPECT_LT(r->loop, span.end) << "no delivery within the recovery phase";
  r = std::find_if(r, records.end(), [&](const Record& x) {
    return x.kind == Record::Kind::status && is_liveness(x.text) &&
           x.waited < 30 - kGapToleranceS && !env_delivered_just_before(env_deliveries, x.loop);
  });
  ASSERT_NE(r, records.end());
  EXPECT_EQ(r->text, "Live") << "the pass that delivered a snapshot again did not report Live";
}

void expect_phase_course(const std::vector<Record>& records) {
  std::vector<std::pair<double, std::string>> shown;  // (loop time, text) of the pill
  for (const Record& r : records) {
    if (r.kind == Record::Kind::shown) shown.emplace_back(r.loop, r.text);
  }
  const std::vector<PhaseSpan> spans = phase_spans(records);
  ASSERT_FALSE(spans.empty());
  const std::vector<double> env_deliveries = env_delivery_times(records);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const PhaseSpan& span = spans[i];
    SCOPED_TRACE("phase " + std::to_string(i) + " (" + span.fault + ")");
    const auto statuses = within(records, span, Record::Kind::status);
    const auto not_live = [](const Record* r) { return r->text == "Idle" || r->text == "Offline"; };
    if (span.failing) {
      EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), not_live))
          << "the status never left Live";
      EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const auto& s) {
        return s.first >= span.begin && s.first < span.end + 5 &&
               (s.second == "Idle" || s.second == "Offline");
      })) << "the pill never left Live";
      continue;
    }
    const auto posts = within(records, span, Record::Kind::post);
    EXPECT_TRUE(std::any_of(posts.begin(), posts.end(), [](const Record* r) { return r->ok; }))
        << "nothing was delivered";
    if (i > 0 && spans[i - 1].failing) {
      expect_live_after_recovery(records, span, env_deliveries);
      EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const auto& s) {
        return s.first >= span.begin && s.second == "Live";
      })) << "the pill never returned to Live";
    } else {
      EXPECT_FALSE(std::any_of(statuses.begin(), statuses.end(), not_live))
          << "the agent should cope with " << span.fault << " and stay Live";
    }
  }
}

// Sequence numbers climb strictly in arrival order, and the server holds exactly the monitor
// events that the agent saw delivered: none lost, none twice.
void expect_server_record(const nlohmann::json& log, const std::vector<Record>& records) {
  ASSERT_TRUE(log.is_object()) << "no event log from the server";
  std::vector<std::pair<std::int64_t, std::int64_t>> by_id;  // (arrival id, seq)
  int legacy = 0, signed_form = 0;
  for (const auto& e : log["events"]) {
    if (e["seq"].is_number_integer()) by_id.emplace_back(e["id"], e["seq"]);
    (e["form"] == "legacy" ? legacy : signed_form) += 1;
  }
  std::sort(by_id.begin(), by_id.end());
  for (std::size_t i = 1; i < by_id.size(); ++i) {
    EXPECT_LT(by_id[i - 1].second, by_id[i].second) << "arrival " << i;
  }
  const auto delivered = std::count_if(records.begin(), records.end(), [](const Record& r) {
    return r.kind == Record::Kind::post && r.ok && r.seq >= 0;
  });
  EXPECT_EQ(static_cast<long>(by_id.size()), static_cast<long>(delivered));
  EXPECT_GT(legacy, 0) << "refused signed events should have gone out in the legacy form";
  EXPECT_GT(signed_form, 0);
  EXPECT_FALSE(log["ends"].empty()) << "the session was not ended at the server";
}

void print_summary(const std::vector<Record>& records, const SoakAgent& agent,
                   const TimedApplication& qapp, const TickGaps& ticks, const Outcome& out) {
  int ok = 0, failed = 0, idle = 0, offline = 0;
  for (const Record& r : records) {
    if (r.kind == Record::Kind::post) (r.ok ? ok : failed) += 1;
    if (r.kind == Record::Kind::status) {
      idle += r.text == "Idle";
      offline += r.text == "Offline";
    }
  }
  std::printf(
      "soak: %d cycle(s); monitor deliveries %d ok, %d failed; environment %d of %d; "
      "Idle reports %d, Offline %d\n"
      "soak: longest UI step %.1f ms without run-queue waits (event type %d), %.1f ms wall; 10 ms "
      "timer gaps p99 %.1f ms, max %.1f ms\n"
      "soak: RSS %.1f MB after warm-up, %.1f MB at the end (%+.2f MB), the soak's own log left "
      "out\n",
      cycles_to_run(), ok, failed, agent.env_delivered.load(), agent.env_posts.load(), idle,
      offline, qapp.longest_ms(), qapp.longest_type(), qapp.longest_wall_ms(),
      ticks.percentile(0.99), ticks.longest, out.rss_warm_mb, out.rss_end_mb,
      out.rss_end_mb - out.rss_warm_mb);
}

TimedApplication& timed_app() { return *static_cast<TimedApplication*>(qApp); }

TEST(FaultSoak, AgentRidesOutEveryFaultAndRecovers) {
  const auto& pki = velmora::testing::test_pki();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velmora-soak-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  DevServerProcess server({VELMORA_DEVSERVER, dir.string(), kSid, kToken, pki.server.cert_file,
                           pki.server.key_file, pki.ca_file});
  velmora::testing::RefusingPort r1, r2, r3;

  auto agent = std::make_shared<SoakAgent>();
  DeliveryOptions delivery;
  delivery.http.ca_file = pki.ca_file;
  delivery.event_timeout_s = kTimeoutS;
  delivery.end_timeout_s = kTimeoutS;
  agent->set_delivery(std::move(delivery));
  auto* app = new App(soak_hooks(agent, std::make_shared<RunState>()));
  const QPointer<App> window(app);
  app->show();
  // The first paint of the window (fonts, style sheet) is start-up, not the session.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app));
  QTest::qWait(50);

  QObject::connect(app, &App::status_shown, app, [&](const QString&, const QString& text) {
    agent->log.add(shown_record(text.toStdString(), agent->clock.monotonic()));
  });
  TickGaps ticks;
  QElapsedTimer since_tick;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (since_tick.isValid()) ticks.add(static_cast<double>(since_tick.nsecsElapsed()) / 1e6);
    since_tick.start();
  });
  ticker.start(10);
  timed_app().measure(true);

  Driver driver(*agent, *app, server, {r1.port(), r2.port(), r3.port()});
  Outcome out;
  std::thread drive([&] { out = driver.run(); });
  QApplication::exec();
  drive.join();
  timed_app().measure(false);
  ticker.stop();
  delete window.data();  // quit may already have closed it, and closing deletes it

  const std::vector<Record> records = agent->log.records();
  print_summary(records, *agent, timed_app(), ticks, out);
  ASSERT_EQ(out.error, "") << "devserver log: " << out.server_log_file;
  EXPECT_LE(timed_app().longest_ms(), kUiStallMs) << "event type " << timed_app().longest_type();
  expect_status_follows_gap(records);
  expect_phase_course(records);
  expect_server_record(out.server_log, records);
  EXPECT_GT(agent->env_delivered.load(), 0) << "the environment loop delivered nothing";
#if !VELMORA_SOAK_SANITIZED
  // Sanitizer builds keep freed memory in quarantine; there LeakSanitizer judges instead.
  EXPECT_LT(out.rss_end_mb - out.rss_warm_mb, kMaxRssGrowthMb);
#endif
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora::soak

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  velmora::testing::use_offscreen_without_display();
  velmora::soak::TimedApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
