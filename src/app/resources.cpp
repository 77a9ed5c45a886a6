#include "app/resources.h"

#include <QCoreApplication>
#include <QDir>

namespace velmora {

QString resource_dir_for(const QString& exe_dir) {
  QString dir = QDir::cleanPath(exe_dir);
  // Checked by path rather than through CFBundle so that one rule serves every OS and is testable;
  // a bundle always places its executable in Contents/MacOS and its resources beside it.
  if (dir.endsWith(QStringLiteral(".app/Contents/MacOS"))) {
    return QDir::cleanPath(dir + QStringLiteral("/../Resources"));
  }
  return dir;
}

QString resource_path(const QString& relative) {
  return resource_dir_for(QCoreApplication::applicationDirPath()) + QLatin1Char('/') + relative;
}

}  // namespace velmora
