#pragma once
// velmora-probe: one function per command. Each returns the process exit status:
// 0 success, 1 a negative answer (for example "not delivered"), 2 bad usage or bad input.
// main turns any status into kOutputFailed when the output could not be written.
#include <string>
#include <vector>

namespace velmora::probe {

inline constexpr int kOutputFailed = 3;

using Args = std::vector<std::string>;  // the arguments after the command name

struct Command {
  const char* name;
  const char* usage;
  const char* help;  // what it does, in a few lines; shown by `help` and `COMMAND --help`
  int (*run)(const Args& args);
};

// Every command the tool knows, in the order the help lists them.
const std::vector<Command>& commands();

// Thrown by commands for bad usage or bad input; main prints it and exits 2.
struct UsageError {
  std::string message;
};

// Reads all of standard input as bytes.
std::string read_stdin();

// Small argument reader: --flag VALUE and bare --switch.
class ArgReader {
 public:
  explicit ArgReader(const Args& args) : args_(args) {}
  // Returns the value of --name, or `fallback` when absent. Throws UsageError when the value is
  // missing.
  std::string value(const std::string& name, const std::string& fallback = "");
  bool has(const std::string& name);
  std::string required(const std::string& name);
  // Throws UsageError naming the first argument that no value()/has() call consumed.
  void finish() const;

 private:
  const Args& args_;
  std::vector<bool> used_ = std::vector<bool>(args_.size(), false);
};

}  // namespace velmora::probe
