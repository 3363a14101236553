#include "data/core/engine.h"

#include "data/core/errors.h"
#include "data/core/row_store.h"
#include "data/core/sql_adapt.h"

#include <algorithm>
#include <vector>

namespace orvela::detail {

void Prepared::pack(int c, FieldType type, PackedRows& into) {
    into.put(value(c, type));
}

std::unique_ptr<Prepared> Engine::openSnapshot(const QString&) {
    throw Error(
        QStringLiteral("O banco de dados \"%1\" não lê resultados à parte.").arg(storeName()));
}

void Engine::backupTo(const QString&) {
    throw Error(QStringLiteral("O banco de dados \"%1\" não é copiado num arquivo pelo programa.")
                    .arg(storeName()));
}

std::unique_ptr<Prepared> Engine::prepare(const QString& sql) {
    return prepareNative(adaptStatement(sql, {}, regional(), dialect()).sql);
}

void Engine::appendRows(const TableDef& table, RowSource& rows) {
    QStringList columns;
    for (const FieldDef& f : table.fields)
        columns.append(f.name);
    columns.append(table.hiddenKey);
    const int width = int(columns.size());
    if (rows.fieldCount() != width)
        throw Error(QStringLiteral("A tabela %1 tem %2 colunas, e não %3.")
                        .arg(table.name)
                        .arg(width)
                        .arg(rows.fieldCount()));
    // Many rows a statement, well within every store's limit of parameters:
    // one round trip and one parse for each batch instead of each row.
    const int perStatement = std::clamp(900 / width, 1, 100);
    const auto statementFor = [&](int count) {
        QStringList tuples;
        for (int r = 0; r < count; ++r) {
            QStringList marks;
            for (int c = 0; c < width; ++c)
                marks.append(dialect().parameter(r * width + c));
            tuples.append(u'(' + marks.join(u',') + u')');
        }
        return prepareNative(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                                 .arg(table.name, columns.join(u','), tuples.join(u',')));
    };
    const std::unique_ptr<Prepared> full = statementFor(perStatement);
    std::vector<QVariant> batch;
    batch.reserve(std::size_t(perStatement * width));
    const auto flush = [&](Prepared& st) {
        for (std::size_t i = 0; i < batch.size(); ++i)
            st.bind(int(i), batch[i]);
        st.step();
        st.reset();
        batch.clear();
    };
    while (rows.step()) {
        for (int c = 0; c < width; ++c)
            batch.push_back(rows.value(c));
        if (batch.size() == std::size_t(perStatement * width))
            flush(*full);
    }
    if (!batch.empty())
        flush(*statementFor(int(batch.size()) / width));
}

} // namespace orvela::detail
