#pragma once

#include <QString>

class QWidget;

namespace orvela {

/// How an error the database reports as damage reads in a box: the problem,
/// and the newest backup of "ORVELA.mdb" in the working directory to restore.
QString damagedDatabaseNotice(const QString& problem);

/// Shows damage found while the program runs, offering the newest backup
/// (offerRestore). The connection in use has stopped writing to the file;
/// once the copy is in place the program ends, to be opened again on it.
void showDamagedDatabase(QWidget* parent, const QString& problem);

} // namespace orvela
