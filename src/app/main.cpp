// velmora-agent: the window that runs monitoring sessions.
#include <QApplication>
#include <memory>

#include "app/agent_main.h"

int main(int argc, char** argv) {
  // The agent takes no command line: only the program name reaches Qt, so no Qt option either.
  (void)argc;
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QApplication qapp(qt_argc, qt_argv);
  // One run state for the whole run: the sequence counter and sticky pids continue across sessions.
  auto run_state = std::make_shared<velmora::RunState>();
  velmora::end_process(velmora::run_window(velmora::live_app_hooks(run_state)));
}
