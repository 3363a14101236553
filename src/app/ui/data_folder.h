#pragma once

#include <QString>

class QCoreApplication;
class QLocale;
class QTranslator;

namespace orvela {

/// The folder a start from the desktop menu works in: "ORVELA" in the
/// user's home folder.
QString defaultDataFolder();

/// Creates `path` when it is missing and makes it the working folder.
/// Returns an empty text, or the message that names the folder when it
/// cannot be created or entered.
QString enterDataFolder(const QString& path);

/// An empty text when files can be created in `dir`; otherwise the message
/// that names the folder. Tried with a file of its own, so that a read-only
/// mount or a folder of another user is found whoever runs the program.
QString dataFolderProblem(const QString& dir);

/// The manual as installed with the program (share/doc/orvela beside the
/// program's bin folder), or an empty text when there is none.
QString installedManual(const QString& programDir);

/// The program's version, the project's own (not the menu's fixed label).
QString programVersion();

/// Loads Qt's own texts (standard buttons, file dialog) in the language of
/// `locale`; "C"/POSIX counts as Brazilian Portuguese. Returns the
/// translator, owned by `app`, or null when there is none for that language.
QTranslator* installQtTranslations(QCoreApplication* app, const QLocale& locale);

} // namespace orvela
