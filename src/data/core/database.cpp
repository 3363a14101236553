#include "data/core/database.h"

#include "data/core/engine.h"

namespace orvela {

Database::Database(const QString& path, const Regional& regional)
    : m_path(path)
    , m_regional(regional)
    , m_engine(detail::createSqliteEngine(path, regional)) {}

Database::~Database() = default;

bool Database::inTransaction() const {
    return m_engine->inTransaction();
}

Database::Transaction::Transaction(Database& db)
    : m_db(db) {
    m_db.m_engine->begin();
}

Database::Transaction::~Transaction() {
    if (!m_done) {
        try {
            m_db.m_engine->rollback();
        } catch (...) {
            // A failed rollback leaves nothing more to undo from here.
        }
    }
}

void Database::Transaction::commit() {
    m_db.m_engine->commit();
    m_done = true;
}

} // namespace orvela
