// Running commands on Windows: CreateProcessW, never a shell unless run_shell is asked, with the
// program's absolute path (a bare name is taken from the system folder, GetSystemDirectoryW, never
// from the search path, which whoever starts the agent sets), in a job object that kills the
// child and everything it started when the deadline passes or the runner ends.
//
// Calls and their failure values (learn.microsoft.com/windows/win32/api/...):
// - sysinfoapi GetSystemDirectoryW: 0 on failure.
// - namedpipeapi CreatePipe: FALSE; handleapi SetHandleInformation: FALSE; fileapi CreateFileW
//   ("NUL"): INVALID_HANDLE_VALUE.
// - jobapi2 CreateJobObjectW: NULL; SetInformationJobObject (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE):
//   FALSE; AssignProcessToJobObject: FALSE; TerminateJobObject: FALSE.
// - processthreadsapi InitializeProcThreadAttributeList, UpdateProcThreadAttribute
//   (PROC_THREAD_ATTRIBUTE_HANDLE_LIST: only the child's three standard handles are inherited):
//   FALSE; CreateProcessW (CREATE_SUSPENDED, CREATE_NO_WINDOW, CREATE_UNICODE_ENVIRONMENT): FALSE;
//   ResumeThread: (DWORD)-1; GetExitCodeProcess: FALSE.
// - synchapi WaitForSingleObject: WAIT_FAILED; fileapi ReadFile: FALSE (ERROR_BROKEN_PIPE at the
//   end of the output).
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/command.h"
#include "platform/win32/wide.h"

namespace velmora {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset(HANDLE h = nullptr) {
    if (h_ != nullptr) CloseHandle(h_);
    h_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
  }

 private:
  HANDLE h_;
};

std::wstring system_folder() {
  wchar_t buffer[MAX_PATH];
  const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return L"";
  return std::wstring(buffer, n);
}

bool is_absolute(const std::wstring& path) {
  return path.size() > 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

// A bare program name resolves in the system folder only ("tasklist" is
// %SystemRoot%\System32\tasklist.exe); an absolute path stays; anything else is not started.
std::wstring resolve(const std::string& program) {
  const std::wstring wide = win32::to_wide(program);
  if (is_absolute(wide)) return wide;
  if (wide.empty() || wide.find_first_of(L"\\/:") != std::wstring::npos) return L"";
  const std::wstring folder = system_folder();
  if (folder.empty()) return L"";
  std::wstring path = folder + L"\\" + wide;
  if (wide.find(L'.') == std::wstring::npos) path += L".exe";
  return path;
}

// One argument quoted as CommandLineToArgvW reads it back.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::wstring command_line(const std::vector<std::string>& argv) {
  std::wstring line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) line += L' ';
    append_quoted(line, win32::to_wide(argv[i]));
  }
  return line;
}

// "NAME=value\0...\0\0" in UTF-16.
std::wstring environment_block(const std::vector<std::string>& env) {
  std::wstring block;
  for (const std::string& entry : env) {
    block += win32::to_wide(entry);
    block += L'\0';
  }
  block += L'\0';
  return block;
}

HANDLE inheritable_null(DWORD access) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                     nullptr);
}

struct Program {
  std::wstring path;
  const std::vector<std::string>* env = nullptr;  // null: the agent's own environment
};

