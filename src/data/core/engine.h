#pragma once

// The storage engine behind Table and Query. Pages and domain routines never
// see this: a server engine can take SQLite's place by implementing it.

#include "data/core/feature.h"
#include "data/core/lock.h"
#include "data/core/regional.h"
#include "data/core/row_source.h"
#include "data/core/schema.h"

#include <QList>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace orvela::detail {

class Dialect;
class PackedRows;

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

/// One result column, as the engine describes it.
struct ResultColumn {
    QString name; ///< as the statement names it (an alias keeps its spelling)
    FieldType type = FieldType::Text;
    QString table;  ///< the table the column is read from; empty for an expression
    QString column; ///< that table's column; empty for an expression
};

/// A statement prepared once and run many times (orvela::Command, and the
/// engine-neutral cursors, which drive an engine through it).
class Prepared {
public:
    virtual ~Prepared() = default;
    /// `index` counts the statement's parameters from 0. Binding a number
    /// the statement does not use is no error (a cursor binds its whole
    /// list to statements that use part of it).
    virtual void bind(int index, const QVariant& value) = 0;
    /// True while a row is available.
    virtual bool step() = 0;
    /// Column c of the current row as the store holds it.
    virtual QVariant column(int c) = 0;
    /// Makes the statement ready to run again; its bindings stay.
    virtual void reset() = 0;

    virtual int columnCount() = 0;
    /// Column c as the result describes it. Where the store types an
    /// expression only by its values, the type is the current row's (so ask
    /// after the first step when there is one).
    virtual ResultColumn describe(int c) = 0;
    /// Column c of the current row as a field of `type` holds it (a number
    /// stored as text in an old file reads as a number).
    virtual QVariant value(int c, FieldType type) = 0;
    /// Column c of the current row as a key.
    virtual qint64 key(int c) { return column(c).toLongLong(); }
    /// Appends column c of the current row, read as `type`, to `into`;
    /// engines read their own buffers without building a QVariant.
    virtual void pack(int c, FieldType type, PackedRows& into);
};

class Engine {
public:
    virtual ~Engine() = default;

    virtual bool hasFeature(Feature feature) const = 0;

    // What the engine-neutral cursors (openTable, openQuery, openRows) are
    // built on.

    /// How the engine writes what the program's statements need.
    virtual const Dialect& dialect() const = 0;
    virtual const Regional& regional() const = 0;
    /// The store as messages name it: a file's path, or a server's database
    /// (never a password).
    virtual QString storeName() const = 0;
    /// `sql` as the engine runs it: adaptStatement's output or the dialect's
    /// own statements, parameters numbered as the dialect writes them.
    virtual std::unique_ptr<Prepared> prepareNative(const QString& sql) = 0;
    /// A read-only `sql` (as prepareNative takes it) on a connection of the
    /// engine's own that keeps the snapshot of this moment until its rows
    /// are read to the end or it is dropped: a long result read a little at
    /// a time between the user's actions makes no writer wait. Only with
    /// Feature::Snapshots and outside a transaction (whose own writes the
    /// result must see).
    virtual std::unique_ptr<Prepared> openSnapshot(const QString& sql);

    /// A whole table in key order.
    virtual std::unique_ptr<Cursor> openTable(const TableDef& table);
    /// `sql` holds :name parameters, bound by position to `params`: texts,
    /// numbers or dates (a text meeting a date column is a date the user typed).
    virtual std::unique_ptr<Cursor> openQuery(const QString& sql, const QList<QVariant>& params,
                                              bool readOnly, int maxRecords);
    /// `sql` holds :name parameters, bound by position.
    virtual std::unique_ptr<Prepared> prepare(const QString& sql);
    /// The rows openQuery(sql, params, true, 0) would give, read once in
    /// order and not held.
    virtual std::unique_ptr<RowSource> openRows(const QString& sql, const QList<QVariant>& params);
    /// Appends `rows` to the empty `table` inside the current transaction, as
    /// fast as the store takes them: each row holds the table's fields and
    /// then its hidden key, kept as it is (rows added later get keys after
    /// them). For moving a whole store from one engine to another.
    virtual void appendRows(const TableDef& table, RowSource& rows);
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
    /// kind Full when the disk is full). Only with Feature::FileBackup.
    virtual void backupTo(const QString& target);
    /// The store's own check of its structure: "ok" when sound, else the
    /// first problem it finds. Reads only.
    virtual QString quickCheck() = 0;
    /// The store was found damaged from outside (the day's copy's check):
    /// nothing more is written to it, nor put into it when it closes.
    virtual void markDamaged(const QString& why) { (void)why; }
};

} // namespace orvela::detail
