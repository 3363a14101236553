#pragma once

// Not part of the area's interface: how the long inventory steps store their
// items.

#include "data/core/database.h"
#include "data/core/value_text.h"
#include "inventory/core/inventory_progress.h"

#include <QVariant>

#include <QElapsedTimer>
#include <functional>
#include <optional>

namespace orvela::detail {

/// Runs a long step item by item. Each item is its own all-or-nothing unit
/// (a savepoint); items are committed to the file in groups every fraction of
/// a second, since a commit per item would wait on the disk each time. A
/// failure keeps the items before it and undoes the one in hand.
class ItemBatch {
public:
    ItemBatch(Database& db, InventoryProgress progress, qsizetype total);
    ~ItemBatch();
    ItemBatch(const ItemBatch&) = delete;
    ItemBatch& operator=(const ItemBatch&) = delete;

    /// False when the caller asked to stop before the first item.
    bool start();

    /// Runs `check` each time a group's transaction begins, under its lock
    /// and before anything of the group is written: a check that throws
    /// stops the step there, the group rolled back.
    void setGuard(std::function<void()> check) { m_guard = std::move(check); }

    /// Opens the group's transaction, with the write lock, when none is open:
    /// what is read next is read under the lock that its writing holds.
    void hold() { openGroup(Lock::Write); }

    /// Runs `work` as one item. On an exception the item is undone, the
    /// items before it are committed and the exception goes on.
    template <class Work> void item(Work&& work) {
        openGroup(Lock::Write);
        try {
            Database::Transaction one(m_db);
            work();
            one.commit();
        } catch (...) {
            keepDone();
            throw;
        }
    }

    /// Runs `work` as one item written by a single statement, which the
    /// engine stores whole or not at all by itself: no savepoint of its own.
    template <class Work> void single(Work&& work) {
        openGroup(Lock::Rows);
        try {
            work();
        } catch (...) {
            keepDone();
            throw;
        }
    }

    /// Counts the item as done and reports it; false when the caller asked
    /// to stop. Everything done is then committed.
    bool advance();

    /// Commits what is still pending.
    void finish();

    qsizetype done() const { return m_done; }

private:
    void openGroup(Lock lock);
    void keepDone() noexcept;

    Database& m_db;
    InventoryProgress m_progress;
    qsizetype m_total;
    qsizetype m_done = 0;
    std::optional<Database::Transaction> m_group;
    QElapsedTimer m_since;
    std::function<void()> m_guard;
};

/// A number column's value read through a Command (as the engine stores it)
/// as the data set reads the column's text back: parseNumber of its number
/// text, so the figures stored from it are the ones the text path stores.
/// An empty column throws as its empty text does.
double storedNumber(const QVariant& raw, const Regional& regional);

/// True where the column's text reads "0".
bool storedZero(const QVariant& raw);

/// What storing numberText(value) stores: the value rounded to the 15 digits
/// of its text. A value out of range stops the item before it is stored.
double storedResult(double value, const Regional& regional);

} // namespace orvela::detail
