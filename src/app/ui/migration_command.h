#pragma once

#include <QString>

#include <cstdio>

namespace orvela {

/// `orvela --migrate-to <connection>`: copies ORVELA.mdb of the working
/// folder into the empty database the connection names, with its progress on
/// `out` and a short summary; errors go to `err`. Returns the exit code: 0
/// when everything was copied and checked, else non-zero with the target
/// left as it was.
int runMigrationCommand(const QString& connection, std::FILE* out = stdout,
                        std::FILE* err = stderr);

} // namespace orvela
