#include "backup/core/daily_backup.h"

#include "backup/core/backup_files.h"
#include "data/core/connection_setting.h"
#include "data/core/command.h"
#include "data/core/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>

#include <algorithm>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QLockFile>
#endif

namespace orvela {

namespace {

const QString kFolderName = QStringLiteral("Backup");

/// Raised inside this file only; turned into a Failed result.
struct BackupFailure {
    QString message;
};

/// The lock a copy holds from its first look at the folder to its last
/// step. The system drops it when the process ends, however it ends, so a
/// copy killed half-way never blocks the next one.
class FolderLock {
public:
    explicit FolderLock(const QString& path) {
#ifdef Q_OS_UNIX
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        m_failed = m_fd < 0;
        m_held = !m_failed && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
#else
        m_lock = std::make_unique<QLockFile>(path);
        m_lock->setStaleLockTime(0);
        m_held = m_lock->tryLock(0);
        m_failed = !m_held && m_lock->error() != QLockFile::LockFailedError;
#endif
    }
    ~FolderLock() {
#ifdef Q_OS_UNIX
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock; the file stays for the next copy
#endif
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const {
        return m_held;
    }
    /// The lock file could not even be made (no permission, no space).
    bool failed() const {
        return m_failed;
    }

private:
#ifdef Q_OS_UNIX
    int m_fd = -1;
#else
    std::unique_ptr<QLockFile> m_lock;
#endif
    bool m_held = false;
    bool m_failed = false;
};

/// Which file a path names now, to tell that a rename moved this copy's own.
struct FileIdentity {
    qint64 device = -1;
    qint64 inode = -1;
    qint64 size = -1;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size)};
#else
    const QFileInfo info(path);
    return info.exists() ? FileIdentity{0, 0, info.size()} : FileIdentity{};
#endif
}

bool isSqliteFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) &&
           file.read(16) == QByteArrayLiteral("SQLite format 3\0");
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

/// Leftovers of copies cut short (power loss, killed program). Called only
/// under the folder's lock: no other copy is writing one.
void removeUnfinished(const QString& dbPath) {
    const QDir dir(backupFolder(dbPath));
    const QRegularExpression part =
        copyPattern(dbPath, QStringLiteral("(\\.\\d+)?\\.part(-journal|-wal|-shm)?"));
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        if (part.match(name).hasMatch())
            QFile::remove(dir.filePath(name));
}

/// The reason a copy failed, worded for the user: a full disk as such.
QString copyFailure(const Error& e, const QString& dbPath, const QString& folder) {
    const bool full = e.kind() == ErrorKind::Full ||
                      (e.kind() == ErrorKind::Io && QStorageInfo(folder).bytesAvailable() <
                                                        QFileInfo(dbPath).size() + 1024 * 1024);
    if (full)
        return QStringLiteral("Disco cheio: não há espaço na pasta \"%1\" para a cópia de \"%2\". "
                              "As cópias anteriores foram mantidas.")
            .arg(shownPath(folder), QFileInfo(dbPath).fileName());
    return e.message();
}

/// What a copy holds, as far as telling the newest goes.
struct CopyFacts {
    BackupCopy copy;
    bool opens = false;
    QDate content;     ///< its newest movement's date, when it has one
    QDateTime written; ///< the file's time
};

CopyFacts factsOf(const BackupCopy& copy) {
    CopyFacts facts{copy, false, {}, QFileInfo(copy.path).lastModified()};
    try {
        const auto db = openForReading(copy.path);
        Command newest(*db, QStringLiteral("SELECT MAX(DATMOV) FROM EST250"));
        if (newest.next()) {
            const QVariant v = newest.value(0);
            facts.content = v.typeId() == QMetaType::QDate
                                ? v.toDate()
                                : QDate::fromString(v.toString(), Qt::ISODate);
        }
        facts.opens = true;
    } catch (const Error&) {
        // A copy that does not open is the last one to restore.
    }
    return facts;
}

