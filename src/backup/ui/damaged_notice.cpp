#include "backup/ui/damaged_notice.h"

#include "backup/core/daily_backup.h"
#include "backup/ui/restore_offer.h"
#include "data/common/error_box.h"
#include "data/core/schema.h"

#include <QCoreApplication>
#include <QDir>

namespace orvela {

namespace {

QString databasePath() {
    // The program always works on the file in its working directory.
    return QDir::current().absoluteFilePath(kDatabaseFileName);
}

} // namespace

QString damagedDatabaseNotice(const QString& problem) {
    return damagedDatabaseMessage(databasePath(), problem);
}

void showDamagedDatabase(QWidget* parent, const QString& problem) {
    if (!offerRestore(parent, databasePath(), damagedDatabaseNotice(problem)))
        return;
    // The damaged file moved away under this run's connection, which reads
    // it still: the restored file is opened by a new start.
    showMessage(parent, QStringLiteral("O programa será fechado agora. Abra-o de novo para "
                                       "continuar com a cópia restaurada."));
    QCoreApplication::exit(0);
}

} // namespace orvela
