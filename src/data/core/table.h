#pragma once

#include "data/core/dataset.h"

namespace orvela {

/// All rows of one table, in table order.
class Table : public DataSet {
    Q_OBJECT
public:
    Table(Database& db, const QString& tableName, QObject* parent = nullptr);
    const QString& tableName() const { return m_tableName; }

protected:
    std::unique_ptr<detail::Cursor> openCursor() override;

private:
    QString m_tableName;
};

} // namespace orvela
