#pragma once
// The agent's side of the fault soak: the real loops over real delivery, on a clock whose periods
// run faster than real time, with every delivery and status report written to one log.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "environment/vm_watch.h"
#include "platform/clock.h"
#include "reporting/delivery.h"

namespace velmora::soak {

// Loop time that runs at real speed until speed_up, and from then on `scale` times faster, with
// sleeps shrunk to match: the handshake gets its full 8 s of real time, and afterwards the fixed
// liveness thresholds (30 s, 120 s) are crossed in seconds. "ts" stays the wall clock. Copies of
// clock() share the speed.
class LoopClock {
 public:
  LoopClock();
  Clock clock() const;
  void speed_up(double scale);

 private:
  struct Speed {
    std::mutex mu;
    double real_origin = 0;
    double loop_origin = 0;
    double scale = 1;
    double now(double real) {
      std::lock_guard lock(mu);
      return loop_origin + (real - real_origin) * scale;
    }
  };
  std::shared_ptr<Speed> speed_ = std::make_shared<Speed>();
};

struct Record {
  // post: the monitor loop's; env_post: the environment loop's; shown: applied to the pill
  enum class Kind { post, env_post, status, shown, phase };
  Kind kind = Kind::post;
  double loop_before = 0;  // posts: loop time when the delivery began
  double loop = 0;         // loop time when it returned / was reported / began
  std::string text;        // event type, status text or phase name
  std::int64_t seq = -1;   // posts of the monitor loop
  bool ok = false;         // posts: delivered
  double waited = 0;       // statuses: how long the oldest environment finding had waited
};

// Written by the monitor thread and the driver; read once both have finished.
class SessionLog {
 public:
  void add(Record r) {
    std::lock_guard lock(mu_);
    records_.push_back(std::move(r));
  }
  std::vector<Record> records() const {
    std::lock_guard lock(mu_);
    return records_;
  }
  // Memory the log itself holds (its texts are short enough to stay inside their strings), so
  // that the soak can tell its own bookkeeping from growth in the agent.
  double megabytes() const {
    std::lock_guard lock(mu_);
    return static_cast<double>(records_.capacity() * sizeof(Record)) / (1024.0 * 1024.0);
  }

 private:
  mutable std::mutex mu_;
  std::vector<Record> records_;
};

// What the agent's threads share with the test. The delivery settings are set once the server is
// up, before Connect, from another thread.
struct SoakAgent {
  LoopClock loop_clock;
  Clock clock = loop_clock.clock();
  SessionLog log;
  std::atomic<int> env_posts{0};
  std::atomic<int> env_delivered{0};
  std::atomic<bool> monitor_done{false};
  std::atomic<bool> environment_done{false};

  void set_delivery(DeliveryOptions d) {
    std::lock_guard lock(mu_);
    delivery_ = std::move(d);
  }
  // Servers, trust store and short time-outs; each loop takes a copy when it starts.
  DeliveryOptions delivery() const {
    std::lock_guard lock(mu_);
    return delivery_;
  }

 private:
  mutable std::mutex mu_;
  DeliveryOptions delivery_;
};

// The live window hooks with both loops rewired onto `agent`: the monitor loop on the scaled
// clock with a window inventory that changes every few passes, the environment loop on the real
// clock with a remote-access tool that comes and goes among the real processes.
AppHooks soak_hooks(std::shared_ptr<SoakAgent> agent, std::shared_ptr<RunState> run_state);

}  // namespace velmora::soak
