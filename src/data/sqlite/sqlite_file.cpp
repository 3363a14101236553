// The SQLite engine's work on the file as a whole: telling whether a file is
// ours before anything is written, opening one under suspicion, copying it
// and checking it.

#include "data/core/errors.h"
#include "data/core/schema_check.h"
#include "data/core/schema_upgrade.h"
#include "data/sqlite/sqlite_engine.h"
#include "data/sqlite/sqlite_factory.h"
#include "data/sqlite/sqlite_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

namespace orvela::detail {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr int kPagesPerStep = 256;
constexpr auto kGiveUpAfter = std::chrono::seconds(120);

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

struct Finalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtHandle = std::unique_ptr<sqlite3_stmt, Finalizer>;

QString textOf(sqlite3_stmt* s, int col) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, col)),
                             sqlite3_column_bytes(s, col));
}

/// A connection that never checkpoints when it closes: a file looked at
/// stays as it is, its -wal included. `why` says what went wrong.
Connection openFile(const QString& path, int flags, int* rc, QString* why) {
    sqlite3* raw = nullptr;
    *rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                          flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    Connection db(raw);
    if (*rc != SQLITE_OK) {
        *why =
            raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QString::fromUtf8(sqlite3_errstr(*rc));
        return nullptr;
    }
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return db;
}

/// The error an SQLite failure of a whole-file operation gives; a write
/// that failed for want of space is a full disk, whatever code came with it.
Error fileError(sqlite3* db, int rc, const QString& file, const QString& why) {
    ErrorKind kind = SqliteEngine::kindOf(rc);
    if (db && sqlite3_system_errno(db) == ENOSPC)
        kind = ErrorKind::Full;
    return Error::fromEngine(kind, file, why);
}

/// What a file holds, read without writing.
struct Layout {
    int objects = 0; ///< schema objects of any kind, SQLite's own left out
    qint64 userVersion = 0;
    qint64 applicationId = 0;
    struct Table {
        QStringList columns;
        QString trailingKey;
    };
    QMap<QString, Table> ours; ///< the program's tables found, by name
    /// Whether every one of the eight tables is there (the additions aside).
    bool hasTheEight() const {
        return std::all_of(tableDefs().cbegin(), tableDefs().cend(),
                           [&](const TableDef& t) { return ours.contains(t.name); });
    }
};

qint64 pragmaNumber(sqlite3* db, const char* sql, int* rc) {
    sqlite3_stmt* raw = nullptr;
    *rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    StmtHandle st(raw);
    if (*rc != SQLITE_OK)
        return 0;
    *rc = sqlite3_step(raw);
    const qint64 value = *rc == SQLITE_ROW ? sqlite3_column_int64(raw, 0) : 0;
    if (*rc == SQLITE_ROW || *rc == SQLITE_DONE)
        *rc = SQLITE_OK;
    return value;
}

