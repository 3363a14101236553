#include "data/sqlite/sqlite_engine.h"

#include "data/core/schema_upgrade.h"
#include "data/sqlite/sqlite_factory.h"
#include "data/sqlite/sqlite_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace orvela::detail {

using namespace sqlite;

// ---- Statement ---------------------------------------------------------------

Statement::Statement(SqliteEngine& engine, const QString& sql)
    : m_engine(engine)
    , m_stmt(engine.acquire(sql))
    , m_sql(sql) {}

Statement::~Statement() {
    m_engine.release(m_sql, m_stmt);
}

void Statement::bind(int index, const QVariant& value) {
    const int rc = bindTo(m_stmt, index, value);
    if (rc != SQLITE_OK)
        m_engine.fail(rc);
}

int Statement::bindTo(sqlite3_stmt* m_stmt, int index, const QVariant& value) {
    int rc = SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        rc = sqlite3_bind_null(m_stmt, index);
        break;
    case QMetaType::Double:
        rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
        break;
    case QMetaType::LongLong:
    case QMetaType::Int:
        rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        break;
    case QMetaType::QDate: {
        const QByteArray t = isoText(value.toDate()).toUtf8();
        rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray t = value.toString().toUtf8();
        rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
    }
    return rc;
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_engine.fail(rc);
}

void Statement::run() {
    while (step()) {
    }
}

int Statement::columnCount() const {
    return sqlite3_column_count(m_stmt);
}

// ---- Engine ------------------------------------------------------------------

namespace {

FileTables readTables(sqlite3* db, int* rc) {
    FileTables found;
    sqlite3_stmt* st = nullptr;
    *rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st,
                             nullptr);
    while (*rc == SQLITE_OK || *rc == SQLITE_ROW) {
        *rc = sqlite3_step(st);
        if (*rc != SQLITE_ROW)
            break;
        ++found.all;
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const TableDef* def = name ? findTableDef(QString::fromUtf8(name)) : nullptr;
        if (def && def->since == 0 && def->name == QString::fromUtf8(name))
            ++found.ours;
    }
    if (*rc == SQLITE_DONE)
        *rc = SQLITE_OK;
    sqlite3_finalize(st);
    return found;
}

Error notOurs(const QString& path) {
    return Error::fromEngine(ErrorKind::NotOurs, path,
                             QStringLiteral("ele não tem as tabelas do sistema"));
}

} // namespace

