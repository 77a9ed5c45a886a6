// A stand-in for velmora-agent whose session never ends by itself: the monitor ignores its stop
// signal and sleeps as if in a long network time-out. Connects, closes the window, and must end
// through the agent's own exit path.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <chrono>
#include <thread>

#include "app/agent_main.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  velmora::AppHooks hooks;
  hooks.monitor = [](auto&&...) { std::this_thread::sleep_for(std::chrono::hours(1)); };
  hooks.environment = [](auto&&...) { std::this_thread::sleep_for(std::chrono::hours(1)); };
  hooks.icon_path = QString();
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* app = qobject_cast<velmora::App*>(w);
      if (app == nullptr) continue;
      app->e_sid->setText(QStringLiteral("s"));
      app->e_tok->setText(QStringLiteral("t"));
      app->start_agent();
      QTimer::singleShot(100, app, [app] { app->close(); });
    }
  });
  velmora::end_process(velmora::run_window(std::move(hooks)));
}
