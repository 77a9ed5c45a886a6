#pragma once
// The development server's durable record of what it accepted: every event and every end of a
// session, in a SQLite database that outlives restarts.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace velmora::devserver {

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Form { signed_form, legacy };
const char* form_name(Form f);

struct StoredEvent {
  std::int64_t id = 0;  // arrival order; set by the store
  std::string session;
  double received = 0;  // wall clock, seconds since the epoch
  Form form = Form::signed_form;
  std::string type;
  std::optional<std::int64_t> seq;
  std::optional<double> ts;
  std::string body;  // the bytes as they arrived
};

struct StoredEnd {
  std::int64_t id = 0;
  std::string session;
  double received = 0;
  Form form = Form::signed_form;  // signed_form: the bearer request
};

struct SessionActivity {
  std::int64_t events = 0;
  std::optional<double> last_event;  // received time of the newest event
  std::optional<double> last_end;    // received time of the newest end
};

// Thread-safe; every write has committed when the call returns, so a caller may acknowledge it.
class EventStore {
 public:
  explicit EventStore(const std::string& path);  // throws StoreError
  ~EventStore();
  EventStore(const EventStore&) = delete;
  EventStore& operator=(const EventStore&) = delete;

  std::int64_t add_event(const StoredEvent& e);  // throws StoreError
  std::int64_t add_end(const StoredEnd& e);      // throws StoreError

  // The newest `limit` events (all when 0), oldest first.
  std::vector<StoredEvent> events(const std::string& session, std::size_t limit = 0) const;
  // Every event of the given types, oldest first.
  std::vector<StoredEvent> events_of_type(const std::string& session,
                                          const std::vector<std::string>& types) const;
  std::optional<StoredEvent> latest_of_type(const std::string& session,
                                            const std::string& type) const;
  // The newest `limit` events (all when 0), oldest first, without their bodies.
  std::vector<StoredEvent> outline(const std::string& session, std::size_t limit = 0) const;
  // The seq of every event that carries one, in arrival order, with the event's id.
  std::vector<std::pair<std::int64_t, std::int64_t>> seqs(const std::string& session) const;
  std::vector<StoredEnd> ends(const std::string& session) const;
  SessionActivity activity(const std::string& session) const;
  std::vector<std::string> sessions() const;  // every session with something stored

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, Closer> db_;
  mutable std::mutex mutex_;
};

}  // namespace velmora::devserver
