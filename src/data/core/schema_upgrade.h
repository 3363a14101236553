#pragma once

// How a store is made and brought up to this program's version, as
// statements each engine's dialect renders from the one description of the
// schema (schema.h). The engine runs them in one transaction under its
// write lock, so a store is either as it was or upgraded, never between.

#include "data/core/errors.h"
#include "data/core/sql_adapt.h"

#include <QStringList>

namespace orvela::detail {

/// Every table and index of a new store, then its version.
QStringList createStoreStatements(const Dialect& dialect);

/// What brings a store of version `from` (below kStoreVersion) to
/// kStoreVersion: each later version's tables and indexes and its own step,
/// in order, then the version. From 0 the eight tables' indexes come first:
/// a file an older program left may lack some.
QStringList upgradeStatements(const Dialect& dialect, int from);

/// The first table a store of `version` must hold that is not among
/// `found` (names as the schema spells them), or an empty text. With
/// `versionTable`, a store of version 1 or more records it in that table.
QString missingTable(const QStringList& found, int version, bool versionTable);

/// The refusal of a store of a newer version than this program's; nothing
/// of it has been touched.
Error newerStoreError(const QString& store, int version);

} // namespace orvela::detail
