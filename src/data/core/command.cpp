#include "data/core/command.h"

#include "data/core/database.h"
#include "data/core/engine.h"
#include "data/core/errors.h"

namespace orvela {

namespace {

/// A query's cursor walked row by row, for an engine without its own stream.
class CursorRows : public detail::RowSource {
public:
    explicit CursorRows(std::unique_ptr<detail::Cursor> cursor)
        : m_cursor(std::move(cursor)) {}
    bool step() override {
        if (!m_cursor->fetch(++m_index))
            return false;
        m_row = m_cursor->row(m_index);
        return true;
    }
    int fieldCount() const override { return int(m_cursor->fields().size()); }
    QVariant value(int field) override { return m_row.value(field); }

private:
    std::unique_ptr<detail::Cursor> m_cursor;
    qsizetype m_index = -1;
    detail::Row m_row;
};

} // namespace

std::unique_ptr<detail::RowSource> detail::Engine::openRows(const QString& sql,
                                                            const QList<QVariant>& params) {
    return std::make_unique<CursorRows>(openQuery(sql, params, true, 0));
}

Command::Command(Database& db, const QString& sql)
    : m_prepared(db.engine().prepare(sql)) {}

Command::~Command() = default;

Command& Command::bind(int position, const QVariant& value) {
    // A statement that has run, to its end or not, is made ready first:
    // binding to one that has not been reset is refused by the engine.
    if (m_stepped)
        reset();
    m_prepared->bind(position, value);
    return *this;
}

bool Command::next() {
    m_stepped = true;
    m_hasRow = m_prepared->step();
    return m_hasRow;
}

QVariant Command::value(int column) const {
    return m_hasRow ? m_prepared->column(column) : QVariant();
}

void Command::run() {
    while (next()) {
    }
    reset();
}

void Command::reset() {
    m_hasRow = false;
    m_stepped = false;
    m_prepared->reset();
}

} // namespace orvela
