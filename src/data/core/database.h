#pragma once

#include "data/core/regional.h"

#include <QString>
#include <memory>

namespace orvela {

namespace detail {
class Engine;
}

/// The one connection to the database file. Creates the file with its eight
/// tables when it is missing; refuses a file that is not one of ours, never
/// touching it.
class Database {
public:
    explicit Database(const QString& path, const Regional& regional = Regional::system());
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return m_path; }
    const Regional& regional() const { return m_regional; }
    bool inTransaction() const;

    /// All-or-nothing unit of work. Nested ones are savepoints of the outer
    /// one. Rolls back in its destructor unless commit() ran.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        Database& m_db;
        bool m_done = false;
    };

    detail::Engine& engine() { return *m_engine; }

private:
    QString m_path;
    Regional m_regional;
    std::unique_ptr<detail::Engine> m_engine;
};

} // namespace orvela
