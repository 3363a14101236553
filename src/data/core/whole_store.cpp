// Database's work on the whole store: the day's copy, the store's own check,
// and a table read and written whole by a migration.

#include "data/core/database.h"
#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/schema.h"
#include "data/core/sql_adapt.h"

#include <vector>

namespace orvela {

namespace {

constexpr int kPageRows = 5000;

/// One page of `table` in key order, the first or (with `after`, the
/// statement's one parameter) the one after a key: a server hands a whole
/// result over at once, so a table is read a page at a time to keep memory
/// flat whatever its size.
QString selectPage(const TableDef& table, const QString& after = {}) {
    QStringList columns;
    for (const FieldDef& f : table.fields)
        columns.append(f.name);
    columns.append(table.hiddenKey);
    const QString where =
        after.isEmpty() ? QString() : QStringLiteral(" WHERE %1 > %2").arg(table.hiddenKey, after);
    return QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT %5")
        .arg(columns.join(u','), table.name, where, table.hiddenKey)
        .arg(kPageRows);
}

class TablePages : public RowSource {
public:
    TablePages(detail::Engine& engine, const TableDef& table)
        : m_table(table)
        , m_engine(engine)
        , m_first(engine.prepareNative(selectPage(table)))
        , m_st(m_first.get())
        , m_row(std::size_t(table.fields.size() + 1)) {}

    bool step() override {
        if (m_finished)
            return false; // a finished statement would start again if stepped
        if (!m_st->step()) {
            if (m_inPage < kPageRows) {
                m_finished = true;
                return false;
            }
            if (!m_next)
                m_next =
                    m_engine.prepareNative(selectPage(m_table, m_engine.dialect().parameter(0)));
            m_st = m_next.get();
            m_st->reset();
            m_st->bind(0, m_lastKey);
            m_inPage = 0;
            if (!m_st->step()) {
                m_finished = true;
                return false;
            }
        }
        ++m_inPage;
        const int width = int(m_table.fields.size());
        m_lastKey = qlonglong(m_st->key(width));
        for (int c = 0; c < width; ++c)
            m_row[std::size_t(c)] = m_st->value(c, m_table.fields[c].type);
        m_row[std::size_t(width)] = m_lastKey;
        return true;
    }
    int fieldCount() const override { return int(m_row.size()); }
    QVariant value(int field) override { return m_row[std::size_t(field)]; }

private:
    const TableDef& m_table;
    detail::Engine& m_engine;
    std::unique_ptr<detail::Prepared> m_first;
    std::unique_ptr<detail::Prepared> m_next;
    detail::Prepared* m_st; ///< the page being read
    std::vector<QVariant> m_row;
    int m_inPage = 0;
    qlonglong m_lastKey = 0;
    bool m_finished = false;
};

} // namespace

bool Database::hasFeature(Feature feature) const {
    return m_engine->hasFeature(feature);
}

void Database::backupTo(const QString& target) {
    if (!hasFeature(Feature::FileBackup))
        throw Error(QStringLiteral("O banco de dados \"%1\" fica num servidor e é copiado com as "
                                   "ferramentas do próprio servidor.")
                        .arg(m_engine->storeName()));
    m_engine->backupTo(target);
}

QString Database::quickCheck() {
    return m_engine->quickCheck();
}

void Database::markDamaged(const QString& why) {
    m_engine->markDamaged(why);
}

qint64 Database::countRows(const TableDef& table) {
    const auto st =
        m_engine->prepareNative(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table.name));
    return st->step() ? st->column(0).toLongLong() : 0;
}

int Database::storeVersion() {
    const auto st = m_engine->prepareNative(m_engine->dialect().readVersion());
    return st->step() ? st->column(0).toInt() : 0;
}

std::unique_ptr<RowSource> Database::readTable(const TableDef& table) {
    return std::make_unique<TablePages>(*m_engine, table);
}

void Database::appendRows(const TableDef& table, RowSource& rows) {
    m_engine->appendRows(table, rows);
}

void Database::refreshStatistics() {
    try {
        m_engine->prepareNative(QStringLiteral("ANALYZE"))->step();
    } catch (const Error&) {
        // Only speed is lost; the store gathers them later by itself.
    }
}

} // namespace orvela
