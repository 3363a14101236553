#pragma once

#include <QString>

namespace orvela {

/// How an error the database reports as damage reads in a box: the problem,
/// and the newest backup of "ORVELA.mdb" in the working directory to restore.
QString damagedDatabaseNotice(const QString& problem);

} // namespace orvela
