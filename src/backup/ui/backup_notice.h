#pragma once

#include "backup/core/manual_file.h"

#include <QDate>
#include <QString>

#include <functional>

class QWidget;

namespace orvela {

class DailyBackup;

/// Starts the day's backup of `dbPath` in the background, owned by `window`.
/// A failure is written to stderr and shown in a box that does not stop the
/// user's work; success says nothing.
/// When the copy finds the database file itself damaged, `onDamaged` is
/// told why (to stop the window's writing) and the damage is shown with the
/// restore offered (showDamagedDatabase).
DailyBackup* startDailyBackup(QWidget* window, const QString& dbPath,
                              const QDate& today = QDate::currentDate(),
                              std::function<void(const QString&)> onDamaged = {});

/// Starts the day's dump of the server's database `connection` into the
/// folder "Backup" of `folder`, as startDailyBackup does; the notice that
/// the server's own backups apply (no dump program here) is shown once.
DailyBackup* startServerBackup(QWidget* window, const QString& connection, const QString& folder,
                               const QDate& today = QDate::currentDate());

/// Makes sure the manual is in the working directory (writing the bundled
/// one when it is missing) and asks the desktop to open it.
void openManual(const QString& bundled = QLatin1String(kBundledManual));

} // namespace orvela
