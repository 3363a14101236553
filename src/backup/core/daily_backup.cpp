#include "backup/core/daily_backup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace orvela {

namespace {

const QString kFolderName = QStringLiteral("Backup");
const QString kPartSuffix = QStringLiteral(".part");
constexpr int kBusyTimeoutMs = 5000;
constexpr int kPagesPerStep = 256;
constexpr auto kGiveUpAfter = std::chrono::seconds(120);

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

/// Raised inside this file only; turned into a Failed result.
struct BackupFailure {
    QString message;
};

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString sqliteText(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

Connection open(const QString& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK) {
        const QString why = db ? sqliteText(db.get()) : QString::fromUtf8(sqlite3_errstr(rc));
        throw BackupFailure{
            QStringLiteral("Não foi possível abrir \"%1\": %2.").arg(shown(path), why)};
    }
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    sqlite3_extended_result_codes(db.get(), 1);
    return db;
}

void exec(sqlite3* db, const char* sql, const QString& path) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw BackupFailure{
            QStringLiteral("Falha ao gravar a cópia \"%1\": %2.").arg(shown(path), sqliteText(db))};
}

/// Copies every page of `src` into `dst`, a few pages at a time so the
/// program's own connection is never held up for long.
void copyPages(sqlite3* src, sqlite3* dst, const QString& dbPath) {
    sqlite3_backup* backup = sqlite3_backup_init(dst, "main", src, "main");
    if (!backup)
        throw BackupFailure{QStringLiteral("Não foi possível copiar \"%1\": %2.")
                                .arg(shown(dbPath), sqliteText(dst))};
    const auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
    int rc = SQLITE_OK;
    for (;;) {
        rc = sqlite3_backup_step(backup, kPagesPerStep);
        if (rc == SQLITE_DONE)
            break;
        const int primary = rc & 0xff;
        if (rc == SQLITE_OK || primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
            if (std::chrono::steady_clock::now() > deadline)
                break;
            if (rc != SQLITE_OK)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        break;
    }
    const int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finish != SQLITE_OK) {
        const int failed = rc != SQLITE_DONE ? rc : finish;
        const QString why = (failed & 0xff) == SQLITE_BUSY || (failed & 0xff) == SQLITE_LOCKED
                                ? QStringLiteral("o banco de dados ficou ocupado por muito tempo")
                                : QString::fromUtf8(sqlite3_errstr(failed));
        throw BackupFailure{
            QStringLiteral("Não foi possível copiar \"%1\": %2.").arg(shown(dbPath), why)};
    }
}

/// "ok" from PRAGMA quick_check, or the first problem it names.
QString quickCheck(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &raw, nullptr) != SQLITE_OK)
        return sqliteText(db);
    Statement stmt(raw);
    QString first;
    int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW)
        first =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)));
    else if (rc != SQLITE_DONE)
        return sqliteText(db);
    return first;
}

void removeCopyFiles(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
}

QRegularExpression copyPattern(const QString& dbPath, const QString& tail) {
    const QFileInfo info(dbPath);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    return QRegularExpression(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(info.completeBaseName()) +
        QStringLiteral("-(\\d{4})-(\\d{2})-(\\d{2})") + QRegularExpression::escape(suffix) + tail));
}

/// Leftovers of a copy that was cut short (power loss, killed program).
void removeUnfinished(const QString& dbPath) {
    const QDir dir(backupFolder(dbPath));
    const QRegularExpression part = copyPattern(
        dbPath, QRegularExpression::escape(kPartSuffix) + QStringLiteral("(-journal|-wal|-shm)?"));
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        if (part.match(name).hasMatch())
            QFile::remove(dir.filePath(name));
}

