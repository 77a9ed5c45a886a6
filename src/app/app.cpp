#include "app/app.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <iostream>

#include "app/icon.h"
#include "app/resources.h"
#include "app/style.h"

namespace velmora {
namespace {

void show_warning(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::warning(parent, title, text);
}

void set_role(QWidget* w, const char* role) {
  const QString value = QString::fromLatin1(role);
  // The monitor loop repeats its pair every second; restyling an unchanged role would re-polish
  // and repaint the pill each time for nothing.
  if (w->property("role").toString() == value) return;
  w->setProperty("role", value);
  // Style sheets match dynamic properties only when polished again.
  w->style()->unpolish(w);
  w->style()->polish(w);
}

QPushButton* make_button(const QString& text, const char* role, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setFocusPolicy(Qt::NoFocus);
  b->setCursor(Qt::PointingHandCursor);
  set_role(b, role);
  return b;
}

QLabel* make_field_label(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  l->ensurePolished();  // measure with the style sheet's font
  // Twelve characters wide, whatever the text, so that both entries start at one column.
  l->setFixedWidth(l->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12);
  return l;
}

// A widget inside a cell, with margins that belong to that cell only.
QWidget* with_margins(QWidget* w, int left, int top, int right, int bottom) {
  auto* box = new QWidget(w->parentWidget());
  auto* lay = new QHBoxLayout(box);
  lay->setContentsMargins(left, top, right, bottom);
  lay->setSpacing(0);
  lay->addWidget(w);
  return box;
}

// The toolkit's queue: a queued call on the window, which Qt drops with the window.
std::shared_ptr<UiRelay> qt_relay(QObject* target) {
  return std::make_shared<UiRelay>([target](std::function<void()> step) {
    QMetaObject::invokeMethod(target, std::move(step), Qt::QueuedConnection);
  });
}

}  // namespace

App::App(AppHooks hooks)
    : warn_(hooks.warn ? std::move(hooks.warn) : WarnFn(show_warning)),
      icon_path_(std::move(hooks.icon_path)),
      lifecycle_(*this, std::move(static_cast<LifecycleHooks&>(hooks)), qt_relay(this)) {
  setObjectName(QStringLiteral("velmora_app"));
  setAttribute(Qt::WA_DeleteOnClose);
  setStyleSheet(cosmo_style_sheet());
  setWindowTitle(QStringLiteral("Velmora Agent"));
  load_icon();
  setMinimumSize(360, 220);
  build_widgets();
  // 600 px wide and as high as its rows need, so that no empty half is left below them.
  resize(600, content_height(600));
  // The window itself holds the focus at start, so no entry is focused and no key acts.
  setFocusPolicy(Qt::ClickFocus);
  setFocus(Qt::OtherFocusReason);
}

void App::load_icon() {
  const QString path = icon_path_.value_or(resource_path(QStringLiteral("velmora_logo.icns")));
  if (!QFileInfo::exists(path)) return;  // no file: the toolkit's default icon, and no message
  const std::optional<QIcon> icon = load_window_icon(path);
  if (!icon) {
    std::cout << "Icon load failed" << std::endl;
    return;
  }
  setWindowIcon(*icon);
}

void App::build_widgets() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 16, 16, 16);

  auto* card = new QGroupBox(QStringLiteral("Connect"), this);
  card->setObjectName(QStringLiteral("card"));
  card->setProperty("role", QString::fromLatin1(ROLE_PRIMARY));
  outer->addWidget(card);

  auto* inner = new QVBoxLayout(card);
  inner->setContentsMargins(16, 16, 16, 16);
  inner->setSpacing(0);
  inner->addWidget(build_field_grid());
  inner->addWidget(build_permission_hint());
  inner->addWidget(build_button_row());
  inner->addStretch(1);  // extra height stays below the rows, as in a side-packed frame
}

QWidget* App::build_field_grid() {
  auto* grid_frame = new QWidget(this);
  auto* grid = new QGridLayout(grid_frame);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(0);

  e_sid = new QLineEdit(grid_frame);
  e_tok = new QLineEdit(grid_frame);
  e_tok->setEchoMode(QLineEdit::Password);
  e_sid->setAccessibleName(QStringLiteral("Session ID"));
  e_tok->setAccessibleName(QStringLiteral("Token ID"));

  grid->addWidget(
      with_margins(make_field_label(QStringLiteral("Session ID"), grid_frame), 0, 0, 0, 8), 0, 0,
      Qt::AlignLeft);
  grid->addWidget(make_field_label(QStringLiteral("Token ID"), grid_frame), 1, 0, Qt::AlignLeft);
  // Both entries start 8 px right of the labels' column, so that they line up.
  grid->addWidget(with_margins(e_sid, 8, 0, 0, 8), 0, 1);
  grid->addWidget(with_margins(e_tok, 8, 0, 0, 0), 1, 1);
  grid->setColumnStretch(1, 1);
  return grid_frame;
}

