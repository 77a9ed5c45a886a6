// `ps -axo pid=,comm=` output of any content through the process list's fallback: every entry is
// one line's pid and command, trimmed, with the name its last path part; display names and the
// events that carry them stay sound. The properties are written out here, not taken from the
// parser's own helpers.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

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

  std::vector<std::string_view> line_list;
  for (std::size_t start = 0; start <= output.size();) {
    const std::size_t end = std::min(output.find_first_of("\r\n", start), output.size());
    line_list.emplace_back(output.data() + start, end - start);
    start = end + 1;
  }
  // Some line holds the entry's pid in decimal digits and, after it, the whole command.
  const auto from_some_line = [&](const velmora::ProcessEntry& e) {
    std::string digits = std::to_string(e.pid);
    if (digits.front() == '-') digits.erase(0, 1);
    return std::any_of(line_list.begin(), line_list.end(), [&](std::string_view line) {
      const std::size_t at = line.rfind(e.exe);
      return at != std::string_view::npos && line.substr(0, at).find(digits) != std::string::npos;
    });
  };
  const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };

  std::size_t entries = 0;
  for (const velmora::ProcessEntry& e : velmora::_iter_processes(std::move(sources))) {
    ++entries;
    check(!e.exe.empty(), "an entry without a command");
    check(e.exe.find_first_of("\r\n") == std::string::npos, "a line break inside a command", e.exe);
    check(!is_blank(e.exe.front()) && !is_blank(e.exe.back()), "an untrimmed command", e.exe);
    check(from_some_line(e), "an entry that no line holds", e.exe);
    // The name is what follows the command's last "/" (all of it when there is none).
    const std::size_t slash = e.exe.rfind('/');
    check(e.name == (slash == std::string::npos ? e.exe : e.exe.substr(slash + 1)),
          "a name that is not the last path part", e.name);
    const std::string shown = velmora::display_name_from_exe(e.exe, "fallback");
    check(!shown.empty(), "an empty display name despite a fallback");
    (void)velmora::_norm(e.name);
    velmora::fuzz::check_encodings(velmora::make_remote_hit(1.0, e.pid, shown, e.name));
  }
  check(entries <= lines, "more entries than lines");
  return 0;
}
