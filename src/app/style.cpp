#include "app/style.h"

namespace velmora {
namespace {

struct RoleColours {
  const char* role;
  const char* base;
  const char* hover;
  const char* pressed;
  const char* disabled;  // the base at 65 % over white, as the theme dims disabled buttons
};

constexpr RoleColours ROLES[] = {
    {ROLE_PRIMARY, "#2780e3", "#1a6dca", "#175fb2", "#71aaec"},
    {ROLE_SECONDARY, "#373a3c", "#242628", "#1b1d1e", "#8a8c8d"},
    {ROLE_SUCCESS, "#3fb618", "#349614", "#2e8712", "#82cf69"},
    {ROLE_WARNING, "#ff7518", "#e66510", "#cc5a0e", "#ffa76a"},
    {ROLE_DANGER, "#ff0039", "#d90030", "#c2002b", "#ff597e"},
};

constexpr const char* BASE_SHEET = R"(
velmora--App { background: #f4f6f8; }
QWidget { color: #373a3c; font-size: 13px; }
QGroupBox#card {
  border: 1px solid #2780e3;
  margin-top: 9px;
  padding-top: 4px;
  background: #ffffff;
}
QGroupBox#card::title {
  subcontrol-origin: margin;
  subcontrol-position: top left;
  left: 12px;
  padding: 0 5px;
  color: #2780e3;
  font-weight: 600;
}
QLineEdit {
  background: #ffffff;
  border: 1px solid #ced4da;
  padding: 5px 8px;
  selection-background-color: #2780e3;
  selection-color: #ffffff;
}
QLineEdit:focus { border-color: #2780e3; }
QLineEdit:disabled { background: #f0f2f4; color: #868e96; border-color: #dee2e6; }
QPushButton {
  color: #ffffff;
  border: none;
  padding: 7px 18px;
  min-width: 64px;
  font-weight: 600;
}
QPushButton:disabled { color: #ffffff; }
QLabel#status_pill {
  color: #ffffff;
  border-radius: 11px;
  padding: 3px 10px;
  min-height: 16px;
  font-weight: 600;
}
QLabel#permission_text { color: #cc5a0e; font-size: 12px; }
QPushButton#open_settings {
  font-size: 12px;
  background: transparent;
  color: #2780e3;
  padding: 0 2px;
  min-width: 0;
  text-decoration: underline;
}
QPushButton#open_settings:hover { color: #175fb2; }
)";

}  // namespace

QString cosmo_style_sheet() {
  QString sheet = QString::fromUtf8(BASE_SHEET);
  // A button or pill without a role (the dialog's buttons) takes the primary look.
  sheet += QStringLiteral("QPushButton { background: #2780e3; }\n");
  for (const RoleColours& c : ROLES) {
    sheet += QStringLiteral(
                 "QPushButton[role=\"%1\"] { background: %2; }\n"
                 "QPushButton[role=\"%1\"]:hover { background: %3; }\n"
                 "QPushButton[role=\"%1\"]:pressed { background: %4; }\n"
                 "QPushButton[role=\"%1\"]:disabled { background: %5; }\n"
                 "QLabel#status_pill[role=\"%1\"] { background: %2; }\n")
                 .arg(QLatin1String(c.role), QLatin1String(c.base), QLatin1String(c.hover),
                      QLatin1String(c.pressed), QLatin1String(c.disabled));
  }
  return sheet;
}

}  // namespace velmora
