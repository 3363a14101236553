#pragma once

// SQLite's side of the data layer. Nothing outside src/data/core includes this.

#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/regional.h"

#include <QHash>
#include <QString>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace orvela::detail {

class SqliteEngine;

/// What a file holds, as far as telling whether it is ours goes.
struct FileTables {
    int ours = 0; ///< how many of the eight tables the file has (additions aside)
    int all = 0;  ///< tables of any name
};

/// A prepared statement borrowed from the engine's cache; reset and handed
/// back when it goes out of scope.
class Statement {
public:
    Statement(SqliteEngine& engine, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* handle() const { return m_stmt; }
    void bind(int index, const QVariant& value); ///< 1-based, as SQLite counts
    /// Binds on any statement; returns SQLite's result code.
    static int bindTo(sqlite3_stmt* stmt, int index, const QVariant& value);
    /// True while a row is available.
    bool step();
    /// Runs a statement that returns no rows.
    void run();
    int columnCount() const;

private:
    SqliteEngine& m_engine;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_sql;
};

class SqliteEngine : public Engine {
public:
    /// With `rollbackJournal`, the file keeps a rollback journal even on a
    /// local disk, as it does on a network file system where WAL cannot work.
    /// With `keepJournalMode`, the file keeps whichever journal it has (a
    /// file only read from, as the source of a migration).
    SqliteEngine(const QString& path, const Regional& regional, bool rollbackJournal = false,
                 bool keepJournalMode = false);
    /// Opens an existing file read-only, never checkpointing (sqlite_file.cpp).
    struct ReadOnly {};
    SqliteEngine(const QString& path, const Regional& regional, ReadOnly);
    ~SqliteEngine() override;

    const Dialect& dialect() const override;
    const Regional& regional() const override { return m_regional; }
    QString storeName() const override { return m_path; }
    std::unique_ptr<Prepared> prepareNative(const QString& sql) override;
    /// Snapshots only with a write-ahead log: with a rollback journal an
    /// open reader would hold every writer up.
    bool hasFeature(Feature feature) const override {
        return feature == Feature::FileBackup || (feature == Feature::Snapshots && m_wal);
    }
    std::unique_ptr<Prepared> openSnapshot(const QString& sql) override;
    std::unique_ptr<Prepared> prepare(const QString& sql) override;
    void begin(Lock lock) override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return m_depth > 0; }
    void backupTo(const QString& target) override;
    QString quickCheck() override;
    void markDamaged(const QString& why) override;
    /// Whether the file runs in WAL mode, where a reader makes no writer wait.
    bool isWal() const { return m_wal; }

    sqlite3* db() const { return m_db; }
    const QString& path() const { return m_path; }
    /// Throws the user-readable form of SQLite's error `rc`.
    [[noreturn]] void fail(int rc, const QString& context = {}) const;
    /// What an SQLite result code means for the user.
    static ErrorKind kindOf(int rc);
    void exec(const QString& sql);

    sqlite3_stmt* acquire(const QString& sql);
    void release(const QString& sql, sqlite3_stmt* stmt);

private:
    void checkFile(bool* fresh) const;
    /// Whether the file holds nothing yet, read through a read-only
    /// connection; throws when it is not ours: a schema object of another
    /// kind or name, or one of the eight tables with other columns.
    /// `version`: the version the file records.
    bool fileIsEmpty(int* version) const;
    /// After the file reported damage: closing must not checkpoint into it
    /// and nothing more may be written to it.
    void suspect() const;
    void suspect(const QString& why) const;
    void createSchema();
    /// Brings a file of `version` (or one whose tables lack their key
    /// column) to this program's version, in place.
    static void upgradeFile(const QString& path, int version);
    /// The version the file of `db` records (PRAGMA user_version).
    static qint64 userVersion(sqlite3* db, int* rc);
    void setJournalMode(const QString& mode);
    /// A -wal beside a file that is not in WAL mode, or of another page
    /// size, was left by another file (a copy put in its place by hand):
    /// it is renamed aside, never played onto this one (sqlite_file.cpp).
    static void setAsideForeignWal(const QString& path);
    /// The first bytes of the file this connection has open, read through
    /// its own handle; empty when they cannot be read.
    QByteArray openFileHeader() const;
    /// Throws, and lets nothing more be written, once the file this
    /// connection opened was moved, deleted or had another written over it.
    void checkStillTheFile();

    QString m_path;
    Regional m_regional;
    sqlite3* m_db = nullptr;
    int m_depth = 0;
    bool m_wal = false;
    mutable bool m_suspect = false; ///< see suspect()
    mutable QString m_suspectWhy;
    QByteArray m_header;                   ///< the file's header as opened
    bool m_replaced = false;               ///< see checkStillTheFile()
    QHash<QString, sqlite3_stmt*> m_cache; ///< idle prepared statements
};

} // namespace orvela::detail
