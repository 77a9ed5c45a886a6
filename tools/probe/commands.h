#pragma once
// velmora-probe: one function per command. Each returns the process exit status:
// 0 success, 1 a negative answer (for example "not delivered"), 2 bad usage or bad input.
// main turns any status into kOutputFailed when the output could not be written.
#include <map>
#include <set>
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

// The options of one command: those that take a value (--sid SID) and bare switches (--json).
struct OptionSpec {
  std::vector<std::string> values;
  std::vector<std::string> switches;
};

// Reads a command's arguments against its OptionSpec, all at once, so that a wrong argument is
// named as such before any "is required" complaint.
class ArgReader {
 public:
  // Throws UsageError naming the first argument that is wrong: an unknown option, the
  // switch written --name=VALUE, an option given twice, an option without its value, or a stray
  // word. --name=VALUE is the same as --name VALUE.
  // Options listed in `repeatable` take a value and may be given more than once (see all()).
  ArgReader(const Args& args, const OptionSpec& options,
            const std::vector<std::string>& repeatable = {});
  // The value of --name, or `fallback` when it was not given.
  std::string value(const std::string& name, const std::string& fallback = "") const;
  bool has(const std::string& name) const;
  // Whether the option --name was given a value, even an empty one.
  bool given(const std::string& name) const { return values_.contains(name); }
  // The value of --name; throws UsageError when it was not given or is empty.
  std::string required(const std::string& name) const;
  // Every value of a repeatable option --name, in the order given.
  std::vector<std::string> all(const std::string& name) const;

 private:
  std::map<std::string, std::string> values_;
  std::map<std::string, std::vector<std::string>> repeated_;
  std::set<std::string> switches_;
};

}  // namespace velmora::probe
