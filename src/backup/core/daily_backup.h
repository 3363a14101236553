#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QThread;

namespace orvela {

/// How many daily copies are kept.
inline constexpr int kBackupsKept = 7;

/// One daily copy of the database file.
struct BackupCopy {
    QDate day;
    QString path;
};

/// The folder "Backup" beside the database file.
QString backupFolder(const QString& dbPath);

/// The copy's file name for a day: "ORVELA-yyyy-MM-dd.mdb" beside "ORVELA.mdb".
QString backupFileName(const QString& dbPath, const QDate& day);

/// The copies in the backup folder, latest name first. Only files named
/// exactly like a copy count; anything else the user keeps there is left
/// alone.
QList<BackupCopy> listBackups(const QString& dbPath);

/// The copies, newest first by their own time: the day in the name, then
/// the time the file was written, a day or time later than `now` (a clock
/// set wrong once) counting for nothing; a copy that does not open comes
/// last. What the copies hold does not rank them: a movement dated years
/// ahead is the user's, not the clock's.
QList<BackupCopy> backupsByContent(const QString& dbPath,
                                   const QDateTime& now = QDateTime::currentDateTime());

/// The newest copy's path by backupsByContent(), or an empty text when there
/// is none.
QString newestBackup(const QString& dbPath, const QDateTime& now = QDateTime::currentDateTime());

/// The newest copy by backupsByContent() that passes the database's own
/// check, looked at newest first; `unsound` (when given) gets the newer
/// copies that did not. Empty when no copy is sound.
BackupCopy newestSoundBackup(const QString& dbPath, QStringList* unsound = nullptr,
                             const QDateTime& now = QDateTime::currentDateTime());

/// True when `dbPath` is an empty file where it cannot be a first start cut
/// short: copies of it are in the backup folder, or its -wal holds posts.
bool emptyFileIsDamage(const QString& dbPath);

/// The message shown when the database reports itself damaged: the problem
/// and the newest copy to restore from.
QString damagedDatabaseMessage(const QString& dbPath, const QString& problem);

/// True when the database's own check finds the file damaged or cannot
/// read it as a database. Only reads the file. A file that is not a
/// database at all is damaged when copies of it are in the backup folder
/// (its first page is lost); a database of another format is not called
/// damaged: it may be another program's.
bool databaseIsDamaged(const QString& dbPath);

/// The message for a database that could not be opened at start: the damaged
/// message naming the newest copy when the file is damaged, else `message`.
QString startupFailureMessage(const QString& dbPath, const QString& message);

struct BackupResult {
    enum class Outcome {
        Made,    ///< a new copy was written and checked
        NotDue,  ///< today's copy was there already
        Skipped, ///< another copy of the program is making it now
        Failed,  ///< nothing replaced; `error` says why
        /// A server's database with no dump program here: its own backups
        /// apply. `notice` says so the first time only.
        LeftToServer,
        /// The database file itself failed the check: it is damaged and
        /// `error` says how; nothing was copied.
        Damaged,
    };
    Outcome outcome = Outcome::Failed;
    QString path;        ///< the new copy (Made) or today's copy (NotDue)
    QString error;       ///< why it failed, for the user
    QStringList removed; ///< old copies removed to keep the newest ones
    QString notice;      ///< something the user should know once, not a failure
};

/// Copies the database into the backup folder unless today's copy is there.
/// Holds a lock in the folder for the whole copy: a second copy of the
/// program that finds it taken does nothing (Skipped). Reads the file on a
/// connection of its own, writes a temporary file of this copy's own, checks
/// it and only then gives it its name, so a failed copy never takes the
/// place of a good one. Old copies beyond `keep` (by backupsByContent) are
/// removed only after a good new copy. The database file is checked on
/// every run, also when today's copy is there: a file that fails is Damaged.
/// Runs on the calling thread.
BackupResult runDailyBackup(const QString& dbPath, const QDate& today, int keep = kBackupsKept);

/// The day's copy of a server's database (`connection`, a libpq connection
/// string or URI) in the folder "Backup" of `folder`: `pg_dump` in its custom
/// format into "ORVELA-yyyy-MM-dd.dump", checked with `pg_restore --list`
/// before it gets its name, the newest `keep` kept. A password written in
/// the connection reaches pg_dump in its environment, never in its
/// arguments, and no message shows it. Without pg_dump and pg_restore on the
/// PATH (or in `toolFolder` when given) nothing is copied (LeftToServer).
/// Same lock, temporary name and outcomes as runDailyBackup.
BackupResult runServerBackup(const QString& connection, const QString& folder, const QDate& today,
                             int keep = kBackupsKept, const QString& toolFolder = {});

/// The file name server dumps are named after ("ORVELA.dump") in `folder`,
/// for backupFolder, backupFileName and listBackups.
QString serverDumpBase(const QString& folder);

/// Runs runDailyBackup on a thread of its own and reports on the thread that
/// started it. The destructor waits for a copy under way to end.
class DailyBackup : public QObject {
    Q_OBJECT
public:
    explicit DailyBackup(QObject* parent = nullptr);
    ~DailyBackup() override;

    /// Starts the copy; does nothing while one is under way.
    void start(const QString& dbPath, const QDate& today);
    /// Starts runServerBackup instead.
    void startServer(const QString& connection, const QString& folder, const QDate& today);
    bool isRunning() const;
    /// Blocks until the copy under way has ended (tests, exit).
    void wait();

signals:
    void finished(const orvela::BackupResult& result);

private:
    void startJob(std::function<BackupResult()> job);

    QThread* m_thread = nullptr;
};

} // namespace orvela

Q_DECLARE_METATYPE(orvela::BackupResult)
