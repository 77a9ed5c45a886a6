#include "app/agent_main.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/termination_signals.h"
#include "platform/wire_environment.h"

namespace velmora {
namespace {

// Closes every window as its close button would; with none left, the main loop ends.
void close_windows() {
  bool any = false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* app = qobject_cast<App*>(w)) {
      any = true;
      app->close();
    }
  }
  if (!any) QApplication::quit();
}

void watch_termination_signals(QApplication& qapp) {
  const int fd = catch_termination_signals();
  if (fd < 0) return;  // the signals keep their default: they end the process at once
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &qapp);
  QObject::connect(notifier, &QSocketNotifier::activated, &qapp, [fd] {
    drain_termination_signals(fd);
    close_windows();
  });
}

}  // namespace

void agent_main(char* program_name, const HooksFactory& make_hooks) {
  scrub_wire_environment();
  int qt_argc = 1;
  char* qt_argv[] = {program_name, nullptr};
  QApplication qapp(qt_argc, qt_argv);
  watch_termination_signals(qapp);
  // One run state for the whole run: the sequence counter and sticky pids continue across sessions.
  end_process(run_window(make_hooks(std::make_shared<RunState>())));
}

int run_window(AppHooks hooks) {
  auto* window = new App(std::move(hooks));  // WA_DeleteOnClose: closing destroys it
  window->show();
  return QApplication::exec();
}

void end_process(int status) {
  // Worker threads are detached and may still be inside a network time-out, a command or their
  // teardown. A normal return from main would run static destructors (libcurl and OpenSSL state,
  // the server list, iostreams, Qt) underneath them; ending here, as daemon threads end with
  // their program, leaves them nothing to trip over. Flush first: "Icon load failed" may be
  // waiting in a buffer.
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace velmora
