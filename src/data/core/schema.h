#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace orvela {

enum class FieldType { Text, Memo, Number, Integer, Date };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
};

struct TableDef {
    QString name;
    QList<FieldDef> fields; ///< in their binding positions
    QStringList key;        ///< unique key columns; empty when the table has none
    /// The column after the others that identifies each row for the engine
    /// (the row's key, opaque above it): rows are written by it, and a table
    /// read whole comes in its order. Hidden from the program's fields, grids
    /// and exports.
    QString hiddenKey;
};

/// The hidden key column of every table.
inline constexpr auto kHiddenKeyColumn = "NUMREG";
/// Whether `column` of `table` is a hidden key, left out of results.
bool isHiddenKey(const QString& table, const QString& column);

/// The eight tables of the database, in one place.
const QList<TableDef>& tableDefs();
/// Case-insensitive; nullptr when the name is not one of the eight tables.
const TableDef* findTableDef(const QString& name);
/// True for a column that holds dates in any table (DATMOV, DATENT).
bool isDateColumn(const QString& columnName);

// Names used across the program.
inline constexpr auto kDatabaseFileName = "ORVELA.mdb";

} // namespace orvela
