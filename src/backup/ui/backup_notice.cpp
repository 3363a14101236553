#include "backup/ui/backup_notice.h"

#include "backup/core/daily_backup.h"
#include "backup/core/manual_file.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace orvela {

DailyBackup* startDailyBackup(QWidget* window, const QString& dbPath, const QDate& today) {
    auto* backup = new DailyBackup(window);
    backup->setObjectName(QStringLiteral("DailyBackup"));
    QObject::connect(backup, &DailyBackup::finished, window, [window](const BackupResult& r) {
        if (r.outcome != BackupResult::Outcome::Failed)
            return;
        const QString text =
            QStringLiteral("A cópia de segurança do dia não foi feita: %1").arg(r.error);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        // Not modal: the user is at work and the copy is tried again at the
        // next start.
        auto* box = new QMessageBox(QMessageBox::Warning, QApplication::applicationName(), text,
                                    QMessageBox::Ok, window);
        box->setObjectName(QStringLiteral("BackupFailedBox"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    });
    backup->start(dbPath, today);
    return backup;
}

void openManual(const QString& bundled) {
    QString path = ensureManual(QDir::currentPath(), bundled);
    // Without a bundled copy the file is asked for all the same; a missing
    // manual is not reported.
    if (path.isEmpty())
        path = QDir::current().absoluteFilePath(QLatin1String(kManualFileName));
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace orvela
