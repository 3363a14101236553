#include "data/core/engine.h"

#include "data/core/errors.h"
#include "data/core/row_store.h"
#include "data/core/sql_adapt.h"

namespace orvela::detail {

void Prepared::pack(int c, FieldType type, PackedRows& into) {
    into.put(value(c, type));
}

std::unique_ptr<Prepared> Engine::openSnapshot(const QString&) {
    return nullptr;
}

std::unique_ptr<Prepared> Engine::prepare(const QString& sql) {
    return prepareNative(adaptStatement(sql, {}, regional(), dialect()).sql);
}

void Engine::appendRows(const TableDef&, RowSource&) {
    throw Error(QStringLiteral("Este banco de dados não recebe tabelas inteiras."));
}

} // namespace orvela::detail
