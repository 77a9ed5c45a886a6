// Process enumeration with a Toolhelp32 snapshot: pid and executable file name of every process,
// and the full image path where this process may open the other one
// (PROCESS_QUERY_LIMITED_INFORMATION, QueryFullProcessImageNameW).
#include <windows.h>
// windows.h first: tlhelp32.h needs its types.
#include <tlhelp32.h>

#include <stdexcept>
#include <system_error>

#include "platform/process_table.h"
#include "platform/win32/process_image.h"
#include "platform/win32/wide.h"

namespace velmora {
namespace {

class SnapshotEnumeration final : public ProcessEnumeration {
 public:
  SnapshotEnumeration() : snapshot_(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)) {
    if (snapshot_ == INVALID_HANDLE_VALUE) {
      throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                              "CreateToolhelp32Snapshot");
    }
  }
  SnapshotEnumeration(const SnapshotEnumeration&) = delete;
  SnapshotEnumeration& operator=(const SnapshotEnumeration&) = delete;
  ~SnapshotEnumeration() override { CloseHandle(snapshot_); }

  std::optional<RawProcess> next() override {
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    const BOOL ok =
        started_ ? Process32NextW(snapshot_, &entry) : Process32FirstW(snapshot_, &entry);
    started_ = true;
    if (!ok) {
      const DWORD error = GetLastError();
      if (error == ERROR_NO_MORE_FILES) return std::nullopt;
      throw std::system_error(static_cast<int>(error), std::system_category(), "Process32NextW");
    }
    RawProcess p;
    p.pid = static_cast<std::int64_t>(entry.th32ProcessID);
    p.name = win32::to_utf8(entry.szExeFile);
    if (std::optional<std::string> image = win32::process_image_path(entry.th32ProcessID)) {
      p.exe = std::move(*image);
    }
    return p;
  }

 private:
  HANDLE snapshot_;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<ProcessEnumeration> open_process_enumeration() {
  return std::make_unique<SnapshotEnumeration>();
}

}  // namespace velmora
