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
/// Refused too, naming the holder, while another program holds `dbPath`
/// (see fileHolder).
RestoreResult restoreBackup(const QString& dbPath, const QString& backupPath,
                            const QDateTime& now = QDateTime::currentDateTime());

/// Which other program (another copy of this one, or any SQLite program)
/// has `dbPath` open now, as "nome (processo N)"; empty when none does. The
/// calling program's own connections do not count.
QString fileHolder(const QString& dbPath);

/// The damaged database as SQLite can still read it, -wal included: a copy
/// of the file and its -wal is made in a folder of its own and read there
/// (the damaged files stay byte for byte as they are). When the copy passes
/// integrity_check and holds the program's tables, it is written as one
/// self-contained file `target` and its movement count returned; else
/// nothing is left at `target` and -1 is returned.
qint64 recoverDamaged(const QString& dbPath, const QString& target);

/// How many movements the database file at `path` holds; -1 when it cannot
/// be read.
qint64 movementCount(const QString& path);

} // namespace orvela
