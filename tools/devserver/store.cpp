#include "store.h"

#include <sqlite3.h>

#include <string_view>

namespace velmora::devserver {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS events (
  id       INTEGER PRIMARY KEY AUTOINCREMENT,
  session  TEXT    NOT NULL,
  received REAL    NOT NULL,
  form     TEXT    NOT NULL CHECK (form IN ('signed', 'legacy')),
  type     TEXT    NOT NULL,
  seq      INTEGER,
  ts       REAL,
  body     BLOB    NOT NULL
);
CREATE INDEX IF NOT EXISTS events_by_session ON events (session, id);
CREATE TABLE IF NOT EXISTS session_ends (
  id       INTEGER PRIMARY KEY AUTOINCREMENT,
  session  TEXT    NOT NULL,
  received REAL    NOT NULL,
  form     TEXT    NOT NULL CHECK (form IN ('signed', 'legacy'))
);
CREATE INDEX IF NOT EXISTS ends_by_session ON session_ends (session, id);
)sql";

constexpr const char* kEventColumns = "id, session, received, form, type, seq, ts, body";

Form parse_form(std::string_view s) { return s == "legacy" ? Form::legacy : Form::signed_form; }

// One prepared statement; values are only ever bound, never spliced into the SQL text.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) fail("prepare");
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int i, std::string_view text) {
    check(
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind_blob(int i, std::string_view bytes) {
    check(sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind(int i, double v) {
    check(sqlite3_bind_double(stmt_, i, v));
    return *this;
  }
  Statement& bind(int i, std::int64_t v) {
    check(sqlite3_bind_int64(stmt_, i, v));
    return *this;
  }
  template <typename T>
  Statement& bind(int i, const std::optional<T>& v) {
    if (v) return bind(i, *v);
    check(sqlite3_bind_null(stmt_, i));
    return *this;
  }

  // True while a row is available.
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail("step");
    return false;
  }

  std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
  double real(int col) const { return sqlite3_column_double(stmt_, col); }
  bool is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  std::string text(int col) const {
    const auto* p = sqlite3_column_blob(stmt_, col);
    const int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))
             : std::string();
  }

 private:
  void check(int rc) const {
    if (rc != SQLITE_OK) fail("bind");
  }
  [[noreturn]] void fail(const char* what) const {
    throw StoreError(std::string("database ") + what + ": " + sqlite3_errmsg(db_));
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw StoreError("database: " + msg);
  }
}

StoredEvent read_event(const Statement& st) {
  StoredEvent e;
  e.id = st.integer(0);
  e.session = st.text(1);
  e.received = st.real(2);
  e.form = parse_form(st.text(3));
  e.type = st.text(4);
  if (!st.is_null(5)) e.seq = st.integer(5);
  if (!st.is_null(6)) e.ts = st.real(6);
  e.body = st.text(7);
  return e;
}

std::vector<StoredEvent> read_events(Statement& st) {
  std::vector<StoredEvent> out;
  while (st.step()) out.push_back(read_event(st));
  return out;
}

}  // namespace

const char* form_name(Form f) { return f == Form::legacy ? "legacy" : "signed"; }

void EventStore::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

EventStore::EventStore(const std::string& path) {
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  db_.reset(raw);
  if (rc != SQLITE_OK) {
    throw StoreError("cannot open database " + path + ": " +
                     (raw ? sqlite3_errmsg(raw) : "out of memory"));
  }
  sqlite3_busy_timeout(raw, 5000);
  // WAL lets the dashboard read while the intake writes; FULL syncs every commit, so an event that
  // was acknowledged is on disk even if the machine loses power right after.
  exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
  exec(raw, kSchema);
}

EventStore::~EventStore() = default;

