#include "viewer/application.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

namespace viewer {

QString ApplicationTitle(const QString& executablePath) {
  QString name = executablePath.mid(executablePath.lastIndexOf(u'/') + 1);
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  return name.left(1) + name.mid(1).toLower();
}

bool InstallPlatformTranslation() {
  // Owned by the application, so that it lives as long as any widget can ask.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_de"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

void SetUpApplication() {
  // The name the program was started by, not the file a link resolves to:
  // applicationFilePath() follows /proc/self/exe through every link.
  const QStringList arguments = QCoreApplication::arguments();
  // As the application name it captions the error boxes and is the class in
  // the window's WM_CLASS, by which task bars name and group the window; the
  // window's own caption stays as it is.
  QCoreApplication::setApplicationName(ApplicationTitle(arguments.value(0)));
  // Shells match the window to its launcher and icon by this id.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));
  InstallPlatformTranslation();
  // The icon is a resource of the executable; elsewhere (tests) it stays unset.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/stereo-32.png")));
}

}  // namespace viewer
