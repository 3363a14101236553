#pragma once

// What the day's copy and a restore both do with files on the disk.

#include "data/core/database.h"

#include <QString>
#include <memory>

namespace orvela {

/// A path as the user's system writes it, for messages.
QString shownPath(const QString& path);

/// Puts a file's bytes (or a folder's entries) on the disk before what
/// follows relies on them.
void syncPath(const QString& path);

/// A database file opened only to read it, left byte for byte as it is.
std::unique_ptr<Database> openForReading(const QString& path);

} // namespace orvela