Layout readLayout(sqlite3* db, int* rc) {
    Layout layout;
    sqlite3_stmt* raw = nullptr;
    *rc = sqlite3_prepare_v2(
        db, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'", -1,
        &raw, nullptr);
    StmtHandle st(raw);
    QStringList tables;
    while (*rc == SQLITE_OK && (*rc = sqlite3_step(raw)) == SQLITE_ROW) {
        *rc = SQLITE_OK;
        ++layout.objects;
        const QString name = textOf(raw, 1);
        const TableDef* def = findTableDef(name);
        // A file keeps its version in its header, never in a table.
        if (textOf(raw, 0) == QLatin1String("table") && def && def->name == name &&
            def != &versionTableDef())
            tables.append(name);
    }
    if (*rc == SQLITE_DONE)
        *rc = SQLITE_OK;
    st.reset();
    if (*rc != SQLITE_OK)
        return layout;
    layout.userVersion = pragmaNumber(db, "PRAGMA user_version", rc);
    if (*rc == SQLITE_OK)
        layout.applicationId = pragmaNumber(db, "PRAGMA application_id", rc);
    for (const QString& name : std::as_const(tables)) {
        if (*rc != SQLITE_OK)
            break;
        const QByteArray sql = "PRAGMA table_xinfo(\"" + name.toUtf8() + "\")";
        *rc = sqlite3_prepare_v2(db, sql.constData(), -1, &raw, nullptr);
        StmtHandle info(raw);
        Layout::Table table;
        int keys = 0;
        QString key;
        while (*rc == SQLITE_OK && (*rc = sqlite3_step(raw)) == SQLITE_ROW) {
            *rc = SQLITE_OK;
            // cid, name, type, notnull, dflt_value, pk, hidden
            table.columns.append(textOf(raw, 1));
            if (sqlite3_column_int(raw, 5) > 0) {
                ++keys;
                if (textOf(raw, 2).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    key = textOf(raw, 1);
            }
        }
        if (*rc == SQLITE_DONE)
            *rc = SQLITE_OK;
        // Only a lone INTEGER PRIMARY KEY is the row's own number.
        if (keys == 1 && !table.columns.isEmpty() && table.columns.last() == key)
            table.trailingKey = key;
        layout.ours.insert(name, table);
    }
    return layout;
}

/// The layout of a copy of the file and its journals, made in a folder of
/// its own and opened there as a writer would (so a hot journal is rolled
/// back on the copy only). A copy that cannot be read counts as not ours.
Layout layoutOfCopy(const QString& path) {
    Layout layout;
    layout.objects = -1;
    const QTemporaryDir dir;
    if (!dir.isValid())
        return layout;
    const QString copy = dir.filePath(QFileInfo(path).fileName());
    for (const char* tail : {"", "-journal", "-wal"})
        if (QFileInfo::exists(path + QLatin1String(tail)) &&
            !QFile::copy(path + QLatin1String(tail), copy + QLatin1String(tail)))
            return layout;
    int rc = SQLITE_OK;
    QString why;
    Connection db = openFile(copy, SQLITE_OPEN_READWRITE, &rc, &why);
    if (!db)
        return layout;
    const Layout read = readLayout(db.get(), &rc);
    return rc == SQLITE_OK ? read : layout;
}

/// The layout of the file alone, its journals not read (nor replayed).
Layout layoutIgnoringJournals(const QString& path) {
    int rc = SQLITE_OK;
    QString why;
    const QString uri =
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
        QStringLiteral("?immutable=1");
    Connection db = openFile(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, &rc, &why);
    if (!db)
        return {};
    const Layout read = readLayout(db.get(), &rc);
    return rc == SQLITE_OK ? read : Layout{};
}

QString walAsideName(const QString& wal) {
    const QString base = wal + QStringLiteral(".separado-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + u'-' + QString::number(n);
    return name;
}

} // namespace

void SqliteEngine::setAsideForeignWal(const QString& path) {
    const QString wal = path + QStringLiteral("-wal");
    QByteArray walHead, head;
    {
        QFile w(wal);
        if (!w.open(QIODevice::ReadOnly))
            return;
        walHead = w.read(32);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return;
        head = f.read(100);
    }
    // An empty or unsigned -wal is started over by SQLite itself.
    if (walHead.size() < 32 || head.size() < 100 ||
        (qFromBigEndian<quint32>(walHead.constData()) & ~1u) != 0x377f0682u)
        return;
    quint32 pageSize = qFromBigEndian<quint16>(head.constData() + 16);
    if (pageSize == 1)
        pageSize = 65536;
    // A file enters WAL mode (header bytes 18 and 19 set to 2) before its
    // first -wal is written and leaves it only after its -wal is gone.
    const bool walMode = head.at(18) == 2 && head.at(19) == 2;
    if (walMode && qFromBigEndian<quint32>(walHead.constData() + 8) == pageSize)
        return;
    // Another program's file is left as it is.
    if (!layoutIgnoringJournals(path).hasTheEight())
        return;
    const QString aside = walAsideName(wal);
    if (!QFile::rename(wal, aside))
        throw Error(QStringLiteral("O arquivo \"%1\" não pertence ao banco de dados \"%2\" (é de "
                                   "outro arquivo, deixado ao lado dele) e não pôde ser posto de "
                                   "lado. Mova-o para outra pasta e abra o programa de novo.")
                        .arg(QDir::toNativeSeparators(wal), QDir::toNativeSeparators(path)),
                    ErrorKind::Io);
}

QByteArray SqliteEngine::openFileHeader() const {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods)
        return {};
    QByteArray head(100, '\0');
    if (file->pMethods->xRead(file, head.data(), int(head.size()), 0) != SQLITE_OK)
        return {};
    return head;
}

void SqliteEngine::checkStillTheFile() {
    if (!m_replaced) {
        int moved = 0;
        if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
            moved)
            m_replaced = true;
        // A file in WAL mode keeps its page size and its versions (2, 2) in
        // its header; a copy written over it in place (the day's copies are
        // in rollback mode, 1 and 1) changes them.
        const auto fixed = [](const QByteArray& h) { return h.mid(16, 8); };
        if (!m_replaced && m_wal && !m_header.isEmpty() &&
            fixed(openFileHeader()) != fixed(m_header))
            m_replaced = true;
        if (!m_replaced)
            return;
        // Nothing more goes to the file this connection holds, nor into a
        // -wal that may now be another file's.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_wal_autocheckpoint(m_db, 0);
        sqlite3_exec(m_db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    }
    throw Error(QStringLiteral("O banco de dados \"%1\" foi movido ou trocado por outro arquivo "
                               "enquanto o programa trabalhava nele (uma cópia restaurada?). Nada "
                               "foi gravado agora e nada mais será gravado por esta janela: feche "
                               "o programa e abra-o de novo.")
                    .arg(QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath())),
                ErrorKind::Io);
}

