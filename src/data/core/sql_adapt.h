#pragma once

// The program's statements, as the Parts write them, turned into what an
// engine runs. Engine-neutral: each engine says through a Dialect how it
// writes a parameter, a date read as text, a LIKE that ignores case (also of
// accented letters) and a row's key.

#include "data/core/regional.h"
#include "data/core/schema.h"
#include "data/core/sql_text.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace orvela::detail {

/// Name of the key column that sqlWithKey adds.
inline constexpr auto kKeyColumn = "orvela_key__";

class Dialect {
public:
    virtual ~Dialect() = default;
    /// Placeholder of parameter `index` (0-based), bound by its number.
    virtual QString parameter(int index) const = 0;
    /// A date column read as the user writes dates, for LIKE patterns.
    virtual QString dateAsText(const QString& column) const = 0;
    /// `value LIKE pattern` with % and _, ignoring case also of accented letters.
    virtual QString like(const QString& value, const QString& pattern, bool negated) const = 0;
    /// The key that one row of `table` (named `ref` in the statement) is written by.
    virtual QString rowKey(const QString& ref) const = 0;
    /// `value = parameter`, true also when both are null (never for a null
    /// and an empty text).
    virtual QString sameAs(const QString& value, const QString& parameter) const {
        return QStringLiteral("%1 IS NOT DISTINCT FROM %2").arg(value, parameter);
    }
    /// Whether `value` begins with `parameter`, ignoring case also of
    /// accented letters; false for a null value.
    virtual QString startsWith(const QString& value, const QString& parameter) const = 0;

    // The statements an engine writes rows with, built from the above.
    // Parameters are numbered from 0 in the order they are listed. Each
    // returns the key of the row it wrote: no row back, nothing written.

    /// INSERT of `columns`, in that order.
    QString insertRow(const QString& table, const QStringList& columns) const;
    /// UPDATE of the `set` columns (parameters first) of the row with the
    /// key (next parameter) that still holds the old values of `columns`
    /// (the parameters after it): no row changes when another user changed it.
    QString updateRow(const QString& table, const QStringList& set,
                      const QStringList& columns) const;
    /// DELETE of the row with the key (parameter 0) that still holds the old
    /// values of `columns` (the parameters after it).
    QString deleteRow(const QString& table, const QStringList& columns) const;

    // The store's structure, rendered from its one description (schema.h);
    // each statement leaves what is already there alone (schema_upgrade.cpp).
    // The defaults are standard SQL; an engine overrides what it writes
    // otherwise.

    /// How a column of `type` is declared.
    virtual QString columnType(FieldType type) const;
    /// How the hidden key column is declared after its name.
    virtual QString hiddenKeyType() const;
    /// Whether a table's unique key is declared in its CREATE TABLE; else
    /// it is a unique index of its own, named after the table (TABLE_KEY).
    virtual bool keyInTable() const { return true; }
    /// One column of an index.
    virtual QString indexTerm(const QString& column) const { return column; }
    /// The statements that record `version` as the store's: by default in
    /// the one-row version table (versionTableDef()).
    virtual QStringList recordVersion(int version) const;
    /// Whether the store keeps its version in the version table.
    virtual bool versionInTable() const { return true; }
    /// A statement whose one value is the version the store records.
    virtual QString readVersion() const;
    /// CREATE TABLE of `table`, and of its key's index where that stands apart.
    QStringList createTable(const TableDef& table) const;
    QString createIndex(const IndexDef& index) const;

private:
    QString unchangedRow(const QString& table, const QStringList& columns, int first) const;
};

struct AdaptedStatement {
    QString sql;            ///< the statement as the engine runs it
    QList<QVariant> params; ///< values by position; texts meeting a date column as QDate
    QString singleTable;    ///< the one table of FROM, when there is just one
    /// `sql` with the key of the single table as one more, last result column.
    QString sqlWithKey;

    /// Set when the rows can be read by key: a plain SELECT over tables, with
    /// no grouping, DISTINCT, aggregate, join keyword or limit.
    bool keyable = false;
    QStringList tableRefs;  ///< each FROM table as the statement names it
    QStringList tableNames; ///< each FROM table's name
    QString selectList;     ///< rendered
    /// The expression of each result column, "*" spelled out (hidden keys
    /// left out); empty when the list could not be spelled out.
    QStringList columns;
    QString fromList; ///< rendered, without FROM
    QString where;    ///< rendered, with WHERE; empty when none
    /// ORDER BY terms rendered, result positions replaced by their
    /// expressions; empty when unordered. Valid only when orderResolved.
    QStringList order;
    bool orderResolved = true;
};

/// The steps adaptStatement takes, each on the statement's tokens.
namespace adapt {

/// Where the top-level clauses start (token positions; -1 when absent), the
/// depth of parentheses before each token, and whether nothing in the
/// statement stops reading its rows by key (DISTINCT, grouping, a set
/// operation, a join keyword, a limit, a statement that is not a SELECT).
struct Clauses {
    std::vector<int> depth;
    qsizetype select = -1, from = -1, where = -1, order = -1;
    qsizetype fromEnd = -1; ///< where the FROM list ends
    bool keyable = true;
};
Clauses findClauses(const QList<sql::Token>& tokens);

/// Writes each parameter, each LIKE and each date read as text as the
/// dialect does; returns, for each parameter in order, whether it is
/// compared with a date column (its text is then a date the user typed).
std::vector<bool> renderParametersLikeAndDates(QList<sql::Token>& tokens, const Dialect& dialect);

/// Fills out.order with the ORDER BY terms, result positions and aliases
/// replaced by the select list's expressions `exprs`, dropping terms that
/// cannot break a tie any more; out.orderResolved false when a term cannot
/// be resolved.
void resolveOrder(const QList<sql::Token>& tokens, const Clauses& clauses, const QStringList& exprs,
                  const QStringList& aliases, AdaptedStatement& out);

} // namespace adapt

/// Throws ConvertError when a text meeting a date column is no date.
AdaptedStatement adaptStatement(const QString& statement, const QList<QVariant>& params,
                                const Regional& regional, const Dialect& dialect);

} // namespace orvela::detail
