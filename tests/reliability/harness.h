#pragma once

// Shared pieces of the reliability tests: child processes that are killed or
// run side by side, the posting of a movement as the movement page does it,
// and an inspection of the database file that trusts nothing of the program.

#include "data/core/app_data.h"
#include "data/core/schema.h"
#include "movements/core/movement_posting.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

/// Test failures show texts as texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace orvela::reliability {

// ---- Processes --------------------------------------------------------------

/// A scratch directory that stays, with its path printed, when the test
/// failed: the file a kill left behind is the evidence.
class WorkDir : public QTemporaryDir {
public:
    ~WorkDir() {
        if (::testing::Test::HasFailure()) {
            setAutoRemove(false);
            std::printf("files kept in %s\n", qPrintable(path()));
        }
    }
};

/// A forked child running `body`; its exit code is 0 when `body` returned,
/// 3 when it threw. No database handle may be open in the parent at fork time.
class Child {
public:
    explicit Child(const std::function<void()>& body);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    int pid() const { return m_pid; }
    void kill();
    /// Waits for the end; the exit code, or -signal when it was killed.
    int wait();

private:
    int m_pid = -1;
    std::optional<int> m_status;
};

/// A gate that children wait at until the parent opens it, so that two of
/// them start their work at the same moment.
class StartGate {
public:
    StartGate();
    ~StartGate();
    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;
    /// In the child: blocks until open() ran in the parent.
    void waitOpen();
    /// In the parent, after every child was forked.
    void open();

private:
    int m_fd[2] = {-1, -1};
};

/// Appends one line to a log with a single write(2): a line written before a
/// SIGKILL stays in the file.
void appendLine(const QString& path, const QString& line);
QStringList readLines(const QString& path);

/// A random number in [low, high], from a generator seeded once per run (the
/// seed is printed, and ORVELA_RELIABILITY_SEED sets it again).
int randomBetween(int low, int high);
/// ORVELA_CRASH_KILLS, or `fallback`.
int killsPerScenario(int fallback);

// ---- Posting ----------------------------------------------------------------

/// One movement entered as the movement page does it: a new record, the
/// posting computation on leaving the value box, the boxes copied into the
/// record, and the navigator's post. A refused post is cancelled and its
/// error thrown again.
MovementTexts postMovement(AppData& data, MovementPosting& posting, const QString& code,
                           const QString& direction, const QString& quantity, const QString& value,
                           const QString& type = QStringLiteral("Movimento"));

/// A product with balance 0 and both prices 0.
void addProduct(AppData& data, const QString& code);

// ---- Inspection -----------------------------------------------------------------

struct StoredMovement {
    QString code;
    qint64 sequence = 0;
    std::optional<double> balance; ///< ESTATU
    std::optional<double> average; ///< PREMED
    QString direction;
    std::optional<double> quantity;
    std::optional<double> value;
};

/// What the file holds, read with SQLite alone.
/// The names of the store's tables (the eight and the additions), sorted.
inline QStringList storeTableNames() {
    QStringList names;
    for (const TableDef& table : storeTableDefs())
        names << table.name;
    names.sort();
    return names;
}

struct Snapshot {
    QString integrity;                 ///< PRAGMA integrity_check, "ok" when sound
    QStringList tables;                ///< user tables, sorted
    std::map<QString, qint64> counter; ///< EST200: CODPRO -> ULTSEQ
    std::map<QString, std::optional<double>> productBalance; ///< PRO075: CODPRO -> ESTATU
    /// EST250 by product, in SEQMOV order.
    std::map<QString, std::vector<StoredMovement>> movements;
};

/// Throws std::runtime_error when the file cannot be read at all.
Snapshot inspect(const QString& path);

/// What is wrong with a file after a kill: counters equal to the highest
/// SEQMOV of each product, numbers 1..n without repeats, product balances
/// equal to the last movement's, no half-written movement. Empty when sound.
QStringList consistencyProblems(const Snapshot& s);

/// The acknowledged posts of `acks` ("CODE SEQ" lines, one per post that
/// returned to its caller) that `s` does not hold. Empty when none was lost.
QStringList lostPosts(const Snapshot& s, const QStringList& acks);

/// Statements run in one write transaction with SQLite alone, each with its
/// text parameters bound in order.
struct Statement {
    const char* sql;
    QStringList params;
};
void runInTransaction(const QString& path, const std::vector<Statement>& statements);

/// The number a text stands for, as the program writes it (comma decimal).
double numberOf(const QString& text);

// ---- Stores -------------------------------------------------------------------

/// Where copies of the program work side by side: the SQLite file of a
/// folder, or a database of its own on the test server. What it holds is
/// read back without the program.
class Store {
public:
    virtual ~Store() = default;
    /// A copy's own connection, opened in the process that works on it.
    virtual std::unique_ptr<AppData> open() const = 0;
    virtual Snapshot inspect() const = 0;
    /// Rows of `sql` (one ? parameter at most, a text), each as its columns'
    /// texts joined by ';'.
    virtual QStringList rowsOf(const char* sql, const QString& param = {}) const = 0;
    virtual void runInTransaction(const std::vector<Statement>& statements) const = 0;
};

/// The file ORVELA.mdb of `folder`.
std::unique_ptr<Store> fileStore(const QString& folder);
/// A new, empty database on the server ORVELA_TEST_POSTGRES names (a libpq
/// connection string), dropped when the store goes. Fails the test when
/// the variable is not set: a server test never passes by not running.
std::unique_ptr<Store> serverStore();

} // namespace orvela::reliability
