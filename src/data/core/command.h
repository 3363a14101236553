#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace orvela {

class Database;

namespace detail {
class Prepared;
}

/// One statement prepared once and run row after row with new values: for a
/// long step that looks up or writes many single rows (an import), where a
/// Query opened per row would cost far more than the row. Parameters are
/// `:name` placeholders, bound by position from 0 in the order they first
/// appear. Runs inside whatever transaction the caller holds.
class Command {
public:
    Command(Database& db, const QString& sql);
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    Command& bind(int position, const QVariant& value);
    /// True while a result row is available; then value() reads it.
    bool next();
    QVariant value(int column) const;
    /// Runs to the end and makes the statement ready to run again.
    void run();
    /// Makes the statement ready to run again, keeping no result row.
    void reset();

private:
    std::unique_ptr<detail::Prepared> m_prepared;
    bool m_hasRow = false;
    bool m_stepped = false; ///< run since it was last made ready
};

} // namespace orvela
