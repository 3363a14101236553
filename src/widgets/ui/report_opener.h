#pragma once

#include <QString>

namespace orvela {

/// The directory the report and export files are written to: the
/// program's working directory, where the database file also lies.
QString reportDirectory();

/// Hands a written report or export file to the desktop, which opens it in
/// the user's default application; the program does not wait for it.
void openReportFile(const QString& path);

} // namespace orvela
