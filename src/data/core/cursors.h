#pragma once

// The cursors every engine shares, built on its prepared statements, its
// snapshots and its dialect (engine.h). Nothing outside src/data/core
// includes this.

#include "data/core/engine.h"
#include "data/core/sql_adapt.h"

namespace orvela::detail {

/// Rows read per step while a long result is walked.
constexpr qsizetype kChunk = 512;
/// Rows kept in memory per cursor; the rest are read again when shown.
constexpr int kRowCacheSize = 20000;
/// Cursor::placeInserted's place for a row after every row of the result,
/// read or not: the row waits there without the rest being read to count
/// them, and enters the list when its end is reached.
constexpr qsizetype kAfterUnread = -1;

/// A statement whose rows can be read back by their keys (see
/// AdaptedStatement::keyable), as a list of keys read a little at a time.
std::unique_ptr<Cursor> openKeyedQuery(Engine& engine, const AdaptedStatement& adapted,
                                       bool readOnly, int maxRecords);
/// Any statement's whole result, read at opening.
std::unique_ptr<Cursor> openWholeQuery(Engine& engine, const AdaptedStatement& adapted,
                                       bool readOnly, int maxRecords);

/// The first row of `cursor` whose field, as the user reads it, begins with
/// `text` ignoring case; -1 when none. Reads every row it passes.
qsizetype findPrefixInRows(Cursor& cursor, int field, const QString& text,
                           const Regional& regional);

/// The fields of a result, hidden keys and the added key column left out:
/// for each field its result column and, when it comes straight from a
/// table, that table's column.
struct ResultFields {
    QList<FieldDef> fields;
    std::vector<int> columns; ///< result column of each field
    QStringList origin;       ///< table column of each field; empty for an expression
    QString table;            ///< the one table the fields come from; empty when several or none
    int keyColumn = -1;       ///< the column kKeyColumn, when the statement has it
};
ResultFields describeResult(Prepared& st);

} // namespace orvela::detail