BackupResult makeCopy(const QString& dbPath, const QDate& today, int keep) {
    BackupResult result;
    if (!QFileInfo(dbPath).isFile())
        throw BackupFailure{
            QStringLiteral("O banco de dados \"%1\" não foi encontrado.").arg(shown(dbPath))};
    const QString folder = backupFolder(dbPath);
    if (!QDir().mkpath(folder))
        throw BackupFailure{
            QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(shown(folder))};
    removeUnfinished(dbPath);

    const QString target = QDir(folder).filePath(backupFileName(dbPath, today));
    // Only today's own copy makes a new one unneeded: a copy dated later
    // (a clock set wrong once) must not stop the daily copies.
    if (QFileInfo::exists(target)) {
        result.outcome = BackupResult::Outcome::NotDue;
        result.path = target;
        return result;
    }

    const QString part = target + kPartSuffix;
    removeCopyFiles(part);
    try {
        {
            Connection src = open(dbPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
            // The copy never writes to the database: not even the checkpoint
            // that closing the last connection to a WAL file would run.
            sqlite3_db_config(src.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            Connection dst =
                open(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
            copyPages(src.get(), dst.get(), dbPath);
            // One self-contained file: a copy of a WAL database would need
            // companion files to be opened.
            exec(dst.get(), "PRAGMA journal_mode=DELETE", part);
            const QString check = quickCheck(dst.get());
            if (check != QLatin1String("ok"))
                throw BackupFailure{
                    QStringLiteral("A cópia de \"%1\" não passou na verificação (%2); as cópias "
                                   "anteriores foram mantidas.")
                        .arg(shown(dbPath), check)};
        }
        // rename() never replaces an existing file: a copy made meanwhile
        // by another instance wins.
        if (!QFile::rename(part, target)) {
            removeCopyFiles(part);
            if (QFileInfo::exists(target)) {
                result.outcome = BackupResult::Outcome::NotDue;
                result.path = target;
                return result;
            }
            throw BackupFailure{
                QStringLiteral("Não foi possível gravar a cópia \"%1\".").arg(shown(target))};
        }
    } catch (...) {
        removeCopyFiles(part);
        throw;
    }
    result.outcome = BackupResult::Outcome::Made;
    result.path = target;

    const QList<BackupCopy> copies = listBackups(dbPath);
    for (qsizetype i = std::max(keep, 1); i < copies.size(); ++i)
        // Copies dated later than today (a clock set wrong) never push out
        // the one just made.
        if (copies[i].path != target && QFile::remove(copies[i].path))
            result.removed.append(copies[i].path);
    return result;
}

} // namespace

QString backupFolder(const QString& dbPath) {
    return QFileInfo(dbPath).absoluteDir().filePath(kFolderName);
}

QString backupFileName(const QString& dbPath, const QDate& day) {
    const QFileInfo info(dbPath);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    return info.completeBaseName() + u'-' + day.toString(QStringLiteral("yyyy-MM-dd")) + suffix;
}

QList<BackupCopy> listBackups(const QString& dbPath) {
    const QDir dir(backupFolder(dbPath));
    const QRegularExpression pattern = copyPattern(dbPath, QString());
    QList<BackupCopy> copies;
    for (const QString& name : dir.entryList(QDir::Files)) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch())
            continue;
        const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (day.isValid())
            copies.append({day, dir.filePath(name)});
    }
    std::sort(copies.begin(), copies.end(),
              [](const BackupCopy& a, const BackupCopy& b) { return a.day > b.day; });
    return copies;
}

QString newestBackup(const QString& dbPath) {
    const QList<BackupCopy> copies = listBackups(dbPath);
    return copies.isEmpty() ? QString() : copies.first().path;
}

QString damagedDatabaseMessage(const QString& dbPath, const QString& problem) {
    QString text = QStringLiteral("O banco de dados \"%1\" está danificado: %2")
                       .arg(shown(QFileInfo(dbPath).absoluteFilePath()), problem.trimmed());
    if (!text.endsWith(u'.'))
        text += u'.';
    text += QStringLiteral("\nNada mais será gravado nele. ");
    const QString newest = newestBackup(dbPath);
    if (newest.isEmpty())
        text += QStringLiteral("Não há cópia de segurança na pasta \"%1\".")
                    .arg(shown(backupFolder(dbPath)));
    else
        text += QStringLiteral("A cópia de segurança mais recente é \"%1\": feche o programa e "
                               "copie-a no lugar de \"%2\".")
                    .arg(shown(newest), QFileInfo(dbPath).fileName());
    return text;
}

bool databaseIsDamaged(const QString& dbPath) {
    QFile file(dbPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(16);
    file.close();
    if (head != QByteArrayLiteral("SQLite format 3\0"))
        return false;
    try {
        Connection db = open(dbPath, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        sqlite3_stmt* raw = nullptr;
        const int rc = sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &raw, nullptr);
        Statement stmt(raw);
        const auto damaged = [](int code) {
            return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
        };
        if (rc != SQLITE_OK)
            return damaged(rc);
        const int step = sqlite3_step(stmt.get());
        if (step != SQLITE_ROW)
            return damaged(step);
        return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0))) !=
               "ok";
    } catch (const BackupFailure&) {
        return false;
    }
}

QString startupFailureMessage(const QString& dbPath, const QString& message) {
    return databaseIsDamaged(dbPath) ? damagedDatabaseMessage(dbPath, message) : message;
}

BackupResult runDailyBackup(const QString& dbPath, const QDate& today, int keep) {
    try {
        return makeCopy(dbPath, today, keep);
    } catch (const BackupFailure& failure) {
        BackupResult result;
        result.outcome = BackupResult::Outcome::Failed;
        result.error = failure.message;
        return result;
    }
}

DailyBackup::DailyBackup(QObject* parent)
    : QObject(parent) {
    qRegisterMetaType<BackupResult>();
}

DailyBackup::~DailyBackup() {
    wait();
}

bool DailyBackup::isRunning() const {
    return m_thread != nullptr;
}

void DailyBackup::start(const QString& dbPath, const QDate& today) {
    if (m_thread)
        return;
    auto result = std::make_shared<BackupResult>();
    m_thread =
        QThread::create([result, dbPath, today] { *result = runDailyBackup(dbPath, today); });
    m_thread->setObjectName(QStringLiteral("DailyBackup"));
    connect(m_thread, &QThread::finished, this, [this, result] {
        QThread* thread = m_thread;
        m_thread = nullptr;
        thread->wait();
        delete thread;
        emit finished(*result);
    });
    m_thread->start(QThread::LowPriority);
}

void DailyBackup::wait() {
    if (!m_thread)
        return;
    m_thread->wait();
    // The queued report cannot arrive once this object is gone: deliver it
    // now; it also frees the thread.
    QCoreApplication::sendPostedEvents(this);
    if (m_thread) {
        delete m_thread;
        m_thread = nullptr;
    }
}

} // namespace orvela
