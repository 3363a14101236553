#pragma once

// Which store a workstation works on: the file in its working folder, or a
// database server named by a connection string. Only the text is handled
// here; the start-up code picks the engine from it.

#include <QString>

namespace orvela {

/// The environment variable that names the server, ahead of ORVELA.ini.
inline constexpr auto kDatabaseVariable = "ORVELA_DATABASE";
/// The settings file in the working folder, with `[Banco]` and `Conexao=`.
inline constexpr auto kSettingsFileName = "ORVELA.ini";

struct DatabaseSetting {
    /// Empty for the file in the working folder; else the server's
    /// connection string or URI, as written.
    QString connection;
    /// Where the connection was read: the variable's name or the ini file's
    /// path; empty for the default.
    QString origin;

    bool onServer() const { return !connection.isEmpty(); }
};

/// The `Conexao=` value of the `[Banco]` section of an ini text; empty when
/// absent. Section and key names ignore case; quotes around the value go.
QString connectionFromIni(const QString& iniText);

/// The setting from `variable` (the environment's value; empty counts as
/// unset), else from ORVELA.ini in `folder`, else the file. Throws
/// orvela::Error when ORVELA.ini exists but cannot be read: working on the
/// local file instead would split the stock.
DatabaseSetting resolveDatabaseSetting(const QString& folder, const QString& variable);

/// resolveDatabaseSetting with this process's environment.
DatabaseSetting databaseSetting(const QString& folder);

/// What the user should be told about `setting` (a password written in
/// ORVELA.ini, which anyone who reads the folder can read); empty when nothing.
QString settingWarning(const DatabaseSetting& setting);

/// `connection` with any password shown as "***", for messages and logs:
/// keyword strings (`password=...`, quoted or not) and URIs (the user's
/// `:secret@` part and a `password=` parameter).
QString maskPassword(const QString& connection);

/// The password written in `connection` (empty when none) and the
/// connection without it: a child program gets the first in its environment
/// and the second as its argument, so no process list shows it.
struct SplitConnection {
    QString connection;
    QString password;
};
SplitConnection splitPassword(const QString& connection);

/// `text` (a server's own message, say) with `connection`'s password, if it
/// has one, replaced by "***".
QString hidePassword(const QString& text, const QString& connection);

} // namespace orvela
