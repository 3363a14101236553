#pragma once

// A database file opened with SQLite alone, for tests that look at or spoil
// a file without the program.

#include <QFile>
#include <QString>
#include <memory>
#include <sqlite3.h>

namespace orvela::test {

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteCloser>;

/// `path` opened read-write (`flags` may add SQLITE_OPEN_CREATE), waiting up
/// to 5 s for another connection's lock.
inline SqliteConnection openSqlite(const QString& path, int flags = 0) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE | flags,
                    nullptr);
    SqliteConnection db(raw);
    sqlite3_busy_timeout(raw, 5000);
    return db;
}

} // namespace orvela::test