QList<CopyFacts> factsByContent(const QString& dbPath, const QDateTime& now) {
    QList<CopyFacts> facts;
    for (const BackupCopy& c : listBackups(dbPath))
        facts.append(factsOf(c));
    // A day or time later than now was written by a wrong clock: it counts
    // for nothing, so such a copy ranks by what is left.
    const QDate today = now.date();
    const auto trusted = [&](const CopyFacts& f) {
        return std::make_tuple(f.opens, f.copy.day <= today ? f.copy.day : QDate(),
                               f.written <= now ? f.written : QDateTime(), f.copy.day);
    };
    std::stable_sort(facts.begin(), facts.end(), [&](const CopyFacts& a, const CopyFacts& b) {
        return trusted(a) > trusted(b);
    });
    return facts;
}

/// Today's copy of `base` (the database file, or the name a server's dumps
/// go by), claimed by this process: the backup folder's lock held, no copy of
/// today there yet, what dead copies left removed, and a name of this copy's
/// own to write. Empty when there is nothing to do, `result` saying why.
struct DaySlot {
    std::unique_ptr<FolderLock> lock;
    QString target; ///< the day's name
    QString part;   ///< where this copy is written before it is checked
};

std::optional<DaySlot> claimDay(const QString& base, const QDate& today, BackupResult& result) {
    const QString folder = backupFolder(base);
    if (!QDir().mkpath(folder))
        throw BackupFailure{
            QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(shownPath(folder))};
    DaySlot slot;
    slot.target = QDir(folder).filePath(backupFileName(base, today));
    slot.lock = std::make_unique<FolderLock>(
        QDir(folder).filePath(u'.' + QFileInfo(base).fileName() + QStringLiteral(".lock")));
    if (slot.lock->failed()) {
        if (QStorageInfo(folder).bytesAvailable() == 0)
            throw BackupFailure{QStringLiteral("Disco cheio: não há espaço na pasta \"%1\".")
                                    .arg(shownPath(folder))};
        throw BackupFailure{
            QStringLiteral("Sem permissão para gravar na pasta \"%1\".").arg(shownPath(folder))};
    }
    if (!slot.lock->held()) {
        // Another copy of the program is making the day's copy: its work.
        result.outcome = BackupResult::Outcome::Skipped;
        return std::nullopt;
    }
    // Only today's own copy makes a new one unneeded: a copy dated later
    // (a clock set wrong once) must not stop the daily copies.
    if (QFileInfo::exists(slot.target)) {
        result.outcome = BackupResult::Outcome::NotDue;
        result.path = slot.target;
        return std::nullopt;
    }
    removeUnfinished(base);
    // A name of this copy's own: nothing else ever writes it.
    slot.part = slot.target + u'.' + QString::number(QCoreApplication::applicationPid()) +
                QStringLiteral(".part");
    return slot;
}

/// Gives this copy's own checked file the day's name: rename() never
/// replaces an existing file. False, `result` saying so, when another copy
/// named the day first.
bool nameTheDay(const DaySlot& slot, const QString& folder, BackupResult& result) {
    if (!QFile::rename(slot.part, slot.target)) {
        removeCopyFiles(slot.part);
        if (QFileInfo::exists(slot.target)) {
            result.outcome = BackupResult::Outcome::NotDue;
            result.path = slot.target;
            return false;
        }
        throw BackupFailure{
            QStringLiteral("Não foi possível gravar a cópia \"%1\".").arg(shownPath(slot.target))};
    }
    syncPath(folder);
    return true;
}

/// Raised when the database file itself fails its check.
struct DamageFound {
    QString problem;
};

/// Throws DamageFound when the database's own check of the live file (read
/// only, its -wal included) fails.
void checkLiveFile(const QString& dbPath) {
    QString problem;
    try {
        problem = openForReading(dbPath)->quickCheck();
    } catch (const Error& e) {
        if (e.kind() != ErrorKind::Damaged)
            return; // busy or unreadable says nothing about the file
        problem = e.detail().isEmpty() ? e.message() : e.detail();
    }
    if (problem != QLatin1String("ok"))
        throw DamageFound{problem};
}