SqliteEngine::SqliteEngine(const QString& path, const Regional& regional, bool rollbackJournal,
                           bool keepJournalMode)
    : m_path(path)
    , m_regional(regional) {
    bool fresh = false;
    checkFile(&fresh);
    if (!fresh)
        setAsideForeignWal(path);
    // Whether the file is ours is asked read-only, before anything is written:
    // a database of another program is left exactly as it is. A file with no
    // schema at all (a first start cut short) is completed; tables with other
    // columns are refused.
    int version = 0;
    if (!fresh && fileIsEmpty(&version))
        fresh = true;
    if (!fresh)
        upgradeFile(path, version);
    const QByteArray file = QFile::encodeName(path);
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    const int rc = sqlite3_open_v2(file.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Error(QStringLiteral("Não foi possível abrir o banco de dados \"%1\": %2.")
                        .arg(QDir::toNativeSeparators(path), why),
                    ErrorKind::Io);
    }
    try {
        if (sqlite3_db_readonly(m_db, "main") == 1)
            throw Error(QStringLiteral("Sem permissão para gravar no banco de dados \"%1\".")
                            .arg(QDir::toNativeSeparators(path)),
                        ErrorKind::ReadOnly);
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        registerFunctions(m_db, &m_regional);
        // The schema first, in one transaction: only then the journal mode,
        // which writes the file's first page on its own.
        if (fresh)
            createSchema();
        bool networkFs = false;
#ifdef __linux__
        struct statfs fs {};
        const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
        if (statfs(dir.constData(), &fs) == 0) {
            const auto type = static_cast<unsigned long>(fs.f_type);
            networkFs =
                type == 0x6969 || type == 0xFF534D42 || type == 0xFE534D42 || type == 0x517B;
        }
#endif
        // WAL lets a second copy read while this one writes; it needs a local disk.
        if (!keepJournalMode || fresh)
            setJournalMode(networkFs || rollbackJournal ? QStringLiteral("DELETE")
                                                        : QStringLiteral("WAL"));
        {
            Statement mode(*this, QStringLiteral("PRAGMA journal_mode"));
            m_wal = mode.step() && QByteArray(reinterpret_cast<const char*>(
                                       sqlite3_column_text(mode.handle(), 0))) == "wal";
        }
        m_header = openFileHeader();
        exec(QStringLiteral("PRAGMA synchronous=FULL"));
    } catch (...) {
        for (auto* stmt : std::as_const(m_cache))
            sqlite3_finalize(stmt);
        m_cache.clear();
        // A start that is refused leaves the file as it found it.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

void SqliteEngine::setJournalMode(const QString& mode) {
    // Switching takes the file for itself and SQLite does not wait for it:
    // while another copy is starting too, try again for as long as a lock
    // would be waited for.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        try {
            exec(QStringLiteral("PRAGMA journal_mode=") + mode);
            return;
        } catch (const Error& e) {
            if (e.kind() != ErrorKind::Busy || std::chrono::steady_clock::now() >= until)
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

namespace {

/// Runs one statement on a connection of the upgrade; throws as the engine does.
void runOn(sqlite3* db, const QString& path, const char* sql) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw Error::fromEngine(SqliteEngine::kindOf(sqlite3_extended_errcode(db)), path,
                                QString::fromUtf8(sqlite3_errmsg(db)));
}

/// The table's definition with the key column added after its last column,
/// ahead of its table constraints; empty when it has that column already.
QString withKeyColumn(const QString& create, const QString& column, sqlite3* db,
                      const QString& table) {
    sqlite3_stmt* st = nullptr;
    const QByteArray info = QStringLiteral("PRAGMA table_info(%1)").arg(table).toUtf8();
    bool has = false;
    if (sqlite3_prepare_v2(db, info.constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            if (QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))
                    .compare(column, Qt::CaseInsensitive) == 0)
                has = true;
    }
    sqlite3_finalize(st);
    if (has || !create.endsWith(u')'))
        return {};
    qsizetype at = create.size() - 1;
    for (const char* constraint : {", UNIQUE", ", PRIMARY KEY", ", CONSTRAINT", ", CHECK"}) {
        const qsizetype found = create.indexOf(QLatin1String(constraint), 0, Qt::CaseInsensitive);
        if (found > 0)
            at = std::min(at, found);
    }
    QString out = create;
    out.insert(at, QStringLiteral(", %1 INTEGER PRIMARY KEY").arg(column));
    return out;
}

} // namespace

void SqliteEngine::upgradeFile(const QString& path, int version) {
    // Files written before every table had its key column get it as an alias
    // of the rowid each row already has: only the table's definition changes,
    // no row is copied, and every row keeps its key and its place in table
    // order. (A column that aliases the rowid is never read from the row
    // itself, so rows written without it read the same.) Then each later
    // version's additions, in order, and the file's new version. All in one
    // transaction, under the write lock, on a connection of its own that
    // reads the new definitions from the start: a kill at any moment leaves
    // the file as it was or upgraded.
    const QByteArray file = QFile::encodeName(path);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(
        file.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
        nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
    if (rc != SQLITE_OK)
        throw Error::fromEngine(kindOf(rc), path, QString::fromUtf8(sqlite3_errstr(rc)));
    // Closing this connection must not checkpoint: the file may yet prove
    // damaged, and its -wal may hold the user's last posts.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    QList<std::pair<QString, QString>> changed; // table, new definition
    const auto collect = [&] {
        changed.clear();
        for (const TableDef& t : tableDefs()) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(raw,
                               "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?",
                               -1, &st, nullptr);
            const QByteArray name = t.name.toUtf8();
            sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            QString create;
            if (sqlite3_step(st) == SQLITE_ROW)
                create =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
            const QString upgraded = withKeyColumn(create, t.hiddenKey, raw, t.name);
            if (!upgraded.isEmpty())
                changed.append({t.name, upgraded});
        }
    };
    collect();
    if (changed.isEmpty() && version == kStoreVersion)
        return;
    runOn(raw, path, "BEGIN IMMEDIATE");
    try {
        // Another copy may have done it while this one waited.
        collect();
        int read = SQLITE_OK;
        version = int(userVersion(raw, &read));
        if (read != SQLITE_OK)
            throw Error::fromEngine(kindOf(read), path, QString::fromUtf8(sqlite3_errmsg(raw)));
        if (version > kStoreVersion)
            throw newerStoreError(path, version);
        if (!changed.isEmpty()) {
            int schemaVersion = 0;
            {
                sqlite3_stmt* st = nullptr;
                sqlite3_prepare_v2(raw, "PRAGMA schema_version", -1, &st, nullptr);
                if (sqlite3_step(st) == SQLITE_ROW)
                    schemaVersion = sqlite3_column_int(st, 0);
                sqlite3_finalize(st);
            }
            runOn(raw, path, "PRAGMA writable_schema = ON");
            for (const auto& [table, create] : std::as_const(changed)) {
                sqlite3_stmt* st = nullptr;
                sqlite3_prepare_v2(raw,
                                   "UPDATE sqlite_master SET sql = ? WHERE type = 'table' AND "
                                   "name = ?",
                                   -1, &st, nullptr);
                const QByteArray c = create.toUtf8(), n = table.toUtf8();
                sqlite3_bind_text(st, 1, c.constData(), int(c.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
                const int step = sqlite3_step(st);
                sqlite3_finalize(st);
                if (step != SQLITE_DONE)
                    throw Error::fromEngine(kindOf(step), path,
                                            QString::fromUtf8(sqlite3_errmsg(raw)));
            }
            // Tells every connection, this one too, to read the definitions again.
            const QByteArray bump =
                QStringLiteral("PRAGMA schema_version = %1").arg(schemaVersion + 1).toUtf8();
            runOn(raw, path, bump.constData());
            runOn(raw, path, "PRAGMA writable_schema = OFF");
        }
        if (version < kStoreVersion)
            for (const QString& statement : upgradeStatements(sqlite::dialect(), version))
                runOn(raw, path, statement.toUtf8().constData());
        runOn(raw, path, "COMMIT");
    } catch (...) {
        sqlite3_exec(raw, "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr);
        sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

SqliteEngine::~SqliteEngine() {
    if (m_depth > 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    for (auto* stmt : std::as_const(m_cache))
        sqlite3_finalize(stmt);
    sqlite3_close(m_db);
}

void SqliteEngine::checkFile(bool* fresh) const {
    const QFileInfo info(m_path);
    *fresh = !info.exists() || (info.isFile() && info.size() == 0);
    if (*fresh)
        return;
    const QString shown = QDir::toNativeSeparators(m_path);
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Não foi possível ler o banco de dados \"%1\": %2.")
                        .arg(shown, f.errorString()));
    const QByteArray head = f.read(100);
    if (head.size() < 100 || !head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        throw Error(QStringLiteral("O arquivo \"%1\" não é um banco de dados do ORVELA (é de outro "
                                   "formato ou está danificado). Nada foi alterado no arquivo.")
                        .arg(shown),
                    ErrorKind::NotOurs);
}

void SqliteEngine::createSchema() {
    // Under the write lock: another copy starting at the same moment either
    // finished first (every table is there) or waits for this one.
    begin(Lock::Write);
    try {
        int rc = SQLITE_OK;
        const FileTables found = readTables(m_db, &rc);
        if (rc != SQLITE_OK)
            fail(rc);
        if (found.ours != tableDefs().size() && found.all != 0)
            throw notOurs(m_path);
        for (const QString& statement : createStoreStatements(sqlite::dialect()))
            exec(statement);
        commit();
    } catch (...) {
        rollback();
        throw;
    }
}

ErrorKind SqliteEngine::kindOf(int rc) {
    // A snapshot overtaken by another copy's commit: running again succeeds.
    if (rc == SQLITE_BUSY_SNAPSHOT)
        return ErrorKind::Conflict;
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ErrorKind::Busy;
    case SQLITE_CONSTRAINT:
        return ErrorKind::Constraint;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return ErrorKind::Damaged;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ErrorKind::ReadOnly;
    case SQLITE_FULL:
        return ErrorKind::Full;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
        return ErrorKind::Io;
    default:
        return ErrorKind::General;
    }
}

void SqliteEngine::fail(int rc, const QString& context) const {
    const QString why = QString::fromUtf8(sqlite3_errmsg(m_db));
    const ErrorKind kind = kindOf(rc);
    if (kind == ErrorKind::Damaged)
        suspect();
    QString message;
    if (kind == ErrorKind::Constraint) {
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            message = QStringLiteral("Já existe um registro com esta chave (%1).")
                          .arg(why.section(u':', 1).trimmed());
        else if (rc == SQLITE_CONSTRAINT_NOTNULL)
            message = QStringLiteral("O campo %1 precisa ser preenchido.")
                          .arg(why.section(u'.', -1).trimmed());
    }
    if (message.isEmpty())
        message = Error::fromEngine(kind, m_path, why).message();
    if (!context.isEmpty())
        message += u' ' + context;
    throw Error(message, kind, why);
}

void SqliteEngine::exec(const QString& sql) {
    // Through the statement cache: savepoints run once per posted row.
    Statement st(*this, sql);
    st.run();
}

sqlite3_stmt* SqliteEngine::acquire(const QString& sql) {
    if (sqlite3_stmt* cached = m_cache.take(sql))
        return cached;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(rc);
    }
    if (!stmt)
        throw Error(QStringLiteral("A instrução está vazia."));
    return stmt;
}

void SqliteEngine::release(const QString& sql, sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (m_cache.contains(sql) || m_cache.size() >= 64) {
        sqlite3_finalize(stmt);
        return;
    }
    m_cache.insert(sql, stmt);
}

void SqliteEngine::begin(Lock) {
    if (m_suspect)
        throw Error::fromEngine(ErrorKind::Damaged, m_path, m_suspectWhy);
    if (m_depth == 0)
        checkStillTheFile();
    // The file has one writer at a time, so every transaction takes the write
    // lock at once (IMMEDIATE), whatever it asked for: Lock::Write is then
    // met, and Lock::Rows never fails half-way because another copy wrote
    // between its first read and its first write.
    exec(m_depth == 0 ? QStringLiteral("BEGIN IMMEDIATE")
                      : QStringLiteral("SAVEPOINT orvela_%1").arg(m_depth));
    ++m_depth;
}

void SqliteEngine::commit() {
    if (m_depth == 0)
        return;
    if (m_depth == 1) {
        const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            const int ext = sqlite3_extended_errcode(m_db);
            if (sqlite3_get_autocommit(m_db))
                m_depth = 0; // the engine already ended the transaction
            fail(ext);
        }
    } else {
        exec(QStringLiteral("RELEASE orvela_%1").arg(m_depth - 1));
    }
    --m_depth;
}

void SqliteEngine::rollback() {
    if (m_depth == 0)
        return;
    --m_depth;
    if (m_depth == 0) {
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        exec(QStringLiteral("ROLLBACK TO orvela_%1").arg(m_depth));
        exec(QStringLiteral("RELEASE orvela_%1").arg(m_depth));
    }
}

const Dialect& SqliteEngine::dialect() const {
    return sqlite::dialect();
}

std::unique_ptr<Engine> createSqliteEngine(const QString& path, const Regional& regional) {
    return std::make_unique<SqliteEngine>(path, regional);
}

} // namespace orvela::detail
