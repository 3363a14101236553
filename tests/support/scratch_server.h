#pragma once

// Databases of their own on the test server, for the tests labelled
// postgresql. The server is the one ORVELA_TEST_POSTGRES names (libpq
// keywords of a connection on which databases may be created and dropped);
// ./test.sh starts one for the run. Without it a test fails, never skips.

#include <QString>

namespace orvela::testserver {

/// The server's connection. Fails the test, and throws, when it is not set.
QString adminConnection();

/// Runs `sql` on `connection`; throws std::runtime_error with the server's
/// account when it fails.
void runOn(const QString& connection, const QString& sql);

/// A new, empty database, dropped when this goes (only by the process that
/// made it: forked children end without destructors).
class ScratchDatabase {
public:
    explicit ScratchDatabase(const QString& tag);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const QString& name() const { return m_name; }
    /// The server's connection pointed at this database.
    QString connection() const;

private:
    QString m_admin;
    QString m_name;
};

} // namespace orvela::testserver