BackupResult makeCopy(const QString& dbPath, const QDate& today, int keep) {
    BackupResult result;
    if (!QFileInfo(dbPath).isFile())
        throw BackupFailure{
            QStringLiteral("O banco de dados \"%1\" não foi encontrado.").arg(shownPath(dbPath))};
    const QString folder = backupFolder(dbPath);
    const std::optional<DaySlot> slot = claimDay(dbPath, today, result);
    if (!slot) {
        if (result.outcome == BackupResult::Outcome::NotDue)
            checkLiveFile(dbPath);
        return result;
    }
    const QString& target = slot->target;
    const QString& part = slot->part;
    removeCopyFiles(part);
    try {
        try {
            try {
                openForReading(dbPath)->backupTo(part);
            } catch (const Error& e) {
                if (e.kind() == ErrorKind::Damaged)
                    checkLiveFile(dbPath);
                throw;
            }
            const QString check = openForReading(part)->quickCheck();
            if (check != QLatin1String("ok"))
                checkLiveFile(dbPath); // the copy is as sound as what it was read from
            if (check != QLatin1String("ok"))
                throw BackupFailure{
                    QStringLiteral("A cópia de \"%1\" não passou na verificação (%2); as cópias "
                                   "anteriores foram mantidas.")
                        .arg(shownPath(dbPath), check)};
        } catch (const Error& e) {
            throw BackupFailure{copyFailure(e, dbPath, folder)};
        }
        syncPath(part);
        const FileIdentity checked = identityOf(part);
        if (!nameTheDay(*slot, folder, result))
            return result;
        if (!(identityOf(target) == checked) || !isSqliteFile(target))
            throw BackupFailure{
                QStringLiteral("A cópia \"%1\" foi trocada por outro arquivo enquanto era gravada.")
                    .arg(shownPath(target))};
    } catch (...) {
        removeCopyFiles(part);
        throw;
    }
    result.outcome = BackupResult::Outcome::Made;
    result.path = target;

    // The newest by content stay; the one just made always does. A copy
    // named for a later day than today (a clock set wrong once) goes as soon
    // as this one holds everything it held.
    const QList<CopyFacts> copies = factsByContent(dbPath, QDateTime::currentDateTime());
    const auto made = std::find_if(copies.begin(), copies.end(),
                                   [&](const CopyFacts& f) { return f.copy.path == target; });
    const QDate madeContent = made == copies.end() ? QDate() : made->content;
    qsizetype kept = 1;
    for (const CopyFacts& f : copies) {
        if (f.copy.path == target)
            continue;
        const bool stale = f.copy.day > today && f.content.isValid() && f.content <= today &&
                           madeContent.isValid() && madeContent >= f.content;
        if (kept < std::max(keep, 1) && !stale) {
            ++kept;
            continue;
        }
        if (QFile::remove(f.copy.path))
            result.removed.append(f.copy.path);
    }
    return result;
}

/// The first time a server's database is left to the server's own backups
/// (no dump program here) leaves this mark, so the user is told once.
const QString kServerNoticeMark = QStringLiteral(".ORVELA-servidor-sem-pg_dump");

QString findTool(const QString& name, const QString& toolFolder) {
    return toolFolder.isEmpty() ? QStandardPaths::findExecutable(name)
                                : QStandardPaths::findExecutable(name, {toolFolder});
}

/// Runs a dump tool to its end; its own account on failure, password hidden.
struct ToolRun {
    bool ok = false;
    QByteArray out;
    QString said;
};

ToolRun runTool(const QString& program, const QStringList& args, const QString& password,
                const QString& connection) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), password);
    // A server that does not answer must not hold the copy (and the
    // program's exit, which waits for it) for ever; a connection's own
    // connect_timeout still wins.
    if (!env.contains(QStringLiteral("PGCONNECT_TIMEOUT")))
        env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("20"));
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, args);
    ToolRun run;
    if (!process.waitForStarted(-1)) {
        run.said = process.errorString();
        return run;
    }
    process.waitForFinished(-1);
    run.out = process.readAllStandardOutput();
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    run.said =
        hidePassword(QString::fromLocal8Bit(process.readAllStandardError()).trimmed(), connection);
    if (!run.ok && run.said.isEmpty())
        run.said = QStringLiteral("%1 terminou com o código %2")
                       .arg(QFileInfo(program).fileName())
                       .arg(process.exitCode());
    return run;
}

/// Keeps `made` and the newest others by their names' days (a day later than
/// today, from a clock set wrong once, counting least), `keep` in all.
QStringList removeOldDumps(const QString& base, const QString& made, const QDate& today, int keep) {
    QList<BackupCopy> others;
    for (const BackupCopy& c : listBackups(base))
        if (c.path != made)
            others.append(c);
    std::stable_sort(others.begin(), others.end(), [&](const BackupCopy& a, const BackupCopy& b) {
        return std::make_pair(a.day <= today, a.day) > std::make_pair(b.day <= today, b.day);
    });
    QStringList removed;
    for (qsizetype i = std::max(keep, 1) - 1; i < others.size(); ++i)
        if (QFile::remove(others[i].path))
            removed.append(others[i].path);
    return removed;
}

