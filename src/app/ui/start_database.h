#pragma once

// Which database the program works on is decided here, at start-up, and
// nowhere below: the data objects, pages and services work through whatever
// Database they are handed.

#include "data/core/connection_setting.h"
#include "data/core/database.h"

#include <memory>

namespace orvela {

/// The database of this workstation: the server that ORVELA_DATABASE or
/// ORVELA.ini in the working folder names, else the SQLite file ORVELA.mdb
/// in the working folder (created with its tables when missing). A server
/// that cannot be reached throws orvela::Error naming it (never its
/// password) with the server's own account.
std::unique_ptr<Database> openStartDatabase(const Regional& regional);

/// The database `setting` names (see openStartDatabase).
std::unique_ptr<Database> openDatabase(const DatabaseSetting& setting, const Regional& regional);

/// The message for a server that refused the connection or could not be
/// reached: its name without the password, its own text, and where the
/// connection was set.
QString serverFailureMessage(const DatabaseSetting& setting, const QString& serverText);

} // namespace orvela
