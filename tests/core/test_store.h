#pragma once

// The store a core test works on: a SQLite file in the test's own folder, or,
// when ORVELA_TEST_ENGINE=postgresql, a database of its own on the test
// server that ORVELA_TEST_POSTGRES reaches (made on first use, dropped when
// the test program ends).

#include "data/core/database.h"

#include <QString>
#include <memory>

namespace orvela::teststore {

/// Whether the tests run against the server.
bool onServer();
/// The libpq connection to the server database of `folder`, made empty the
/// first time it is asked for. Fails the test (and throws) without a server.
QString serverDatabase(const QString& folder);
/// A new connection to the store of `folder`, on the engine the run tests.
std::unique_ptr<Database> openStore(const QString& folder,
                                    const Regional& regional = Regional::brazilian());
/// The same on the server, whatever the run tests.
std::unique_ptr<Database> openServerStore(const QString& folder,
                                          const Regional& regional = Regional::brazilian());

} // namespace orvela::teststore
