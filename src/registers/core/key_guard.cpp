#include "registers/core/key_guard.h"

#include "data/core/dataset.h"
#include "data/core/errors.h"
#include "data/core/query.h"

namespace orvela {

namespace {

/// Whether a row of `table` has exactly `key` in `column`.
bool keyTaken(Database& db, const QString& table, const QString& column, const QString& key) {
    Query q(db);
    q.setReadOnly(true);
    // Names are fixed by the callers; only the key is the user's, and it is bound.
    q.setSql({QStringLiteral("select %1 from %2 where %1 = :vKEY").arg(column, table)});
    q.setParam(0, QStringLiteral("vKEY"), key);
    q.open();
    // Repeated here so that a collation that ignores case never counts "abc" as "ABC".
    for (q.first(); !q.eof(); q.next())
        if (q.field(0).text() == key)
            return true;
    return false;
}

bool needsCheck(const QString& key, const std::optional<QString>& own) {
    // An empty key is the database's own concern; an unchanged one is the record's own.
    return !key.isEmpty() && !(own && *own == key);
}

} // namespace

void ensureProductCodeFree(Database& db, const QString& code,
                           const std::optional<QString>& ownCode) {
    if (needsCheck(code, ownCode) &&
        keyTaken(db, QStringLiteral("PRO075"), QStringLiteral("CODPRO"), code))
        throw Error(QStringLiteral("Já existe um produto com o código \"%1\". Informe outro "
                                   "código ou cancele.")
                        .arg(code));
}

void ensureGroupNameFree(Database& db, const QString& name, const std::optional<QString>& ownName) {
    if (needsCheck(name, ownName) &&
        keyTaken(db, QStringLiteral("GRU075"), QStringLiteral("GRUEST"), name))
        throw Error(QStringLiteral("Já existe um grupo de estoque chamado \"%1\". Informe outro "
                                   "nome ou cancele.")
                        .arg(name));
}

KeyGuard::KeyGuard(DataSet& dataSet, const QString& column, Check check)
    : QObject(&dataSet)
    , m_dataSet(dataSet)
    , m_column(column)
    , m_check(check) {
    const auto follow = [this](DataSet::State state) {
        if (state == DataSet::State::Edit) {
            const int field = m_dataSet.fieldIndex(m_column);
            m_own = field >= 0 ? m_dataSet.field(field).text() : QString();
        } else if (state == DataSet::State::Insert) {
            m_own.reset();
        }
    };
    follow(dataSet.state());
    connect(&dataSet, &DataSet::stateChanged, this, follow);
    dataSet.addUpdateRecordHandler(this, [this] {
        const int field = m_dataSet.fieldIndex(m_column);
        if (field >= 0 && m_dataSet.isEditing())
            m_check(m_dataSet.database(), m_dataSet.field(field).text(), m_own);
    });
}

KeyGuard* guardProductCode(DataSet& products) {
    return new KeyGuard(products, QStringLiteral("CODPRO"), &ensureProductCodeFree);
}

KeyGuard* guardGroupName(DataSet& groups) {
    return new KeyGuard(groups, QStringLiteral("GRUEST"), &ensureGroupNameFree);
}

} // namespace orvela