BackupResult makeServerDump(const QString& connection, const QString& folderOfWork,
                            const QDate& today, int keep, const QString& toolFolder) {
    BackupResult result;
    const QString base = serverDumpBase(folderOfWork);
    const QString folder = backupFolder(base);
    const QString server = maskPassword(connection);
    const QString pgDump = findTool(QStringLiteral("pg_dump"), toolFolder);
    const QString pgRestore = findTool(QStringLiteral("pg_restore"), toolFolder);
    if (pgDump.isEmpty() || pgRestore.isEmpty()) {
        result.outcome = BackupResult::Outcome::LeftToServer;
        const QString mark = QDir(folder).filePath(kServerNoticeMark);
        if (!QFileInfo::exists(mark)) {
            result.notice =
                QStringLiteral("O banco de dados está no servidor \"%1\" e este computador não "
                               "tem o pg_dump (pacote postgresql-client) para copiá-lo: valem as "
                               "cópias de segurança feitas no próprio servidor.")
                    .arg(server);
            if (QDir().mkpath(folder)) {
                QFile f(mark);
                if (f.open(QIODevice::WriteOnly))
                    f.write(result.notice.toUtf8() + '\n');
            }
        }
        return result;
    }
    QFile::remove(QDir(folder).filePath(kServerNoticeMark)); // told again if it goes away

    const std::optional<DaySlot> slot = claimDay(base, today, result);
    if (!slot)
        return result;
    const QString& target = slot->target;
    const QString& part = slot->part;
    QFile::remove(part);
    // A dump holds every table, the company's password too: the folder and
    // each dump are for the owner's eyes only. The dump file is made first,
    // with those rights, for pg_dump to write into.
    constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QFile::setPermissions(folder, kOwnerOnly | QFile::ExeOwner);
    {
        QFile made(part);
        if (!made.open(QIODevice::WriteOnly) || !made.setPermissions(kOwnerOnly))
            throw BackupFailure{QStringLiteral("Sem permissão para gravar na pasta \"%1\".")
                                    .arg(shownPath(folder))};
    }
    const SplitConnection split = splitPassword(connection);
    try {
        const ToolRun dump = runTool(
            pgDump,
            {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
             QStringLiteral("--file=") + part, QStringLiteral("--dbname=") + split.connection},
            split.password, connection);
        if (!dump.ok && QStorageInfo(folder).bytesAvailable() < 1024 * 1024)
            throw BackupFailure{QStringLiteral("Disco cheio: não há espaço na pasta \"%1\" para "
                                               "a cópia do servidor. As cópias anteriores foram "
                                               "mantidas.")
                                    .arg(shownPath(folder))};
        if (!dump.ok)
            throw BackupFailure{
                QStringLiteral("o servidor \"%1\" não entregou a cópia do banco de dados (%2). "
                               "As cópias anteriores foram mantidas.")
                    .arg(server, dump.said)};
        const ToolRun list =
            runTool(pgRestore, {QStringLiteral("--list"), part}, QString(), connection);
        if (!list.ok || list.out.trimmed().isEmpty())
            throw BackupFailure{
                QStringLiteral("a cópia do servidor \"%1\" não passou na verificação (%2); as "
                               "cópias anteriores foram mantidas.")
                    .arg(server, list.ok ? QStringLiteral("a cópia está vazia") : list.said)};
        syncPath(part);
        if (!nameTheDay(*slot, folder, result))
            return result;
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    result.outcome = BackupResult::Outcome::Made;
    result.path = target;
    result.removed = removeOldDumps(base, target, today, keep);
    return result;
}

} // namespace

QString serverDumpBase(const QString& folder) {
    return QDir(folder).absoluteFilePath(QStringLiteral("ORVELA.dump"));
}

BackupResult runServerBackup(const QString& connection, const QString& folder, const QDate& today,
                             int keep, const QString& toolFolder) {
    try {
        return makeServerDump(connection, folder, today, keep, toolFolder);
    } catch (const BackupFailure& failure) {
        BackupResult result;
        result.outcome = BackupResult::Outcome::Failed;
        result.error = failure.message;
        return result;
    }
}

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

