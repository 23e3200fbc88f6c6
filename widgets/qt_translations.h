#pragma once

// Qt's own texts in Russian: what the program's captions do not name (the file dialogs' labels
// and buttons, the message boxes' buttons, the context menus of text fields).

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace ionlog {

// Where Qt's Russian texts are looked for, in order: "translations" beside the program (the
// Windows programs carry them there), then Qt's own folder (Debian's qt6-translations-l10n).
QStringList QtTranslationFolders();

// Loads qtbase_ru.qm from the first of `folders` that has it into `app`; the folder it came
// from, or an empty text when none has it (Qt's English texts then stay).
QString InstallQtTranslations(QCoreApplication& app, const QStringList& folders);

}  // namespace ionlog
