#pragma once

#include <QString>

class QWidget;

namespace orvela {

/// Shows a damaged database's `message` in a modal box (and on stderr) with
/// a "Restaurar cópia" button when `dbPath` has a backup. The button puts the
/// newest copy in the database's place (restoreBackup) and says where the
/// damaged files went. No connection may hold `dbPath` when the button is
/// pressed. True when the copy is in place.
bool offerRestore(QWidget* parent, const QString& dbPath, const QString& message);

} // namespace orvela
