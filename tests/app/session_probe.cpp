// A stand-in for velmora-agent with the agent's own main and its real monitor loop, pointed at
// one local service: velmora_session_probe <service base> [quit]. It connects at once and prints
// "live" when the pill first says "Live". With "quit" it then quits the application, as the
// app's Quit does; otherwise it waits for a signal or for its window to close.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <string>

#include "app/agent_main.h"

namespace {

void connect_window(bool quit_when_live) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* app = qobject_cast<velmora::App*>(w);
    if (app == nullptr) continue;
    QObject::connect(app, &velmora::App::status_shown, app,
                     [quit_when_live, done = false](const QString&, const QString& text) mutable {
                       if (done || text != QStringLiteral("Live")) return;
                       done = true;
                       std::printf("live\n");
                       std::fflush(stdout);
                       if (quit_when_live) QApplication::quit();
                     });
    app->e_sid->setText(QStringLiteral("sess-1"));
    app->e_tok->setText(QStringLiteral("tok-1"));
    app->start_agent();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string base = argv[1];
  const bool quit_when_live = argc > 2 && std::string(argv[2]) == "quit";
  velmora::agent_main(argv[0], [&](std::shared_ptr<velmora::RunState> run_state) {
    velmora::AppHooks hooks;
    hooks.monitor = [run_state, base](const std::string& sid, const std::string& token,
                                      velmora::StopEventPtr stop, velmora::StatusFn status) {
      velmora::MonitorDeps deps = velmora::default_monitor_deps(*run_state);
      deps.servers = {base};
      deps.server_base = base;
      velmora::agent_loop(sid, token, std::move(stop), std::move(status), *run_state,
                          std::move(deps));
    };
    hooks.environment = [](const std::string&, const std::string&, velmora::StopEventPtr stop) {
      while (!stop->wait_for(1.0)) {
      }
    };
    hooks.icon_path = QString();
    QTimer::singleShot(0, [quit_when_live] { connect_window(quit_when_live); });
    return hooks;
  });
}