qint64 SqliteEngine::userVersion(sqlite3* db, int* rc) {
    return pragmaNumber(db, "PRAGMA user_version", rc);
}

bool SqliteEngine::fileIsEmpty(int* version) const {
    int rc = SQLITE_OK;
    QString why;
    Layout layout;
    const auto read = [&](int flags) {
        Connection db = openFile(m_path, flags, &rc, &why);
        if (!db)
            return;
        layout = readLayout(db.get(), &rc);
        if (rc != SQLITE_OK)
            why = QString::fromUtf8(sqlite3_errmsg(db.get()));
    };
    read(SQLITE_OPEN_READONLY);
    // A writer killed mid-commit left a hot journal, which only a connection
    // that may write can roll back. Whose file it is is told from a copy
    // rolled back on its own: another program's file is left as it is,
    // journal included; only the program's own is rolled back in place.
    if (rc == SQLITE_READONLY_ROLLBACK || rc == SQLITE_READONLY_RECOVERY) {
        const Layout copied = layoutOfCopy(m_path);
        if (copied.objects == 0 || copied.hasTheEight()) {
            read(SQLITE_OPEN_READWRITE);
            if (rc == SQLITE_OK)
                read(SQLITE_OPEN_READONLY);
        } else {
            rc = SQLITE_OK;
            layout = copied;
        }
    }
    if (rc != SQLITE_OK)
        throw Error::fromEngine(kindOf(rc), m_path, why);

    // Only a file with nothing in it at all is taken as new: a view, a
    // version number or a table of any other name belong to someone.
    if (layout.objects == 0 && layout.userVersion == 0 && layout.applicationId == 0)
        return true;
    const auto notOurs = [&](const QString& why) {
        return Error::fromEngine(ErrorKind::NotOurs, m_path, why);
    };
    if (layout.userVersion < 0)
        throw notOurs(QStringLiteral("ele é da versão %1").arg(layout.userVersion));
    if (!layout.hasTheEight())
        throw notOurs(QStringLiteral("ele não tem as tabelas do sistema"));
    // A file a newer program has upgraded is left to it, untouched.
    if (layout.userVersion > kStoreVersion)
        throw newerStoreError(m_path, int(layout.userVersion));
    // The additions it holds must be ours too, and those of its version there.
    for (auto t = layout.ours.cbegin(); t != layout.ours.cend(); ++t) {
        const QString problem =
            tableLayoutProblem(*findTableDef(t.key()), t->columns, t->trailingKey);
        if (!problem.isEmpty())
            throw notOurs(problem);
    }
    const QString missing = missingTable(layout.ours.keys(), int(layout.userVersion), false);
    if (!missing.isEmpty())
        throw notOurs(QStringLiteral("falta a tabela %1 do sistema").arg(missing));
    *version = int(layout.userVersion);
    return false;
}

void SqliteEngine::markDamaged(const QString& why) {
    suspect(why);
}

void SqliteEngine::suspect() const {
    if (m_db)
        suspect(QString::fromUtf8(sqlite3_errmsg(m_db)));
}

