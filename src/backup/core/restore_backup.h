#pragma once

#include <QDateTime>
#include <QString>

namespace orvela {

/// Where a restore put things.
struct RestoreResult {
    QString backup;   ///< the copy now in the database's place
    QString setAside; ///< the folder that holds the damaged file and its journals
};

/// Puts the copy `backupPath` in the place of the database `dbPath`, which no
/// connection of this program may hold. The copy is checked first, then
/// written beside the database under a name of its own and checked again;
/// only then are the database and its journal files (-wal, -shm, -journal)
/// moved, not deleted, into "Backup/danificado-<date and time>", and the
/// checked copy given the database's name. A stale -wal can never be played
/// onto the restored file. Throws orvela::Error, having changed nothing, when
/// the copy is unsound or cannot be written.
RestoreResult restoreBackup(const QString& dbPath, const QString& backupPath,
                            const QDateTime& now = QDateTime::currentDateTime());

} // namespace orvela
