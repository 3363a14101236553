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
    /// The store version that added the table: 0 for the eight tables every
    /// store has, more for the program's own additions beside them.
    int since = 0;
    /// For an addition that extends a base table: that table, whose key
    /// (`key`'s first column) it shares. A missing row means defaults.
    QString extends;
};

/// An index of a table; `condition` makes it cover only the rows that meet it.
struct IndexDef {
    QString name;
    QString table;
    QStringList columns;
    QString condition;
    int since = 0; ///< as TableDef::since
};

/// The store version this program writes and reads: a store records the
/// version of the additions it holds (0 for the eight tables alone).
inline constexpr int kStoreVersion = 2;

/// The hidden key column of every table.
inline constexpr auto kHiddenKeyColumn = "NUMREG";
/// Whether `column` of `table` is a hidden key, left out of results.
bool isHiddenKey(const QString& table, const QString& column);

/// The eight tables of the database, in one place.
const QList<TableDef>& tableDefs();
/// The program's own tables beside the eight, in the order of their versions.
const QList<TableDef>& additionDefs();
/// Every table of rows a store holds: the eight, then the additions.
const QList<TableDef>& storeTableDefs();
/// The indexes of every table, the eight's first.
const QList<IndexDef>& indexDefs();
/// The one-row table in which a store that has no version number of its own
/// (a server database) records its version, in its column VERBAN.
const TableDef& versionTableDef();
/// Case-insensitive, among the store's tables and the version table; nullptr
/// when the name is none of them.
const TableDef* findTableDef(const QString& name);
/// A product below its minimum stock, as the alert index and its count say it.
inline constexpr auto kBelowMinimumCondition = "coalesce(ESTATU, 0) < coalesce(ESTMIN, 0)";
/// True for a column that holds dates in any table (DATMOV, DATENT).
bool isDateColumn(const QString& columnName);

// Names used across the program.
inline constexpr auto kDatabaseFileName = "ORVELA.mdb";

} // namespace orvela