QList<BackupCopy> backupsByContent(const QString& dbPath, const QDateTime& now) {
    QList<BackupCopy> copies;
    for (const CopyFacts& f : factsByContent(dbPath, now))
        copies.append(f.copy);
    return copies;
}

QString newestBackup(const QString& dbPath, const QDateTime& now) {
    const QList<BackupCopy> copies = backupsByContent(dbPath, now);
    return copies.isEmpty() ? QString() : copies.first().path;
}

BackupCopy newestSoundBackup(const QString& dbPath, QStringList* unsound, const QDateTime& now) {
    for (const BackupCopy& copy : backupsByContent(dbPath, now)) {
        QString check;
        try {
            check = openForReading(copy.path)->quickCheck();
        } catch (const Error& e) {
            check = e.detail();
        }
        if (check == QLatin1String("ok"))
            return copy;
        if (unsound)
            unsound->append(copy.path);
    }
    return {};
}

bool emptyFileIsDamage(const QString& dbPath) {
    const QFileInfo info(dbPath);
    if (!info.isFile() || info.size() != 0)
        return false;
    // SQLite deletes the -wal of an empty file: the posts in it would go.
    return QFileInfo(dbPath + QStringLiteral("-wal")).size() > 0 || !listBackups(dbPath).isEmpty();
}

QString damagedDatabaseMessage(const QString& dbPath, const QString& problem) {
    QString text = QStringLiteral("O banco de dados \"%1\" está danificado: %2")
                       .arg(shownPath(QFileInfo(dbPath).absoluteFilePath()), problem.trimmed());
    if (!text.endsWith(u'.'))
        text += u'.';
    text += QStringLiteral("\nNada mais será gravado nele. ");
    QStringList unsound;
    const BackupCopy newest = newestSoundBackup(dbPath, &unsound);
    for (const QString& path : std::as_const(unsound))
        text += QStringLiteral("A cópia \"%1\" também está danificada. ").arg(shownPath(path));
    if (newest.path.isEmpty())
        text += QStringLiteral("Não há cópia de segurança em bom estado na pasta \"%1\".")
                    .arg(shownPath(backupFolder(dbPath)));
    else
        text += QStringLiteral(
                    "A cópia de segurança mais recente em bom estado é \"%1\", de %3. Para "
                    "colocá-la no lugar do arquivo danificado, use \"Restaurar cópia\"; ou, com "
                    "o programa fechado, tire da pasta \"%2\", \"%2-wal\" e \"%2-shm\" e copie "
                    "a cópia com o nome \"%2\".")
                    .arg(shownPath(newest.path), QFileInfo(dbPath).fileName(),
                         newest.day.toString(QStringLiteral("dd/MM/yyyy")));
    return text;
}

bool databaseIsDamaged(const QString& dbPath) {
    if (emptyFileIsDamage(dbPath))
        return true;
    QFile file(dbPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(100);
    file.close();
    if (!head.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        // Another program's database announces itself; a file that is no
        // database at all, where this program keeps its file and its copies,
        // is this program's file with its first page lost.
        const bool otherFormat = head.mid(4, 15) == QByteArrayLiteral("Standard Jet DB") ||
                                 head.mid(4, 15) == QByteArrayLiteral("Standard ACE DB");
        return !otherFormat && !head.isEmpty() && !listBackups(dbPath).isEmpty();
    }
    try {
        return openForReading(dbPath)->quickCheck() != QLatin1String("ok");
    } catch (const Error& e) {
        return e.kind() == ErrorKind::Damaged;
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
    } catch (const DamageFound& damage) {
        BackupResult result;
        result.outcome = BackupResult::Outcome::Damaged;
        result.error = damage.problem;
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
    startJob([dbPath, today] { return runDailyBackup(dbPath, today); });
}

void DailyBackup::startServer(const QString& connection, const QString& folder,
                              const QDate& today) {
    startJob([connection, folder, today] { return runServerBackup(connection, folder, today); });
}

void DailyBackup::startJob(std::function<BackupResult()> job) {
    if (m_thread)
        return;
    auto result = std::make_shared<BackupResult>();
    m_thread = QThread::create([result, job = std::move(job)] { *result = job(); });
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
