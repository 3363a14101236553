#include "data/core/database.h"

#include "data/core/engine.h"
#include "data/core/errors.h"

#include <QObject>
#include <QRandomGenerator>

#include <chrono>
#include <thread>

#include <iterator>

namespace orvela {

Database::Database(std::unique_ptr<detail::Engine> engine, const QString& path,
                   const Regional& regional)
    : m_path(path)
    , m_regional(regional)
    , m_engine(std::move(engine)) {}

Database::~Database() = default;

bool Database::inTransaction() const {
    return m_engine->inTransaction();
}

int Database::begin(Lock lock) {
    m_engine->begin(lock);
    return ++m_level;
}

void Database::commit(int level) {
    // A failed COMMIT may or may not have stored the work (an I/O error after
    // the write): the rows in memory must not claim that it did.
    const auto unsettle = [this] {
        if (!m_engine->inTransaction()) {
            m_level = 0;
            settle(1, false);
        }
    };
    try {
        m_engine->commit();
    } catch (const InDoubtError& e) {
        // The answer was lost but the server, asked again, has the work: it
        // is stored, as if the answer had come.
        if (e.outcome() != CommitOutcome::Committed || m_engine->inTransaction()) {
            unsettle();
            throw;
        }
    } catch (...) {
        unsettle();
        throw;
    }
    m_level = level - 1;
    settle(level, true);
}

void Database::rollback(int level) {
    m_level = level - 1;
    try {
        m_engine->rollback();
    } catch (...) {
        settle(level, false);
        throw;
    }
    settle(level, false);
}

void Database::settle(int level, bool committed) {
    // Entries are kept in the order they came, so their levels never go down
    // along the list: those of the transaction just ended are at its end.
    if (committed) {
        for (auto it = m_pending.rbegin(); it != m_pending.rend() && it->level >= level; ++it)
            it->level = level - 1;
        if (level > 1)
            return;
        // The outermost transaction is stored: everything waiting may follow.
        const std::vector<Pending> done = std::move(m_pending);
        m_pending.clear();
        for (const Pending& p : done)
            if (p.guard && p.onCommit)
                p.onCommit();
        return;
    }
    auto firstUndone = m_pending.end();
    while (firstUndone != m_pending.begin() && std::prev(firstUndone)->level >= level)
        --firstUndone;
    std::vector<Pending> undone(std::make_move_iterator(firstUndone),
                                std::make_move_iterator(m_pending.end()));
    m_pending.erase(firstUndone, m_pending.end());
    // Latest first, as the writes were undone.
    for (auto it = undone.rbegin(); it != undone.rend(); ++it)
        if (it->guard && it->onRollback)
            it->onRollback();
    std::erase_if(m_rollbackListeners, [](const auto& l) { return l.first.isNull(); });
    const auto listeners = m_rollbackListeners; // a listener may add others
    for (const auto& [guard, undoneFn] : listeners)
        if (guard)
            undoneFn();
}

void Database::run(Lock lock, const std::function<void()>& work) {
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction tx(*this, lock);
            work();
            tx.commit();
            return;
        } catch (const Error& e) {
            // An in-doubt commit is never run again here: it may be stored.
            if (e.kind() != ErrorKind::Conflict || m_level > 0 || attempt >= kConflictAttempts)
                throw;
        }
        // Random, and longer each time, so that two desks that collided do
        // not collide again in step.
        const int ms = QRandomGenerator::global()->bounded(5, 20) * attempt;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void Database::whenRolledBack(QObject* guard, std::function<void()> undone) {
    std::erase_if(m_rollbackListeners, [](const auto& l) { return l.first.isNull(); });
    m_rollbackListeners.emplace_back(guard, std::move(undone));
}

void Database::whenCommitted(QObject* guard, std::function<void()> onCommit,
                             std::function<void()> onRollback) {
    if (m_level == 0 || !m_engine->inTransaction()) {
        if (onCommit)
            onCommit();
        return;
    }
    m_pending.push_back({m_level, guard, std::move(onCommit), std::move(onRollback)});
}

Database::Transaction::Transaction(Database& db, Lock lock)
    : m_db(db)
    , m_level(db.begin(lock)) {}

Database::Transaction::~Transaction() {
    if (!m_done) {
        try {
            m_db.rollback(m_level);
        } catch (...) {
            // A failed rollback leaves nothing more to undo from here.
        }
    }
}

void Database::Transaction::commit() {
    if (m_done)
        return;
    m_db.commit(m_level);
    m_done = true;
}

void Database::Transaction::rollback() {
    if (m_done)
        return;
    m_done = true;
    m_db.rollback(m_level);
}

} // namespace orvela
