#include "backup/core/restore_backup.h"

#include "backup/core/backup_files.h"
#include "backup/core/daily_backup.h"
#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/schema.h"
#include "data/core/sql_adapt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>
#include <vector>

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
        const auto engine = openForReading(path);
        const auto st = engine->prepareNative(engine->dialect().readVersion());
        return st->step() ? st->column(0).toInt() : 0;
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

} // namespace

RestoreResult restoreBackup(const QString& dbPath, const QString& backupPath,
                            const QDateTime& now) {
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
