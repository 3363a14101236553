#include "data/core/command.h"

#include "data/core/database.h"
#include "data/core/engine.h"
#include "data/core/errors.h"

namespace orvela {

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
