#pragma once

// Which database the program works on is decided here, at start-up, and
// nowhere below: the data objects, pages and services work through whatever
// Database they are handed.

#include "data/core/database.h"

#include <memory>

namespace orvela {

/// The database of this workstation: the SQLite file ORVELA.mdb in the
/// working folder (created with its tables when missing).
std::unique_ptr<Database> openStartDatabase(const Regional& regional);

} // namespace orvela