QWidget* App::build_permission_hint() {
  permission_hint = new QWidget(this);
  auto* row = new QHBoxLayout(permission_hint);
  row->setContentsMargins(0, 10, 0, 0);
  row->setSpacing(6);
  auto* text = new QLabel(QStringLiteral("Screen Recording is off, so other apps' windows can't be "
                                         "checked. After allowing it, quit and reopen Velmora "
                                         "Agent."),
                          permission_hint);
  text->setObjectName(QStringLiteral("permission_text"));
  text->setWordWrap(true);
  btn_open_settings = new QPushButton(QStringLiteral("Open Settings"), permission_hint);
  btn_open_settings->setObjectName(QStringLiteral("open_settings"));
  btn_open_settings->setFocusPolicy(Qt::NoFocus);
  btn_open_settings->setCursor(Qt::PointingHandCursor);
  connect(btn_open_settings, &QPushButton::clicked, this,
          [this] { lifecycle_.open_settings_pane(); });
  row->addWidget(text, 1);
  row->addWidget(btn_open_settings, 0, Qt::AlignTop);
  permission_hint->hide();
  return permission_hint;
}

QWidget* App::build_button_row() {
  auto* row_frame = new QWidget(this);
  auto* row = new QHBoxLayout(row_frame);
  row->setContentsMargins(0, 14, 0, 0);
  row->setSpacing(0);

  btn_connect = make_button(QStringLiteral("Connect"), ROLE_SUCCESS, row_frame);
  btn_stop = make_button(QStringLiteral("Disconnect"), ROLE_DANGER, row_frame);
  btn_stop->setEnabled(false);
  connect(btn_connect, &QPushButton::clicked, this, &App::start_agent);
  connect(btn_stop, &QPushButton::clicked, this, &App::stop_agent);

  status_pill = new QLabel(QStringLiteral("Idle"), row_frame);
  status_pill->setObjectName(QStringLiteral("status_pill"));
  status_pill->setAlignment(Qt::AlignCenter);
  set_role(status_pill, ROLE_SECONDARY);

  row->addWidget(btn_connect);
  row->addSpacing(8);
  row->addWidget(btn_stop);
  row->addSpacing(8);
  row->addStretch(1);
  row->addWidget(status_pill, 0, Qt::AlignVCenter);
  return row_frame;
}

void App::set_status(StatusVariant variant, const std::string& text) {
  lifecycle_.set_status(variant, text);
}

StatusFn App::status_callback() { return lifecycle_.status_callback(); }

void App::show_status(StatusVariant variant, const std::string& text) {
  const std::string_view role = variant_name(variant);
  const QString v = QString::fromLatin1(role.data(), static_cast<qsizetype>(role.size()));
  const QString t = QString::fromStdString(text);
  status_pill->setText(t);
  set_role(status_pill, v.toLatin1().constData());
  emit status_shown(v, t);
}

void App::lock_ui(bool locked) {
  e_sid->setEnabled(!locked);
  e_tok->setEnabled(!locked);
  btn_connect->setEnabled(!locked);
  btn_stop->setEnabled(locked);
}

std::string App::session_id_text() const { return e_sid->text().toStdString(); }

std::string App::token_text() const { return e_tok->text().toStdString(); }

void App::warn(std::string_view title, std::string_view text) {
  warn_(this, QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void App::show_permission_hint(bool show) {
  permission_hint->setVisible(show);
  // The hint's lines need room: the window grows to hold them (and never shrinks by itself).
  if (show) resize(width(), std::max(height(), content_height(width())));
}

int App::content_height(int width) const {
  const QLayout* lay = layout();
  const int needed =
      lay->hasHeightForWidth() ? lay->totalHeightForWidth(width) : lay->totalSizeHint().height();
  return std::max(minimumHeight(), needed);
}

void App::start_timer(int ms, std::function<void()> step) {
  QTimer::singleShot(ms, Qt::PreciseTimer, this, std::move(step));
}

void App::closeEvent(QCloseEvent* event) {
  // WA_DeleteOnClose destroys an accepted window; the last window ends the loop.
  if (lifecycle_.close_requested()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace velmora
