#include "backup/ui/damaged_notice.h"

#include "backup/core/daily_backup.h"
#include "data/core/schema.h"

#include <QDir>

namespace orvela {

QString damagedDatabaseNotice(const QString& problem) {
    // The program always works on the file in its working directory.
    return damagedDatabaseMessage(QDir::current().absoluteFilePath(kDatabaseFileName), problem);
}

} // namespace orvela
