// `ps -axo pid=,comm=` output of any content through the process list's fallback: every entry is
// one whole line's pid and command, trimmed, with the name its last path part; display names and
// the events that carry them stay sound.
#include <memory>
#include <stdexcept>

#include "environment/processes.h"
#include "environment/text.h"
#include "fuzz_support.h"
#include "reporting/events.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::fuzz::check;
  std::string output(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (const char c : output) lines += c == '\n' || c == '\r';

  velmora::ProcessSources sources;
  sources.open_enumeration = []() -> std::unique_ptr<velmora::ProcessEnumeration> {
    throw std::runtime_error("no enumeration");
  };
  sources.run = [&output](const std::vector<std::string>&) { return output; };

  std::size_t entries = 0;
  for (const velmora::ProcessEntry& e : velmora::_iter_processes(std::move(sources))) {
    ++entries;
    check(!e.exe.empty(), "an entry without a command");
    check(e.exe.find_first_of("\r\n") == std::string::npos, "a line break inside a command", e.exe);
    check(velmora::trim_ws(e.exe) == e.exe, "an untrimmed command", e.exe);
    check(e.name == velmora::last_path_component(e.exe), "a name that is not the last path part",
          e.name);
    const std::string shown = velmora::display_name_from_exe(e.exe, "fallback");
    check(!shown.empty(), "an empty display name despite a fallback");
    (void)velmora::_norm(e.name);
    velmora::fuzz::check_encodings(velmora::make_remote_hit(1.0, e.pid, shown, e.name));
  }
  check(entries <= lines, "more entries than lines");
  return 0;
}
