#pragma once

#include "data/core/feature.h"
#include "data/core/lock.h"
#include "data/core/regional.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace orvela {

namespace detail {
class Engine;
}
class RowSource;
struct TableDef;

/// The program's store, a file or a server's database, through its engine.
/// A file is created with its tables when missing; a file that is not one of
/// ours is refused, never touched.
class Database {
public:
    /// Opens `path` with the SQLite engine (defined with it, in data/sqlite).
    explicit Database(const QString& path, const Regional& regional = Regional::system());
    /// Works through an engine already connected to its store.
    Database(std::unique_ptr<detail::Engine> engine, const QString& path,
             const Regional& regional = Regional::system());
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return m_path; }
    const Regional& regional() const { return m_regional; }
    bool inTransaction() const;

    /// All-or-nothing unit of work. Nested ones are savepoints of the outer
    /// one, so several writers can join one unit: a service holds the outer
    /// one and every post inside it goes or stays with it. Rolls back in its
    /// destructor unless commit() ran.
    ///
    /// `lock` says what the work needs; an engine where a concurrent writer
    /// can win reports ErrorKind::Conflict, which run() retries.
    class Transaction {
    public:
        explicit Transaction(Database& db, Lock lock = Lock::Rows);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();
        /// Undoes what was written since it began; a no-op once finished.
        void rollback();

    private:
        Database& m_db;
        int m_level = 0;
        bool m_done = false;
    };

    /// Runs `work` in one transaction taking `lock` and commits it. When the
    /// engine refuses it as a retryable conflict (another user's work won),
    /// the work is rolled back and run again after a short random pause, a
    /// few times, before the error goes on. Inside another transaction the
    /// conflict goes on at once: only the outermost unit can be run again.
    void run(Lock lock, const std::function<void()>& work);
    /// How many times run() tries the work in all.
    static constexpr int kConflictAttempts = 5;

    /// Runs `onCommit` once what was written so far is in the file: at once
    /// outside a transaction, else when the outermost transaction commits.
    /// `onRollback` runs instead when the transaction that was current at the
    /// call (or an enclosing one) rolls back. Nothing runs once `guard` is gone.
    void whenCommitted(QObject* guard, std::function<void()> onCommit,
                       std::function<void()> onRollback = {});

    /// Runs `undone` after every rollback, of a savepoint too, for as long as
    /// `guard` lives: rows read meanwhile may hold values that are gone.
    void whenRolledBack(QObject* guard, std::function<void()> undone);

    // The whole store, for the day's copy, a restore and a migration.

    bool hasFeature(Feature feature) const;
    /// Copies the whole store into the new file `target` (Feature::FileBackup;
    /// else refused with a message saying how such a store is copied).
    void backupTo(const QString& target);
    /// "ok" when the store's own check finds it sound, else the first problem.
    QString quickCheck();
    /// Found damaged from outside: nothing more is written to it.
    void markDamaged(const QString& why);
    qint64 countRows(const TableDef& table);
    /// The version of the program's tables the store records.
    int storeVersion();
    /// `table`'s rows in key order, each its fields (typed by the table) and
    /// then its hidden key, read a page at a time so memory stays flat.
    std::unique_ptr<RowSource> readTable(const TableDef& table);
    /// Appends `rows` (as readTable gives them) to the empty `table` inside
    /// the current transaction, keys kept.
    void appendRows(const TableDef& table, RowSource& rows);
    /// Has the engine gather the statistics its planner uses (a freshly
    /// filled store); only speed is lost when it cannot.
    void refreshStatistics();

    /// The data layer's own way in (tables, queries, commands).
    detail::Engine& engine() { return *m_engine; }

private:
    struct Pending {
        int level;
        QPointer<QObject> guard;
        std::function<void()> onCommit;
        std::function<void()> onRollback;
    };
    int begin(Lock lock);
    void commit(int level);
    void rollback(int level);
    void settle(int level, bool committed);

    QString m_path;
    Regional m_regional;
    std::unique_ptr<detail::Engine> m_engine;
    int m_level = 0;
    std::vector<Pending> m_pending;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_rollbackListeners;
};

} // namespace orvela
