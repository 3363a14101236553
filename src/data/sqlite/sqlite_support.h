#pragma once

// What the SQLite engine's files share: reading values, the functions the
// statements call, the row writer. Nothing outside the SQLite engine's files
// includes this.

#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/sql_adapt.h"
#include "data/core/value_match.h"
#include "data/sqlite/sqlite_engine.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <sqlite3.h>

namespace orvela::detail::sqlite {

constexpr int kBusyTimeoutMs = 5000;

QString fromUtf8(const unsigned char* text, int bytes);
QString columnText(sqlite3_stmt* s, int col);
/// 'yyyy-MM-dd' as stored; an invalid text gives a null date.
QDate isoDate(QStringView t);
QString isoText(const QDate& d);
/// A column's value as the program holds it, by the column's type.
QVariant readValue(sqlite3_stmt* s, int col, FieldType type);
/// Type of a result column: declared type where the column comes from a
/// table, else what the value itself is.
FieldType typeFromDecl(const char* decl, sqlite3_stmt* s, int col);
const char* declaredType(FieldType type);
/// How SQLite writes what the program's statements need.
const Dialect& dialect();
/// The functions the adapted statements call, on any connection to the file.
void registerFunctions(sqlite3* db, const Regional* regional);

} // namespace orvela::detail::sqlite