void SqliteEngine::suspect(const QString& why) const {
    if (m_suspect || !m_db)
        return;
    m_suspect = true;
    m_suspectWhy = why;
    // Closing must not checkpoint the -wal into a damaged file (nor delete
    // the -wal: it may hold the user's last posts).
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_wal_autocheckpoint(m_db, 0);
    sqlite3_exec(m_db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
}

SqliteEngine::SqliteEngine(const QString& path, const Regional& regional, ReadOnly)
    : m_path(path)
    , m_regional(regional) {
    int rc = SQLITE_OK;
    QString why;
    Connection db = openFile(path, SQLITE_OPEN_READONLY, &rc, &why);
    if (!db)
        throw Error::fromEngine(kindOf(rc), path, why);
    sqlite3_exec(db.get(), "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    sqlite::registerFunctions(db.get(), &m_regional);
    m_db = db.release();
}

void SqliteEngine::backupTo(const QString& target) {
    if (QFileInfo::exists(target))
        throw Error(
            QStringLiteral("O arquivo \"%1\" já existe.").arg(QDir::toNativeSeparators(target)),
            ErrorKind::Io);
    int rc = SQLITE_OK;
    QString why;
    Connection dst = openFile(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &rc, &why);
    if (!dst)
        throw fileError(nullptr, rc, target, why);
    // On a WAL file one read transaction holds for the whole copy: the copy
    // is the file as it was when it began, and posts made meanwhile (which
    // never wait for a reader there) do not make it start over. With a
    // rollback journal a reader would hold writers up: pages go a few at a
    // time instead.
    class ReadSnapshot {
    public:
        explicit ReadSnapshot(sqlite3* db)
            : m_db(db) {
            sqlite3_stmt* raw = nullptr;
            sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &raw, nullptr);
            StmtHandle mode(raw);
            if (raw && sqlite3_step(raw) == SQLITE_ROW && textOf(raw, 0) == QLatin1String("wal"))
                m_open = sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr,
                                      nullptr, nullptr) == SQLITE_OK;
        }
        ~ReadSnapshot() {
            if (m_open)
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        ReadSnapshot(const ReadSnapshot&) = delete;
        ReadSnapshot& operator=(const ReadSnapshot&) = delete;

    private:
        sqlite3* m_db;
        bool m_open = false;
    };
    const ReadSnapshot snapshot(m_db);
    sqlite3_backup* backup = sqlite3_backup_init(dst.get(), "main", m_db, "main");
    if (!backup)
        throw fileError(dst.get(), sqlite3_extended_errcode(dst.get()), target,
                        QString::fromUtf8(sqlite3_errmsg(dst.get())));
    // A few pages at a time: the program's own connection is never held up
    // for long, and a copy that cannot get through gives up in the end.
    const auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
    for (;;) {
        rc = sqlite3_backup_step(backup, kPagesPerStep);
        if (rc == SQLITE_DONE)
            break;
        const int primary = rc & 0xff;
        if (rc != SQLITE_OK && primary != SQLITE_BUSY && primary != SQLITE_LOCKED)
            break;
        if (std::chrono::steady_clock::now() > deadline)
            break;
        if (rc != SQLITE_OK)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const int errnoAtFailure = sqlite3_system_errno(dst.get());
    const int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finish != SQLITE_OK) {
        const int failed = rc != SQLITE_DONE ? rc : finish;
        const int primary = failed & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            throw Error::fromEngine(
                ErrorKind::Busy, m_path,
                QStringLiteral("o banco de dados ficou ocupado por muito tempo"));
        const ErrorKind kind = errnoAtFailure == ENOSPC ? ErrorKind::Full : kindOf(failed);
        throw Error::fromEngine(kind, target, QString::fromUtf8(sqlite3_errstr(failed)));
    }
    // One self-contained file: a copy of a WAL database would need companion
    // files to be opened.
    rc = sqlite3_exec(dst.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw fileError(dst.get(), sqlite3_extended_errcode(dst.get()), target,
                        QString::fromUtf8(sqlite3_errmsg(dst.get())));
    rc = sqlite3_close(dst.release());
    if (rc != SQLITE_OK)
        throw Error::fromEngine(kindOf(rc), target, QString::fromUtf8(sqlite3_errstr(rc)));
}

QString SqliteEngine::quickCheck() {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "PRAGMA quick_check", -1, &raw, nullptr);
    StmtHandle st(raw);
    QString first;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(raw);
        if (rc == SQLITE_ROW)
            first = textOf(raw, 0);
    }
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        return first;
    const QString why = QString::fromUtf8(sqlite3_errmsg(m_db));
    // A file SQLite cannot read as a database fails the check; anything else
    // (busy, no permission) says nothing about the file.
    if (kindOf(sqlite3_extended_errcode(m_db)) == ErrorKind::Damaged)
        return why;
    throw Error::fromEngine(kindOf(sqlite3_extended_errcode(m_db)), m_path, why);
}

std::unique_ptr<Engine> openSqliteEngineReadOnly(const QString& path, const Regional& regional) {
    return std::make_unique<SqliteEngine>(path, regional, SqliteEngine::ReadOnly{});
}

std::unique_ptr<Engine> openSqliteEngineKeepingJournal(const QString& path,
                                                       const Regional& regional) {
    return std::make_unique<SqliteEngine>(path, regional, false, true);
}

} // namespace orvela::detail

namespace orvela {

std::unique_ptr<Database> openSqliteFileReadOnly(const QString& path, const Regional& regional) {
    return std::make_unique<Database>(detail::openSqliteEngineReadOnly(path, regional), path,
                                      regional);
}

std::unique_ptr<Database> openSqliteFileKeepingJournal(const QString& path,
                                                       const Regional& regional) {
    return std::make_unique<Database>(detail::openSqliteEngineKeepingJournal(path, regional), path,
                                      regional);
}

bool settleSqliteCopy(const QString& path) {
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    if (rc != SQLITE_OK)
        return false;
    QString check;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        check = detail::sqlite::columnText(st, 0);
    sqlite3_finalize(st);
    return check == QLatin1String("ok") &&
           sqlite3_exec(raw, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace orvela
