#pragma once

// Opening SQLite files: the one header above this folder that names the file
// engine. It names no SQLite type, so including it pulls in no library header.

#include "data/core/database.h"
#include "data/core/engine.h"

#include <QString>
#include <memory>

namespace orvela::detail {

/// A file, created with the program's tables when missing.
std::unique_ptr<Engine> createSqliteEngine(const QString& path, const Regional& regional);

/// Opens an existing store only to read it: a file under suspicion (damaged,
/// or a copy being checked) stays byte for byte as it is, its journal files
/// included, even when the connection closes. Nothing is created or
/// converted; a write through it is refused.
std::unique_ptr<Engine> openSqliteEngineReadOnly(const QString& path, const Regional& regional);

/// Opens an existing file as createSqliteEngine does but leaves its journal
/// mode as it is: a file the program only reads from (a migration's source).
std::unique_ptr<Engine> openSqliteEngineKeepingJournal(const QString& path,
                                                       const Regional& regional);

} // namespace orvela::detail

namespace orvela {

/// An existing file opened only to read it (openSqliteEngineReadOnly).
std::unique_ptr<Database> openSqliteFileReadOnly(const QString& path, const Regional& regional);

/// An existing file opened keeping its journal mode: a migration's source.
std::unique_ptr<Database> openSqliteFileKeepingJournal(const QString& path,
                                                       const Regional& regional);

/// Plays a file's own -wal into it and leaves it one self-contained file
/// (rollback journal) when SQLite's integrity_check passes; false, the file
/// perhaps half-settled, otherwise. It writes the file: only for a copy the
/// caller made for the purpose.
bool settleSqliteCopy(const QString& path);

} // namespace orvela
