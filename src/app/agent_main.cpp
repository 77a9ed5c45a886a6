#include "app/agent_main.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace velmora {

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