std::int64_t EventStore::add_event(const StoredEvent& e) {
  std::lock_guard lock(mutex_);
  Statement st(db_.get(),
               "INSERT INTO events (session, received, form, type, seq, ts, body) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  st.bind(1, e.session).bind(2, e.received).bind(3, std::string_view(form_name(e.form)));
  st.bind(4, e.type).bind(5, e.seq).bind(6, e.ts).bind_blob(7, e.body);
  st.step();
  return sqlite3_last_insert_rowid(db_.get());
}

std::int64_t EventStore::add_end(const StoredEnd& e) {
  std::lock_guard lock(mutex_);
  Statement st(db_.get(), "INSERT INTO session_ends (session, received, form) VALUES (?1, ?2, ?3)");
  st.bind(1, e.session).bind(2, e.received).bind(3, std::string_view(form_name(e.form)));
  st.step();
  return sqlite3_last_insert_rowid(db_.get());
}

std::vector<StoredEvent> EventStore::events(const std::string& session, std::size_t limit) const {
  std::lock_guard lock(mutex_);
  // A negative LIMIT means none in SQLite.
  Statement st(db_.get(), std::string("SELECT * FROM (SELECT ") + kEventColumns +
                              " FROM events WHERE session = ?1 ORDER BY id DESC LIMIT ?2)"
                              " ORDER BY id");
  st.bind(1, session).bind(2, limit == 0 ? std::int64_t{-1} : static_cast<std::int64_t>(limit));
  return read_events(st);
}

std::vector<StoredEvent> EventStore::outline(const std::string& session, std::size_t limit) const {
  std::lock_guard lock(mutex_);
  Statement st(db_.get(),
               "SELECT * FROM (SELECT id, session, received, form, type, seq, ts, '' FROM events "
               "WHERE session = ?1 ORDER BY id DESC LIMIT ?2) ORDER BY id");
  st.bind(1, session).bind(2, limit == 0 ? std::int64_t{-1} : static_cast<std::int64_t>(limit));
  return read_events(st);
}

std::vector<StoredEvent> EventStore::events_of_type(const std::string& session,
                                                    const std::vector<std::string>& types) const {
  if (types.empty()) return {};
  // The SQL's shape depends only on how many types there are; the types themselves are bound.
  std::string placeholders;
  for (std::size_t i = 0; i < types.size(); ++i) {
    placeholders += (i ? ", ?" : "?") + std::to_string(i + 2);
  }
  std::lock_guard lock(mutex_);
  Statement st(db_.get(), std::string("SELECT ") + kEventColumns +
                              " FROM events WHERE session = ?1 AND type IN (" + placeholders +
                              ") ORDER BY id");
  st.bind(1, session);
  for (std::size_t i = 0; i < types.size(); ++i) st.bind(static_cast<int>(i + 2), types[i]);
  return read_events(st);
}

std::optional<StoredEvent> EventStore::latest_of_type(const std::string& session,
                                                      const std::string& type) const {
  std::lock_guard lock(mutex_);
  Statement st(db_.get(),
               std::string("SELECT ") + kEventColumns +
                   " FROM events WHERE session = ?1 AND type = ?2 ORDER BY id DESC LIMIT 1");
  st.bind(1, session).bind(2, type);
  if (!st.step()) return std::nullopt;
  return read_event(st);
}

std::vector<std::pair<std::int64_t, std::int64_t>> EventStore::seqs(
    const std::string& session) const {
  std::lock_guard lock(mutex_);
  Statement st(db_.get(),
               "SELECT id, seq FROM events WHERE session = ?1 AND seq IS NOT NULL ORDER BY id");
  st.bind(1, session);
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  while (st.step()) out.emplace_back(st.integer(0), st.integer(1));
  return out;
}

std::vector<StoredEnd> EventStore::ends(const std::string& session) const {
  std::lock_guard lock(mutex_);
  Statement st(
      db_.get(),
      "SELECT id, session, received, form FROM session_ends WHERE session = ?1 ORDER BY id");
  st.bind(1, session);
  std::vector<StoredEnd> out;
  while (st.step()) {
    out.push_back(StoredEnd{st.integer(0), st.text(1), st.real(2), parse_form(st.text(3))});
  }
  return out;
}

SessionActivity EventStore::activity(const std::string& session) const {
  std::lock_guard lock(mutex_);
  SessionActivity a;
  Statement ev(db_.get(), "SELECT COUNT(*), MAX(received) FROM events WHERE session = ?1");
  ev.bind(1, session);
  if (ev.step()) {
    a.events = ev.integer(0);
    if (!ev.is_null(1)) a.last_event = ev.real(1);
  }
  Statement end(db_.get(), "SELECT MAX(received) FROM session_ends WHERE session = ?1");
  end.bind(1, session);
  if (end.step() && !end.is_null(0)) a.last_end = end.real(0);
  return a;
}

std::vector<std::string> EventStore::sessions() const {
  std::lock_guard lock(mutex_);
  Statement st(db_.get(),
               "SELECT session FROM events UNION SELECT session FROM session_ends ORDER BY 1");
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

}  // namespace velmora::devserver
