// Process enumeration over libproc: one pid list up front, then the name and the executable path
// of each pid as the caller asks for it.
#include <libproc.h>
#include <sys/proc_info.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "platform/processes.h"

namespace velmora {
namespace {

// The pid count can grow between the sizing call and the listing call, so the buffer gets room
// to spare, and a listing that fills it completely is taken again.
std::vector<pid_t> list_all_pids() {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int count = proc_listallpids(nullptr, 0);
    if (count <= 0) break;
    std::vector<pid_t> pids(static_cast<std::size_t>(count) + 64);
    const int got = proc_listallpids(pids.data(), static_cast<int>(pids.size() * sizeof(pid_t)));
    if (got <= 0) break;
    if (static_cast<std::size_t>(got) < pids.size()) {
      pids.resize(static_cast<std::size_t>(got));
      return pids;
    }
  }
  throw std::runtime_error("proc_listallpids failed");
}

class LibprocEnumeration final : public ProcessEnumeration {
 public:
  LibprocEnumeration() : pids_(list_all_pids()), path_(PROC_PIDPATHINFO_MAXSIZE) {}

  std::optional<RawProcess> next() override {
    while (pos_ < pids_.size()) {
      const pid_t pid = pids_[pos_++];
      std::optional<std::string> name = read_name(pid);
      std::optional<std::string> exe = read_path(pid);
      // ESRCH: the process ended after the pid list was taken.
      if (!name && !exe && errno == ESRCH) continue;
      return RawProcess{static_cast<std::int64_t>(pid), std::move(name), std::move(exe)};
    }
    return std::nullopt;
  }

 private:
  static std::optional<std::string> read_name(pid_t pid) {
    char buf[256];  // proc_name wants at least 2 * MAXCOMLEN bytes
    const int n = proc_name(pid, buf, static_cast<std::uint32_t>(sizeof buf));
    if (n <= 0) return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
  }

  std::optional<std::string> read_path(pid_t pid) {
    const int n = proc_pidpath(pid, path_.data(), static_cast<std::uint32_t>(path_.size()));
    if (n <= 0) return std::nullopt;
    return std::string(path_.data(), static_cast<std::size_t>(n));
  }

  std::vector<pid_t> pids_;
  std::size_t pos_ = 0;
  std::vector<char> path_;
};

}  // namespace

std::unique_ptr<ProcessEnumeration> open_process_enumeration() {
  return std::make_unique<LibprocEnumeration>();
}

}  // namespace velmora
