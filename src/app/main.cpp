// velmora-agent: the window that runs monitoring sessions.
#include "app/agent_main.h"

int main(int argc, char** argv) {
  // The agent takes no command line: only the program name reaches Qt, so no Qt option either.
  (void)argc;
  velmora::agent_main(argv[0], velmora::live_app_hooks);
}
