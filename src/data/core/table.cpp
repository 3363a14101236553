#include "data/core/table.h"

#include "data/core/database.h"
#include "data/core/errors.h"

namespace orvela {

Table::Table(Database& db, const QString& tableName, QObject* parent)
    : DataSet(db, parent)
    , m_tableName(tableName) {}

std::unique_ptr<detail::Cursor> Table::openCursor() {
    const TableDef* def = findTableDef(m_tableName);
    if (!def)
        throw Error(QStringLiteral("A tabela %1 não existe no banco de dados.").arg(m_tableName));
    return database().engine().openTable(*def);
}

} // namespace orvela
