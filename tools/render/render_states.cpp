// velmora-render-states OUTDIR: draws the agent's window in its main states to PNG files, with
// the real widgets and style, on any platform (offscreen works), for reviewing the look.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace {

using velmora::App;

struct State {
  const char* file;
  std::optional<velmora::StatusVariant> variant;  // none: the state before any Connect
  const char* text;
  bool permission_off;
};

const std::vector<State> STATES = {
    {"idle", std::nullopt, nullptr, false},
    {"connecting", velmora::StatusVariant::kWarning, "Connecting\u2026", false},
    {"live", velmora::StatusVariant::kSuccess, "Live", false},
    {"idle-warning", velmora::StatusVariant::kWarning, "Idle", false},
    {"offline", velmora::StatusVariant::kSecondary, "Offline", false},
    {"invalid-token", velmora::StatusVariant::kDanger, "Invalid session/token", false},
    {"permission-hint", velmora::StatusVariant::kSuccess, "Live", true},
};

// No network and no computer inspection: the loops return at once.
velmora::AppHooks quiet_hooks(bool permission_off) {
  velmora::AppHooks hooks;
  hooks.monitor = [](auto&&...) {};
  hooks.environment = [](auto&&...) {};
  hooks.screen_recording_probe = [permission_off] {
    return velmora::ScreenRecordingCheck{permission_off ? velmora::ScreenCaptureAccess::missing
                                                        : velmora::ScreenCaptureAccess::granted,
                                         !permission_off};
  };
  hooks.open_settings_pane = [] {};
  hooks.icon_path = QString();
  return hooks;
}

bool settle(const std::function<bool()>& done) {
  QDeadlineTimer deadline(3000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  QApplication::processEvents();
  return true;
}

bool render(const State& s, const QDir& out) {
  auto* w = new App(quiet_hooks(s.permission_off));
  w->show();
  if (s.variant) {
    w->e_sid->setText(QStringLiteral("demo-session-42"));
    w->e_tok->setText(QStringLiteral("tok_3f9a7c21"));
    w->start_agent();
    w->set_status(*s.variant, s.text);
  }
  const QString text = s.text ? QString::fromUtf8(s.text) : QStringLiteral("Idle");
  const bool ok = settle([&] {
    return w->status_pill->text() == text && w->permission_hint->isVisible() == s.permission_off;
  });
  const QString path = out.filePath(QString::fromLatin1(s.file) + QStringLiteral(".png"));
  const bool saved = ok && w->grab().save(path, "PNG");
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
  delete w;
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora-render-states OUTDIR\n");
    return 2;
  }
  // Drawn at twice the pixel density, as on a Retina display, so the images stay sharp.
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "velmora-render-states: cannot create %s\n", argv[1]);
    return 1;
  }
  bool all = true;
  for (const State& s : STATES) all = render(s, out) && all;
  return all ? 0 : 1;
}