CommandResult run(const Program& program, const std::vector<std::string>& argv, bool capture,
                  std::chrono::milliseconds deadline) {
  CommandResult result;
  if (argv.empty() || program.path.empty()) return result;
  const auto start = std::chrono::steady_clock::now();

  Handle read_end;
  Handle write_end;
  if (capture) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    if (!CreatePipe(&r, &w, &sa, 0)) return result;
    read_end.reset(r);
    write_end.reset(w);
    if (!SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0)) return result;
  } else {
    HANDLE out = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), GetCurrentProcess(),
                         &out, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
      out = inheritable_null(GENERIC_WRITE);
    }
    write_end.reset(out);
  }
  const Handle in(inheritable_null(GENERIC_READ));
  const Handle err(inheritable_null(GENERIC_WRITE));
  if (!in || !err || !write_end) return result;

  const Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return result;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof limits)) {
    return result;
  }

  // Only the three standard handles reach the child, not whatever else other threads opened.
  HANDLE inherit[3] = {in.get(), write_end.get(), err.get()};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> attributes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return result;
  struct ListEnd {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListEnd() { DeleteProcThreadAttributeList(list); }
  } list_end{list};
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                 sizeof inherit, nullptr, nullptr)) {
    return result;
  }

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in.get();
  si.StartupInfo.hStdOutput = write_end.get();
  si.StartupInfo.hStdError = err.get();
  si.lpAttributeList = list;
  std::wstring line = command_line(argv);
  std::wstring env = program.env ? environment_block(*program.env) : std::wstring();
  PROCESS_INFORMATION pi{};
  const DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                      EXTENDED_STARTUPINFO_PRESENT;
  if (!CreateProcessW(program.path.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                      program.env ? env.data() : nullptr, nullptr, &si.StartupInfo, &pi)) {
    return result;
  }
  const Handle process(pi.hProcess);
  const Handle thread(pi.hThread);
  if (!AssignProcessToJobObject(job.get(), process.get())) {
    TerminateProcess(process.get(), 1);
    return result;
  }
  result.started = true;
  ResumeThread(thread.get());
  write_end.reset();  // our copy: the read below ends when the child's copies close

  std::string output;
  std::atomic<bool> complete{true};
  Handle read_done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread reader;
  if (capture) {
    reader = std::thread([&] {
      char buffer[65536];
      DWORD n = 0;
      try {
        while (ReadFile(read_end.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) {
          output.append(buffer, n);
        }
      } catch (...) {
        complete = false;
      }
      SetEvent(read_done.get());
    });
  }
  const auto remaining = [&] {
    const auto left = deadline - std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start);
    return static_cast<DWORD>(std::max<std::int64_t>(0, left.count()));
  };
  bool ended = WaitForSingleObject(process.get(), remaining()) == WAIT_OBJECT_0;
  if (ended && capture) ended = WaitForSingleObject(read_done.get(), remaining()) == WAIT_OBJECT_0;
  if (!ended) {
    TerminateJobObject(job.get(), 1);  // the child and every process it started
    result.timed_out = true;
    WaitForSingleObject(process.get(), static_cast<DWORD>(COMMAND_REAP_GRACE.count()));
  }
  if (reader.joinable()) {
    if (!ended) CancelIoEx(read_end.get(), nullptr);
    reader.join();
  }
  DWORD code = 0;
  if (ended && GetExitCodeProcess(process.get(), &code))
    result.exit_status = static_cast<int>(code);
  if (ended && complete) result.output = std::move(output);
  return result;
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& argv, bool capture,
                          std::chrono::milliseconds deadline) {
  try {
    if (argv.empty()) return CommandResult{};
    return run(Program{resolve(argv.front())}, argv, capture, deadline);
  } catch (...) {
    return CommandResult{};
  }
}

// The system's command interpreter from the system folder: cmd.exe /d /c (no AutoRun commands).
CommandResult run_shell(const std::string& command_line_text, std::chrono::milliseconds deadline) {
  return run_command({"cmd.exe", "/d", "/c", command_line_text}, true, deadline);
}

const ToolPaths& system_tool_paths() {
  static const ToolPaths paths = [] {
    ToolPaths p;
    const std::string folder = win32::to_utf8(system_folder());
    if (folder.empty()) return p;
    for (const char* tool : {"tasklist", "systeminfo", "reg"}) {
      p.emplace(tool, folder + "\\" + tool + ".exe");
    }
    return p;
  }();
  return paths;
}

const std::vector<std::string>& system_tool_environment() {
  static const std::vector<std::string> env = [] {
    std::vector<std::string> e;
    const std::string folder = win32::to_utf8(system_folder());
    const std::size_t cut = folder.rfind('\\');
    if (cut != std::string::npos) e.push_back("SystemRoot=" + folder.substr(0, cut));
    e.push_back("PATH=" + folder);
    return e;
  }();
  return env;
}

CommandResult run_system_tool(const std::vector<std::string>& argv, const ToolPaths& tools,
                              bool capture, std::chrono::milliseconds deadline) {
  try {
    if (argv.empty()) return CommandResult{};
    const auto it = tools.find(argv.front());
    if (it == tools.end()) return CommandResult{};
    const std::wstring path = win32::to_wide(it->second);
    if (!is_absolute(path)) return CommandResult{};
    return run(Program{path, &system_tool_environment()}, argv, capture, deadline);
  } catch (...) {
    return CommandResult{};
  }
}

}  // namespace velmora
