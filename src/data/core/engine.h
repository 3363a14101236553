#pragma once

// The storage engine behind Table and Query. Pages and domain routines never
// see this: a server engine can take SQLite's place by implementing it.

#include "data/core/lock.h"
#include "data/core/regional.h"
#include "data/core/schema.h"

#include <QList>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace orvela::detail {

/// One record's values: null, double, qlonglong, QString or QDate.
using Row = QList<QVariant>;

/// The engine's identity of one row, opaque above it: only compared for
/// equality and handed back. A null key names no row.
using RowKey = QVariant;

/// One open result with a static row set.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual const QList<FieldDef>& fields() const = 0;
    /// Whether rows can be inserted, updated and deleted through it.
    virtual bool canWrite() const = 0;
    /// Makes row i available; false when the result has no row i.
    virtual bool fetch(qsizetype i) = 0;
    /// Number of rows; may have to read to the end.
    virtual qsizetype count() = 0;
    /// Rows known without reading further, and whether that is all of them.
    virtual qsizetype knownCount() = 0;
    virtual bool complete() = 0;
    /// Row i, which fetch(i) made available.
    virtual Row row(qsizetype i) = 0;
    // Writing is split in two so that an enclosing transaction can still roll
    // back: write*() changes the database, place*() the rows in memory, and the
    // data set calls place*() only after the commit.

    /// Writes a new row; returns its key for placeInserted().
    virtual RowKey writeInsert(const Row& values) = 0;
    virtual void placeInserted(qsizetype at, const RowKey& key, const Row& values) = 0;
    /// Rewrites row i; throws RecordChangedError when another connection
    /// changed or deleted it since it was read.
    virtual void writeUpdate(qsizetype i, const Row& values) = 0;
    virtual void placeUpdated(qsizetype i, const Row& values) = 0;
    virtual void writeDelete(qsizetype i) = 0;
    virtual void placeDeleted(qsizetype i) = 0;
    /// First row whose field begins with text, ignoring case; -1 when none.
    virtual qsizetype findPrefix(int field, const QString& text) = 0;
    /// The key row i is written by, and back: a row keeps its key while rows
    /// before it come and go.
    virtual RowKey keyOf(qsizetype i) = 0;
    /// -1 when no row in memory has that key.
    virtual qsizetype indexOfKey(const RowKey& key) = 0;
    /// Drops the values read so far, to read them again when asked.
    virtual void forgetReadValues() = 0;
};

/// A statement prepared once and run many times (orvela::Command).
class Prepared {
public:
    virtual ~Prepared() = default;
    /// `index` counts the statement's parameters from 0.
    virtual void bind(int index, const QVariant& value) = 0;
    /// True while a row is available.
    virtual bool step() = 0;
    virtual QVariant column(int c) = 0;
    virtual void reset() = 0;
};

/// A read-only statement's rows, one pass in its order, none kept.
class RowSource {
public:
    virtual ~RowSource() = default;
    /// True while a row is available.
    virtual bool step() = 0;
    virtual int fieldCount() const = 0;
    /// As a query's field holds it, by the column's type.
    virtual QVariant value(int field) = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    virtual std::unique_ptr<Cursor> openTable(const TableDef& table) = 0;
    /// `sql` holds :name parameters, bound by position to `params`: texts,
    /// numbers or dates (a text meeting a date column is a date the user typed).
    virtual std::unique_ptr<Cursor> openQuery(const QString& sql, const QList<QVariant>& params,
                                              bool readOnly, int maxRecords) = 0;
    /// `sql` holds :name parameters, bound by position. An engine that
    /// cannot keep statements prepared says so.
    virtual std::unique_ptr<Prepared> prepare(const QString& sql);
    /// The rows openQuery(sql, params, true, 0) would give, read once in
    /// order and not held. An engine that cannot stream falls back to that.
    virtual std::unique_ptr<RowSource> openRows(const QString& sql, const QList<QVariant>& params);
    /// Starts a transaction, or a savepoint inside the current one. `lock`
    /// says what the work needs (see Lock); a savepoint may raise it.
    virtual void begin(Lock lock) = 0;
    /// Throws ErrorKind::Conflict when the store refused the work because a
    /// concurrent one won (it is then rolled back and may be run again).
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    /// Writes a consistent copy of the whole store into the new file
    /// `target`, one file that opens on its own, a few pages at a time so that
    /// other connections are never held up for long. Throws orvela::Error (of
    /// kind Full when the disk is full).
    virtual void backupTo(const QString& target) = 0;
    /// The store's own check of its structure: "ok" when sound, else the
    /// first problem it finds. Reads only.
    virtual QString quickCheck() = 0;
};

std::unique_ptr<Engine> createSqliteEngine(const QString& path, const Regional& regional);

/// Opens an existing store only to read it: a file under suspicion (damaged,
/// or a copy being checked) stays byte for byte as it is, its journal files
/// included, even when the connection closes. Nothing is created or
/// converted; a write through it is refused.
std::unique_ptr<Engine> openSqliteEngineReadOnly(const QString& path, const Regional& regional);

} // namespace orvela::detail
