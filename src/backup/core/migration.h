#pragma once

// Moving a whole store into another one (the shop's file into a database
// server): every table with its rows' keys, in one transaction of the
// target, checked value by value before it is committed.

#include "data/core/database.h"
#include "data/core/schema.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace orvela {

/// One table as copied and checked.
struct MigratedTable {
    QString name;
    qint64 rows = 0;
    /// Of every value in key order (see tableChecksum), the same on both sides.
    QByteArray checksum;
};

struct MigrationResult {
    QList<MigratedTable> tables;
    qint64 rows = 0;
};

/// Where the work is: `done` of `total` rows of `table`, copying or, once
/// copied, reading them back to check them.
struct MigrationStep {
    enum class Phase { Copying, Checking };
    Phase phase = Phase::Copying;
    QString table;
    qint64 done = 0;
    qint64 total = 0;
    bool last = false; ///< the table's last report in this phase
};
using MigrationProgress = std::function<void(const MigrationStep&)>;

/// Copies every table of `source` into `target`, whose tables must hold no
/// row, keys kept, in one transaction of `target`; then reads the target back
/// and compares row counts and checksums with what was read from the source,
/// and only then commits. Throws orvela::Error, in Portuguese, when the
/// target holds rows (nothing is touched) or anything fails or differs (the
/// transaction rolls back: the target stays empty). `source` is only read,
/// inside one transaction of its own so that the copy is of one moment.
MigrationResult migrateDatabase(Database& source, Database& target,
                                const MigrationProgress& progress = {});

/// A digest of every value of `table` read in key order, its hidden key
/// included: each value as a canonical text (numbers with every digit that
/// tells them apart, dates in ISO form, a null unlike an empty text), so two
/// engines holding the same rows give the same digest.
QByteArray tableChecksum(Database& db, const TableDef& table);

/// The number of rows in `table`.
qint64 tableRowCount(Database& db, const TableDef& table);

} // namespace orvela
