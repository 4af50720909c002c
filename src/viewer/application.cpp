#include "viewer/application.h"

#include <QApplication>
#include <QIcon>

namespace viewer {

QString ApplicationTitle(const QString& executablePath) {
  QString name = executablePath.mid(executablePath.lastIndexOf(u'/') + 1);
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  return name.left(1) + name.mid(1).toLower();
}

void SetUpApplication() {
  // As the application name it captions the error boxes and is the class in
  // the window's WM_CLASS, by which task bars name and group the window; the
  // window's own caption stays as it is.
  QCoreApplication::setApplicationName(ApplicationTitle(QCoreApplication::applicationFilePath()));
  // The icon is a resource of the executable; elsewhere (tests) it stays unset.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/stereo-32.png")));
}

}  // namespace viewer
