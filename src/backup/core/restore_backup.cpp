#include "backup/core/restore_backup.h"

#include "backup/core/backup_files.h"
#include "backup/core/daily_backup.h"
#include "data/core/errors.h"
#include "data/core/schema.h"
#include "data/core/sql_adapt.h"
#include "data/sqlite/sqlite_factory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orvela {

namespace {

/// "ok", or why the file at `path` is no sound database.
QString checkOf(const QString& path) {
    try {
        return openForReading(path)->quickCheck();
    } catch (const Error& e) {
        return e.detail();
    }
}

/// The store version the copy at `path` records; 0 when it cannot be read
/// (its check says why).
int versionOf(const QString& path) {
    try {
        return openForReading(path)->storeVersion();
    } catch (const Error&) {
        return 0;
    }
}

QString freeFolder(const QString& parent, const QDateTime& now) {
    const QString base =
        QDir(parent).filePath(QStringLiteral("danificado-") + now.toString("yyyy-MM-dd-HHmmss"));
    QString folder = base;
    for (int n = 2; QFileInfo::exists(folder); ++n)
        folder = base + u'-' + QString::number(n);
    return folder;
}

#ifdef Q_OS_UNIX
/// The process holding a lock on `length` bytes of `path` from `start`
/// that keeps this process from writing them; 0 when none.
pid_t lockHolder(const QString& path, off_t start, off_t length) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    const bool asked = ::fcntl(fd, F_GETLK, &probe) == 0;
    ::close(fd);
    return asked && probe.l_type != F_UNLCK ? probe.l_pid : 0;
}
#endif

} // namespace

QString fileHolder(const QString& dbPath) {
#ifdef Q_OS_UNIX
    // Every SQLite connection to a WAL file holds a read lock on the bytes
    // 120 to 128 of its -shm for as long as it is open; one writing a file
    // with a rollback journal locks the file's bytes from 1 GiB on.
    pid_t pid = 0;
    if (QFileInfo::exists(dbPath + QStringLiteral("-shm")))
        pid = lockHolder(dbPath + QStringLiteral("-shm"), 120, 9);
    if (pid == 0)
        pid = lockHolder(dbPath, 0x40000000, 512);
    if (pid == 0)
        return {};
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    const QString name = comm.open(QIODevice::ReadOnly)
                             ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                             : QString();
    return name.isEmpty() ? QStringLiteral("processo %1").arg(pid)
                          : QStringLiteral("%1 (processo %2)").arg(name).arg(pid);
#else
    Q_UNUSED(dbPath);
    return {};
#endif
}

qint64 movementCount(const QString& path) {
    try {
        return openForReading(path)->countRows(*findTableDef(QStringLiteral("EST250")));
    } catch (const Error&) {
        return -1;
    }
}

qint64 recoverDamaged(const QString& dbPath, const QString& target) {
    QFile::remove(target);
    const QTemporaryDir dir;
    if (!dir.isValid())
        return -1;
    const QString copy = dir.filePath(QFileInfo(dbPath).fileName());
    if (!QFile::copy(dbPath, copy))
        return -1;
    if (QFileInfo::exists(dbPath + QStringLiteral("-wal")) &&
        !QFile::copy(dbPath + QStringLiteral("-wal"), copy + QStringLiteral("-wal")))
        return -1;
    // The copy is this function's own: SQLite may play its -wal into it.
    if (!settleSqliteCopy(copy))
        return -1;
    // One self-contained file now; the program's tables or it is no use.
    const qint64 movements = movementCount(copy);
    if (movements < 0 || !QFile::copy(copy, target))
        return -1;
    syncPath(target);
    if (checkOf(target) != QLatin1String("ok")) {
        QFile::remove(target);
        return -1;
    }
    return movements;
}

RestoreResult restoreBackup(const QString& dbPath, const QString& backupPath,
                            const QDateTime& now) {
    const QString holder = fileHolder(dbPath);
    if (!holder.isEmpty())
        throw Error(QStringLiteral("O banco de dados \"%1\" está aberto em outro programa: %2. "
                                   "Feche o ORVELA em todos os computadores que usam este arquivo "
                                   "e tente de novo. Nada foi alterado.")
                        .arg(shownPath(dbPath), holder),
                    ErrorKind::Busy);
    const QString source = checkOf(backupPath);
    if (source != QLatin1String("ok"))
        throw Error(QStringLiteral("A cópia \"%1\" não pôde ser usada (%2). Nada foi alterado.")
                        .arg(shownPath(backupPath), source));

    // A copy a newer program wrote could not be opened once in place.
    if (const int version = versionOf(backupPath); version > kStoreVersion)
        throw Error(QStringLiteral("A cópia \"%1\" foi gravada por uma versão mais nova do ORVELA: "
                                   "este programa é a versão %2; a cópia é da versão %3: atualize "
                                   "o programa. Nada foi alterado.")
                        .arg(shownPath(backupPath))
                        .arg(kStoreVersion)
                        .arg(version));

    // The copy is written beside the database first, so that giving it the
    // database's name is one rename on the same disk.
    const QString incoming = dbPath + QStringLiteral(".restaurando");
    QFile::remove(incoming);
    if (!QFile::copy(backupPath, incoming)) {
        QFile::remove(incoming);
        throw Error(QStringLiteral("Não foi possível copiar \"%1\" para a pasta \"%2\" (sem espaço "
                                   "ou sem permissão). Nada foi alterado.")
                        .arg(shownPath(backupPath), shownPath(QFileInfo(dbPath).absolutePath())),
                    ErrorKind::Io);
    }
    syncPath(incoming);
    const QString copied = checkOf(incoming);
    if (copied != QLatin1String("ok")) {
        QFile::remove(incoming);
        throw Error(QStringLiteral("A cópia gravada em \"%1\" não passou na verificação (%2). Nada "
                                   "foi alterado.")
                        .arg(shownPath(incoming), copied),
                    ErrorKind::Io);
    }

    // The damaged file and its journals are kept: the -wal may hold the
    // user's last posts.
    const QString aside = freeFolder(backupFolder(dbPath), now);
    if (!QDir().mkpath(aside)) {
        QFile::remove(incoming);
        throw Error(QStringLiteral("Não foi possível criar a pasta \"%1\". Nada foi alterado.")
                        .arg(shownPath(aside)),
                    ErrorKind::Io);
    }
    std::vector<std::pair<QString, QString>> moved;
    for (const char* tail : {"", "-wal", "-shm", "-journal"}) {
        const QString from = dbPath + QLatin1String(tail);
        if (!QFileInfo::exists(from))
            continue;
        const QString to = QDir(aside).filePath(QFileInfo(from).fileName());
        if (!QFile::rename(from, to)) {
            for (const auto& [back, there] : moved)
                QFile::rename(there, back);
            QFile::remove(incoming);
            throw Error(QStringLiteral("Não foi possível mover \"%1\" para \"%2\". Nada foi "
                                       "alterado.")
                            .arg(shownPath(from), shownPath(aside)),
                        ErrorKind::Io);
        }
        moved.emplace_back(from, to);
    }
    syncPath(aside);
    if (!QFile::rename(incoming, dbPath))
        throw Error(QStringLiteral("Não foi possível dar à cópia o nome \"%1\". O arquivo "
                                   "danificado está em \"%2\" e a cópia em \"%3\".")
                        .arg(shownPath(dbPath), shownPath(aside), shownPath(incoming)),
                    ErrorKind::Io);
    syncPath(QFileInfo(dbPath).absolutePath());
    return {backupPath, aside};
}

} // namespace orvela
