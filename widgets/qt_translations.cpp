/*
 * Pairs an ordered folder list with a loader that stops at its first success, so a copy beside the
 * program wins over Qt's.
 */
#include "widgets/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace ionlog {

QStringList QtTranslationFolders() {
  return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
          QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString InstallQtTranslations(QCoreApplication& app, const QStringList& folders) {
  for (const QString& folder : folders) {
    // Owned by the application, since an installed translator must outlive this call.
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ru"), folder)) {
      QCoreApplication::installTranslator(translator);
      return folder;
    }
    delete translator;
  }
  return {};
}

}  // namespace ionlog
