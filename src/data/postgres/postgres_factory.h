#pragma once

// Opening a PostgreSQL database: the one header above this folder that names
// the server engine. It names no libpq type.

#include "data/core/engine.h"

#include <QString>
#include <memory>

namespace orvela::detail {

/// A PostgreSQL server's database, from a libpq connection string or URI
/// (passwords from libpq's own means: ~/.pgpass, PGPASSWORD, a service
/// file). Creates the program's tables in an empty database.
std::unique_ptr<Engine> createPostgresEngine(const QString& connection, const Regional& regional);

} // namespace orvela::detail
